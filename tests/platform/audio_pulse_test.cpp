// The real back end against a PulseAudio server that the fixture starts on a null sink, with
// its own runtime folder and socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/device.h"
#include "platform/audio/pulse_device.h"
#include "platform/audio/wave_api.h"

// Starts a private PulseAudio server on a null sink for each fixture test and checks the real
// audio back end against it through the wave output and input operations. SetUp finds the program
// on PATH, writes a server script, spawns the server with its own runtime folder and home, points
// PULSE_SERVER at its socket, and waits until it answers before choosing the pulse back end.
// TearDown sets the back end to automatic, stops the server and deletes the folder, and EnvGuard
// then puts PULSE_SERVER back. Output callbacks reach the test through DoneSignal, which the
// callback fills and the test waits on, while capture is checked by polling header done flags.
extern char** environ;

namespace {

using namespace mm;
using namespace std::chrono_literals;

// Tries each PATH entry in order and returns the first candidate the process may execute. With
// PATH unset it searches /usr/bin and /bin; an empty entry yields a path starting at the root,
// such as "/pulseaudio".
std::optional<std::string> findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Restores an environment variable when it goes out of scope.
class EnvGuard {
 public:
  // A variable that is unset at construction is remembered as absent, so the destructor unsets it
  // rather than leaving it set to an empty string.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; every guard here is given a
  // string literal.
  const char* name_;
  std::optional<std::string> old_;
};

class PulseAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto program = findProgram("pulseaudio");
    if (!program)
      GTEST_SKIP() << "pulseaudio is not installed (apt-get install pulseaudio): the real "
                      "audio back end is not tested";
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a string
    // literal.
    char pattern[] = "/tmp/zel_pulse_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The server's runtime folder lives inside the temporary one, so TearDown removes it with the
    // rest.
    std::filesystem::create_directories(dir_ / "run");
    const std::string socket = (dir_ / "native").string();
    // The script loads a null sink named null and a native-protocol socket with anonymous access
    // at a path inside the folder, then makes the sink the default output and its monitor the
    // default input, which the capture test records from.
    std::ofstream(dir_ / "server.pa") << "load-module module-null-sink sink_name=null\n"
                                      << "load-module module-native-protocol-unix "
                                         "auth-anonymous=1 socket="
                                      << socket << "\n"
                                      << "set-default-sink null\n"
                                      << "set-default-source null.monitor\n";

    const std::string runtime = "XDG_RUNTIME_DIR=" + (dir_ / "run").string();
    const std::string home = "HOME=" + dir_.string();
    const std::string config = (dir_ / "server.pa").string();
    const std::string log = (dir_ / "server.log").string();
    // The server gets only these three variables, so nothing else in the test's environment,
    // PULSE_SERVER included, reaches it.
    std::vector<std::string> env = {runtime, home, "PATH=/usr/bin:/bin"};
    // --daemonize=no keeps the server as the spawned child so its pid can be signalled and reaped;
    // --exit-idle-time=-1 keeps it running with no client; -n skips the default script so only the
    // one written above, loaded by -F, runs.
    std::vector<std::string> args = {*program, "--daemonize=no", "--exit-idle-time=-1", "-n",
                                     "-F",     config,           "--log-target=stderr"};
    // argv and envp point into args and env, which must stay alive until posix_spawn returns.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is discarded and standard error goes to server.log, which serverLog reads
    // back when something fails.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc =
        posix_spawn(&pid_, program->c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0) << "cannot start pulseaudio";

    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    bool up = false;
    // Up to 200 tries 50 ms apart give a slow server about ten seconds to open its socket.
    for (int i = 0; i < 200 && !up; ++i) {  // wait for the server to listen
      up = audio::pulseServerAnswers();
      if (!up) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(up) << "pulseaudio did not answer; its log:\n" << serverLog();
    audio::setBackend(audio::BackendKind::pulse);
  }

