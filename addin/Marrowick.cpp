// The library's exports.
#include <windows.h>
#include <olectl.h>

#include <memory>

#include "addin/Marrowick_IMPL.h"
#include "classlib/ComServer.h"
#include "classlib/WindowClasses.h"
#include "engine/vlmEngine.h"
#include "framework/Registration.h"

// Holds the per-factory registration callbacks of the per-user pass.
class TDummyComServer {
 public:
  void RegisterFactory(vcl::TComObjectFactory* factory) { vlmfw::RegisterFactoryPerUser(factory, true); }
  void UnregisterFactory(vcl::TComObjectFactory* factory) { vlmfw::RegisterFactoryPerUser(factory, false); }
};

namespace {

// Per-user when the switch file asks for it, else the server's standard registration.
// A failed per-user registration falls back to the standard one; a failed per-user
// removal does not: the user's keys are still there, and the standard pass would take
// away a machine-wide registration that is not the user's to remove.
HRESULT UpdateServerRegistration(bool doRegister) noexcept {
  try {
    InitializeMarrowickImpl();
  } catch (...) {
    return E_FAIL;
  }
  HRESULT result = E_FAIL;
  bool perUser = false;
  try {
    perUser = vlmfw::PerUserRegistrationRequested();
    if (perUser) {
      vlmfw::PerUserRegistration = true;
      auto server = std::make_unique<TDummyComServer>();
      vcl::ComClassManager().ForEachFactory([&server, doRegister](vcl::TComObjectFactory* factory) {
        if (doRegister)
          server->RegisterFactory(factory);
        else
          server->UnregisterFactory(factory);
      });
      result = S_OK;
    }
  } catch (...) {
  }
  if (result != S_OK && (doRegister || !perUser)) {
    // The standard pass is machine-wide: with the flag set (by this pass or an earlier
    // one) it would put the classes under the current user and the type library
    // machine-wide.
    vlmfw::PerUserRegistration = false;
    result = doRegister ? vcl::ComServer().RegisterServer() : vcl::ComServer().UnregisterServer();
  }
  vcl::ComServer().ReleaseTypeLibIfIdle();
  return result;
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    InitializeMarrowickImpl();
  } catch (...) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return vcl::ComServer().GetClassObject(clsid, iid, out);
}

// The host unloads the library after S_OK, so the library finalizes here, outside the
// loader lock, once nothing of it can be called any more.
STDAPI DllCanUnloadNow() {
  try {
    if (vcl::ComServer().CanUnloadNow() != S_OK) return S_FALSE;
    if (!vlm::CanUnloadEngineModule()) return S_FALSE;
    // A window of ours still calls into the library; its class cannot be unregistered.
    if (!vcl::UnregisterModuleWindowClasses()) return S_FALSE;
    FinalizeMarrowickImpl();
    return S_OK;
  } catch (...) {
    return S_FALSE;
  }
}

STDAPI DllRegisterServer() { return UpdateServerRegistration(true); }

STDAPI DllUnregisterServer() { return UpdateServerRegistration(false); }
