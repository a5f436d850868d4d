// Binds the members of a class to dispatch names and ids: properties to public fields or to
// getter/setter pairs, methods to member functions. A table is built once per class and used by
// every object of it.
//
// Field types and how a put converts its value:
//   std::int16_t (Integer), std::int32_t (Long): numeric conversion, rounding half to even;
//     out of range raises Overflow (6);
//   double (Double), bool (Boolean): numeric / Boolean conversion;
//   std::string (String): the value's text;
//   rt::Variant (Variant): any value, by value or by reference.
// Method parameters of these types convert the same way; a parameter taken by non-const
// reference is ByRef: its final value is written back into an Arg marked byRef.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/component/dispatch.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/variant.h"

namespace com {

// Lower-case form used to compare member names.
std::string foldName(std::string_view name);

[[noreturn]] void raiseWrongArgCount();

namespace detail {

// How one field or parameter type converts from and to a Variant.
template <class D>
struct Conv;

template <>
struct Conv<std::int16_t> {
  static std::int16_t from(const rt::Variant& v) { return v.toInteger(); }
};
template <>
struct Conv<std::int32_t> {
  static std::int32_t from(const rt::Variant& v) { return v.toLong(); }
};
template <>
struct Conv<double> {
  static double from(const rt::Variant& v) { return v.toDouble(); }
};
template <>
struct Conv<bool> {
  static bool from(const rt::Variant& v) { return v.toBool(); }
};
template <>
struct Conv<std::string> {
  static std::string from(const rt::Variant& v) { return v.toString(); }
};
template <>
struct Conv<rt::Variant> {
  static const rt::Variant& from(const rt::Variant& v) { return v; }
};

template <class D>
rt::Variant toVariant(const D& value) {
  return rt::Variant(value);
}

// A parameter: its converted value lives in Storage for the call.
template <class P>
struct Param {
  using Storage = std::remove_cvref_t<P>;
  static constexpr bool byRef =
      std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
  static Storage load(const Arg& arg) { return Storage(Conv<Storage>::from(arg.value)); }
  static void store(const Storage& value, Arg& arg) {
    if constexpr (byRef) {
      if (arg.byRef) arg.value = toVariant(value);
    }
  }
};

}  // namespace detail

template <class T>
class DispatchTable {
 public:
  using Getter = std::function<rt::Variant(const T&)>;
  using Setter = std::function<void(T&, const rt::Variant&)>;
  using Body = std::function<rt::Variant(T&, std::span<Arg>)>;

  // A property bound to a public field.
  template <class F>
  DispatchTable& property(DispId id, std::string name, F T::*field) {
    Member m;
    m.get = [field](const T& obj) { return detail::toVariant(obj.*field); };
    m.put = [field](T& obj, const rt::Variant& v) { obj.*field = F(detail::Conv<F>::from(v)); };
    m.putRef = std::is_same_v<F, rt::Variant>;
    return add(id, std::move(name), std::move(m));
  }

  // A property read and written through a pair of member functions (a property procedure
  // pair); the put converts its value to the setter's parameter type.
  template <class G, class S>
  DispatchTable& property(DispId id, std::string name, G (T::*getter)() const,
                          void (T::*setter)(S)) {
    using V = std::remove_cvref_t<S>;
    Member m;
    m.get = [getter](const T& obj) { return detail::toVariant((obj.*getter)()); };
    m.put = [setter](T& obj, const rt::Variant& v) { (obj.*setter)(V(detail::Conv<V>::from(v))); };
    m.putRef = std::is_same_v<V, rt::Variant>;
    return add(id, std::move(name), std::move(m));
  }

  // A method bound to a member function; the arguments must match its parameters in number.
  template <class R, class... P>
  DispatchTable& method(DispId id, std::string name, R (T::*fn)(P...)) {
    Member m;
    m.call = [fn](T& obj, std::span<Arg> args) -> rt::Variant {
      if (args.size() != sizeof...(P)) raiseWrongArgCount();
      return callWith<R, P...>(obj, fn, args, std::index_sequence_for<P...>{});
    };
    return add(id, std::move(name), std::move(m));
  }

