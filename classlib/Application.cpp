/*
 * Supplies the one shared application object and the module handle.
 */
#include "Application.h"

namespace vcl {

TApplication& Application() {
  static TApplication app;
  return app;
}

HINSTANCE ModuleInstance() {
  HMODULE module = nullptr;
  // Our own address finds this module; a null name would give the process's executable.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ModuleInstance), &module);
  return module;
}

}  // namespace vcl
