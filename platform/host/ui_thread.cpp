#include "platform/host/ui_thread.h"

#include <cstdlib>

namespace host {

namespace {

// The context of each UI thread; made on first use.
thread_local std::unique_ptr<UiThread> tlsContext;

}  // namespace

UiThread::UiThread(std::unique_ptr<Clock> clock, std::filesystem::path driveRoot)
    : clock_(std::move(clock)), loop_(*clock_) {
  setDriveRoot(std::move(driveRoot));
}

void UiThread::setDriveRoot(std::filesystem::path root) {
  driveRoot_ = std::move(root);
  // Drive C: always exists, as it does on the desktop; other drives exist when made.
  std::error_code ec;
  std::filesystem::create_directories(driveRoot_ / "c", ec);
}

UiThread::~UiThread() = default;

UiThread& UiThread::current() {
  if (!tlsContext) tlsContext = std::make_unique<UiThread>(makeRealClock(), defaultDriveRoot());
  return *tlsContext;
}

UiThread& UiThread::install(std::unique_ptr<UiThread> context) {
  tlsContext = std::move(context);
  return current();
}

void UiThread::reset() {
  tlsContext.reset();
}

std::filesystem::path UiThread::defaultDriveRoot() {
  const char* root = std::getenv("ZEL_DRIVE_ROOT");
  if (root != nullptr && *root != '\0') return root;
  std::filesystem::path data;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg != nullptr && *xdg == '/') {
    data = xdg;
  } else if (home != nullptr && *home == '/') {
    data = std::filesystem::path(home) / ".local" / "share";
  } else {
    data = std::filesystem::temp_directory_path();
  }
  return data / "zelcourse" / "drives";
}

}  // namespace host
