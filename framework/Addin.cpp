/*
 * Translates the host's IDTExtensibility2 calls into calls on one add-in module. OnConnection
 * creates and connects it, the start-up and shut-down calls are forwarded while it exists, and
 * ReleaseModule disconnects and frees it. Exceptions from the module become E_FAIL, because they
 * must not cross a COM boundary.
 */
#include "Addin.h"

#include "classlib/Exceptions.h"
#include "framework/Factory.h"

namespace vlmfw {

TvlmAddin::~TvlmAddin() {
  // Released by a host that never disconnected.
  ReleaseModule();
}

void* TvlmAddin::FindInterface(REFIID iid) {
  if (IsEqualIID(iid, IID_IDTExtensibility2)) return static_cast<IDTExtensibility2*>(this);
  return vcl::TAutoObject::FindInterface(iid);
}

bool TvlmAddin::ReleaseModule() noexcept {
  TvlmCOMAddInModule* module = module_;
  // Cleared before Disconnect runs handlers, so a nested call finds no module and cannot free it
  // twice.
  module_ = nullptr;
  if (!module) return true;
  bool ok = true;
  try {
    module->Disconnect();
  } catch (...) {
    ok = false;
  }
  // Freed even when Disconnect threw; the failure survives only in the result.
  vcl::Free(module);
  return ok;
}

STDMETHODIMP TvlmAddin::OnConnection(IDispatch* application, ext_ConnectMode mode, IDispatch*, SAFEARRAY**) {
  try {
    if (module_) return S_OK;  // already connected
    const auto* factory = dynamic_cast<const TvlmFactory*>(Factory());
    if (!factory) throw vcl::Exception(L"The add-in object has no add-in factory");
    module_ = factory->CreateModule();
    // May already run the start-up events when the mode is after start-up, so a handler's error
    // there also fails the connection.
    module_->Connect(application, mode);
    return S_OK;
  } catch (...) {
    // The host releases a failed add-in without disconnecting it.
    ReleaseModule();
    return E_FAIL;
  }
}

STDMETHODIMP TvlmAddin::OnDisconnection(ext_DisconnectMode, SAFEARRAY**) {
  return ReleaseModule() ? S_OK : E_FAIL;
}

STDMETHODIMP TvlmAddin::OnAddInsUpdate(SAFEARRAY**) { return S_OK; }

STDMETHODIMP TvlmAddin::OnStartupComplete(SAFEARRAY**) {
  try {
    if (module_) module_->StartupComplete();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

STDMETHODIMP TvlmAddin::OnBeginShutdown(SAFEARRAY**) {
  try {
    if (module_) module_->BeginShutdown();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace vlmfw
