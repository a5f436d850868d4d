// Everything a control needs from its host, one per UI thread: the clock, the message loop,
// the message boxes and the folder that Windows-form drive paths map under.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/host/clock.h"
#include "platform/host/message_box.h"
#include "platform/host/message_loop.h"

namespace host {

class UiThread {
 public:
  UiThread(std::unique_ptr<Clock> clock, std::filesystem::path driveRoot);
  ~UiThread();

  // The context of the calling thread. On first use a thread gets a real clock, console
  // message boxes and the default drive root (see defaultDriveRoot).
  static UiThread& current();

  // Replaces the calling thread's context (tests install a manual clock and recorded boxes).
  // Returns the installed context.
  static UiThread& install(std::unique_ptr<UiThread> context);

  // Drops the calling thread's context; the next current() makes a default one.
  static void reset();

  Clock& clock() const { return *clock_; }
  MessageLoop& loop() { return loop_; }
  MessageBoxes& messageBoxes() { return boxes_; }
  const std::filesystem::path& driveRoot() const { return driveRoot_; }
  // Sets the folder drive paths map under; drive C: ("<root>/c") is created with it.
  void setDriveRoot(std::filesystem::path root);

  // $ZEL_DRIVE_ROOT when set, else the user's data folder ($XDG_DATA_HOME or
  // ~/.local/share) followed by "zelcourse/drives".
  static std::filesystem::path defaultDriveRoot();

 private:
  std::unique_ptr<Clock> clock_;
  MessageLoop loop_;
  MessageBoxes boxes_;
  std::filesystem::path driveRoot_;
};

// Shorthands for the calling thread's context.
inline MessageLoop& loop() {
  return UiThread::current().loop();
}
inline void doEvents() {
  UiThread::current().loop().doEvents();
}
inline int msgBox(const std::string& text, int flags = kMbOk, const std::string& title = "") {
  return UiThread::current().messageBoxes().show(text, flags, title);
}

}  // namespace host
