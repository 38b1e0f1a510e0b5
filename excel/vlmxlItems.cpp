#include "vlmxlItems.h"

#include <algorithm>

#include "classlib/ClassRegistry.h"
#include "classlib/Exceptions.h"
#include "classlib/Registry.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/host/vlmFindWindow.h"
#include "vlmxlFormsManager.h"
#include "vlmxlTaskPane.h"

namespace vlmxl {
namespace {

// Also forms part of the registry key in GetRegistryKey, so a changed text would leave the sides
// already saved by users unread.
constexpr wchar_t kItemClassName[] = L"TvlmExcelTaskPanesCollectionItem";

// The match is exact, including case: "True" and "False" pass, while "true", "1" or an empty text
// throw.
bool ParseBool(const std::wstring& value) {
  if (value == L"True") return true;
  if (value == L"False") return false;
  throw vcl::Exception(L"Invalid property value");
}

}  // namespace

// ---- the pane instances ----

TvlmExcelTaskPanesManagerList::~TvlmExcelTaskPanesManagerList() {
  // Panes are freed before FItem is cleared, so Item() still answers while they go.
  Clear();
  FItem = nullptr;
}

void TvlmExcelTaskPanesManagerList::Add(TvlmExcelTaskPane* pane) {
  for (TvlmExcelTaskPane*& entry : FPanes)
    if (!entry) {
      entry = pane;
      return;
    }
  FPanes.push_back(pane);
}

// The entry is emptied, not erased, so the indexes of the other panes stay put for a loop that is
// running over the list.
void TvlmExcelTaskPanesManagerList::Forget(TvlmExcelTaskPane* pane) noexcept {
  for (TvlmExcelTaskPane*& entry : FPanes)
    if (entry == pane) entry = nullptr;
}

void TvlmExcelTaskPanesManagerList::Clear() noexcept {
  // The list is empty before the first pane goes: a pane's hide handler may free this
  // list's item, or look at the list, while the panes are freed.
  std::vector<TvlmExcelTaskPane*> panes;
  panes.swap(FPanes);
  for (TvlmExcelTaskPane* pane : panes)
    if (pane) vcl::Free(pane);
}

TvlmExcelTaskPanesCollectionItem::TvlmExcelTaskPanesCollectionItem(TvlmExcelTaskPanesManager* manager, int index)
    : FManager(manager), FIndex(index), FForms(std::make_unique<TvlmExcelTaskPanesManagerList>(this)) {}

TvlmExcelTaskPanesCollectionItem::~TvlmExcelTaskPanesCollectionItem() {
  FLife.End();
  // The panes go while the list is still in place: each one empties its own entry
  // through this item as it is freed.
  if (FForms) FForms->Clear();
  FForms.reset();
}

TvlmExcelTaskPane* TvlmExcelTaskPanesCollectionItem::FirstInstance() const {
  return FForms && FForms->Count() > 0 ? FForms->Get(0) : nullptr;
}

// Makes a new pane on each call, from the class registered under FTaskPaneClassName, and never
// hands back an existing one. It returns a working pane or throws; every failure leaves with this
// method's name put before the original message.
TvlmExcelTaskPane* TvlmExcelTaskPanesCollectionItem::CreateForm() {
  try {
    const vcl::TComponentClass paneClass = vcl::FindClass(FTaskPaneClassName);
    if (!paneClass) throw vcl::Exception(L"Class " + FTaskPaneClassName + L" not found");
    TvlmExcelTaskPanesManager* manager = FormsManager();
    // The smart pointer owns the object until the cast has proved its type, so an instance of a
    // wrong class is freed when the exception is thrown.
    std::unique_ptr<vcl::TComponent> made(paneClass.NewInstance(manager));
    auto* pane = dynamic_cast<TvlmExcelTaskPane*>(made.get());
    if (!pane) throw vcl::Exception(L"Class " + FTaskPaneClassName + L" is not a TvlmExcelTaskPane");
    made.release();
    try {
      // Between release() and Add nobody else frees the pane on failure, hence the explicit delete
      // if CreateEx throws.
      pane->CreateEx(manager, this);
    } catch (...) {
      delete pane;
      throw;
    }
    // From here the list owns the pane. If applying the theme then throws, the pane stays in the
    // list and is freed with it.
    FForms->Add(pane);
    pane->ApplyOfficeTheme(manager->ExcelVersion());
    return pane;
  } catch (...) {
    throw vcl::Exception(L"TvlmXlFormsCollectionItem.CreateForm: " + vcl::CurrentExceptionMessage());
  }
}

// A cancelled request is logged and gives null without creating anything; otherwise the caller
// gets a new pane that the item's list owns.
TvlmExcelTaskPane* TvlmExcelTaskPanesCollectionItem::GetForm(bool cancel) {
  vlm::Log()->AddMessage(L"GetForm");
  if (cancel) return nullptr;
  TvlmExcelTaskPane* pane = CreateForm();
  if (!pane)
    vlm::TvlmExceptionManager::ProcessVLMXError(
        vcl::Exception(L"TvlmXlFormsCollectionItem.GetForm: A form has not been created."), L"GetForm");
  return pane;
}

void TvlmExcelTaskPanesCollectionItem::DeleteAllForms() {
  auto log = vlm::Log();
  log->AddMessage(L"TvlmXlFormsCollectionItem.DeleteAllForms " + std::to_wstring(FForms->Count()));
  log->IncIndent();
  try {
    // A pane that goes hides with its events, whose handlers may free this item.
    const TvlmLifeWatch alive = Watch();
    for (int i = 0; i < FForms->Count();) {
      TvlmExcelTaskPane* pane = FForms->Get(i);
      if (!pane) {
        ++i;
        continue;
      }
      FForms->Delete(i);
      vcl::Free(pane);
      if (!alive.Alive()) break;
    }
  } catch (...) {
    log->DecIndent();
    log->AddException(L"TvlmXlFormsCollectionItem.DeleteAllForms: " + vcl::CurrentExceptionMessage());
    throw;
  }
  log->DecIndent();
}

void TvlmExcelTaskPanesCollectionItem::HideAllForms() {
  vlm::Log()->AddMessage(L"TvlmXlFormsCollectionItem.HideAllForms");
  // Each hide raises a handler, which may free this item.
  const TvlmLifeWatch alive = Watch();
  for (int i = 0; alive.Alive() && i < FForms->Count(); ++i)
    if (TvlmExcelTaskPane* pane = FForms->Get(i); pane && pane->GetVisible()) pane->HideTaskPane(true);
}

void TvlmExcelTaskPanesCollectionItem::HideAllNotActiveForms() {
  vlm::Log()->AddMessage(L"TvlmXlFormsCollectionItem.HideAllNotActiveForms");
  const TvlmLifeWatch alive = Watch();
  for (int i = 0; alive.Alive() && i < FForms->Count(); ++i)
    if (TvlmExcelTaskPane* pane = FForms->Get(i); pane && pane->GetVisible() && !pane->FInjected)
      pane->HideTaskPane(true);
}

void TvlmExcelTaskPanesCollectionItem::FormsHideShow() {
  vlm::Log()->AddMessage(L"TvlmXlFormsCollectionItem.FormsHideShow");
  // The hide and show handlers may free the pane, this item or the whole add-in.
  const TvlmLifeWatch alive = Watch();
  const int count = FForms->Count();
  for (int i = 0; alive.Alive() && i < count && i < FForms->Count(); ++i) {
    TvlmExcelTaskPane* pane = FForms->Get(i);
    if (!pane || !pane->GetVisible() || pane->FShowUpdate) continue;
    const TvlmLifeWatch paneAlive = pane->Watch();
    pane->Hide();
    if (!alive.Alive()) return;
    if (paneAlive.Alive() && FormsManager()->IsExcelWindowVisible()) FormsManager()->ShowTaskPane(pane);
  }
}

TvlmExcelTaskPanesManager* TvlmExcelTaskPanesCollectionItem::FormsManager() const {
  if (!FManager) throw vcl::Exception(L"TvlmXlFormsCollectionItem.FormsManager: the item has no manager");
  return FManager;
}

void TvlmExcelTaskPanesCollectionItem::SetPosition(TvlmExcelTaskPanePosition value) {
  if (value == FPosition) return;
  FPosition = value;
  AddPositionToAllowedDropPositions();
  if (FormsManager()->Designing()) return;
  const TvlmLifeWatch alive = Watch();
  FormsHideShow();
  if (alive.Alive() && FormsManager()->IsInitialized()) SavePosition();
}

// The given set replaces the old one, but while dragging is allowed the current side is put back
// in, so a pane cannot stand on a side that its own set forbids.
void TvlmExcelTaskPanesCollectionItem::SetAllowedDropPositions(TvlmAllowedDropPositions value) {
  FAllowedDropPositions = value;
  AddPositionToAllowedDropPositions();
}

// Existing panes are of the old class, so they are deleted, and the next CreateForm uses the new
// name. A name that SameName accepts as equal keeps them.
void TvlmExcelTaskPanesCollectionItem::SetFormClassName(const std::wstring& value) {
  if (vlm::Globals::SameName(value, FTaskPaneClassName)) return;
  vlm::Log()->AddMessage(L"VLMXlFormsCollectionItem.SetFormClassName");
  FTaskPaneClassName = value;
  DeleteAllForms();
}

// Any change, on or off, deletes the existing panes; none are created here.
void TvlmExcelTaskPanesCollectionItem::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  DeleteAllForms();
}

