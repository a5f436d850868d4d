// The real audio device through PulseAudio's asynchronous API. Each stream has its own
// threaded main loop and context; every stream callback runs on that loop's thread with the
// loop locked, and the caller's operations lock the loop too, so they never overlap.
#include "platform/audio/pulse_device.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace audio {
namespace {

constexpr const char* kClientName = "zelcourse";
constexpr pa_usec_t kLatencyUsec = 50000;

// A connected context on a running threaded main loop.
class Connection {
 public:
  Connection() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
    if (context_ == nullptr) return;
    pa_context_set_state_callback(context_, &Connection::onState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    if (pa_threaded_mainloop_start(loop_) < 0) return;
    running_ = true;
    Lock lock(*this);
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) {
        ready_ = true;
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      pa_threaded_mainloop_wait(loop_);
    }
  }

  ~Connection() {
    if (running_) pa_threaded_mainloop_stop(loop_);  // no callback runs after this
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
  }

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ready() const { return ready_; }
  pa_context* context() const { return context_; }
  pa_threaded_mainloop* loop() const { return loop_; }
  void signal() const { pa_threaded_mainloop_signal(loop_, 0); }
  void wait() const { pa_threaded_mainloop_wait(loop_); }

  // Locks the loop. On the loop's own thread (a done callback calling back into its stream) the
  // loop is locked already, by the loop itself.
  class Lock {
   public:
    explicit Lock(const Connection& c)
        : loop_(pa_threaded_mainloop_in_thread(c.loop_) != 0 ? nullptr : c.loop_) {
      if (loop_ != nullptr) pa_threaded_mainloop_lock(loop_);
    }
    ~Lock() {
      if (loop_ != nullptr) pa_threaded_mainloop_unlock(loop_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

 private:
  static void onState(pa_context*, void* self) { static_cast<Connection*>(self)->signal(); }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool running_ = false;
  bool ready_ = false;
};

bool specFor(const mm::WAVEFORMATEX& f, pa_sample_spec& spec) {
  if (f.FormatTag != mm::WAVE_FORMAT_PCM || f.Channels == 0 ||
      f.BlockAlign != f.Channels * (f.BitsPerSample / 8))
    return false;
  if (f.BitsPerSample == 8)
    spec.format = PA_SAMPLE_U8;
  else if (f.BitsPerSample == 16)
    spec.format = PA_SAMPLE_S16LE;
  else
    return false;
  spec.rate = f.SamplesPerSec;
  spec.channels = static_cast<std::uint8_t>(std::min<std::uint16_t>(f.Channels, 255));
  return f.Channels <= PA_CHANNELS_MAX && pa_sample_spec_valid(&spec) != 0;
}

// A stream on its own connection; waits until it is ready or has failed.
class StreamBase {
 protected:
  bool connectStream(const pa_sample_spec& spec, bool playback) {
    if (!conn_.ready()) return false;
    Connection::Lock lock(conn_);
    stream_ = pa_stream_new(conn_.context(), playback ? "playback" : "capture", &spec, nullptr);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(stream_, &StreamBase::onState, this);
    // Ask for a short buffer (about 50 ms): a block is reported done soon after its last byte
    // has played, and captured data arrives in small pieces.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kLatencyUsec, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = attr.tlength;
    const int rc =
        playback ? pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY,
                                              nullptr, nullptr)
                 : pa_stream_connect_record(stream_, nullptr, &attr,
                                            static_cast<pa_stream_flags_t>(
                                                PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY));
    if (rc < 0) return false;
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) return true;
      if (!PA_STREAM_IS_GOOD(state)) return false;
      conn_.wait();
    }
  }

  // Ends the stream; afterwards none of its callbacks runs.
  void closeStream() {
    {
      Connection::Lock lock(conn_);
      if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
      }
    }
  }

  static void forget(pa_operation* op) {
    if (op != nullptr) pa_operation_unref(op);
  }

  // Under the loop lock: corks or uncorks the stream and returns once the server has done it.
  void corkAndWait(bool cork) {
    pa_operation* op = pa_stream_cork(stream_, cork ? 1 : 0, &StreamBase::onDone, this);
    if (op == nullptr) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) conn_.wait();
    forget(op);
  }

  Connection conn_;
  pa_stream* stream_ = nullptr;

 private:
  static void onState(pa_stream*, void* self) { static_cast<StreamBase*>(self)->conn_.signal(); }
  static void onDone(pa_stream*, int, void* self) {
    static_cast<StreamBase*>(self)->conn_.signal();
  }
};

// ---------------------------------------------------------------------------------------------
// Blocks are written into the stream as it asks for data. Once everything queued is written the
// stream is drained; when the drain completes, the blocks written before it are finished.
class PulseOutput : public OutputStream, private StreamBase {
 public:
  explicit PulseOutput(BufferDone done) : done_(std::move(done)) {}
  ~PulseOutput() override {
    {
      Connection::Lock lock(conn_);
      cancelDrain();
    }
    closeStream();
  }

