// Upload: sends a local file (a student's recording) to the course's FTP server through the
// Internet transfer control Inet1.
#include <chrono>
#include <memory>
#include <string>

#include "platform/host/ui_thread.h"
#include "platform/net/inet.h"
#include "player/audiographic.h"
#include "player/deployment.h"

namespace norrel {

namespace {

// The longest the wait blocks in one go before it looks at the transfer again. The end of a
// transfer also wakes the loop at once, so this only bounds a missed wake-up.
constexpr std::chrono::milliseconds kWaitSlice{50};

// Steps 5 to 7 of an upload, once the transfer control holds the connection settings: start
// the operation, let the host run its events until the transfer has ended, then end the
// session without waiting for that. Errors that the transfer control raises end the upload
// and reach the caller. Handlers run inside the wait, and one of them may destroy the
// control: the wait then ends at once and nothing of the control is touched any more.
void sendAndQuit(net::Inet& inet, const std::string& operation) {
  inet.Execute("", operation);
  const std::weak_ptr<const void> alive = inet.lifetime();
  while (inet.StillExecuting()) {
    host::UiThread::current().loop().waitAndDoEvents(kWaitSlice);
    if (alive.expired()) return;
  }
  inet.Execute("", "QUIT");
}

}  // namespace

// Errors: none; an error of the transfer control ends the upload and goes back to the caller.
void audiographic::Upload(std::string& resource, std::string& target) {
  Inet1.URL = ftp_url.toString();
  Inet1.RemoteHost = ftp_remotehost.toString();
  Inet1.UserName = ftp_username.toString();
  Inet1.Password = ftp_password;
  sendAndQuit(Inet1, "send " + resource + " " + target);
}

// Errors: none; as Upload.
void audiographic::uploadTest() {
  Inet1.URL = kCourseFtpUrl;
  Inet1.RemoteHost = kCourseFtpHost;
  Inet1.UserName = kCourseFtpUserName;
  Inet1.Password = kCourseFtpPassword;
  sendAndQuit(Inet1, std::string("send C:\\1.wav ") + kUploadTestFolder + "/279/1.wav");
}

}  // namespace norrel
