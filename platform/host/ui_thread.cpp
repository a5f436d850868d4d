#include "platform/host/ui_thread.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

namespace host {

namespace {

// The context of each UI thread, made on first use. At the thread's end the context releases
// its state while it is still the thread's current one, as install and reset do.
struct ContextHolder {
  std::unique_ptr<UiThread> context;
  ~ContextHolder() { UiThread::reset(); }
};

thread_local ContextHolder tlsContext;

// A state made by a library loaded at run time is destroyed by that library's code, so the
// library stays loaded until the state is gone (as it would for a thread_local of its own).
void* keepLoaded(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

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

UiThread::~UiThread() {
  releaseState();
}

void* UiThread::find(const void* key) {
  for (const Slot& s : slots_)
    if (s.key == key) return s.value.get();
  return nullptr;
}

void UiThread::add(const void* key, Stage stage, std::shared_ptr<void> value) {
  slots_.push_back({key, stage, ++made_, std::move(value), keepLoaded(key)});
}

void UiThread::releaseState() {
  // One at a time, each taken out before it goes: a destructor that calls the platform finds
  // the states not yet released, and one it makes anew is released in its turn.
  while (!slots_.empty()) {
    const auto next =
        std::min_element(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
          return a.stage != b.stage ? a.stage < b.stage : a.made > b.made;
        });
    std::shared_ptr<void> value = std::move(next->value);
    void* library = next->library;
    slots_.erase(next);
    value.reset();
    if (library != nullptr) dlclose(library);
  }
}

UiThread& UiThread::current() {
  std::unique_ptr<UiThread>& context = tlsContext.context;
  if (!context) {
    // A clock's or a device's thread has no context: a call that needs one was made from a
    // callback that may not make it.
    if constexpr (kOwnerChecks) {
      if (PlatformThreadScope::active()) ownerThreadViolation("a UI-thread service");
    }
    context = std::make_unique<UiThread>(makeRealClock(), defaultDriveRoot());
  }
  return *context;
}

UiThread& UiThread::install(std::unique_ptr<UiThread> context) {
  std::unique_ptr<UiThread>& slot = tlsContext.context;
  if (slot) slot->releaseState();
  slot = std::move(context);
  if (slot) slot->loop_.adoptOwner();
  return current();
}

void UiThread::reset() {
  std::unique_ptr<UiThread>& slot = tlsContext.context;
  if (slot) slot->releaseState();
  slot.reset();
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
