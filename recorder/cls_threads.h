// `clsThreads`: one operating-system thread that a page starts from a routine's address, runs
// and pauses through `Enabled`, schedules through `Priority` and ends by releasing the object.
#pragma once

#include <cstdint>

#include "platform/threads/thread_api.h"

namespace skelda {

class clsThreads {
 public:
  clsThreads() = default;
  // Ends the thread, running or suspended, with exit code 0 and forgets its handle.
  ~clsThreads();
  clsThreads(const clsThreads&) = delete;
  clsThreads& operator=(const clsThreads&) = delete;

  // Creates the thread suspended, starting at the routine registered under `lpfnBasFunc`.
  // An address that names no registered routine shows "Create thread failed!".
  void Initialize(std::int32_t lpfnBasFunc);

  bool getEnabled() const;
  // True resumes a suspended thread, False suspends a running one; each at most once.
  void setEnabled(bool value);

  std::int32_t getPriority() const;
  // Levels -2 (lowest) to 2 (highest); any other value is ignored.
  void setPriority(std::int32_t value);

  threads::HANDLE handle() const { return threadHandle; }

 private:
  void endThread();

  threads::HANDLE threadHandle = 0;
  bool threadEnabled = false;
};

}  // namespace skelda