  // gtest calls TearDown even after a skip or failed assertion in SetUp, so each step checks its
  // resource: pid_ stays 0 until a spawn, and dir_ stays empty until mkdtemp succeeds.
  void TearDown() override {
    audio::setBackend(audio::BackendKind::automatic);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string serverLog() const {
    std::ifstream in(dir_ / "server.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Constructed before SetUp changes PULSE_SERVER, and destroyed after TearDown, so the variable
  // is restored once the server is gone.
  EnvGuard pulseServer_{"PULSE_SERVER"};
  std::filesystem::path dir_;
  pid_t pid_ = 0;
};

// 8-bit mono PCM has one byte per frame, so the byte rate equals the sample rate and the block
// align is 1.
WAVEFORMATEX mono8(std::uint32_t rate) {
  return {WAVE_FORMAT_PCM, 1, rate, rate, 1, 8, 0};
}

// Output callback state: runs on the PulseAudio thread.
struct DoneSignal {
  std::mutex mutex;
  std::condition_variable cv;
  // Every message in arrival order; tests compare the whole list once the device is closed.
  std::vector<std::uint32_t> messages;

  // The predicate is checked before waiting, so a message that arrived before the call counts;
  // false comes only after 30 s without it.
  bool waitFor(std::uint32_t message) {
    std::unique_lock lock(mutex);
    // A generous guard against a hang, not a measure of speed.
    return cv.wait_for(lock, 30s, [&] {
      return std::find(messages.begin(), messages.end(), message) != messages.end();
    });
  }
};

// The instance value is the DoneSignal address given to waveOutOpen. The message is stored under
// the lock before notifying, so a waiter cannot miss it.
void onOutput(HWAVEOUT, std::uint32_t message, std::uintptr_t instance, std::uintptr_t,
              std::uintptr_t) {
  auto* s = reinterpret_cast<DoneSignal*>(instance);
  std::lock_guard lock(s->mutex);
  s->messages.push_back(message);
  s->cv.notify_all();
}

// A loud square wave, 8-bit.
std::vector<char> squareWave(std::size_t n) {
  std::vector<char> v(n);
  // Ten samples high (230) then ten low (26) around the 8-bit middle of 128: a period of 20
  // samples, about 551 Hz at 11025 Hz.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<char>((i / 10) % 2 ? 230 : 26);
  return v;
}

TEST_F(PulseAudioTest, ShortBlockPlaysToItsEndAndIsReportedDone) {
  EXPECT_EQ(audio::currentBackendKind(), audio::BackendKind::pulse);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  DoneSignal signal;
  const WAVEFORMATEX format = mono8(11025);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, 0, &format, onOutput, reinterpret_cast<std::uintptr_t>(&signal),
                        CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<char> data = squareWave(2205);  // 0.2 s
  WAVEHDR hdr{};
  hdr.lpData = data.data();
  hdr.dwBufferLength = static_cast<std::uint32_t>(data.size());
  ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_TRUE(signal.waitFor(WOM_DONE)) << serverLog();
  EXPECT_TRUE(isHeaderDone(hdr));
  EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  // The list is read under the same lock the callback writes it with.
  std::lock_guard lock(signal.mutex);
  EXPECT_EQ(signal.messages, (std::vector<std::uint32_t>{WOM_OPEN, WOM_DONE, WOM_CLOSE}));
}

TEST_F(PulseAudioTest, ResetReturnsALongBlockAtOnce) {
  DoneSignal signal;
  const WAVEFORMATEX format = mono8(8000);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, 0, &format, onOutput, reinterpret_cast<std::uintptr_t>(&signal),
                        CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<char> data = squareWave(8000 * 30);  // 30 s: only a reset ends it soon
  WAVEHDR hdr{};
  hdr.lpData = data.data();
  hdr.dwBufferLength = static_cast<std::uint32_t>(data.size());
  ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  // Checked right after the write: 30 s of audio cannot have finished yet.
  EXPECT_FALSE(isHeaderDone(hdr));
  // Reset returns the block marked done and sends its done message without waiting for playback.
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(isHeaderDone(hdr));
  EXPECT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  std::lock_guard lock(signal.mutex);
  EXPECT_EQ(signal.messages, (std::vector<std::uint32_t>{WOM_OPEN, WOM_DONE, WOM_CLOSE}));
}

TEST_F(PulseAudioTest, CaptureFromTheSinkMonitorFillsPolledBuffers) {
  ASSERT_EQ(waveInGetNumDevs(), 1u);
  WAVEINCAPS caps{};
  ASSERT_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_TRUE(caps.Formats & WAVE_FORMAT_1S08);

  // Something to hear: a tone played into the null sink meanwhile.
  DoneSignal played;
  const WAVEFORMATEX format = mono8(11025);
  HWAVEOUT out = 0;
  ASSERT_EQ(waveOutOpen(&out, 0, &format, onOutput, reinterpret_cast<std::uintptr_t>(&played),
                        CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  // Three seconds of tone outlasts the 8000 bytes the eight buffers hold, about 0.73 s at 11025
  // bytes a second.
  std::vector<char> tone = squareWave(11025 * 3);
  WAVEHDR toneHdr{};
  toneHdr.lpData = tone.data();
  toneHdr.dwBufferLength = static_cast<std::uint32_t>(tone.size());
  ASSERT_EQ(waveOutPrepareHeader(out, &toneHdr, sizeof toneHdr), MMSYSERR_NOERROR);

  HWAVEIN in = 0;
  ASSERT_EQ(waveInOpen(&in, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_NE(in, 0u);
  // Zero-filled, so a buffer the capture never wrote cannot pass the loudness check below.
  std::vector<std::vector<char>> buffers(8, std::vector<char>(1000, 0));
  std::vector<WAVEHDR> headers(8);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    headers[i] = {};
    headers[i].lpData = buffers[i].data();
    headers[i].dwBufferLength = 1000;
    ASSERT_EQ(waveInPrepareHeader(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &toneHdr, sizeof toneHdr), MMSYSERR_NOERROR);

  // Poll the last buffer's done flag, as the recorder does, with a guard against a hang.
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  // Waiting on the last header relies on buffers finishing in the order they were queued; the loop
  // below still checks every one.
  while (!isHeaderDone(headers.back()) && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(isHeaderDone(headers.back())) << serverLog();
  bool heard = false;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    EXPECT_TRUE(isHeaderDone(headers[i])) << i;
    EXPECT_EQ(headers[i].dwBytesRecorded, 1000u) << i;
    // A byte above 200 means the high half of the square wave (230) was captured; silence on the
    // monitor sits near 128.
    for (char c : buffers[i]) heard = heard || static_cast<unsigned char>(c) > 200;
  }
  EXPECT_TRUE(heard) << "the tone played into the sink was not captured from its monitor";

  MMTIME t{};
  t.wType = TIME_BYTES;
  ASSERT_EQ(waveInGetPosition(in, &t, sizeof t), MMSYSERR_NOERROR);
  // Eight full buffers mean at least 8000 bytes recorded; capture may already have gone further.
  EXPECT_GE(t.u.cb, 8000u);

  EXPECT_EQ(waveInStop(in), MMSYSERR_NOERROR);
  // Reset hands back any buffers still queued, so every header can be unprepared next.
  EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  for (WAVEHDR& hdr : headers)
    EXPECT_EQ(waveInUnprepareHeader(in, &hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  // The three-second tone may still be playing; reset returns its block so it can be unprepared.
  EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(out, &toneHdr, sizeof toneHdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST(AudioBackendChoice, NoServerMeansTheVirtualDevice) {
  EnvGuard server("PULSE_SERVER");
  EnvGuard choice("ZEL_AUDIO");
  ::setenv("PULSE_SERVER", "unix:/nonexistent/zel/native", 1);
  ::unsetenv("ZEL_AUDIO");
  // The socket path cannot exist, so the probe fails without a server.
  EXPECT_FALSE(audio::pulseServerAnswers());
  // With no server answering and ZEL_AUDIO unset, automatic falls back to the virtual device.
  audio::setBackend(audio::BackendKind::automatic);
  EXPECT_EQ(audio::currentBackendKind(), audio::BackendKind::virtualDevice);

  // Forced to the real device with no server: no devices, and opening says so.
  audio::setBackend(audio::BackendKind::pulse);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  const WAVEFORMATEX format = mono8(11025);
  HWAVEIN in = 0;
  EXPECT_EQ(waveInOpen(&in, 0, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);

  ::setenv("ZEL_AUDIO", "virtual", 1);
  // ZEL_AUDIO set to virtual also makes automatic choose the virtual device.
  audio::setBackend(audio::BackendKind::automatic);
  EXPECT_EQ(audio::currentBackendKind(), audio::BackendKind::virtualDevice);
  audio::setBackend(audio::BackendKind::automatic);
}

}  // namespace
