// The scripting interface of a component object: members found by name, then called by their
// dispatch id as a property get, a property put (by value or by reference) or a method, with
// Variant arguments. A ByRef argument's final value is written back into its Arg. A failed call
// returns a failure code and carries the run-time error (number and description) that the
// calling script sees; nothing is thrown across the interface.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component/unknown.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/variant.h"

namespace com {

using DispId = std::int32_t;

enum class InvokeKind : std::uint16_t {
  Method = 1,
  PropertyGet = 2,
  PropertyPut = 4,
  PropertyPutRef = 8,  // assignment by reference ("Set")
};

struct Arg {
  rt::Variant value;
  bool byRef = false;  // the callee's final value of a ByRef parameter is written back here
};

struct ErrorInfo {
  int number = 0;
  std::string description;
};

inline constexpr HRESULT kDispEMemberNotFound = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT kDispEUnknownName = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT kDispEException = static_cast<HRESULT>(0x80020009u);

// Run-time error for a call with the wrong number of arguments.
inline constexpr int kErrWrongArgCount = rt::kErrWrongArgCount;

class Dispatch : public Unknown {
 public:
  // Names compare without regard to case, as script names do. kDispEUnknownName when the
  // object has no member of that name.
  virtual HRESULT getIdOfName(std::string_view name, DispId& id) noexcept = 0;

  // Arguments come in parameter order. On success `result` holds the value of a get or the
  // return value of a method (Empty for none). On failure `error` says why.
  virtual HRESULT invoke(DispId id, InvokeKind kind, std::span<Arg> args, rt::Variant& result,
                         ErrorInfo& error) noexcept = 0;

 protected:
  ~Dispatch() = default;
};

// Caller-side helpers: a failed call raises its rt::Error (438 for an unknown name).
DispId idOfName(Dispatch& object, std::string_view name);
rt::Variant invokeOrRaise(Dispatch& object, DispId id, InvokeKind kind, std::span<Arg> args = {});
rt::Variant getProperty(Dispatch& object, std::string_view name);
void putProperty(Dispatch& object, std::string_view name, rt::Variant value);
rt::Variant callMethod(Dispatch& object, std::string_view name, std::span<Arg> args = {});

}  // namespace com
