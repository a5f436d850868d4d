// The virtual audio device, paced by the thread's clock.
#include "platform/audio/virtual_device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/audio/done_delivery.h"
#include "platform/audio/header_state.h"
#include "platform/audio/stream_alarm.h"
#include "platform/host/ui_thread.h"

namespace audio {
namespace {

using host::Clock;
using Ms = Clock::duration;

// Milliseconds needed to move `bytes` at `rate` bytes per second, rounded up: a block is not
// finished before its last byte.
Ms msFor(std::uint64_t bytes, std::uint32_t rate) {
  return Ms(static_cast<Ms::rep>((bytes * 1000 + rate - 1) / rate));
}

// Bytes moved at `rate` in `elapsed`, rounded down.
std::uint64_t bytesIn(Ms elapsed, std::uint32_t rate) {
  if (elapsed.count() <= 0) return 0;
  return static_cast<std::uint64_t>(elapsed.count()) * rate / 1000;
}

// ---------------------------------------------------------------------------------------------
class VirtualOutput : public OutputStream {
 public:
  VirtualOutput(Clock& clock, const mm::WAVEFORMATEX& format, BufferDone done,
                std::shared_ptr<VirtualAudio> audio, std::size_t record)
      : clock_(clock),
        format_(format),
        done_(std::move(done)),
        audio_(std::move(audio)),
        record_(record) {}

  // Waits for a done function running on another thread; afterwards none runs.
  ~VirtualOutput() override {
    std::unique_lock lock(mutex_);
    delivery_.waitIdle(lock);
    alarm_.disarm(lock);
  }

  void write(mm::WAVEHDR* hdr) override {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      streamStart_ = clock_.now();
      streamBytes_ = 0;
    }
    Block b{hdr, streamStart_ + msFor(streamBytes_, format_.AvgBytesPerSec), {}};
    streamBytes_ += hdr->dwBufferLength;
    b.end = streamStart_ + msFor(streamBytes_, format_.AvgBytesPerSec);
    queue_.push_back(b);
    if (queue_.size() == 1) arm();
  }

  std::vector<mm::WAVEHDR*> reset() override {
    std::unique_lock lock(mutex_);
    // A done function under way may still queue a block; it is returned with the others.
    delivery_.waitIdle(lock);
    alarm_.disarm(lock);
    std::vector<mm::WAVEHDR*> returned;
    if (!queue_.empty()) {
      // The block being played counts as played up to now.
      const Block& front = queue_.front();
      const std::uint64_t played = std::min<std::uint64_t>(
          bytesIn(clock_.now() - front.start, format_.AvgBytesPerSec), front.hdr->dwBufferLength);
      const std::uint64_t whole = format_.BlockAlign ? played / format_.BlockAlign : 0;
      record(front.hdr, static_cast<std::size_t>(whole * format_.BlockAlign));
    }
    for (const Block& b : queue_) returned.push_back(b.hdr);
    queue_.clear();
    return returned;
  }

 private:
  struct Block {
    mm::WAVEHDR* hdr;
    Clock::time_point start;
    Clock::time_point end;
  };

  // Under the lock: an alarm for the end of the front block.
  void arm() {
    alarm_.set(queue_.front().end, [this](std::uint64_t generation) { onAlarm(generation); });
  }

  void onAlarm(std::uint64_t generation) {
    // The done function runs with the lock dropped, so it may queue the next block; a reset or
    // close waits for it to end.
    std::unique_lock lock(mutex_);
    if (!alarm_.current(generation) || queue_.empty()) return;
    const Block b = queue_.front();
    queue_.pop_front();
    alarm_.fired();
    record(b.hdr, b.hdr->dwBufferLength);
    if (!queue_.empty()) arm();
    delivery_.add(b.hdr);
    delivery_.deliver(lock, done_);
  }

  void record(const mm::WAVEHDR* hdr, std::size_t count) {
    if (count > 0 && hdr->lpData != nullptr)
      audio_->appendPlayed(record_, reinterpret_cast<const std::uint8_t*>(hdr->lpData), count);
  }