// The header cannot be turned off while something depends on it: dragging, a minimized default
// state or the close button. With FCloseButton true, a call with false still stores true.
void TvlmExcelTaskPanesCollectionItem::SetAlwaysShowHeader(bool value) {
  FAlwaysShowHeader = value || FIsDragDropAllowed || FDefaultRegionState == vlm::rsMinimized || FCloseButton;
}

// Turning the button on forces the header on; turning it off leaves the header as it is.
void TvlmExcelTaskPanesCollectionItem::SetCloseButton(bool value) {
  if (value == FCloseButton) return;
  FCloseButton = value;
  if (value) SetAlwaysShowHeader(true);
}

void TvlmExcelTaskPanesCollectionItem::SetDefaultRegionState(vlm::TvlmRegionState value) {
  if (value == FDefaultRegionState) return;
  // A hidden default is replaced by minimized when hiding is not allowed, and the next line then
  // forces the header on for it.
  FDefaultRegionState = (!FIsHiddenStateAllowed && value == vlm::rsHidden) ? vlm::rsMinimized : value;
  if (FDefaultRegionState == vlm::rsMinimized) SetAlwaysShowHeader(true);
}

bool TvlmExcelTaskPanesCollectionItem::StateAllowed(vlm::TvlmRegionState state) const {
  switch (state) {
    case vlm::rsNormal:
      return FIsNormalStateAllowed;
    case vlm::rsHidden:
      return FIsHiddenStateAllowed;
    case vlm::rsMinimized:
      return FIsMinimizedStateAllowed;
  }
  return false;
}

