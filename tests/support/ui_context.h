// A UI-thread context for tests: a manual clock, recorded message boxes, the virtual audio
// device, and a private temporary drive root and registry store, so nothing touches the home
// folder and time moves only when the test says.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/audio/device.h"
#include "platform/audio/virtual_device.h"
#include "platform/host/clock.h"
#include "platform/host/message_box.h"
#include "platform/host/ui_thread.h"

namespace testsupport {

inline std::filesystem::path makeTempDir(const std::string& tag) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             ("zel-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

class UiContext {
 public:
  explicit UiContext(bool manualClock = true) : root_(makeTempDir("ui")) {
    ::setenv("ZEL_REGISTRY", (root_ / "registry.txt").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    auto clock = manualClock ? host::makeManualClock() : host::makeRealClock();
    ui_ = &host::UiThread::install(
        std::make_unique<host::UiThread>(std::move(clock), root_ / "drives"));
    boxes_ = std::make_shared<host::RecordedPresenter>();
    ui_->messageBoxes().setPresenter(boxes_);
    audio::setBackend(audio::BackendKind::virtualDevice);
    audio::resetVirtualAudio();
  }
  ~UiContext() {
    host::UiThread::reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  UiContext(const UiContext&) = delete;
  UiContext& operator=(const UiContext&) = delete;

  host::UiThread& ui() { return *ui_; }
  host::Clock& clock() { return ui_->clock(); }
  host::MessageLoop& loop() { return ui_->loop(); }
  host::RecordedPresenter& boxes() { return *boxes_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  host::UiThread* ui_ = nullptr;
  std::shared_ptr<host::RecordedPresenter> boxes_;
};

}  // namespace testsupport
