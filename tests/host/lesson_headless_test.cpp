// The example lesson driven through the headless bridge, without a browser, against the main
// job itself: ./run.sh with its web server, FTP server and course host, in a private network
// namespace so that ports 80 and 21 are free. The four steps a student takes: listen to the
// teacher, record yourself, compare, hand in.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/face_png.h"
#include "tests/host/headless_session.h"
#include "tests/host/run_job_process.h"

namespace hosttest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kPlayerClassId = "clsid:D959859E-485F-4C50-9B95-930FB66CB452";
constexpr const char* kRecorderClassId = "clsid:22E052D0-2634-47FC-9F9E-A50F13E7CA26";
constexpr const char* kLessonUrl = "http://127.0.0.1/zel/audios/101_10_ringin.wav";
constexpr int kStripTopRow = 3;  // above every bar, where only the two lines show

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Whether anything accepts a TCP connection on 127.0.0.1:port.
bool accepting(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

class LessonHeadless : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Ports 80 and 21 of a network of this test's own; the job and its servers inherit it.
    if (::unshare(CLONE_NEWNET) != 0) {
      skipReason_ = std::string("no private network namespace: ") + std::strerror(errno);
      return;
    }
    if (std::system("ip link set lo up") != 0) skipReason_ = "the loopback device stays down";
  }

  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    lesson_ = fs::temp_directory_path() / ("lesson-" + std::to_string(::getpid()));
    fs::remove_all(lesson_);
  }
  // ./run.sh, as a student starts it; true once it is ready.
  bool startJob() {
    job_.reset();
    job_ = std::make_unique<RunJobProcess>(ZEL_SOURCE_DIR, ZEL_BINARY_DIR, lesson_);
    return job_->ready();
  }
  void TearDown() override {
    job_.reset();
    if (!lesson_.empty()) fs::remove_all(lesson_);
  }

  json ok(const std::string& op, json body) { return session_.ok(op, std::move(body)); }
  json value(int id, const std::string& name) { return session_.value(id, name); }
  json call(int id, const std::string& name, json args = json::array()) {
    return ok("call", {{"id", id}, {"name", name}, {"args", std::move(args)}});
  }
  json event(int id, json e) { return session_.event(id, std::move(e)); }
  int create(const std::string& classId) { return session_.create(classId); }
  Picture face(int id) { return session_.face(id); }

  // The loudness profile a page reads: GetLaud(i) for every computed value.
  std::vector<double> profile(int id) {
    std::vector<double> values;
    const int count = value(id, "Con_laudbound").get<int>();
    for (int i = 0; i < count; ++i) {
      values.push_back(
          call(id, "GetLaud", {{{"byRef", true}, {"value", i}}})["value"]["value"].get<double>());
    }
    return values;
  }
  // A path in the controls' C: drive, as a file under the lesson's drive root.
  fs::path onDrive(std::string windowsPath) const {
    std::replace(windowsPath.begin(), windowsPath.end(), '\\', '/');
    EXPECT_EQ(windowsPath.substr(0, 3), "C:/") << windowsPath;
    return lesson_ / "drive" / "c" / windowsPath.substr(3);
  }

  static inline std::string skipReason_;
  fs::path lesson_;
  std::unique_ptr<RunJobProcess> job_;
  HeadlessSession session_;
};

