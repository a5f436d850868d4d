// A component object that exposes an instance of T through a DispatchTable<T>. It owns the
// instance, counts itself among its server's live objects and turns every failure of a call
// into a failure code plus the run-time error, so no exception leaves it. Given a SiteSource,
// it also answers ControlSite, so a host can show the control's face and deliver user input.
#pragma once

#include <memory>

#include "platform/component/control_site.h"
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

  // `makeSite` builds the site over the instance (once, here); the site goes before it.
  template <class MakeSite>
  DispatchObject(std::unique_ptr<T> instance, const DispatchTable<T>& table, Guid interfaceId,
                 LiveObjects& live, MakeSite makeSite)
      : DispatchObject(std::move(instance), table, interfaceId, live) {
    site_ = makeSite(*instance_);
  }

  HRESULT QueryInterface(const Guid& iid, void** out) noexcept override {
    if (!out) return kEPointer;
    if (iid == kIidUnknown || iid == kIidDispatch || iid == interfaceId_) {
      AddRef();
      *out = static_cast<Dispatch*>(this);
      return kOk;
    }
    if (iid == kIidControlSite && site_) {
      AddRef();
      *out = static_cast<ControlSite*>(&siteFace_);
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
  ~DispatchObject() { site_.reset(); }

  // The object seen through ControlSite: one identity with the dispatch object, whose count
  // it shares.
  class SiteFace final : public ControlSite {
   public:
    explicit SiteFace(DispatchObject& owner) : owner_(owner) {}
    HRESULT QueryInterface(const Guid& iid, void** out) noexcept override {
      return owner_.QueryInterface(iid, out);
    }
    std::uint32_t AddRef() noexcept override { return owner_.AddRef(); }
    std::uint32_t Release() noexcept override { return owner_.Release(); }

    HRESULT face(std::uint64_t knownVersion, FaceSnapshot& snapshot) noexcept override {
      try {
        return owner_.site_->face(knownVersion, snapshot) ? kOk : kFalse;
      } catch (...) {
        return kEFail;
      }
    }
    HRESULT userEvent(const UserEvent& event, ErrorInfo& error) noexcept override {
      try {
        owner_.site_->userEvent(event);
        return kOk;
      } catch (...) {
        captureError(error);
        return kDispEException;
      }
    }
    void pageClosing() noexcept override {
      try {
        owner_.site_->pageClosing();
      } catch (...) {
      }
    }

   private:
    DispatchObject& owner_;
  };

  LiveObjectToken token_;  // declared first: the instance is gone before the count drops
  RefCount refs_;
  const DispatchTable<T>& table_;
  Guid interfaceId_;
  std::unique_ptr<T> instance_;
  std::unique_ptr<SiteSource> site_;  // reset before the instance goes
  SiteFace siteFace_{*this};          // answered only when there is a site
};

}  // namespace com