  bool open(const pa_sample_spec& spec) {
    if (!connectStream(spec, true)) return false;
    Connection::Lock lock(conn_);
    pa_stream_set_write_callback(stream_, &PulseOutput::onWritable, this);
    return true;
  }

  void write(mm::WAVEHDR* hdr) override {
    Connection::Lock lock(conn_);
    queue_.push_back({hdr, 0});
    feed(pa_stream_writable_size(stream_));
  }

  std::vector<mm::WAVEHDR*> reset() override {
    Connection::Lock lock(conn_);
    cancelDrain();
    forget(pa_stream_flush(stream_, nullptr, nullptr));
    std::vector<mm::WAVEHDR*> returned;
    for (const Block& b : queue_) returned.push_back(b.hdr);
    queue_.clear();
    return returned;
  }

 private:
  struct Block {
    mm::WAVEHDR* hdr;
    std::size_t written;
  };

  static void onWritable(pa_stream*, std::size_t nbytes, void* self) {
    static_cast<PulseOutput*>(self)->feed(nbytes);
  }

  static void onDrained(pa_stream*, int success, void* self) {
    static_cast<PulseOutput*>(self)->drained(success != 0);
  }

  // Under the loop lock: writes up to `room` bytes of the queued blocks.
  void feed(std::size_t room) {
    for (Block& b : queue_) {
      if (room == 0 || room == static_cast<std::size_t>(-1)) break;
      const std::size_t left = b.hdr->dwBufferLength - b.written;
      if (left == 0) continue;
      const std::size_t n = std::min(left, room);
      if (pa_stream_write(stream_, b.hdr->lpData + b.written, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
        break;
      b.written += n;
      room -= n;
    }
    drainIfAllWritten();
  }

  void drainIfAllWritten() {
    if (drain_ != nullptr || queue_.empty()) return;
    for (const Block& b : queue_)
      if (b.written < b.hdr->dwBufferLength) return;
    drainCovers_ = queue_.size();
    drain_ = pa_stream_drain(stream_, &PulseOutput::onDrained, this);
  }

  void drained(bool) {
    forget(drain_);
    drain_ = nullptr;
    // Taken off the queue before any done call: a done callback may queue the next block.
    const std::size_t n = std::min(drainCovers_, queue_.size());
    std::vector<mm::WAVEHDR*> finished;
    for (std::size_t i = 0; i < n; ++i) {
      finished.push_back(queue_.front().hdr);
      queue_.pop_front();
    }
    for (mm::WAVEHDR* hdr : finished) done_(hdr);
    drainIfAllWritten();
  }

  void cancelDrain() {
    if (drain_ == nullptr) return;
    pa_operation_cancel(drain_);
    forget(drain_);
    drain_ = nullptr;
  }

  const BufferDone done_;
  std::deque<Block> queue_;
  pa_operation* drain_ = nullptr;
  std::size_t drainCovers_ = 0;
};

// ---------------------------------------------------------------------------------------------
// A record stream, corked while stopped. Data that arrives with no buffer queued is lost.
class PulseInput : public InputStream, private StreamBase {
 public:
  PulseInput(BufferDone done, std::uint8_t silence) : done_(std::move(done)), silence_(silence) {}
  ~PulseInput() override { closeStream(); }

  bool open(const pa_sample_spec& spec) {
    if (!connectStream(spec, false)) return false;
    Connection::Lock lock(conn_);
    pa_stream_set_read_callback(stream_, &PulseInput::onReadable, this);
    return true;
  }

  void addBuffer(mm::WAVEHDR* hdr) override {
    Connection::Lock lock(conn_);
    queue_.push_back(hdr);
  }

  void start() override {
    Connection::Lock lock(conn_);
    if (started_) return;
    started_ = true;
    // Capture runs from the moment start returns: sound that plays after it is recorded.
    corkAndWait(false);
  }

  mm::WAVEHDR* stop() override {
    Connection::Lock lock(conn_);
    halt();
    if (queue_.empty() || queue_.front()->dwBytesRecorded == 0) return nullptr;
    mm::WAVEHDR* partial = queue_.front();
    queue_.pop_front();
    return partial;
  }

  std::vector<mm::WAVEHDR*> reset() override {
    Connection::Lock lock(conn_);
    halt();
    forget(pa_stream_flush(stream_, nullptr, nullptr));
    std::vector<mm::WAVEHDR*> returned(queue_.begin(), queue_.end());
    queue_.clear();
    position_ = 0;
    return returned;
  }

  std::uint64_t positionBytes() const override {
    Connection::Lock lock(conn_);
    return position_;
  }

 private:
  void halt() {
    if (!started_) return;
    started_ = false;
    corkAndWait(true);
  }

  static void onReadable(pa_stream*, std::size_t, void* self) {
    static_cast<PulseInput*>(self)->readAll();
  }

  void readAll() {
    while (pa_stream_readable_size(stream_) > 0) {
      const void* data = nullptr;
      std::size_t n = 0;
      if (pa_stream_peek(stream_, &data, &n) < 0) return;
      if (n == 0) break;
      if (started_) take(static_cast<const std::uint8_t*>(data), n);
      pa_stream_drop(stream_);
    }
  }

  // `data` null is a hole in the stream: it is captured as silence.
  void take(const std::uint8_t* data, std::size_t n) {
    position_ += n;
    while (n > 0 && !queue_.empty()) {
      mm::WAVEHDR* hdr = queue_.front();
      const std::size_t k = std::min<std::size_t>(hdr->dwBufferLength - hdr->dwBytesRecorded, n);
      char* to = hdr->lpData + hdr->dwBytesRecorded;
      if (data != nullptr) {
        std::memcpy(to, data, k);
        data += k;
      } else {
        std::memset(to, silence_, k);
      }
      hdr->dwBytesRecorded += static_cast<std::uint32_t>(k);
      n -= k;
      if (hdr->dwBytesRecorded == hdr->dwBufferLength) {
        queue_.pop_front();
        done_(hdr);
      }
    }
  }

  const BufferDone done_;
  const std::uint8_t silence_;
  std::deque<mm::WAVEHDR*> queue_;
  bool started_ = false;
  std::uint64_t position_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Which default devices a server has: a server without any sink or source has nothing to
// play to or record from, and its device counts say so.
struct ServerDevices {
  bool answers = false;
  bool sink = false;
  bool source = false;
};

ServerDevices probeServer() {
  ServerDevices found;
  Connection conn;
  if (!conn.ready()) return found;
  found.answers = true;
  struct Query {
    const Connection* conn;
    ServerDevices* found;
    bool done = false;
  } query{&conn, &found};
  Connection::Lock lock(conn);
  pa_operation* op = pa_context_get_server_info(
      conn.context(),
      [](pa_context*, const pa_server_info* info, void* data) {
        auto* q = static_cast<Query*>(data);
        if (info != nullptr) {
          q->found->sink = info->default_sink_name != nullptr && *info->default_sink_name;
          q->found->source = info->default_source_name != nullptr && *info->default_source_name;
        }
        q->done = true;
        q->conn->signal();
      },
      &query);
  if (op == nullptr) return found;
  while (!query.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING) conn.wait();
  pa_operation_unref(op);
  return found;
}

class PulseBackend : public Backend {
 public:
  PulseBackend() : devices_(probeServer()) {}

  const char* name() const override { return "pulse"; }
  std::uint32_t outputDeviceCount() override { return devices_.sink ? 1 : 0; }
  std::uint32_t inputDeviceCount() override { return devices_.source ? 1 : 0; }

  mm::WAVEINCAPS inputCaps(std::uint32_t) override {
    mm::WAVEINCAPS caps{};
    caps.ManufacturerID = 1;
    caps.ProductID = 2;
    caps.DriverVersion = 0x0100;
    std::strncpy(caps.ProductName, "PulseAudio default source", sizeof caps.ProductName - 1);
    // The server converts its source to any rate, channel count and sample size asked for, so
    // every standard format is a real capture format (11.025 kHz 8-bit mono and stereo
    // included).
    caps.Formats = 0xFFF;
    caps.Channels = 2;
    return caps;
  }

  mm::MMRESULT openOutput(std::uint32_t device, const mm::WAVEFORMATEX& format, BufferDone done,
                          std::unique_ptr<OutputStream>& stream) override {
    if (device >= outputDeviceCount()) return mm::MMSYSERR_BADDEVICEID;
    pa_sample_spec spec{};
    if (!specFor(format, spec)) return mm::WAVERR_BADFORMAT;
    auto out = std::make_unique<PulseOutput>(std::move(done));
    if (!out->open(spec)) return mm::MMSYSERR_NODRIVER;
    stream = std::move(out);
    return mm::MMSYSERR_NOERROR;
  }

  mm::MMRESULT openInput(std::uint32_t device, const mm::WAVEFORMATEX& format, BufferDone done,
                         std::unique_ptr<InputStream>& stream) override {
    if (device >= inputDeviceCount()) return mm::MMSYSERR_BADDEVICEID;
    pa_sample_spec spec{};
    if (!specFor(format, spec)) return mm::WAVERR_BADFORMAT;
    auto in = std::make_unique<PulseInput>(std::move(done), format.BitsPerSample == 8 ? 128 : 0);
    if (!in->open(spec)) return mm::MMSYSERR_NODRIVER;
    stream = std::move(in);
    return mm::MMSYSERR_NOERROR;
  }

 private:
  ServerDevices devices_;
};

}  // namespace

bool pulseServerAnswers() {
  Connection probe;
  return probe.ready();
}

std::unique_ptr<Backend> makePulseBackend() {
  return std::make_unique<PulseBackend>();
}

}  // namespace audio