  // A method with a hand-written body.
  DispatchTable& method(DispId id, std::string name, Body body) {
    Member m;
    m.call = std::move(body);
    return add(id, std::move(name), std::move(m));
  }

  bool idOfName(std::string_view name, DispId& id) const {
    const auto it = byName_.find(foldName(name));
    if (it == byName_.end()) return false;
    id = members_[it->second].id;
    return true;
  }

  bool has(DispId id) const { return byId_.count(id) != 0; }

  // Ids in the order the members were bound.
  std::vector<DispId> ids() const {
    std::vector<DispId> out;
    for (const Member& m : members_) out.push_back(m.id);
    return out;
  }
  const std::string& nameOf(DispId id) const { return members_.at(byId_.at(id)).name; }
  bool isProperty(DispId id) const { return static_cast<bool>(members_.at(byId_.at(id)).get); }

  // Runs one call; raises the run-time error of a failed one.
  rt::Variant invoke(T& obj, DispId id, InvokeKind kind, std::span<Arg> args) const {
    const auto it = byId_.find(id);
    if (it == byId_.end()) rt::raise(rt::kErrNotSupported);
    const Member& m = members_[it->second];
    if (m.get) {
      switch (kind) {
        case InvokeKind::PropertyGet:
        case InvokeKind::Method:
          if (!args.empty()) raiseWrongArgCount();
          return m.get(obj);
        case InvokeKind::PropertyPutRef:
          if (!m.putRef) rt::raise(rt::kErrNotSupported);
          [[fallthrough]];
        case InvokeKind::PropertyPut:
          if (args.size() != 1) raiseWrongArgCount();
          m.put(obj, args[0].value);
          return {};
      }
      rt::raise(rt::kErrNotSupported);
    }
    if (kind != InvokeKind::Method && kind != InvokeKind::PropertyGet) {
      rt::raise(rt::kErrNotSupported);
    }
    return m.call(obj, args);
  }

 private:
  struct Member {
    DispId id = 0;
    std::string name;
    Getter get;  // set for properties
    Setter put;
    bool putRef = false;
    Body call;  // set for methods
  };

  // Every member is reached by its own id and its own name; a second binding of either would
  // hide the first, so it is refused.
  DispatchTable& add(DispId id, std::string name, Member m) {
    std::string folded = foldName(name);
    if (byId_.count(id) != 0 || byName_.count(folded) != 0) {
      throw std::logic_error("member bound twice: " + name);
    }
    m.id = id;
    m.name = std::move(name);
    byName_[std::move(folded)] = members_.size();
    byId_[id] = members_.size();
    members_.push_back(std::move(m));
    return *this;
  }

  template <class R, class... P, std::size_t... I>
  static rt::Variant callWith(T& obj, R (T::*fn)(P...), std::span<Arg> args,
                              std::index_sequence<I...>) {
    // Braced initialisation converts the arguments left to right; a conversion that fails
    // ends the call before anything runs or is written back.
    std::tuple<typename detail::Param<P>::Storage...> values{detail::Param<P>::load(args[I])...};
    const auto writeBack = [&] { (detail::Param<P>::store(std::get<I>(values), args[I]), ...); };
    try {
      if constexpr (std::is_void_v<R>) {
        (obj.*fn)(std::get<I>(values)...);
        writeBack();
        return {};
      } else {
        rt::Variant result = detail::toVariant((obj.*fn)(std::get<I>(values)...));
        writeBack();
        return result;
      }
    } catch (...) {
      // What the callee did to its ByRef parameters before failing stays visible.
      writeBack();
      throw;
    }
  }

  std::vector<Member> members_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::unordered_map<DispId, std::size_t> byId_;
};

}  // namespace com