TEST_F(LessonHeadless, ListenRecordCompareAndHandIn) {
  ASSERT_TRUE(startJob()) << "./run.sh printed its lines up to \"Ready.\"\n" << job_->errors();
  session_ = HeadlessSession(job_->host());
  ASSERT_TRUE(session_.open("auto"));
  const std::string lessonPage = job_->line("Lesson");
  EXPECT_EQ(lessonPage, job_->line("Course page") + "course/lesson/index.html");
  EXPECT_EQ(job_->line("Web server"), "http://127.0.0.1/");
  EXPECT_EQ(job_->line("FTP server"),
            "ftp://127.0.0.1/ (hand-ins arrive in " + (lesson_ / "ftp").string() + ")");
  EXPECT_NE(job_->line("Audio device")
                .find("the microphone replays " + (lesson_ / "voice" / "student.wav").string()),
            std::string::npos)
      << job_->line("Audio device");

  // 1. Listen: the teacher's recording from the course's web server, progress then bars.
  const int teacher = create(kPlayerClassId);
  ok("put", {{"id", teacher}, {"name", "remotefile"}, {"value", kLessonUrl}});
  call(teacher, "getfile");
  ASSERT_TRUE(eventually(
      [&] {
        const json bound = value(teacher, "laudbound");
        return bound.is_number() && bound.get<int>() > 0;
      },
      10s))
      << "the download ends and the file is opened";
  const fs::path served = lesson_ / "www" / "zel" / "audios" / "101_10_ringin.wav";
  EXPECT_EQ(value(teacher, "reallenth"), fs::file_size(served));
  const std::string folderout = value(teacher, "Folderout").get<std::string>();
  EXPECT_EQ(readBytes(onDrive(folderout + "101_10_ringin.wav")), readBytes(served))
      << "the download folder holds the served file, byte for byte";
  EXPECT_GT(face(teacher).count(kBarGreen), 2000) << "the strip shows the bars";

  // Slower than the teacher speaks, as a student listening closely.
  call(teacher, "setspeed", {{{"byRef", true}, {"value", 0.8}}});
  call(teacher, "playit");
  EXPECT_EQ(value(teacher, "Status"), 1);
  // A release on the middle of the strip chooses the start: the marker goes there and the
  // playback goes on from it, uncovering the marker as the cursor moves on.
  event(teacher, {{"type", "mouseup"}, {"child", "Picture1"}, {"x", 3097.5}, {"y", 100}});
  EXPECT_TRUE(eventually(
      [&] {
        const auto blue = face(teacher).columnsAt(kStripTopRow, kStartBlue);
        const auto red = face(teacher).columnsAt(kStripTopRow, kCursorRed);
        return blue.size() == 1 && std::abs(blue.front() - 208) <= 1 && red.size() == 1 &&
               red.front() > blue.front();
      },
      10s))
      << "the marker stands in the middle and the cursor runs on from it";
  EXPECT_EQ(value(teacher, "Status"), 1);
  call(teacher, "pause");
  EXPECT_EQ(value(teacher, "Status"), 2);
  call(teacher, "stopit");
  EXPECT_EQ(value(teacher, "Status"), 0);

  // 2. Record yourself: Start, Pause, Start again, Stop, with the control's own buttons.
  const int recorder = create(kRecorderClassId);
  const auto press = [&](const char* button) {
    return std::async(std::launch::async, [this, recorder, button] {
      return session_
          .post("event", {{"id", recorder}, {"event", {{"type", "click"}, {"child", button}}}})
          .first;
    });
  };
  const auto status = [&] {
    call(recorder, "getstatus");
    return value(recorder, "status").get<int>();
  };
  auto firstRun = press("StartButton");
  ASSERT_TRUE(eventually([&] { return status() == 1; }, 10s)) << "recording";
  std::this_thread::sleep_for(1500ms);
  event(recorder, {{"type", "click"}, {"child", "Command1"}});
  EXPECT_EQ(status(), 2) << "paused";
  std::this_thread::sleep_for(300ms);
  auto secondRun = press("StartButton");
  ASSERT_TRUE(eventually([&] { return status() == 1; }, 10s)) << "recording again";
  std::this_thread::sleep_for(1000ms);
  event(recorder, {{"type", "click"}, {"child", "StopButton"}});
  ASSERT_EQ(secondRun.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(firstRun.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(firstRun.get(), 200);
  EXPECT_EQ(secondRun.get(), 200);
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(value(recorder, "DevHandle"), 0);

  const std::string sFile = value(recorder, "sFile").get<std::string>();
  EXPECT_EQ(sFile.rfind("C:\\zel\\student\\", 0), 0u) << sFile;
  const fs::path recorded = onDrive(sFile);
  const auto wav = readBytes(recorded);
  ASSERT_GE(wav.size(), 46u) << recorded;
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le16(wav, 20), 1) << "PCM";
  EXPECT_EQ(le16(wav, 22), 1) << "mono";
  EXPECT_EQ(le32(wav, 24), 11025u);
  EXPECT_EQ(le16(wav, 34), 8) << "8 bits";
  EXPECT_EQ(std::string(wav.begin() + 38, wav.begin() + 42), "data");
  const std::uint32_t samples = le32(wav, 42);
  EXPECT_EQ(wav.size(), 46u + samples + (samples & 1u));
  EXPECT_GE(samples, 11025u) << "more than a second of the 2.5 s recorded";
  // The spoken sample, not silence and not a steady tone: loud parts, and gaps between the
  // words (a tenth of a second and more of near silence).
  int loud = 0;
  int quietRun = 0;
  int longestQuiet = 0;
  for (std::size_t i = 46; i < 46 + std::min<std::size_t>(samples, wav.size() - 46); ++i) {
    const int level = std::abs(static_cast<int>(wav[i]) - 128);
    loud += level > 32;
    quietRun = level < 4 ? quietRun + 1 : 0;
    longestQuiet = std::max(longestQuiet, quietRun);
  }
  EXPECT_GT(loud, 200) << "the recording is audible";
  EXPECT_GT(longestQuiet, 1100) << "with the pauses of speech";

  // 3. Compare: the student's recording in a second player; both loudness profiles.
  const int student = create(kPlayerClassId);
  ok("put", {{"id", student}, {"name", "filename"}, {"value", sFile}});
  call(student, "openit");
  EXPECT_GT(face(student).count(kBarGreen), 200) << "the student's bars";
  const std::vector<double> teacherProfile = profile(teacher);
  const std::vector<double> studentProfile = profile(student);
  ASSERT_FALSE(teacherProfile.empty());
  ASSERT_FALSE(studentProfile.empty());
  EXPECT_GT(*std::max_element(teacherProfile.begin(), teacherProfile.end()), 0.0);
  EXPECT_GT(*std::max_element(studentProfile.begin(), studentProfile.end()), 0.0);
  EXPECT_NE(teacherProfile, studentProfile);

  // 4. Hand in: the recording to the course's FTP server, then kept under another name.
  const std::string name = recorded.filename().string();
  call(student, "Upload",
       {{{"byRef", true}, {"value", sFile}}, {{"byRef", true}, {"value", "lesson10/" + name}}});
  EXPECT_EQ(readBytes(lesson_ / "ftp" / "lesson10" / name), wav)
      << "the FTP server received the recording, byte for byte";

  const std::string kept = "C:\\zel\\student\\lesson10.wav";
  call(recorder, "saveas", {{{"byRef", true}, {"value", kept}}});
  EXPECT_FALSE(fs::exists(recorded)) << "saveas moves the recording";
  EXPECT_EQ(readBytes(onDrive(kept)), wav);
  call(recorder, "delete_temp", {{{"byRef", true}, {"value", kept}}});
  EXPECT_FALSE(fs::exists(onDrive(kept)));

  const json shown = ok("dialogs", json::object())["dialogs"];
  EXPECT_TRUE(shown.empty()) << "no message box on the way: " << shown.dump();

  // Ctrl-C stops the job and everything it started.
  const std::vector<pid_t> started = job_->children();
  EXPECT_EQ(started.size(), 3u) << "nginx, the FTP server and the course host";
  const auto [exitStatus, printed] = job_->interrupt();
  EXPECT_EQ(exitStatus, 0) << printed;
  for (const pid_t pid : started) EXPECT_NE(::kill(pid, 0), 0) << "process " << pid << " ended";
  for (const int port : {80, 21}) EXPECT_FALSE(accepting(port)) << "port " << port;
}

// A port that another program holds: the job names it, points to the README's help and
// leaves nothing running.
TEST_F(LessonHeadless, APortThatIsTakenIsNamedAndNothingIsLeftRunning) {
  for (const int port : {80, 21}) {
    SCOPED_TRACE("port " + std::to_string(port));
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    EXPECT_FALSE(startJob());
    const auto [exitStatus, printed] = job_->finish();
    ::close(holder);
    EXPECT_EQ(exitStatus, 1);
    const std::string errors = job_->errors();
    EXPECT_NE(errors.find("port " + std::to_string(port)), std::string::npos) << errors;
    EXPECT_NE(errors.find("\"If ports 80 and 21 cannot be bound\""), std::string::npos) << errors;
    for (const int other : {80, 21}) {
      if (other != port) {
        EXPECT_FALSE(accepting(other)) << "port " << other << " let go";
      }
    }
  }
}

// A second start while the lesson runs (same folder, same ports) gives up without disturbing
// the first: its page still creates controls.
TEST_F(LessonHeadless, ASecondJobLeavesTheFirstRunning) {
  ASSERT_TRUE(startJob()) << job_->errors();
  RunJobProcess second(ZEL_SOURCE_DIR, ZEL_BINARY_DIR, lesson_);
  EXPECT_FALSE(second.ready());
  EXPECT_EQ(second.finish().first, 1);
  EXPECT_NE(second.errors().find("port 80"), std::string::npos) << second.errors();

  session_ = HeadlessSession(job_->host());
  ASSERT_TRUE(session_.open("auto"));
  create(kPlayerClassId);
  create(kRecorderClassId);
  EXPECT_EQ(job_->interrupt().first, 0);
}

// A server that stops by itself: the job says which, stops the others and ends with an error.
TEST_F(LessonHeadless, AServerThatStopsEndsTheJob) {
  ASSERT_TRUE(startJob()) << job_->errors();
  std::ifstream pidFile(lesson_ / "run" / "nginx.pid");
  pid_t nginx = 0;
  ASSERT_TRUE(pidFile >> nginx);
  const std::vector<pid_t> started = job_->children();
  ASSERT_EQ(::kill(nginx, SIGTERM), 0);

  const auto [exitStatus, printed] = job_->finish();
  EXPECT_EQ(exitStatus, 1);
  EXPECT_NE(job_->errors().find("the web server (nginx) has stopped"), std::string::npos)
      << job_->errors();
  for (const pid_t pid : started) EXPECT_NE(::kill(pid, 0), 0) << "process " << pid << " ended";
  EXPECT_FALSE(accepting(21));
  EXPECT_FALSE(accepting(job_->host().port));
}

}  // namespace
}  // namespace hosttest
