#pragma once
// The per-add-in switches of the engine's hooks, read from the add-in's "Settings" key.
#include <cstdint>
#include <string>

namespace vlm {

enum : uint32_t {
  ehKeyboard = 0x2,
  ehMouse = 0x4,
  ehCallWndProc = 0x10,
  ehRetWndProc = 0x100,
  ehGetMessage = 0x10000,
};

class TRegistrySettings {
 public:
  virtual ~TRegistrySettings() = default;
  // A value 0 under <key>\Settings clears its switch; nothing sets one again.
  virtual void InitializeSettings(const std::wstring& registryKey);
  uint32_t GetHookFlags() const { return FHookFlags; }
  const std::wstring& RegistryKey() const { return FRegistryKey; }

 private:
  std::wstring FRegistryKey;
  uint32_t FHookFlags = ehKeyboard | ehMouse | ehCallWndProc | ehRetWndProc | ehGetMessage;
};

}  // namespace vlm
