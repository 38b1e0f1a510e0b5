#include "engine/base/vlmRegistrySettings.h"

#include "classlib/Exceptions.h"
#include "classlib/Registry.h"
#include "engine/base/vlmLog.h"

namespace vlm {

void TRegistrySettings::InitializeSettings(const std::wstring& registryKey) {
  static const struct {
    const wchar_t* name;
    uint32_t flag;
  } kSwitches[] = {{L"ehKeyboard", ehKeyboard},
                   {L"ehMouse", ehMouse},
                   {L"ehCallWndProc", ehCallWndProc},
                   {L"ehRetWndProc", ehRetWndProc},
                   {L"ehGetMessage", ehGetMessage}};
  try {
    Log()->AddMessage(L"TRegistrySettings.InitializeSettings");
    FRegistryKey = registryKey;
    vcl::TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
    if (!registry.OpenKey(registryKey + L"\\Settings", false)) return;
    for (const std::wstring& name : registry.GetValueNames()) {
      for (const auto& s : kSwitches) {
        if (_wcsicmp(name.c_str(), s.name) != 0) continue;
        if (registry.ReadInteger(name) == 0) FHookFlags &= ~s.flag;
      }
    }
  } catch (...) {
    // Whatever failed, the flags cleared so far stay cleared and the add-in starts.
    try {
      Log()->AddException(L"TRegistrySettings.InitializeSettings " + vcl::CurrentExceptionMessage());
    } catch (...) {
    }
  }
}

}  // namespace vlm