  Clock& clock_;
  const mm::WAVEFORMATEX format_;
  const BufferDone done_;
  const std::shared_ptr<VirtualAudio> audio_;
  const std::size_t record_;

  std::mutex mutex_;
  std::deque<Block> queue_;
  Clock::time_point streamStart_{};
  std::uint64_t streamBytes_ = 0;
  StreamAlarm alarm_{clock_};
  DoneDelivery delivery_;
};

// ---------------------------------------------------------------------------------------------
class VirtualInput : public InputStream {
 public:
  VirtualInput(Clock& clock, const mm::WAVEFORMATEX& format, BufferDone done,
               std::shared_ptr<const SampleSource> source)
      : clock_(clock), format_(format), done_(std::move(done)), source_(std::move(source)) {}

  // Waits for a done function running on another thread; afterwards none runs.
  ~VirtualInput() override {
    std::unique_lock lock(mutex_);
    delivery_.waitIdle(lock);
    alarm_.disarm(lock);
  }

  void addBuffer(mm::WAVEHDR* hdr) override {
    std::unique_lock lock(mutex_);
    catchUp();
    queue_.push_back(hdr);
    if (queue_.size() == 1) arm();
    delivery_.deliver(lock, done_);
  }

  void start() override {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    segmentStart_ = clock_.now();
    segmentBase_ = produced_;
    arm();
  }

  mm::WAVEHDR* stop() override {
    std::unique_lock lock(mutex_);
    halt(lock);
    if (queue_.empty() || queue_.front()->dwBytesRecorded == 0) return nullptr;
    mm::WAVEHDR* partial = queue_.front();
    queue_.pop_front();
    return partial;
  }

  std::vector<mm::WAVEHDR*> reset() override {
    std::unique_lock lock(mutex_);
    halt(lock);
    std::vector<mm::WAVEHDR*> returned(queue_.begin(), queue_.end());
    queue_.clear();
    positionBase_ = produced_;
    return returned;
  }

  std::uint64_t positionBytes() const override {
    std::lock_guard lock(mutex_);
    std::uint64_t total = produced_;
    if (started_) total = segmentBase_ + bytesIn(clock_.now() - segmentStart_, rate());
    return total - positionBase_;
  }

 private:
  std::uint32_t rate() const { return format_.AvgBytesPerSec; }

  // With the lock held: catches up to now and stops capturing. When it returns the buffers filled
  // so far are delivered and no alarm or done function runs on another thread.
  void halt(std::unique_lock<std::mutex>& lock) {
    catchUp();
    started_ = false;
    delivery_.deliver(lock, done_);
    delivery_.waitIdle(lock);
    alarm_.disarm(lock);
  }

  // Under the lock: moves the bytes produced since the last catch-up into the queued buffers,
  // in order; each buffer that fills up is ready for its done call. Bytes with no buffer to go
  // to are lost.
  void catchUp() {
    if (!started_) return;
    const std::uint64_t total = segmentBase_ + bytesIn(clock_.now() - segmentStart_, rate());
    while (produced_ < total && !queue_.empty()) {
      mm::WAVEHDR* hdr = queue_.front();
      const std::uint64_t room = hdr->dwBufferLength - hdr->dwBytesRecorded;
      const std::size_t n = static_cast<std::size_t>(std::min(room, total - produced_));
      renderSamples(*source_, format_, produced_,
                    reinterpret_cast<std::uint8_t*>(hdr->lpData) + hdr->dwBytesRecorded, n);
      hdr->dwBytesRecorded += static_cast<std::uint32_t>(n);
      produced_ += n;
      if (hdr->dwBytesRecorded == hdr->dwBufferLength) {
        queue_.pop_front();
        delivery_.add(hdr);
      }
    }
    if (produced_ < total) produced_ = total;
  }

