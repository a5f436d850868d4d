/*
 * Holds out-of-line helpers for dispatch tables and objects: name folding and the capture of a
 * raised error.
 */
#include "platform/component/dispatch_table.h"

#include "platform/component/dispatch_object.h"

namespace com {

std::string foldName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Only ASCII A–Z are lowered and other bytes pass through, e.g. "Picture1" becomes "picture1".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void raiseWrongArgCount() {
  rt::raise(kErrWrongArgCount);
}

void captureError(ErrorInfo& error) noexcept {
  try {
    const rt::Error e = rt::currentError();
    error.number = e.number();
    error.description = e.description();
  } catch (...) {
    error.number = rt::kErrOutOfMemory;
    error.description.clear();
  }
}

}  // namespace com