// Shared by the three state switches: field is the switch of state, and first and second are the
// other two states in the order in which they replace it as default. Suppose hidden is the
// default, normal is off and minimized is on. Turning hidden off then passes the guard, clears the
// field, finds first (normal) not allowed and makes second (minimized) the default, which also
// turns the header on.
void TvlmExcelTaskPanesCollectionItem::SetStateSwitch(bool& field, bool value, vlm::TvlmRegionState state,
                                                     vlm::TvlmRegionState first, vlm::TvlmRegionState second) {
  if (value == field) return;
  // One state always stays allowed: turning off the last switch is ignored.
  if (!value && !StateAllowed(first) && !StateAllowed(second)) return;
  // The field is written before the default is moved, because SetDefaultRegionState reads the
  // hidden switch.
  field = value;
  if (value || FDefaultRegionState != state) return;
  if (StateAllowed(first))
    SetDefaultRegionState(first);
  else if (StateAllowed(second))
    SetDefaultRegionState(second);
}

void TvlmExcelTaskPanesCollectionItem::SetIsHiddenStateAllowed(bool value) {
  SetStateSwitch(FIsHiddenStateAllowed, value, vlm::rsHidden, vlm::rsNormal, vlm::rsMinimized);
}

void TvlmExcelTaskPanesCollectionItem::SetIsMinimizedStateAllowed(bool value) {
  SetStateSwitch(FIsMinimizedStateAllowed, value, vlm::rsMinimized, vlm::rsNormal, vlm::rsHidden);
}

