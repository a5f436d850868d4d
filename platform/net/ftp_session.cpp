/*
 * Uploads one file per call over FTP, or FTPS when the job asks for TLS, through one libcurl easy
 * handle kept across calls so an open connection can be reused. upload resets the handle's
 * options, sets the job's URL, credentials, timeouts and callbacks, runs the transfer
 * synchronously, and returns the last response code plus error text on failure. close, also run by
 * the destructor, frees the handle, and the next upload makes a new one.
 */
#include "platform/net/ftp_session.h"

#include <curl/curl.h>

namespace net {

namespace {

// Seconds without a reply or without progress after which a transfer is given up, so that a
// dead server cannot keep the control busy for ever.
constexpr long kConnectTimeoutS = 30;
constexpr long kReplyTimeoutS = 60;
constexpr long kStallTimeoutS = 60;

// Returning 0 ends the upload as end of file, so a read error must return CURL_READFUNC_ABORT to
// fail the transfer instead of sending a truncated file.
std::size_t readFile(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* file = static_cast<std::FILE*>(user);
  const std::size_t n = std::fread(buffer, size, count, file);
  if (n == 0 && std::ferror(file)) return CURL_READFUNC_ABORT;
  return n;
}

// A nonzero return makes libcurl abort the transfer, so setting the cancel flag from another
// thread stops the upload at the next progress call.
int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

FtpSession::~FtpSession() {
  close();
}

void FtpSession::close() {
  if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
  handle_ = nullptr;
}

FtpOutcome FtpSession::upload(const FtpUploadJob& job, const std::atomic<bool>& cancel) {
  FtpOutcome outcome;
  if (handle_ == nullptr) handle_ = curl_easy_init();
  CURL* curl = static_cast<CURL*>(handle_);
  if (curl == nullptr) {
    outcome.info = "cannot start an FTP session";
    return outcome;
  }
  // Options from a previous upload are cleared; the open connection is kept.
  curl_easy_reset(curl);

  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only the ftp scheme is allowed, so a URL naming any other scheme fails rather than being
  // fetched.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, job.userName.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, job.password.c_str());
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR));
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, readFile);
  curl_easy_setopt(curl, CURLOPT_READDATA, job.file.get());
  // Progress reporting must be on, or checkCancel is never called and cancel has no effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancel));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplyTimeoutS);
  // A limit of 1 byte per second over kStallTimeoutS aborts a transfer that moves nothing for 60
  // seconds.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallTimeoutS);
  if (job.tls) {
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Host check level 2 requires the certificate to name the host; both checks are off when
    // verifyCertificate is false.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, job.verifyCertificate ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, job.verifyCertificate ? 2L : 0L);
  }

  const CURLcode result = curl_easy_perform(curl);
  long code = 0;
  // The response code is read even after a failure, so the caller gets the server's last reply
  // alongside the error text.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  outcome.responseCode = code;
  if (result != CURLE_OK) {
    outcome.info = curl_easy_strerror(result);
    if (errorText[0] != '\0') outcome.info += std::string(": ") + errorText;
  }
  // The error buffer lives on this stack frame only.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  return outcome;
}

}  // namespace net
