#pragma once
// The framework's class factory of a COM add-in class: it remembers the add-in module
// class that the add-in object creates on connection, and registers the class both
// as a COM class and as an add-in of the host.
#include <windows.h>

#include <functional>
#include <string>

#include "classlib/ComObj.h"
#include "classlib/Component.h"
#include "framework/AddInModule.h"

namespace vlmfw {

// Creates an add-in module, after-construction step run; free it with vcl::Free.
using TModuleClass = std::function<TvlmCOMAddInModule*()>;

template <class T>
TModuleClass AddInModuleClass() {
  return []() -> TvlmCOMAddInModule* { return vcl::Create<T>(nullptr); };
}

class TvlmFactory : public vcl::TAutoObjectFactory {
 public:
  // Creates the factory (multi-instance, apartment threading) and adds it to the COM
  // server's factory registry, which owns it; raises.
  static TvlmFactory* Create(vcl::TComServer& server, vcl::TComClassCreator classCreator, const CLSID& clsid,
                             TModuleClass moduleClass);

  // A new add-in module of the remembered class; raises.
  TvlmCOMAddInModule* CreateModule() const;

  // The class keys and the host's add-in key, under the current user when
  // PerUserRegistration is set, else machine-wide; raises.
  void UpdateRegistry(bool doRegister) override;
  // The host's add-in key Software\Microsoft\Office\Excel\Addins\<ProgID> under the
  // root: LoadBehavior 3, FriendlyName (the module's AddInName) and Description.
  void UpdateAddInRegistry(HKEY root, bool doRegister);
  std::wstring AddInKey() const;

 private:
  TvlmFactory(vcl::TComServer& server, vcl::TComClassCreator classCreator, const CLSID& clsid,
              TModuleClass moduleClass);

  TModuleClass moduleClass_;
};

}  // namespace vlmfw
