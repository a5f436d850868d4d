// The recorder driven through the course host's headless interface: a recording started from
// one request and stopped from another while the first still runs, by script or by the Stop
// button, and the trace on its face.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/course_host_process.h"
#include "tests/host/face_png.h"
#include "tests/host/headless_session.h"

namespace hosttest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kRecorderClassId = "clsid:22E052D0-2634-47FC-9F9E-A50F13E7CA26";
constexpr Rgb kTraceBlue{0x3A, 0x6E, 0xA5};  // the desktop colour the trace is drawn in
constexpr int kTraceRows = 121;              // the drawing surface, above the scroll bar

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

class HeadlessRecorder : public ::testing::Test, protected HeadlessSession {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("coursehost-rec-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    // The student folder a course sets up; the recorder creates its files there.
    std::filesystem::create_directories(dir_ / "drives" / "c" / "zel" / "student");
    host_ = std::make_unique<CourseHostProcess>(dir_);
    ASSERT_TRUE(host_->running());
    static_cast<HeadlessSession&>(*this) = HeadlessSession(host_->address());
    ASSERT_TRUE(open("auto"));
  }
  void TearDown() override {
    EXPECT_EQ(host_->stop(), 0) << "the host stops cleanly, whatever the test did";
    host_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A recorder with its input device open, as the page has it before recording.
  int openRecorder(const std::string& classId) {
    const json created = ok("create", {{"classid", classId}});
    EXPECT_EQ(created["face"], true);
    const int id = created["id"].get<int>();
    ok("call", {{"id", id}, {"name", "beginit"}});
    EXPECT_NE(value(id, "DevHandle"), 0);
    return id;
  }
  // `dostart` from its own request; it answers once the recording has stopped.
  std::future<std::pair<int, json>> startRecording(int id,
                                                   std::chrono::milliseconds length = 400ms) {
    auto call = std::async(std::launch::async, [this, id] {
      return post("call", {{"id", id}, {"name", "dostart"}});
    });
    EXPECT_TRUE(eventually([&] { return value(id, "status") == 1; }, 5s))
        << "the recording runs while other requests are served";
    // Some buffers reach the file.
    std::this_thread::sleep_for(length);
    EXPECT_EQ(call.wait_for(0ms), std::future_status::timeout) << "dostart runs until stopped";
    return call;
  }
  // The recording's file as the control names it in `sFile`, found under the host's drives.
  std::vector<std::uint8_t> recordedFile(const std::string& sFile) {
    const std::string name = sFile.substr(sFile.find_last_of('\\') + 1);
    EXPECT_FALSE(name.empty()) << sFile;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "drives")) {
      if (e.is_regular_file() && e.path().filename() == name) {
        std::ifstream in(e.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
      }
    }
    ADD_FAILURE() << "no file " << sFile << " under the drives";
    return {};
  }
  // The recording is over and its file is a finished WAV file holding it.
  void expectFinished(int id) {
    EXPECT_EQ(value(id, "status"), 0);
    EXPECT_EQ(value(id, "DevHandle"), 0);
    expectWellFormed(value(id, "sFile").get<std::string>());
  }
  void expectWellFormed(const std::string& sFile) {
    const auto bytes = recordedFile(sFile);
    ASSERT_GE(bytes.size(), 46u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 18u) << "the format chunk holds the 18-byte record";
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "data");
    const std::uint32_t samples = le32(bytes, 42);
    // Every sample written, and the pad byte after an odd count.
    EXPECT_EQ(bytes.size(), 46u + samples + (samples & 1u));
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
    EXPECT_GE(samples, 1000u) << "at least one buffer was recorded";
  }
  std::filesystem::path dir_;
  std::unique_ptr<CourseHostProcess> host_;
};

TEST_F(HeadlessRecorder, DostopFromAnotherRequestEndsDostartAndFinishesTheFile) {
  const int id = openRecorder(kRecorderClassId);
  auto recording = startRecording(id);

  ok("call", {{"id", id}, {"name", "dostop"}});
  ASSERT_EQ(recording.wait_for(5s), std::future_status::ready);
  const auto [status, answer] = recording.get();
  EXPECT_EQ(status, 200);
  EXPECT_FALSE(answer.contains("error")) << answer.dump();
  expectFinished(id);
}

TEST_F(HeadlessRecorder, StopButtonEndsARecordingAndTheFaceShowsTheTrace) {
  const int id = openRecorder("Skelda.showmeter");
  const Picture before = face(id);
  ASSERT_EQ(before.width, 418);
  ASSERT_EQ(before.height, 179);
  int traceBefore = 0;
  for (int y = 0; y < kTraceRows; ++y)
    traceBefore += static_cast<int>(before.columnsAt(y, kTraceBlue).size());
  EXPECT_EQ(traceBefore, 0) << "no trace before recording";

  // The default input is a 440 Hz tone; the trace samples every 200th byte, which walks
  // slowly through its phase, so the columns above silence come after about half a second.
  auto recording = startRecording(id, 1500ms);
  ok("event", {{"id", id}, {"event", {{"type", "click"}, {"child", "StopButton"}}}});
  ASSERT_EQ(recording.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(recording.get().first, 200);
  expectFinished(id);

  // The trace stays on the face after the stop, in the left part a short recording fills.
  const Picture after = face(id);
  int traceLeft = 0;
  int traceRight = 0;
  for (int y = 0; y < kTraceRows; ++y) {
    for (const int x : after.columnsAt(y, kTraceBlue)) (x < 60 ? traceLeft : traceRight) += 1;
  }
  EXPECT_GT(traceLeft, 20) << "the trace shows on the face";
  EXPECT_EQ(traceRight, 0);
}

// The page going away while dostart still runs finishes the recording as destroying the
// control does; the waiting call then answers that the page was closed.
TEST_F(HeadlessRecorder, ClosingThePageFinishesARunningRecording) {
  const int id = openRecorder(kRecorderClassId);
  auto recording = startRecording(id);
  const std::string sFile = value(id, "sFile").get<std::string>();

  ok("close", json::object());
  ASSERT_EQ(recording.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(recording.get().first, 410);
  expectWellFormed(sFile);
}

}  // namespace
}  // namespace hosttest
