// One FTP session of the transfer control, driven by its worker thread only: a libcurl easy
// handle whose control connection stays open from one upload to the next until close().
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

namespace net {

struct FtpUploadJob {
  std::string url;  // from uploadUrl()
  bool tls = false;
  bool verifyCertificate = true;
  std::string userName;
  std::string password;
  std::shared_ptr<std::FILE> file;  // open for reading, positioned at the start
};

struct FtpOutcome {
  long responseCode = 0;  // the server's last reply code, 0 when none came
  std::string info;       // empty after success, else what went wrong
};

class FtpSession {
 public:
  FtpSession() = default;
  ~FtpSession();  // close()
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // Uploads the job's file: passive, binary, missing folders created. Ends early, with a
  // failure outcome, soon after `cancel` becomes true.
  FtpOutcome upload(const FtpUploadJob& job, const std::atomic<bool>& cancel);

  // Ends the session: libcurl sends QUIT on the open connection and closes it.
  void close();

 private:
  void* handle_ = nullptr;  // CURL*
};

}  // namespace net
