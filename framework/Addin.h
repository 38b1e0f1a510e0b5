#pragma once
// The framework's COM add-in object: the host drives it through its connection
// interface, and it drives the add-in module of its factory.
#include <windows.h>
#include <oaidl.h>

#include "classlib/ComObj.h"
#include "framework/AddInModule.h"
#include "sdk/addin_connection.h"

namespace vlmfw {

class TvlmAddin : public vcl::TAutoObject, public IDTExtensibility2 {
 public:
  TvlmAddin() = default;
  ~TvlmAddin() override;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return ObjQueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return ObjAddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return ObjRelease(); }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return AutoGetTypeInfoCount(count); }
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return AutoGetTypeInfo(index, lcid, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return AutoGetIDsOfNames(iid, names, count, lcid, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override {
    return AutoInvoke(id, iid, lcid, flags, params, result, excep, argErr);
  }

  // Connection creates the factory's add-in module and connects it; disconnection
  // disconnects and frees it. Each answers E_FAIL when anything raised.
  STDMETHODIMP OnConnection(IDispatch* application, ext_ConnectMode mode, IDispatch* addInInst,
                            SAFEARRAY** custom) override;
  STDMETHODIMP OnDisconnection(ext_DisconnectMode mode, SAFEARRAY** custom) override;
  STDMETHODIMP OnAddInsUpdate(SAFEARRAY** custom) override;
  STDMETHODIMP OnStartupComplete(SAFEARRAY** custom) override;
  STDMETHODIMP OnBeginShutdown(SAFEARRAY** custom) override;

  // The connected module, or null.
  TvlmCOMAddInModule* AddInModule() const { return module_; }

 protected:
  IDispatch* DefaultDispatch() override { return static_cast<IDTExtensibility2*>(this); }
  void* FindInterface(REFIID iid) override;

 private:
  // Disconnects and frees the module; answers whether the disconnection went well.
  bool ReleaseModule() noexcept;

  TvlmCOMAddInModule* module_ = nullptr;
};

}  // namespace vlmfw
