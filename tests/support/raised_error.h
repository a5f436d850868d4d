// The run-time error a step raises, for tests that assert on error numbers.
#pragma once

#include "platform/runtime/errors.h"

namespace testsupport {

// The number of the run-time error `f` raises, 0 when it raises none (no error is numbered 0).
template <class F>
int errorOf(F&& f) {
  try {
    f();
  } catch (const rt::Error& e) {
    return e.number();
  }
  return 0;
}

}  // namespace testsupport
