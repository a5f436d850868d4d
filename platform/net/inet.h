// The Internet transfer control: FTP operations run on a worker thread of their own.
//
// The control answers two operation texts:
//   "send <local> <remote>"  uploads a local file (Windows-form or native path) to the remote
//                            path, creating missing remote folders;
//   "QUIT"                   ends the FTP session kept open since the last "send".
// Verbs are case-insensitive. Paths that hold blanks may be put in double quotes; without
// quotes the split between the two paths is the blank after which the local part names an
// existing file (the last such blank), so the usual unquoted "send C:\rec\a.wav 12/a.wav"
// needs no quotes.
//
// Connection: the scheme and port come from URL ("ftp://host[:port][/folder]" or
// "ftps://..."; port 21 when none is given), the host from RemoteHost (the URL's host when
// RemoteHost is empty), the login from UserName and Password (the URL's own user part is not
// used). A remote path without a leading "/" is taken relative to the URL's folder, which is
// the login folder when the URL names none. Transfers are passive and binary. "ftps://" logs
// in and uploads over explicit TLS (AUTH TLS on the same port) and checks the server's
// certificate and name unless VerifyCertificate is false (self-signed test servers).
//
// Errors raised at Execute (rt::Error): another operation still running (35764), a local file
// that does not exist (53) or cannot be read (75), a URL that does not parse (kErrInetBadUrl)
// or is not ftp/ftps (kErrInetProtocol), no host (kErrInetNoRemoteHost), an operation that is
// not understood (kErrInetBadOperation), control characters in a path, user name or password
// (5). What goes wrong at the server (refused connection, failed login, refused upload) raises
// nothing: StillExecuting turns False and ResponseCode/ResponseInfo tell what happened.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace net {

// Error numbers of the transfer control (beside the runtime's 5, 53, 75 and 35764).
inline constexpr int kErrInetBadUrl = 35752;
inline constexpr int kErrInetProtocol = 35753;
inline constexpr int kErrInetNoRemoteHost = 35755;
inline constexpr int kErrInetBadOperation = 35762;

class Inet {
 public:
  Inet();
  // Cancels a running transfer and waits for the worker to stop (a second or so at most).
  ~Inet();
  Inet(const Inet&) = delete;
  Inet& operator=(const Inet&) = delete;

  std::string URL;
  std::string RemoteHost;
  std::string UserName;
  std::string Password;
  // Check an "ftps://" server's certificate and host name. Turn off only for test servers
  // with self-signed certificates.
  bool VerifyCertificate = true;

  // Starts `operation` on the connection the properties describe and returns at once. A
  // non-empty url replaces URL first; an empty one means "left out". Call on the UI thread.
  void Execute(const std::string& url, const std::string& operation);

  // True from an accepted "send" until its transfer has ended, well or badly. Safe from any
  // thread.
  bool StillExecuting() const;

  // The outcome of the last finished "send": the server's last FTP reply code (226 after a
  // good upload, 530 after a refused login, 0 when no reply came), and an empty text after
  // success or a description of the failure.
  long ResponseCode() const;
  std::string ResponseInfo() const;

  // Test seam: called with every operation text handed to Execute, before it is checked.
  std::function<void(const std::string& operation)> executeObserver;

  // Expires when the control is destroyed, so a caller that yields can tell whether the
  // control still exists afterwards.
  std::weak_ptr<const void> lifetime() const { return alive_; }

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
  std::shared_ptr<const void> alive_;
};

}  // namespace net