void TvlmExcelTaskPanesCollectionItem::SetIsNormalStateAllowed(bool value) {
  SetStateSwitch(FIsNormalStateAllowed, value, vlm::rsNormal, vlm::rsMinimized, vlm::rsHidden);
}

// Turning dragging on needs a header and the current side among the drop sides, so both are
// forced. Turning it off undoes neither.
void TvlmExcelTaskPanesCollectionItem::SetIsDragDropAllowed(bool value) {
  FIsDragDropAllowed = value;
  if (value) {
    FAlwaysShowHeader = true;
    AddPositionToAllowedDropPositions();
  }
}

// Repaints entry 0 at once, with the theme's background or with the colour kept in FSavedColor.
// Without a pane there only the flag changes.
void TvlmExcelTaskPanesCollectionItem::SetUseOfficeThemeForBackground(bool value) {
  if (value == FUseOfficeThemeForBackground) return;
  FUseOfficeThemeForBackground = value;
  TvlmExcelTaskPane* pane = FirstInstance();
  if (!pane) return;
  pane->SetColor(value ? pane->GetBackgroundColor() : pane->FSavedColor);
}

// Sides are only added here: after a move the former side stays in the set. pUnknown is no side
// and adds nothing, and with dragging off the set is left as it is.
void TvlmExcelTaskPanesCollectionItem::AddPositionToAllowedDropPositions() {
  if (FIsDragDropAllowed && FPosition != pUnknown)
    FAllowedDropPositions |= DropSet(FormsManager()->ConvertPositionToAllowedDropPosition(FPosition));
}

// An item whose position is still pUnknown has no layout and throws, so a side must be set before
// SetAppWindowProperty is called.
int32_t TvlmExcelTaskPanesCollectionItem::GetVlmLayout() const {
  switch (FPosition) {
    case pTop:
      return vlm::wlTop;
    case pBottom:
      return vlm::wlBottom;
    case pRight:
      return vlm::wlRight;
    case pLeft:
      return vlm::wlLeft;
    default:
      throw vcl::Exception(L"GetVlmLayout: The accordance not found.");
  }
}

void TvlmExcelTaskPanesCollectionItem::SetAppWindowProperty(const TExcelContextArgs& context,
                                                            vlm::AppWindowProperty& prop) const {
  vlm::Log()->AddMessage(L"TvlmXlFormsCollectionItem.SetAppWindowProperty");
  TvlmExcelTaskPanesManager* manager = FormsManager();
  prop.ParentWindow = context.ExcelWindow;
  // Has to be set before the next two lines, which look up the host window and its tag by this
  // type.
  prop.ItemType = manager->GetItemType();
  prop.TargetWindow = vlm::FindHostWindow(manager->ExcelVersion(), prop.ItemType, context.ExcelWindow);
  prop.Tag = vlm::GetHostWindowTag(manager->ExcelVersion(), prop.ItemType);
  prop.Layout = GetVlmLayout();
  prop.UserValue = 0;
  prop.AlwaysShowHeader = FAlwaysShowHeader;
  prop.CloseButton = FCloseButton;
  prop.IsHiddenStateAllowed = FIsHiddenStateAllowed;
  prop.RegionBorder = RegionBorder;
  prop.HostVersion = manager->ExcelVersion();
  prop.Splitter = FSplitter;
}

// The index is part of the key, so a saved side belongs to the item's place in the collection:
// items created in another order would read each other's sides. Index 0 ends in
// "TvlmExcelTaskPanesCollectionItem0".
std::wstring TvlmExcelTaskPanesCollectionItem::GetRegistryKey() const {
  return FormsManager()->GetFormsRegistryKey() + L"\\" + kItemClassName + std::to_wstring(FIndex);
}

