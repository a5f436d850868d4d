// The base of every component object: reference counting and interface lookup, called through
// a virtual table so that it works across a dlopen() boundary. Result codes follow the usual
// component conventions: negative values are failures.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/component/guid.h"

namespace com {

using HRESULT = std::int32_t;

inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kFalse = 1;
inline constexpr HRESULT kENotImpl = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT kENoInterface = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT kEPointer = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT kEFail = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT kEOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT kClassENoAggregation = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT kClassEClassNotAvailable = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT kSelfRegEClass = static_cast<HRESULT>(0x80040201u);

inline constexpr bool succeeded(HRESULT hr) {
  return hr >= 0;
}
inline constexpr bool failed(HRESULT hr) {
  return hr < 0;
}

class Unknown {
 public:
  // On success *out holds the object seen through `iid`, with one reference added.
  virtual HRESULT QueryInterface(const Guid& iid, void** out) noexcept = 0;
  virtual std::uint32_t AddRef() noexcept = 0;
  // Drops one reference; the object deletes itself (inside its own library) at zero.
  virtual std::uint32_t Release() noexcept = 0;

 protected:
  ~Unknown() = default;
};

// An object's reference count; objects start with one reference, owned by their creator.
class RefCount {
 public:
  std::uint32_t add() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Returns the count left; zero means the caller must delete the object.
  std::uint32_t release() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<std::uint32_t> count_{1};
};

// Owns one reference to a component object.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already owns.
  static ComPtr adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }

  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and returns the slot to fill.
  void** put() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  T* p_ = nullptr;
};

}  // namespace com
