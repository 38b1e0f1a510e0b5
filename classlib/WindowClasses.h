#pragma once
// The window classes this module registers. Their procedures live in the module, so
// the module takes them back before it may be unloaded.
#include <windows.h>

namespace vcl {

// Registers the class unless the module has it registered already, and remembers it.
// False when it could not be registered (GetLastError tells why).
bool RegisterModuleWindowClass(const WNDCLASSEXW& windowClass) noexcept;

// Unregisters every class remembered. False when one of them still has windows: it stays
// registered and remembered, and the module must not go yet. A class that is used again
// afterwards is registered again.
bool UnregisterModuleWindowClasses() noexcept;

}  // namespace vcl