  // Under the lock: an alarm for the moment the front buffer is full.
  void arm() {
    if (!started_ || queue_.empty()) {
      alarm_.clear();
      return;
    }
    const mm::WAVEHDR* hdr = queue_.front();
    const std::uint64_t full = produced_ + (hdr->dwBufferLength - hdr->dwBytesRecorded);
    const Clock::time_point when = segmentStart_ + msFor(full - segmentBase_, rate());
    alarm_.set(when, [this](std::uint64_t generation) { onAlarm(generation); });
  }

  void onAlarm(std::uint64_t generation) {
    std::unique_lock lock(mutex_);
    if (!alarm_.current(generation)) return;
    catchUp();
    arm();
    delivery_.deliver(lock, done_);
  }

  Clock& clock_;
  const mm::WAVEFORMATEX format_;
  const BufferDone done_;
  const std::shared_ptr<const SampleSource> source_;

  mutable std::mutex mutex_;
  std::deque<mm::WAVEHDR*> queue_;
  bool started_ = false;
  Clock::time_point segmentStart_{};
  std::uint64_t segmentBase_ = 0;  // bytes produced when the current capture began
  std::uint64_t produced_ = 0;     // bytes produced since the open (the source's position)
  std::uint64_t positionBase_ = 0;
  StreamAlarm alarm_{clock_};
  DoneDelivery delivery_;
};

// ---------------------------------------------------------------------------------------------
// The set-up kept in the calling thread's context; a stream holds on to the set-up it was
// opened with.
struct AudioSetup {
  std::shared_ptr<VirtualAudio> audio = std::make_shared<VirtualAudio>();
};

std::shared_ptr<VirtualAudio>& threadAudio() {
  return host::UiThread::current().state<AudioSetup>(host::UiThread::Stage::audioSetup).audio;
}

bool usableRates(const mm::WAVEFORMATEX& f) {
  return f.FormatTag == mm::WAVE_FORMAT_PCM && f.AvgBytesPerSec != 0 && f.BlockAlign != 0 &&
         f.Channels != 0 && f.BitsPerSample % 8 == 0 &&
         f.BlockAlign == f.Channels * (f.BitsPerSample / 8);
}

class VirtualBackend : public Backend {
 public:
  const char* name() const override { return "virtual"; }
  std::uint32_t outputDeviceCount() override { return virtualAudio().outputCount(); }
  std::uint32_t inputDeviceCount() override { return virtualAudio().inputCount(); }
  mm::WAVEINCAPS inputCaps(std::uint32_t) override { return virtualAudio().inputCaps(); }

  mm::MMRESULT openOutput(std::uint32_t device, const mm::WAVEFORMATEX& format, BufferDone done,
                          std::unique_ptr<OutputStream>& stream) override {
    std::shared_ptr<VirtualAudio> audio = threadAudio();
    if (device >= audio->outputCount()) return mm::MMSYSERR_BADDEVICEID;
    if (!usableRates(format) || !audio->accepts(format)) return mm::WAVERR_BADFORMAT;
    const std::size_t record = audio->beginPlayed(device, format);
    stream = std::make_unique<VirtualOutput>(host::UiThread::current().clock(), format,
                                             std::move(done), std::move(audio), record);
    return mm::MMSYSERR_NOERROR;
  }

  mm::MMRESULT openInput(std::uint32_t device, const mm::WAVEFORMATEX& format, BufferDone done,
                         std::unique_ptr<InputStream>& stream) override {
    std::shared_ptr<VirtualAudio> audio = threadAudio();
    if (device >= audio->inputCount()) return mm::MMSYSERR_BADDEVICEID;
    if (!usableRates(format) || !audio->accepts(format)) return mm::WAVERR_BADFORMAT;
    stream = std::make_unique<VirtualInput>(host::UiThread::current().clock(), format,
                                            std::move(done), audio->inputSource());
    return mm::MMSYSERR_NOERROR;
  }
};

}  // namespace

