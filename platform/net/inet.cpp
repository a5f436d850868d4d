/*
 * Runs the transfer control's FTP uploads off the UI thread. Execute checks and prepares each send
 * on the caller's thread (operation, text, URL, local file), then queues it for a worker created
 * on first use. The worker runs jobs in order on one FtpSession, so the control connection stays
 * open between sends until a QUIT job closes it. After each upload it stores the outcome under the
 * mutex, clears busy and posts an empty task to wake the caller's loop.
 */
#include "platform/net/inet.h"

#include <curl/curl.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "platform/host/message_loop.h"
#include "platform/host/paths.h"
#include "platform/host/ui_thread.h"
#include "platform/net/ftp_operation.h"
#include "platform/net/ftp_session.h"
#include "platform/net/ftp_url.h"
#include "platform/runtime/errors.h"

namespace net {

namespace {

struct SendJob {
  FtpUploadJob upload;
  host::MessageLoop::Poster poster;  // wakes the caller's loop when the send has ended
};
struct QuitJob {};
using Job = std::variant<SendJob, QuitJob>;

// The cast to unsigned char keeps bytes above 0x7f, such as UTF-8, from reading as negative and
// being rejected.
bool hasControlCharacter(const std::string& s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

void checkText(const std::string& s, const char* what) {
  if (hasControlCharacter(s)) {
    rt::raise(rt::kErrInvalidCall, std::string("Invalid procedure call or argument: control "
                                               "character in the ") +
                                       what);
  }
}

bool isExistingFile(const std::string& path) {
  try {
    std::error_code ec;
    return std::filesystem::is_regular_file(host::mapPath(path), ec);
  } catch (...) {
    return false;
  }
}

// Opens the local file for the upload now, on the caller's thread, so that a missing file is
// the caller's error and the worker reads exactly the file that was checked.
std::shared_ptr<std::FILE> openLocal(const std::string& path) {
  const std::filesystem::path native = host::mapPath(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(native, ec)) rt::raise(rt::kErrFileNotFound);
  std::FILE* f = std::fopen(native.c_str(), "rb");
  // fopen failing on a file just seen to exist is a read error (75), unless the file vanished
  // meanwhile.
  if (f == nullptr) rt::raise(errno == ENOENT ? rt::kErrFileNotFound : rt::kErrPathFileAccess);
  return std::shared_ptr<std::FILE>(f, [](std::FILE* p) { std::fclose(p); });
}

}  // namespace

// The worker thread and what it shares with the UI thread. The UI thread queues jobs; the
// worker runs them in order on one FTP session. Only `busy`, the queue and the outcome cross,
// the last two under the mutex.
struct Inet::Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  bool stopping = false;
  FtpOutcome outcome;
  // Set by Execute before the push and cleared only after outcome is stored, so a thread that sees
  // false also reads the new outcome.
  std::atomic<bool> busy{false};
  std::atomic<bool> cancel{false};
  std::thread thread;

  Worker() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    thread = std::thread([this] { run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      // Queued jobs, including any QUIT, are dropped unrun.
      jobs.clear();
    }
    // Makes a running upload end early, so the join does not wait out the whole transfer.
    cancel = true;
    wake.notify_one();
    thread.join();
    curl_global_cleanup();
  }

  void push(Job job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }

  void run() {
    FtpSession session;
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // A QUIT leaves busy and outcome alone, so the last send's ResponseCode stays readable.
      if (std::holds_alternative<QuitJob>(job)) {
        session.close();
        continue;
      }
      const host::MessageLoop::Poster poster = std::get<SendJob>(job).poster;
      FtpOutcome result = session.upload(std::get<SendJob>(job).upload, cancel);
      job = QuitJob{};  // closes the local file before the caller learns the send ended
      {
        std::lock_guard lock(mutex);
        outcome = std::move(result);
      }
      busy.store(false, std::memory_order_release);
      // The empty task only wakes the caller's loop.
      poster.post([] {});
    }
  }
};

Inet::Inet() : alive_(std::make_shared<int>(0)) {}

Inet::~Inet() = default;

bool Inet::StillExecuting() const {
  return worker_ && worker_->busy.load(std::memory_order_acquire);
}

long Inet::ResponseCode() const {
  if (!worker_) return 0;
  std::lock_guard lock(worker_->mutex);
  return worker_->outcome.responseCode;
}

std::string Inet::ResponseInfo() const {
  if (!worker_) return {};
  std::lock_guard lock(worker_->mutex);
  return worker_->outcome.info;
}

void Inet::Execute(const std::string& url, const std::string& operation) {
  if (executeObserver) executeObserver(operation);
  // Checked after the observer, so every operation is seen; a QUIT is refused too while a send
  // runs.
  if (StillExecuting()) rt::raise(rt::kErrStillExecuting);
  // URL is replaced before any check, so it keeps a url that then fails to parse.
  if (!url.empty()) URL = url;

  const FtpOperation op = parseFtpOperation(operation, isExistingFile);
  if (op.verb == FtpOperation::Verb::Quit) {
    if (worker_) worker_->push(QuitJob{});
    return;
  }

  checkText(op.remote, "remote path");
  checkText(UserName, "user name");
  checkText(Password, "password");
  const FtpEndpoint endpoint = parseFtpEndpoint(URL, RemoteHost);
  SendJob job;
  job.upload.url = uploadUrl(endpoint, op.remote);
  job.upload.tls = endpoint.tls;
  job.upload.verifyCertificate = VerifyCertificate;
  job.upload.userName = UserName;
  job.upload.password = Password;
  job.upload.file = openLocal(op.local);
  job.poster = host::UiThread::current().loop().poster();

  if (!worker_) worker_ = std::make_unique<Worker>();
  {
    std::lock_guard lock(worker_->mutex);
    // Cleared first, so during the send ResponseCode reads 0 and ResponseInfo empty rather than
    // the last send's outcome.
    worker_->outcome = FtpOutcome{};
  }
  // Set before the push, so StillExecuting is true as soon as Execute returns, even before the
  // worker picks the job up.
  worker_->busy.store(true, std::memory_order_release);
  worker_->push(std::move(job));
}

}  // namespace net
