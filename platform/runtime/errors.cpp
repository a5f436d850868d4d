/*
 * Supplies the run-time error type. describe gives the standard text of a number, with a generic
 * text for any number it does not list. raise throws an Error, and currentError turns the
 * exception being handled into an Error.
 */
#include "platform/runtime/errors.h"

#include <filesystem>
#include <new>

namespace rt {

std::string describe(int number) {
  switch (number) {
    case kErrInvalidCall:
      return "Invalid procedure call or argument";
    case kErrOverflow:
      return "Overflow";
    case kErrOutOfMemory:
      return "Out of memory";
    case kErrSubscript:
      return "Subscript out of range";
    case kErrDivisionByZero:
      return "Division by zero";
    case kErrTypeMismatch:
      return "Type mismatch";
    case kErrBadFileName:
      return "Bad file name or number";
    case kErrFileNotFound:
      return "File not found";
    case kErrFileExists:
      return "File already exists";
    case kErrPermissionDenied:
      return "Permission denied";
    case kErrPathFileAccess:
      return "Path/File access error";
    case kErrPathNotFound:
      return "Path not found";
    case kErrInvalidNull:
      return "Invalid use of Null";
    case kErrObjectRequired:
      return "Object required";
    case kErrNotSupported:
      return "Object doesn't support this property or method";
    case kErrWrongArgCount:
      return "Wrong number of arguments or invalid property assignment";
    case kErrStillExecuting:
      return "Still executing last request";
    default:
      return "Application-defined or object-defined error";
  }
}

// The base is built before the members, so what() receives the text before description_ takes it
// by move.
Error::Error(int number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

void raise(int number) {
  throw Error(number);
}
void raise(int number, const std::string& description) {
  throw Error(number, description);
}

// The bare throw rethrows the exception being handled; an Error comes back unchanged, and the
// other handlers give fixed numbers whose text describe supplies.
Error currentError() {
  try {
    throw;
  } catch (const Error& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return Error(kErrOutOfMemory);
  } catch (const std::filesystem::filesystem_error&) {
    return Error(kErrPathFileAccess);
  } catch (...) {
    return Error(kErrInvalidCall);
  }
}

}  // namespace rt
