/*
 * Builds the class factory of an add-in and writes or removes its registry keys. Create hands the
 * factory to the COM class registry and returns a borrowed pointer. UpdateRegistry handles the COM
 * class keys and leaves the host's own key to UpdateAddInRegistry, which makes a short-lived
 * module through CreateModule just to read its name. A registration that fails half-way tries to
 * take back its keys and raises the first error again.
 */
#include "Factory.h"

#include <memory>

#include "classlib/Exceptions.h"
#include "framework/Registration.h"

namespace vlmfw {
namespace {

constexpr wchar_t kHostAddInsKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins\\";
constexpr DWORD kLoadAtStartup = 3;  // loaded and connected at the host's start-up

}  // namespace

TvlmFactory::TvlmFactory(vcl::TComServer& server, vcl::TComClassCreator classCreator, const CLSID& clsid,
                         TModuleClass moduleClass)
    : vcl::TAutoObjectFactory(server, std::move(classCreator), clsid, vcl::ciMultiInstance, vcl::tmApartment),
      moduleClass_(std::move(moduleClass)) {}

TvlmFactory* TvlmFactory::Create(vcl::TComServer& server, vcl::TComClassCreator classCreator, const CLSID& clsid,
                                 TModuleClass moduleClass) {
  std::unique_ptr<TvlmFactory> factory(
      new TvlmFactory(server, std::move(classCreator), clsid, std::move(moduleClass)));
  // Taken before the move below, which leaves the unique_ptr empty.
  TvlmFactory* result = factory.get();
  vcl::ComClassManager().AddObjectFactory(std::move(factory));
  return result;
}

TvlmCOMAddInModule* TvlmFactory::CreateModule() const {
  if (!moduleClass_) throw vcl::Exception(L"The add-in class " + ClassName() + L" has no module class");
  TvlmCOMAddInModule* module = moduleClass_();
  if (!module) throw vcl::Exception(L"The add-in class " + ClassName() + L" created no module");
  return module;
}

std::wstring TvlmFactory::AddInKey() const { return kHostAddInsKey + ProgID(); }

void TvlmFactory::UpdateRegistry(bool doRegister) {
  HKEY root = PerUserRegistration ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  // Removal runs in the reverse order of registration, so the host's entry goes before the class
  // it points to.
  if (!doRegister) {
    UpdateAddInRegistry(root, false);
    UpdateClassRegistry(root, L"Software\\Classes", false);
    return;
  }
  UpdateClassRegistry(root, L"Software\\Classes", true);
  try {
    UpdateAddInRegistry(root, true);
  } catch (...) {
    try {
      UpdateClassRegistry(root, L"Software\\Classes", false);
    } catch (...) {
    }
    // A failure of the rollback is swallowed above, so this rethrows the error that stopped the
    // add-in key.
    throw;
  }
}

void TvlmFactory::UpdateAddInRegistry(HKEY root, bool doRegister) {
  const std::wstring key = AddInKey();
  if (!doRegister) {
    vcl::RegRemoveTree(root, key);
    return;
  }
  // The friendly name is a design setting of the module.
  TvlmCOMAddInModule* module = CreateModule();
  // Copied out because the module is freed next. It is read before the first write, so a module
  // that cannot be created leaves the add-in key untouched.
  const std::wstring friendlyName = module->AddInName();
  vcl::Free(module);
  try {
    vcl::RegWriteDword(root, key, L"LoadBehavior", kLoadAtStartup);
    vcl::RegWriteText(root, key, L"FriendlyName", friendlyName);
    vcl::RegWriteText(root, key, L"Description", Description());
  } catch (...) {
    try {
      vcl::RegRemoveTree(root, key);
    } catch (...) {
    }
    throw;
  }
}

}  // namespace vlmfw
