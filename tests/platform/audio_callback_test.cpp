// Calls back into the waveform API from a done callback: a callback that queues the next block
// behaves the same whether the device runs it inside a manual clock's advance (on the UI thread)
// or on a real clock's own thread.
#include <condition_variable>
#include <numeric>
#include <ostream>

#include "tests/platform/audio_fixture.h"

namespace {

using namespace mm;

// A chain of blocks: each done callback queues the next one from inside the callback.
struct Chain {
  HWAVEOUT handle = 0;
  std::vector<std::vector<char>> data;
  std::vector<WAVEHDR> headers;
  std::vector<MMRESULT> writes;  // what each write from a callback answered
  std::size_t done = 0;
  std::mutex mutex;
  std::condition_variable finished;

  explicit Chain(std::size_t blocks) : data(blocks), headers(blocks) {
    char next = 0;
    for (auto& d : data) {
      d.resize(80);  // 10 ms at 8000 bytes per second
      std::iota(d.begin(), d.end(), next);
      next = static_cast<char>(next + 80);
    }
  }

  bool allDone() {
    std::lock_guard lock(mutex);
    return done == headers.size();
  }
};

void chainCallback(HWAVEOUT h, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param,
                   std::uintptr_t) {
  if (message != WOM_DONE) return;
  auto& chain = *reinterpret_cast<Chain*>(instance);
  std::unique_lock lock(chain.mutex);
  const std::size_t next = ++chain.done;
  if (reinterpret_cast<WAVEHDR*>(param) != &chain.headers[next - 1]) chain.writes.push_back(~0u);
  if (next < chain.headers.size()) {
    lock.unlock();
    const MMRESULT rc = waveOutWrite(h, &chain.headers[next], sizeof(WAVEHDR));
    lock.lock();
    chain.writes.push_back(rc);
  }
  chain.finished.notify_all();
}

struct ClockCase {
  const char* name;
  bool manual;
};

void PrintTo(const ClockCase& c, std::ostream* os) {
  *os << c.name;
}

class DoneCallbackReentry : public ::testing::TestWithParam<ClockCase> {
 protected:
  void SetUp() override {
    host::UiThread::install(std::make_unique<host::UiThread>(
        GetParam().manual ? host::makeManualClock() : host::makeRealClock(),
        std::filesystem::temp_directory_path()));
    audio::setBackend(audio::BackendKind::virtualDevice);
    audio::resetVirtualAudio();
  }
  void TearDown() override {
    audio::setBackend(audio::BackendKind::automatic);
    audio::resetVirtualAudio();
    host::UiThread::reset();
  }
};

TEST_P(DoneCallbackReentry, CallbackQueuesTheNextBlockAndEveryBlockPlaysInOrder) {
  Chain chain(4);
  const WAVEFORMATEX format = audio_test::pcm(8000, 1, 8);
  ASSERT_EQ(waveOutOpen(&chain.handle, 0, &format, chainCallback,
                        reinterpret_cast<std::uintptr_t>(&chain), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  for (std::size_t i = 0; i < chain.headers.size(); ++i) {
    chain.headers[i].lpData = chain.data[i].data();
    chain.headers[i].dwBufferLength = 80;
    ASSERT_EQ(waveOutPrepareHeader(chain.handle, &chain.headers[i], sizeof(WAVEHDR)),
              MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveOutWrite(chain.handle, &chain.headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);

  host::Clock& clock = host::UiThread::current().clock();
  if (GetParam().manual) {
    clock.advance(host::Clock::duration(100));
  } else {
    std::unique_lock lock(chain.mutex);
    chain.finished.wait_for(lock, std::chrono::seconds(10),
                            [&] { return chain.done == chain.headers.size(); });
  }
  ASSERT_TRUE(chain.allDone());
  EXPECT_EQ(chain.writes, std::vector<MMRESULT>(chain.headers.size() - 1, MMSYSERR_NOERROR));
  for (WAVEHDR& hdr : chain.headers) EXPECT_TRUE(isHeaderDone(hdr));

  // The device played the four blocks back to back, in order.
  std::vector<std::uint8_t> expected;
  for (const auto& d : chain.data) expected.insert(expected.end(), d.begin(), d.end());
  const auto played = audio::virtualAudio().played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].bytes, expected);

  for (WAVEHDR& hdr : chain.headers)
    EXPECT_EQ(waveOutUnprepareHeader(chain.handle, &hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(chain.handle), MMSYSERR_NOERROR);
}

INSTANTIATE_TEST_SUITE_P(Clocks, DoneCallbackReentry,
                         ::testing::Values(ClockCase{"Manual", true}, ClockCase{"Real", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