namespace {

// What input devices capture unless told otherwise: the sound ZEL_VIRTUAL_INPUT names (see
// sourceFromSetting), else a 440 Hz tone at half amplitude.
std::shared_ptr<const SampleSource> defaultInputSource() {
  if (const char* setting = std::getenv("ZEL_VIRTUAL_INPUT"); setting != nullptr) {
    std::string error;
    if (auto source = sourceFromSetting(setting, &error)) return source;
    std::fprintf(stderr, "ZEL_VIRTUAL_INPUT: %s; the virtual input plays a 440 Hz tone\n",
                 error.c_str());
  }
  return makeTone(440.0, 0.5);
}

}  // namespace

VirtualAudio::VirtualAudio() : source_(defaultInputSource()) {
  for (std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}})
    for (std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{16}})
      formats_.push_back({channels, bits, 1000, 192000});
}

void VirtualAudio::setDeviceCounts(std::uint32_t outputs, std::uint32_t inputs) {
  std::lock_guard lock(mutex_);
  outputs_ = outputs;
  inputs_ = inputs;
}

std::uint32_t VirtualAudio::outputCount() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

std::uint32_t VirtualAudio::inputCount() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

void VirtualAudio::setAcceptedFormats(std::vector<FormatRange> formats) {
  std::lock_guard lock(mutex_);
  formats_ = std::move(formats);
}

bool VirtualAudio::accepts(const mm::WAVEFORMATEX& f) const {
  std::lock_guard lock(mutex_);
  return std::any_of(formats_.begin(), formats_.end(), [&](const FormatRange& r) {
    return r.channels == f.Channels && r.bitsPerSample == f.BitsPerSample &&
           f.SamplesPerSec >= r.minRate && f.SamplesPerSec <= r.maxRate;
  });
}

void VirtualAudio::setInputName(std::string name) {
  std::lock_guard lock(mutex_);
  inputName_ = std::move(name);
}

mm::WAVEINCAPS VirtualAudio::inputCaps() const {
  mm::WAVEINCAPS caps{};
  std::string name;
  {
    std::lock_guard lock(mutex_);
    name = inputName_;
  }
  std::strncpy(caps.ProductName, name.c_str(), sizeof caps.ProductName - 1);
  caps.ManufacturerID = 1;
  caps.ProductID = 1;
  caps.DriverVersion = 0x0100;
  std::uint16_t maxChannels = 0;
  // Bit order: rates 11025, 22050, 44100; within a rate mono 8, stereo 8, mono 16, stereo 16.
  std::uint32_t bit = 1;
  for (std::uint32_t rate : {11025u, 22050u, 44100u}) {
    for (std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{16}}) {
      for (std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
        const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
        const mm::WAVEFORMATEX f{mm::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
        if (accepts(f)) {
          caps.Formats |= bit;
          maxChannels = std::max(maxChannels, channels);
        }
        bit <<= 1;
      }
    }
  }
  caps.Channels = maxChannels;
  return caps;
}

void VirtualAudio::setInputSource(std::shared_ptr<const SampleSource> source) {
  std::lock_guard lock(mutex_);
  source_ = source ? std::move(source) : makeSilence();
}

std::shared_ptr<const SampleSource> VirtualAudio::inputSource() const {
  std::lock_guard lock(mutex_);
  return source_;
}

std::vector<PlayedStream> VirtualAudio::played() const {
  std::lock_guard lock(mutex_);
  return played_;
}

std::size_t VirtualAudio::beginPlayed(std::uint32_t device, const mm::WAVEFORMATEX& format) {
  std::lock_guard lock(mutex_);
  played_.push_back({device, format, {}});
  return played_.size() - 1;
}

void VirtualAudio::appendPlayed(std::size_t index, const std::uint8_t* data, std::size_t count) {
  std::lock_guard lock(mutex_);
  if (index < played_.size())
    played_[index].bytes.insert(played_[index].bytes.end(), data, data + count);
}

VirtualAudio& virtualAudio() {
  return *threadAudio();
}

void resetVirtualAudio() {
  threadAudio() = std::make_shared<VirtualAudio>();
}

std::unique_ptr<Backend> makeVirtualBackend() {
  return std::make_unique<VirtualBackend>();
}

}  // namespace audio