// Without dragging the side cannot be changed by the user, so the registry is not consulted. A
// missing key or value keeps the current side silently; an unreadable or out-of-range one keeps it
// with a warning.
void TvlmExcelTaskPanesCollectionItem::LoadPosition() {
  if (!FIsDragDropAllowed) return;
  vcl::TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
  const std::wstring key = GetRegistryKey();
  if (!registry.KeyExists(key) || !registry.OpenKey(key, false) || !registry.ValueExists(L"Position")) return;
  // A stored side that is not a number from 1 to 4 is someone else's damage: keep ours.
  int stored = 0;
  try {
    stored = registry.ReadInteger(L"Position");
  } catch (const std::exception& e) {
    vlm::Log()->AddWarning(L"TvlmXlFormsCollectionItem.LoadPosition: " + vcl::ExceptionMessage(e) + L" under " + key);
    return;
  }
  if (stored < pTop || stored > pLeft) {
    vlm::Log()->AddWarning(L"TvlmXlFormsCollectionItem.LoadPosition: Position " + std::to_wstring(stored) +
                           L" names no side under " + key);
    return;
  }
  // Goes through SetPosition, so the drop sides and visible panes follow. A stored 2 becomes
  // pBottom; the cast relies on the enum values, which therefore must not be renumbered.
  SetPosition(static_cast<TvlmExcelTaskPanePosition>(stored));
}

// A key that cannot be opened is ignored, and the side then lasts only as long as this item.
void TvlmExcelTaskPanesCollectionItem::SavePosition() const {
  if (!FIsDragDropAllowed) return;
  vcl::TRegistry registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(GetRegistryKey(), true)) return;
  registry.WriteInteger(L"Position", FPosition);
}

// These texts are also what SetStoredProperty compares with when it reads a position, so both
// directions stay in step through this one function.
std::wstring TvlmExcelTaskPanesCollectionItem::PositionToIdent(TvlmExcelTaskPanePosition position) {
  switch (position) {
    case pUnknown:
      return L"pUnknown";
    case pTop:
      return L"pTop";
    case pBottom:
      return L"pBottom";
    case pRight:
      return L"pRight";
    case pLeft:
      return L"pLeft";
  }
  return L"";
}

// Returns false for a name it does not know and throws for a known name with a bad value. Names
// and values are matched exactly. The comma expressions run the setter and then return true.
bool TvlmExcelTaskPanesCollectionItem::SetStoredProperty(const std::wstring& name, const std::wstring& value) {
  if (name == L"Position") {
    for (auto p : {pUnknown, pTop, pBottom, pRight, pLeft}) {
      if (value == PositionToIdent(p)) {
        SetPosition(p);
        return true;
      }
    }
    throw vcl::Exception(L"Invalid property value");
  }
  if (name == L"TaskPaneClassName") return SetFormClassName(value), true;
  if (name == L"UseOfficeThemeForBackground") return SetUseOfficeThemeForBackground(ParseBool(value)), true;
  if (name == L"Enabled") return SetEnabled(ParseBool(value)), true;
  if (name == L"AlwaysShowHeader") return SetAlwaysShowHeader(ParseBool(value)), true;
  if (name == L"CloseButton") return SetCloseButton(ParseBool(value)), true;
  if (name == L"IsHiddenStateAllowed") return SetIsHiddenStateAllowed(ParseBool(value)), true;
  if (name == L"IsNormalStateAllowed") return SetIsNormalStateAllowed(ParseBool(value)), true;
  if (name == L"IsMinimizedStateAllowed") return SetIsMinimizedStateAllowed(ParseBool(value)), true;
  if (name == L"RestoreFromMinimizedState") return RestoreFromMinimizedState = ParseBool(value), true;
  if (name == L"IsDragDropAllowed") return SetIsDragDropAllowed(ParseBool(value)), true;
  // stoi throws on text without a leading number or out of range, but ignores what follows the
  // number: "12x" gives 12.
  if (name == L"Tag") return Tag = std::stoi(value), true;
  if (name == L"Splitter") {
    if (value != L"sbNone" && value != L"sbStandard") throw vcl::Exception(L"Invalid property value");
    return SetSplitter(value == L"sbNone" ? sbNone : sbStandard), true;
  }
  if (name == L"RegionBorder") {
    if (value != L"rbsNone" && value != L"rbsSingle") throw vcl::Exception(L"Invalid property value");
    return RegionBorder = value == L"rbsNone" ? vlm::rbsNone : vlm::rbsSingle, true;
  }
  if (name == L"DefaultRegionState") {
    static const std::pair<const wchar_t*, vlm::TvlmRegionState> kStates[] = {
        {L"rsNormal", vlm::rsNormal}, {L"rsHidden", vlm::rsHidden}, {L"rsMinimized", vlm::rsMinimized}};
    for (const auto& [text, state] : kStates)
      if (value == text) return SetDefaultRegionState(state), true;
    throw vcl::Exception(L"Invalid property value");
  }
  if (name == L"AllowedDropPositions") {
    // A set: "[dpTop, dpLeft]".
    if (value.size() < 2 || value.front() != L'[' || value.back() != L']') throw vcl::Exception(L"Invalid property value");
    static const std::pair<const wchar_t*, TvlmDropPosition> kSides[] = {
        {L"dpTop", dpTop}, {L"dpBottom", dpBottom}, {L"dpRight", dpRight}, {L"dpLeft", dpLeft}};
    TvlmAllowedDropPositions set = 0;
    // For "[dpTop, dpLeft]" inner is "dpTop, dpLeft". The first word ends at the comma at 5, the
    // next starts at 6 and loses its leading space, and the bits 1 and 8 give 9. "[]" leaves inner
    // empty, skips the loop and gives an empty set.
    std::wstring inner = value.substr(1, value.size() - 2);
    size_t start = 0;
    while (start < inner.size()) {
      size_t end = inner.find(L',', start);
      if (end == std::wstring::npos) end = inner.size();
      std::wstring word = inner.substr(start, end - start);
      // For a word of blanks only, the first erase removes everything; the second then gets npos +
      // 1, which is 0, and is harmless. Such empty words are accepted.
      word.erase(0, word.find_first_not_of(L' '));
      word.erase(word.find_last_not_of(L' ') + 1);
      bool known = false;
      for (const auto& [text, side] : kSides)
        if (word == text) set |= DropSet(side), known = true;
      if (!known && !word.empty()) throw vcl::Exception(L"Invalid property value");
      start = end + 1;
    }
    return SetAllowedDropPositions(set), true;
  }
  return false;
}

