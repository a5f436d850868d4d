// Everything a control needs from its host, one per UI thread: the clock, the message loop,
// the message boxes, the folder that Windows-form drive paths map under, and the state the
// platform's services and the control libraries keep for the thread (its open waveform
// devices, millisecond timers, numbered files, audio back end and virtual devices, and each
// control library's module state).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/message_box.h"
#include "platform/host/message_loop.h"
#include "platform/host/owner_thread.h"

namespace host {

class UiThread {
 public:
  UiThread(std::unique_ptr<Clock> clock, std::filesystem::path driveRoot);
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // The context of the calling thread. On first use a thread gets a real clock, console
  // message boxes and the default drive root (see defaultDriveRoot).
  static UiThread& current();

  // Replaces the calling thread's context (tests install a manual clock and recorded boxes):
  // the old one lets go of its state in stage order (see Stage) while it is still the current
  // one, then goes. The calling thread owns the new context. Returns the installed context.
  static UiThread& install(std::unique_ptr<UiThread> context);

  // Drops the calling thread's context as install does; the next current() makes a default one.
  static void reset();

  Clock& clock() const { return *clock_; }
  MessageLoop& loop() { return loop_; }
  MessageBoxes& messageBoxes() { return boxes_; }
  const std::filesystem::path& driveRoot() const { return driveRoot_; }
  // Sets the folder drive paths map under; drive C: ("<root>/c") is created with it.
  void setDriveRoot(std::filesystem::path root);

  // The thread that owns this context (and its loop): the one that made or installed it.
  const OwnerThread& owner() const { return loop_.owner(); }

  // $ZEL_DRIVE_ROOT when set, else the user's data folder ($XDG_DATA_HOME or
  // ~/.local/share) followed by "zelcourse/drives".
  static std::filesystem::path defaultDriveRoot();

  // --- State kept for the thread ---
  //
  // A service of the platform or a control library keeps what it holds per UI thread as one
  // struct T in the context: state<T>(stage) makes it (value-initialized) on first use and
  // hands back the same object until the context goes. When the context is replaced or dropped
  // the states go in stage order, and within a stage newest first, while the context is still
  // the thread's current one, so a destructor may still call the platform. The loop, message
  // boxes and clock go after every state.
  enum class Stage : std::uint8_t {
    waveDevices,  // open waveform devices: closed first, so no done callback runs any more
    timers,       // millisecond timers: killed, so no timer callback runs any more
    modules,      // control libraries' module state (it may own memory a device was reading)
    files,        // numbered files
    audioSetup,   // the audio back end and the virtual devices' set-up
  };

  template <class T>
  T& state(Stage stage) {
    if (void* found = find(keyOf<T>())) return *static_cast<T*>(found);
    auto made = std::make_shared<T>();
    T& ref = *made;
    add(keyOf<T>(), stage, std::move(made));
    return ref;
  }

  // A control library's module state: made zeroed when the library is first used on the
  // thread, shared by every instance on it, gone with the context (Stage::modules).
  template <class T>
  T& moduleState() {
    return state<T>(Stage::modules);
  }

  // The state of type T when it has been made, else null.
  template <class T>
  T* findState() {
    return static_cast<T*>(find(keyOf<T>()));
  }

 private:
  struct Slot {
    const void* key;
    Stage stage;
    std::uint64_t made;
    std::shared_ptr<void> value;
    void* library;  // the loaded library whose code the state belongs to, kept loaded meanwhile
  };

  // One address per type, to find its slot by.
  template <class T>
  static const void* keyOf() {
    static const char key = 0;
    return &key;
  }

  void* find(const void* key);
  void add(const void* key, Stage stage, std::shared_ptr<void> value);
  // Lets go of every state in stage order; states made meanwhile go too.
  void releaseState();

  std::unique_ptr<Clock> clock_;
  MessageLoop loop_;
  MessageBoxes boxes_;
  std::filesystem::path driveRoot_;
  std::vector<Slot> slots_;
  std::uint64_t made_ = 0;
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
