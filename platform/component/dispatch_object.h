// A component object that exposes an instance of T through a DispatchTable<T>. It owns the
// instance, counts itself among its server's live objects and turns every failure of a call
// into a failure code plus the run-time error, so no exception leaves it. Its host hands the
// user's input to the instance's surfaces through ChildInput.
#pragma once

#include <memory>

#include "platform/component/child_input.h"
#include "platform/component/dispatch.h"
#include "platform/component/dispatch_table.h"
#include "platform/component/live_objects.h"

namespace com {

// Fills `error` from the exception being handled (call from inside a catch block).
void captureError(ErrorInfo& error) noexcept;

template <class T>
class DispatchObject final : public Dispatch {
 public:
  // `interfaceId` is the id of the class's own dispatch interface, answered besides the
  // generic ones.
  DispatchObject(std::unique_ptr<T> instance, const DispatchTable<T>& table, Guid interfaceId,
                 LiveObjects& live)
      : token_(live), table_(table), interfaceId_(interfaceId), instance_(std::move(instance)) {}

  HRESULT QueryInterface(const Guid& iid, void** out) noexcept override {
    if (!out) return kEPointer;
    if (iid == kIidUnknown || iid == kIidDispatch || iid == interfaceId_) {
      AddRef();
      *out = static_cast<Dispatch*>(this);
      return kOk;
    }
    if (iid == kIidChildInput) {
      AddRef();
      *out = static_cast<ChildInput*>(&input_);
      return kOk;
    }
    *out = nullptr;
    return kENoInterface;
  }
  std::uint32_t AddRef() noexcept override { return refs_.add(); }
  std::uint32_t Release() noexcept override {
    const std::uint32_t left = refs_.release();
    if (left == 0) delete this;
    return left;
  }

  HRESULT getIdOfName(std::string_view name, DispId& id) noexcept override {
    try {
      return table_.idOfName(name, id) ? kOk : kDispEUnknownName;
    } catch (...) {
      return kEOutOfMemory;
    }
  }

  HRESULT invoke(DispId id, InvokeKind kind, std::span<Arg> args, rt::Variant& result,
                 ErrorInfo& error) noexcept override {
    if (!table_.has(id)) {
      error = {rt::kErrNotSupported, rt::describe(rt::kErrNotSupported)};
      return kDispEMemberNotFound;
    }
    try {
      result = table_.invoke(*instance_, id, kind, args);
      return kOk;
    } catch (...) {
      captureError(error);
      return kDispEException;
    }
  }

  T& instance() { return *instance_; }

 private:
  ~DispatchObject() = default;

  // The object seen as ChildInput: its identity and references are the object's own.
  class Input final : public ChildInput {
   public:
    explicit Input(DispatchObject& outer) : outer_(outer) {}
    HRESULT QueryInterface(const Guid& iid, void** out) noexcept override {
      return outer_.QueryInterface(iid, out);
    }
    std::uint32_t AddRef() noexcept override { return outer_.AddRef(); }
    std::uint32_t Release() noexcept override { return outer_.Release(); }

    HRESULT mouseUp(std::string_view child, std::int16_t button, std::int16_t shift, double xPixels,
                    double yPixels, ErrorInfo& error) noexcept override {
      try {
        host::PictureBox* surface = outer_.table_.surfaceOf(*outer_.instance_, child);
        if (!surface) return kDispEUnknownName;
        surface->mouseUp(button, shift, xPixels, yPixels);
        return kOk;
      } catch (...) {
        captureError(error);
        return kDispEException;
      }
    }

   private:
    DispatchObject& outer_;
  };

  LiveObjectToken token_;  // declared first: the instance is gone before the count drops
  RefCount refs_;
  const DispatchTable<T>& table_;
  Guid interfaceId_;
  std::unique_ptr<T> instance_;
  Input input_{*this};
};

}  // namespace com