std::wstring TvlmExcelTaskPanesCollection::GetAttr(int index) {
  switch (index) {
    case 0:
      return L"Name";
    case 1:
      return L"TaskPaneClassName";
    case 2:
      return L"Position";
    default:
      return L"";
  }
}

// Unlike Item(), which throws, an index outside the collection gives an empty text. Column 0 of
// the first item reads "0 - TvlmExcelTaskPanesCollectionItem".
std::wstring TvlmExcelTaskPanesCollection::GetItemAttr(int index, int itemIndex) const {
  if (itemIndex < 0 || itemIndex >= Count()) return L"";
  const TvlmExcelTaskPanesCollectionItem& item = *Item(itemIndex);
  switch (index) {
    case 0:
      return std::to_wstring(itemIndex) + L" - " + kItemClassName;
    case 1:
      return item.TaskPaneClassName();
    case 2:
      return TvlmExcelTaskPanesCollectionItem::PositionToIdent(item.Position());
    default:
      return L"";
  }
}

void TvlmExcelTaskPanesCollection::Clear() noexcept {
  // Last item first; each item's panes go while the item is still in the collection,
  // since a pane that is freed may still ask the manager about the items.
  while (!FItems.empty()) {
    TvlmExcelTaskPanesCollectionItem* last = FItems.back().get();
    last->Forms().Clear();
    // The hide handlers of its panes may have changed the collection meanwhile.
    auto it = std::find_if(FItems.begin(), FItems.end(), [last](const auto& item) { return item.get() == last; });
    if (it == FItems.end()) continue;
    std::unique_ptr<TvlmExcelTaskPanesCollectionItem> item = std::move(*it);
    FItems.erase(it);
    item.reset();
  }
}

// The explicit call keeps the last-to-first order, which the vector's own destructor does not
// promise.
TvlmExcelTaskPanesCollection::~TvlmExcelTaskPanesCollection() { Clear(); }

TvlmExcelTaskPanesCollectionItem* TvlmExcelTaskPanesCollection::Add() {
  // The new index is the count before the insertion. As items are removed only by Clear, index and
  // place in the vector stay equal. The returned pointer survives later growth, since the vector
  // moves the owners and not the items.
  FItems.push_back(std::make_unique<TvlmExcelTaskPanesCollectionItem>(FManager, static_cast<int>(FItems.size())));
  return FItems.back().get();
}

}  // namespace vlmxl
