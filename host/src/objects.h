#pragma once
// The host's automation objects: Application, its COMAddIns collection and entries.
#include "dispatch.h"
#include "impl.h"

namespace xlhost {

// Each object points back at the host until the host detaches it at shut-down;
// a detached object answers every call with RPC_E_DISCONNECTED.
class ApplicationObject final : public DispatchObject {
 public:
  explicit ApplicationObject(Host::Impl* host) : host_(host) {}
  void Detach() { host_ = nullptr; }

 protected:
  std::span<const Member> Members() const override;
  HRESULT Call(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result) override;
  bool Answers(REFIID riid) const override;

 private:
  Host::Impl* host_;
};

class AddInsObject final : public DispatchObject {
 public:
  explicit AddInsObject(Host::Impl* host) : host_(host) {}
  void Detach() { host_ = nullptr; }

 protected:
  std::span<const Member> Members() const override;
  HRESULT Call(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result) override;

 private:
  Host::Impl* host_;
};

class AddInEntryObject final : public DispatchObject {
 public:
  AddInEntryObject(Host::Impl* host, AddInRecord* record) : host_(host), record_(record) {}
  void Detach() {
    host_ = nullptr;
    record_ = nullptr;
  }

 protected:
  std::span<const Member> Members() const override;
  HRESULT Call(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result) override;

 private:
  Host::Impl* host_;
  AddInRecord* record_;
};

}  // namespace xlhost
