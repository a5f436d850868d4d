// Every member follows the rule "skip and go on": a failing step is passed over and the member
// returns normally. The platform's results are not examined, except that a priority the
// platform cannot report reads as 0.
#include "recorder/cls_threads.h"

#include "platform/host/ui_thread.h"
#include "platform/runtime/errors.h"

namespace skelda {

namespace {
constexpr const char* kCreateFailedText = "Create thread failed!";
}

clsThreads::~clsThreads() {
  rt::ResumeNext step;
  step([&] { endThread(); });
}

void clsThreads::endThread() {
  // With no thread the handle is 0 and both calls fail without effect.
  threads::TerminateThread(threadHandle, 0);
  threads::CloseHandle(threadHandle);
}

void clsThreads::Initialize(std::int32_t lpfnBasFunc) {
  rt::ResumeNext step;
  // A second call replaces the thread: the first one is ended rather than left behind
  // suspended or running with no way to reach it.
  if (threadHandle != 0) {
    step([&] { endThread(); });
    threadHandle = 0;
    threadEnabled = false;
  }
  step([&] {
    threadHandle = threads::CreateThread(nullptr, 0, static_cast<std::uint32_t>(lpfnBasFunc),
                                         nullptr, threads::CREATE_SUSPENDED, nullptr);
  });
  if (threadHandle == 0) step([&] { host::msgBox(kCreateFailedText, host::kMbOk); });
}

bool clsThreads::getEnabled() const {
  return threadEnabled;
}

void clsThreads::setEnabled(bool value) {
  rt::ResumeNext step;
  if (value && !threadEnabled) {
    step([&] { threads::ResumeThread(threadHandle); });
    threadEnabled = true;
  } else if (!value && threadEnabled) {
    step([&] { threads::SuspendThread(threadHandle); });
    threadEnabled = false;
  }
}

std::int32_t clsThreads::getPriority() const {
  std::int32_t level = 0;
  rt::ResumeNext step;
  step([&] {
    const int reported = threads::GetThreadPriority(threadHandle);
    if (reported != threads::THREAD_PRIORITY_ERROR_RETURN) level = reported;
  });
  return level;
}

void clsThreads::setPriority(std::int32_t value) {
  if (value < threads::THREAD_PRIORITY_LOWEST || value > threads::THREAD_PRIORITY_HIGHEST) return;
  rt::ResumeNext step;
  step([&] { threads::SetThreadPriority(threadHandle, value); });
}

}  // namespace skelda
