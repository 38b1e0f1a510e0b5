/*
 * Decides whether registration is per user and carries it out for one factory. The request is read
 * from an .ini file beside the library. RegisterFactoryPerUser works directly under
 * HKEY_CURRENT_USER and does not consult PerUserRegistration, which TvlmFactory::UpdateRegistry
 * reads.
 */
#include "Registration.h"

#include <windows.h>

#include "classlib/ComObj.h"
#include "classlib/Exceptions.h"
#include "framework/Factory.h"

namespace vlmfw {
namespace {

constexpr wchar_t kUserClasses[] = L"Software\\Classes";

void UpdatePerUser(vcl::TComObjectFactory& factory, bool doRegister) {
  vcl::TComServer& server = factory.Server();
  // Null for a factory that is not a TvlmFactory; such a class gets its class and type-library
  // keys but no add-in key.
  auto* addIn = dynamic_cast<TvlmFactory*>(&factory);
  if (!doRegister) {
    if (addIn) addIn->UpdateAddInRegistry(HKEY_CURRENT_USER, false);
    vcl::UpdateTypeLibRegistry(HKEY_CURRENT_USER, kUserClasses, server.TypeLib(), server.ModuleFileName(), false);
    factory.UpdateClassRegistry(HKEY_CURRENT_USER, kUserClasses, false);
    return;
  }
  factory.UpdateClassRegistry(HKEY_CURRENT_USER, kUserClasses, true);
  vcl::UpdateTypeLibRegistry(HKEY_CURRENT_USER, kUserClasses, server.TypeLib(), server.ModuleFileName(), true);
  if (addIn) addIn->UpdateAddInRegistry(HKEY_CURRENT_USER, true);
}

}  // namespace

bool PerUserRegistration = false;

std::wstring RegistrationSwitchFile() {
  std::wstring path = vcl::TComServer::ModuleFileName();
  const size_t slash = path.find_last_of(L"\\/");
  const size_t dot = path.find_last_of(L'.');
  // Only a dot after the last slash starts an extension: C:\a\lib.dll gives C:\a\lib.ini, while
  // C:\a.b\lib gives C:\a.b\lib.ini.
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
  return path + L".ini";
}

bool PerUserRegistrationRequested() {
  try {
    wchar_t value[64] = {};
    // A missing file, section or key yields the empty default, and the answer is then false.
    GetPrivateProfileStringW(L"CONFIG", L"PRIVILEGES", L"", value, 64, RegistrationSwitchFile().c_str());
    CharUpperBuffW(value, static_cast<DWORD>(wcslen(value)));
    return wcscmp(value, L"USER") == 0;
  } catch (...) {
    return false;
  }
}

void RegisterFactoryPerUser(vcl::TComObjectFactory* factory, bool doRegister) {
  if (!factory) throw vcl::Exception(L"RegisterFactoryPerUser: no factory");
  try {
    UpdatePerUser(*factory, doRegister);
  } catch (...) {
    // Fetched before the rollback, whose nested catch may handle a different exception.
    const std::wstring message = vcl::CurrentExceptionMessage();
    if (doRegister) {
      try {
        UpdatePerUser(*factory, false);
      } catch (...) {
      }
    }
    throw vcl::Exception(L"RegisterFactoryPerUser: " + message);
  }
}

}  // namespace vlmfw
