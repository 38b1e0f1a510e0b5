#pragma once
// Per-user registration: a switch file beside the library asks for it, and the
// factories then register under HKEY_CURRENT_USER instead of machine-wide.
#include <string>

namespace vcl {
class TComObjectFactory;
}

namespace vlmfw {

// Set before a per-user registration pass; the framework's factories then write their
// keys under the current user.
extern bool PerUserRegistration;

// The switch file: the library's path with the extension ".ini".
std::wstring RegistrationSwitchFile();
// True when the switch file's value PRIVILEGES of section CONFIG, upper-cased, is
// "USER". No side effect.
bool PerUserRegistrationRequested();

// Registers or removes one factory's class, ProgID and type-library keys under
// HKEY_CURRENT_USER\Software\Classes, then its add-in key under the current user;
// raises vcl::Exception. A failed registration removes what it wrote.
void RegisterFactoryPerUser(vcl::TComObjectFactory* factory, bool doRegister);

}  // namespace vlmfw
