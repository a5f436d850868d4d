/*
 * Turns the failure code plus ErrorInfo of a Dispatch call back into a raised run-time error for
 * caller-side code.
 */
#include "platform/component/dispatch.h"

#include "platform/runtime/errors.h"

namespace com {

DispId idOfName(Dispatch& object, std::string_view name) {
  DispId id = 0;
  // Any failed lookup raises 438, whatever code the object returned.
  if (failed(object.getIdOfName(name, id))) rt::raise(rt::kErrNotSupported);
  return id;
}

rt::Variant invokeOrRaise(Dispatch& object, DispId id, InvokeKind kind, std::span<Arg> args) {
  rt::Variant result;
  ErrorInfo error;
  const HRESULT hr = object.invoke(id, kind, args, result, error);
  if (failed(hr)) {
    // A failure that carries no error number becomes 438, so the caller never raises error 0.
    if (error.number == 0) rt::raise(rt::kErrNotSupported);
    rt::raise(error.number, error.description);
  }
  return result;
}

rt::Variant getProperty(Dispatch& object, std::string_view name) {
  return invokeOrRaise(object, idOfName(object, name), InvokeKind::PropertyGet);
}

void putProperty(Dispatch& object, std::string_view name, rt::Variant value) {
  // A put passes its value as one by-value argument.
  Arg arg{std::move(value), false};
  invokeOrRaise(object, idOfName(object, name), InvokeKind::PropertyPut, {&arg, 1});
}

rt::Variant callMethod(Dispatch& object, std::string_view name, std::span<Arg> args) {
  return invokeOrRaise(object, idOfName(object, name), InvokeKind::Method, args);
}

}  // namespace com
