// Run-time errors and the three per-procedure error rules.
//
// Each procedure of the controls states one rule, once, visibly:
//  - skip and go on: every step runs inside a ResumeNext; a failing step is skipped;
//  - handler:        the body runs inside withHandler(body, handler);
//  - none:           nothing is caught; the error reaches the caller (through dispatch, the
//                    page sees a failed call).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace rt {

// Error numbers the platform raises.
enum ErrNum : int {
  kErrInvalidCall = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrSubscript = 9,
  kErrDivisionByZero = 11,
  kErrTypeMismatch = 13,
  kErrBadFileName = 52,
  kErrFileNotFound = 53,
  kErrFileAlreadyOpen = 55,
  kErrFileExists = 58,
  kErrDiskFull = 61,
  kErrBadRecordNumber = 63,
  kErrTooManyFiles = 67,
  kErrPermissionDenied = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
  kErrInvalidNull = 94,
  kErrInvalidPropertyValue = 380,
  kErrObjectRequired = 424,
  kErrNotSupported = 438,
  kErrWrongArgCount = 450,
  kErrStillExecuting = 35764,
};

// The standard description of an error number ("Overflow", "Subscript out of range", ...).
std::string describe(int number);

class Error : public std::runtime_error {
 public:
  Error(int number, std::string description);
  explicit Error(int number) : Error(number, describe(number)) {}
  int number() const { return number_; }
  const std::string& description() const { return description_; }

 private:
  int number_;
  std::string description_;
};

[[noreturn]] void raise(int number);
[[noreturn]] void raise(int number, const std::string& description);

// Turns whatever a step threw into the run-time error it stands for (an allocation failure is
// "Out of memory", a filesystem failure "Path/File access error", anything else "Invalid
// procedure call or argument"). Call from inside a catch block.
Error currentError();

// Rule "skip and go on": run each step through this; a failing step is skipped and the error
// kept as `lastError` (like Err after a skipped statement).
class ResumeNext {
 public:
  template <class Step>
  bool operator()(Step&& step) noexcept {
    try {
      step();
      return true;
    } catch (...) {
      lastError_ = currentError();
      return false;
    }
  }
  const std::optional<Error>& lastError() const { return lastError_; }

 private:
  std::optional<Error> lastError_;
};

// Rule "handler": the body ends in the procedure's own handler on the first error.
template <class Body, class Handler>
void withHandler(Body&& body, Handler&& handler) {
  try {
    body();
  } catch (...) {
    handler(currentError());
  }
}

}  // namespace rt
