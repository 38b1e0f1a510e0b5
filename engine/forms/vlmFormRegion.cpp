#include "engine/forms/vlmFormRegion.h"

#include "classlib/Exceptions.h"
#include "classlib/Registry.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"

namespace vlm {
namespace {

std::wstring ValuePath(const std::wstring& key, const std::wstring& name) {
  std::wstring path = L"HKCU";
  if (key.empty() || key.front() != L'\\') path += L'\\';
  path += key;
  if (path.back() != L'\\') path += L'\\';
  return path + name;
}

// A missing value reads as nothing; a value of another type than a 32-bit integer is
// somebody else's data or a damaged store, and must not stop the form being placed.
bool ReadStoredInteger(const vcl::TRegistry& registry, const std::wstring& key, const std::wstring& name,
                       int32_t& value) {
  if (!registry.ValueExists(name)) return false;
  try {
    value = registry.ReadInteger(name);
    return true;
  } catch (const vcl::ERegistryException&) {
    LogWarning(L"TvlmFormRegion.Load: " + ValuePath(key, name) + L" is not a 32-bit integer; ignored");
    return false;
  }
}

}  // namespace

bool TvlmFormRegion::IsPersisted() const noexcept { return FForm->FLayout != wlClient && !FForm->FServiceForm; }

void TvlmFormRegion::Refresh() {
  TvlmForm& form = *FForm;
  // A client region has no size and is always normal.
  if (!IsPersisted()) {
    FState = 1;
    FSize = 0;
    return;
  }
  // Later placements start from the state decided last.
  if (FState == 0) FPair.State = form.GetDefaultRegionState();
  form.GetRegionExtent(FPair.Size);
  FPrefix = form.GetRegionValuePrefix();
  const HWND host = form.FAppWindow ? form.FAppWindow->FHandle : nullptr;
  // A link that already owns this place knows better than the registry.
  if (!QueryRegionParam(host, FPair, form.FLayout)) {
    if (Load(FPair) && !form.IsRegionStateAllowed(FPair.State)) FPair.State = form.GetDefaultRegionState();
  }
  if (form.IsServiceTaskPane()) FPair.State = 1;
  FState = static_cast<uint8_t>(FPair.State & 0xFF);
  FSize = FPair.Size;
}

bool TvlmFormRegion::Load(RegionStatePair& pair) {
  TvlmForm& form = *FForm;
  const std::wstring sizeKey = form.GetRegionSizeKey();
  const std::wstring stateKey = form.GetRegionStateKey();
  const std::wstring prefix = form.GetRegionValuePrefix();
  vcl::TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
  if (registry.KeyExists(sizeKey) && registry.OpenKeyReadOnly(sizeKey)) {
    const std::wstring name = prefix + L"_Size";
    int32_t size = 0;
    // A size larger than the host is kept: the layout fits the pane into the host's room
    // each time, and the user's size comes back when the host grows.
    if (ReadStoredInteger(registry, sizeKey, name, size)) {
      if (size < 0)
        LogWarning(L"TvlmFormRegion.Load: " + ValuePath(sizeKey, name) + L" = " + std::to_wstring(size) +
                   L" is no region size; ignored");
      else
        pair.Size = size;
    }
  }
  registry.CloseKey();
  bool stateRead = false;
  if (registry.KeyExists(stateKey) && registry.OpenKeyReadOnly(stateKey)) {
    const std::wstring name = prefix + L"_State";
    int32_t state = 0;
    if (ReadStoredInteger(registry, stateKey, name, state)) {
      if (state < 1 || state > 3) {
        LogWarning(L"TvlmFormRegion.Load: " + ValuePath(stateKey, name) + L" = " + std::to_wstring(state) +
                   L" is no region state; ignored");
      } else {
        pair.State = (state == 2 && !form.FIsHiddenStateAllowed) ? 3 : state;
        stateRead = true;
      }
    }
  }
  return stateRead;
}

bool TvlmFormRegion::Save(const RegionStatePair& pair) {
  TvlmForm& form = *FForm;
  const std::wstring sizeKey = form.GetRegionSizeKey();
  const std::wstring stateKey = form.GetRegionStateKey();
  // Under the side the values belong to, taken when the form was placed: a form that is
  // re-docked is hidden after its new side is known, with the old side's extent.
  const std::wstring prefix = FPrefix.empty() ? form.GetRegionValuePrefix() : FPrefix;
  vcl::TRegistry registry(HKEY_CURRENT_USER, KEY_READ | KEY_WRITE);
  bool opened = false;
  if (registry.OpenKey(sizeKey, true)) {
    opened = true;
    registry.WriteInteger(prefix + L"_Size", pair.Size);
  }
  if (registry.OpenKey(stateKey, true)) {
    opened = true;
    registry.WriteInteger(prefix + L"_State", pair.State);
  }
  return opened;
}

void TvlmFormRegion::StoreRegion(int32_t size, uint8_t state) noexcept {
  try {
    if (!IsPersisted()) return;
    FPair = {size, state};
    Save(FPair);
  } catch (...) {
    // Showing and hiding go on: a lost preference must not leave the pane half done.
    LogException(L"TvlmFormRegion.StoreRegion: " + vcl::CurrentExceptionMessage());
  }
}

void TvlmFormRegion::UpdateSize() { FForm->GetRegionExtent(FSize); }

void TvlmFormRegion::SetState(int32_t state) {
  TvlmForm& form = *FForm;
  form.EndFloating();
  const uint8_t old = FState;
  const auto value = static_cast<uint8_t>(state);
  FState = value;
  if (!form.GetVisible()) return;
  // Showing and hiding raise the form's activation handlers, which may free it and this.
  const TvlmLifeWatch alive = form.AliveToken();
  try {
    if (form.FInjected) {
      switch (value) {
        case 1:
          form.ShowOnTop();
          break;
        case 2:
          form.HideOfTop();
          break;
        case 3:
          // Coming from hidden, the pane must show its header strip again.
          if (old == 1)
            form.HideOfTop();
          else
            form.ShowOnTop();
          break;
        default:
          break;
      }
      if (!alive.Alive()) return;
      if (form.FAppWindow) form.FAppWindow->VlmRefresh();
    } else {
      // The owner of the place applies the state and keeps its size.
      const HWND host = form.FAppWindow ? form.FAppWindow->FHandle : nullptr;
      SendRegionParam(host, RegionStatePair{-1, value}, form.FLayout);
    }
  } catch (...) {
    // The state as set: a handler may have freed the form with this region meanwhile.
    LogException(L"TvlmFormRegion.SetState <" + std::to_wstring(value) + L">: " + vcl::CurrentExceptionMessage());
    throw;
  }
}

bool TvlmFormRegion::QueryRegionParam(HWND window, RegionStatePair& pair, int32_t layout) {
  if (!window || !WM_VLMGETREGIONPARAM) return false;
  RegionStatePair answer = pair;
  if (SendMessageW(window, WM_VLMGETREGIONPARAM, reinterpret_cast<WPARAM>(&answer), static_cast<LPARAM>(layout)) !=
      VlmMessageAck)
    return false;
  pair = answer;
  return true;
}

bool TvlmFormRegion::SendRegionParam(HWND window, const RegionStatePair& pair, int32_t layout) {
  if (!window || !WM_VLMSETREGIONPARAM) return false;
  RegionStatePair copy = pair;
  return SendMessageW(window, WM_VLMSETREGIONPARAM, reinterpret_cast<WPARAM>(&copy), static_cast<LPARAM>(layout)) ==
         VlmMessageAck;
}

}  // namespace vlm
