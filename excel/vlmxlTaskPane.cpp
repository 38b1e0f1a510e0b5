#include "vlmxlTaskPane.h"

#include <cstdio>

#include "classlib/Exceptions.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/host/vlmFindWindow.h"
#include "vlmxlFormsManager.h"

namespace vlmxl {
namespace {

// One raising of an event handler inside its scope; the handler's error is reported.
// A copy of the handler runs: the handler may free the pane that holds it.
template <class Handler, class... Args>
void Raise(const Handler& assigned, const wchar_t* scopeName, uint8_t flags, const wchar_t* location,
           Args&&... args) noexcept {
  if (!assigned) return;
  try {
    const Handler handler = assigned;
    vlm::TvlmEventRaising scope(scopeName, flags);
    handler(std::forward<Args>(args)...);
  } catch (...) {
    vlm::ReportCurrentError(location);
  }
}

}  // namespace

// ---- construction and destruction ----

void TvlmExcelTaskPane::CreateEx(TvlmExcelTaskPanesManager* owner, TvlmExcelTaskPanesCollectionItem* item) {
  vlm::LogMessage(L"TvlmXlForm.CreateEx");
  try {
    // In design mode both links stay null, and the query methods then take their fallbacks;
    // GetDefaultRegionState, for instance, asks the base form.
    if (!Designing()) {
      FManager = owner;
      FItem = item;
    }
    AfterConstruction();
  } catch (const std::exception& e) {
    vlm::TvlmExceptionManager::ProcessVLMXError(e, L"TvlmExcelTaskPane.CreateEx");
    throw;
  }
}

void TvlmExcelTaskPane::BeforeDestruction() {
  RunPaneDestroySteps();
  vlm::TvlmXLCustomForm::BeforeDestruction();
}

// Covers a deletion that did not pass through BeforeDestruction; after one that did,
// FPaneDestroyed turns this call into a no-op.
TvlmExcelTaskPane::~TvlmExcelTaskPane() { RunPaneDestroySteps(); }

void TvlmExcelTaskPane::RunPaneDestroySteps() noexcept {
  if (FPaneDestroyed) return;
  FPaneDestroyed = true;
  vlm::LogMessage(L"TvlmXlForm.Destroy ");
  if (!Designing()) {
    // Out of the item's list before the hide raises anything: a handler that frees the
    // item or the add-in must not free this pane a second time.
    if (FItem) FItem->Forms().Forget(this);
    try {
      if (GetVisible()) Hide();
    } catch (...) {
      vlm::LogException(L"TvlmXlForm.Destroy: " + vcl::CurrentExceptionMessage());
    }
    FItem = nullptr;
    FManager = nullptr;
  }
  vlm::LogMessage(L"TvlmXlForm.Destroy.inherited");
}

// ---- showing and hiding ----

void TvlmExcelTaskPane::AssignAppWindowProperty(const TExcelContextArgs&, const vlm::AppWindowProperty& prop) {
  vlm::CopyAppWindowProperty(FAppWindowProperty, &prop);
}

void TvlmExcelTaskPane::UpdateAppWindowProperty(vlm::AppWindowProperty& prop) {
  if (FItem) prop.Splitter = FItem->Splitter();
  vlm::SetRecordCaption(prop.Caption, vlm::LimitCaption(GetCaption()));
}

void TvlmExcelTaskPane::VlmXlShow(vlm::AppWindowProperty& prop, bool raiseEvents) {
  try {
    vlm::LogMessage(L"TvlmXlForm.VlmXlShow");
    vlm::SetRecordCaption(prop.Caption, vlm::LimitCaption(GetCaption()));
    // The show handlers may free this pane (disable its item) or the whole add-in.
    const TvlmLifeWatch alive = Watch();
    bool goAhead = true;
    if (OnVLMBeforeTaskPaneShow) {
      SetShowUpdate(true);
      try {
        SetVisible(true);
        if (raiseEvents) {
          TvlmBeforeTaskPaneShowEventArgs args;
          DoVLMBeforeTaskPaneShow(args);
          if (!alive.Alive()) return;
        }
        UpdateAppWindowProperty(prop);
        goAhead = GetVisible();
      } catch (...) {
        SetShowUpdate(false);
        throw;
      }
      SetShowUpdate(false);
    }
    if (!goAhead) return;
    if (!FItem) throw vcl::Exception(L"the pane has no item");
    prop.Layout = FItem->GetVlmLayout();
    FTargetWindowOfShow = prop.TargetWindow;
    ApplyAppWindowProperty(&prop);
    ShowInternal();
    if (!alive.Alive()) return;  // the form's activation handler
    if (OnVLMAfterTaskPaneShow && raiseEvents) {
      TvlmAfterTaskPaneShowEventArgs args;
      DoVLMAfterFormShow(args);
    }
  } catch (...) {
    vlm::ReportCurrentError(L"VlmXlShow", L"VlmXlShow: ");
  }
}

void TvlmExcelTaskPane::HideTaskPane(bool withEvents) {
  if (FShowUpdate) {
    SetVisible(false);  // only the wish is recorded
    return;
  }
  const bool wasShown = GetVisible() && FInjected;
  const TvlmLifeWatch alive = Watch();
  vlm::TvlmXLCustomForm::Hide();
  if (!alive.Alive()) return;  // the form's deactivation handler
  if (withEvents && wasShown) {
    TvlmAfterTaskPaneHideEventArgs args;
    DoVLMAfterTaskPaneHide(args);
  }
}

void TvlmExcelTaskPane::Hide() {
  if (Designing()) {
    vlm::TvlmXLCustomForm::Hide();
    return;
  }
  HideTaskPane(true);
}

void TvlmExcelTaskPane::HideWithEvents(bool) { HideTaskPane(true); }

// At run time the pane does not show itself: the manager does it, and without a manager the call
// has no effect. Inside a before-show handler only the wish is recorded, which avoids starting a
// second show.
void TvlmExcelTaskPane::Show() {
  if (Designing()) {
    vlm::TvlmXLCustomForm::Show();
    return;
  }
  if (FShowUpdate) {
    SetVisible(true);
    return;
  }
  if (FManager) FManager->ShowTaskPane(this);
}

std::wstring TvlmExcelTaskPane::PositionToString(TvlmExcelTaskPanePosition position) {
  return vlmxl::PositionToString(position);
}

// ---- events ----

void TvlmExcelTaskPane::DoVLMBeforeTaskPaneShow(TvlmBeforeTaskPaneShowEventArgs& args) {
  Raise(OnVLMBeforeTaskPaneShow, L"OnVLMBeforeTaskPaneShow", 4, L"OnVLMBeforeTaskPaneShow", this, args);
}

void TvlmExcelTaskPane::DoVLMAfterFormShow(TvlmAfterTaskPaneShowEventArgs& args) {
  Raise(OnVLMAfterTaskPaneShow, L"OnVLMAfterTaskPaneShow", 4, L"DoVLMAfterFormShow", this, args);
}

void TvlmExcelTaskPane::DoBeforeCellEdit(TvlmBeforeCellEditEventArgs& args) {
  Raise(OnVLMBeforeCellEdit, L"OnVLMBeforeCellEdit", 0, L"DoBeforeCellEdit", this, args);
}

void TvlmExcelTaskPane::DoAfterCellEdit(TvlmAfterCellEditEventArgs& args) {
  Raise(OnVLMAfterCellEdit, L"OnVLMAfterCellEdit", 0, L"DoAfterCellEdit", this, args);
}

void TvlmExcelTaskPane::DoVLMKeyFilter(const KeyFilterRecord& record, uint8_t& action) {
  if (!OnVLMKeyFilter) return;
  // The handler works on a copy: only its Action goes back to the sender.
  TvlmKeyFilterEventArgs args(record);
  try {
    const TvlmKeyFilterEventHandler handler = OnVLMKeyFilter;
    vlm::TvlmEventRaising scope(L"OnVLMKeyFilter", vlm::erRegionStateLock);
    handler(this, args);
  } catch (...) {
    vlm::ReportCurrentError(L"DoVLMKeyFilter");
    return;
  }
  action = args.Action;
}

void TvlmExcelTaskPane::DoVlmEnter(TvlmExcelEnterEventArgs& args) {
  Raise(OnVLMEnter, L"OnVlmEnter", vlm::erRegionStateLock, L"DoVlmEnter", this, args);
}

void TvlmExcelTaskPane::DoVlmExit(TvlmExcelExitEventArgs& args) {
  Raise(OnVLMExit, L"OnVlmExit", vlm::erRegionStateLock, L"DoVlmExit", this, args);
}

void TvlmExcelTaskPane::DoVlmPostMessage(TvlmExcelPostMessageReceivedEventArgs& args) {
  // No sender is passed, since this handler type takes only the arguments.
  Raise(OnVLMPostMessageReceived, L"OnVLMPostMessageReceived", vlm::erRegionStateLock, L"DoVlmPostMessage", args);
}

void TvlmExcelTaskPane::DoVLMAfterTaskPaneHide(TvlmAfterTaskPaneHideEventArgs& args) {
  Raise(OnVLMAfterTaskPaneHide, L"OnVLMAfterTaskPaneHide", vlm::erRegionStateLock, L"DoVLMAfterTaskPaneHide", this,
        args);
}

void TvlmExcelTaskPane::DoReceiveVlmPostMessageCluster(LPARAM lParam) {
  TvlmExcelPostMessageReceivedEventArgs args;
  vlm::LogMessage(ClassName() + L".DoReceiveVlmPostMessageCluster");
  // A block the engine did not make is no message of anyone's.
  if (!vlm::UnpackPostMessageCluster(lParam, args.Param1, args.Param2)) return;
  DoVlmPostMessage(args);
}

void TvlmExcelTaskPane::DoInstanceFocused(bool focused) {
  try {
    if (focused) {
      TvlmExcelEnterEventArgs args;
      DoVlmEnter(args);
    } else {
      TvlmExcelExitEventArgs args;
      DoVlmExit(args);
    }
  } catch (...) {
    vlm::ReportCurrentError(L"TvlmExcelTaskPane.DoInstanceFocused: " + vcl::CurrentExceptionMessage());
  }
}

LRESULT TvlmExcelTaskPane::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  if (Designing() || msg == 0 || msg != vlm::WM_VLMCOMMAND) return vlm::TvlmXLCustomForm::WndProc(msg, wParam, lParam);
  uint8_t action = kKeyFilterRoute;
  try {
    switch (static_cast<int32_t>(wParam)) {
      case vlm::vlmKeyFilter: {
        // The record comes from a keyboard hook of any add-in: read only what may be read.
        const auto* record = vlm::MessageRecord<KeyFilterRecord>(lParam, L"WM_VLMCOMMAND vlmKeyFilter");
        if (!record || !vlm::IsMeaningfulKeyFilterRecord(*record, L"WM_VLMCOMMAND vlmKeyFilter")) return action;
        const KeyFilterRecord copy = *record;
        DoVLMKeyFilter(copy, action);
        return action;
      }
      case vlm::vlmPostMessageCluster:
        DoReceiveVlmPostMessageCluster(lParam);
        return 0;
      default:
        return vlm::TvlmXLCustomForm::WndProc(msg, wParam, lParam);
    }
  } catch (...) {
    wchar_t location[160];
    swprintf(location, 160, L"TvlmExcelTaskPane.WndProc: Msg= WM_VLMCOMMAND wParam= %llx lParam= %llx : ",
             static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam));
    vlm::ReportCurrentError(location + vcl::CurrentExceptionMessage());
    return static_cast<int32_t>(wParam) == vlm::vlmKeyFilter ? action : 0;
  }
}

// ---- answers to the engine form ----

int32_t TvlmExcelTaskPane::GetDefaultRegionState() {
  if (!FItem) return vlm::TvlmXLCustomForm::GetDefaultRegionState();
  // The engine counts region states from 1, the item from 0: an item value of 0 goes out as 1,
  // which IsRegionStateAllowed treats as the normal state.
  return static_cast<int32_t>(FItem->GetDefaultRegionState()) + 1;
}

void TvlmExcelTaskPane::GetDragLayoutParams(vlm::DragLayoutParams& params) {
  // When the pane cannot be dragged, params goes back untouched.
  if (!GetVisible() || !FItem || !FManager || !FItem->IsDragDropAllowed()) return;
  params.Deny = FManager->IsDropAllowed(*FItem, params.Layout) ? 0 : 1;
  const TvlmExcelTaskPanePosition position = FManager->GetPosition(params.ItemType, params.Layout);
  const int32_t size = vlm::GetRegionSize(params.TargetWindow, params.Layout);
  // A region with no size yet falls back to the saved one: a live size of 250 is used as it is,
  // while 0 gives the saved size for that position.
  params.Size = size > 0 ? size : FManager->GetSavedRegionSize(position);
}

vlm::TvlmObject* TvlmExcelTaskPane::QueryObject(int32_t code) {
  if (code == 240 && FManager) return FManager->XlHook();
  return nullptr;
}

// Needs a non-null FItem, which GetDragItems checks first. The list receives raw pointers that are
// not freed here. If the item allows only dpLeft, four calls add a single entry, the one for
// wlLeft.
void TvlmExcelTaskPane::AddDragItem(std::vector<vlm::DragItem*>& list, int32_t layout, TvlmDropPosition position) {
  if (!(FItem->AllowedDropPositions() & DropSet(position)) || !FTargetWindowOfShow) return;
  list.push_back(new vlm::DragItem{layout, vlm::itExcelMainWindow, 0, FTargetWindowOfShow, 0});
}

void TvlmExcelTaskPane::GetDragItems(std::vector<vlm::DragItem*>& list) {
  if (!GetVisible() || !FItem || !FItem->IsDragDropAllowed()) return;
  AddDragItem(list, vlm::wlBottom, dpBottom);
  AddDragItem(list, vlm::wlTop, dpTop);
  AddDragItem(list, vlm::wlLeft, dpLeft);
  AddDragItem(list, vlm::wlRight, dpRight);
}

void TvlmExcelTaskPane::SetDragForm(int32_t itemType, int32_t layout) {
  if (!FManager || !FItem || !FManager->IsDropAllowed(*FItem, layout)) return;
  const TvlmExcelTaskPanePosition position = FManager->GetPosition(itemType, layout);
  if (position == FItem->Position()) return;
  LockWindowUpdate(FManager->ExcelWindow());
  try {
    // The re-dock hides and shows with events, whose handlers may free this pane.
    const TvlmLifeWatch alive = Watch();
    FItem->SetPosition(position);
    if (alive.Alive()) Activate();
  } catch (...) {
    LockWindowUpdate(nullptr);
    throw;
  }
  LockWindowUpdate(nullptr);
}

bool TvlmExcelTaskPane::GetRestoreFromMinimizedState() { return FItem && FItem->RestoreFromMinimizedState; }

bool TvlmExcelTaskPane::GetIsDragDropAllowed() { return FItem && FItem->IsDragDropAllowed(); }

bool TvlmExcelTaskPane::IsRegionStateAllowed(int32_t state) {
  if (!FItem) return vlm::TvlmXLCustomForm::IsRegionStateAllowed(state);
  switch (state) {
    case 1:
      return FItem->IsNormalStateAllowed();
    case 2:
      return FItem->IsHiddenStateAllowed();
    case 3:
      return FItem->IsMinimizedStateAllowed();
    default:
      return true;
  }
}

bool TvlmExcelTaskPane::GetUseOfficeThemeForBackground() { return FItem && FItem->UseOfficeThemeForBackground(); }

std::wstring TvlmExcelTaskPane::RegistryKey() {
  // Goes through Owner, not FManager, so it does not depend on CreateEx having stored the link.
  // The exceptions thrown here are caught below, so the caller sees a report and an empty key; a
  // manager without a module gives an empty key silently.
  try {
    if (!Owner()) throw vcl::Exception(L"TvlmExcelTaskPane.RegistryKey: Cannot return a RegistryKey. Owner is nil.");
    auto* manager = dynamic_cast<TvlmExcelTaskPanesManager*>(Owner());
    if (!manager)
      throw vcl::Exception(L"TvlmExcelTaskPane.RegistryKey: Cannot return a RegistryKey. Owner is not a "
                           L"TvlmExcelTaskPanesManager.");
    vlmfw::TvlmCOMAddInModule* module = manager->COMAddInModule();
    return module ? module->RegistryKey() : std::wstring();
  } catch (...) {
    vlm::ReportCurrentError(L"RegistryKey");
    return {};
  }
}

std::wstring TvlmExcelTaskPane::GetRegionSizeKey() {
  return FManager ? FManager->GetSharedFormsRegistryKey() : std::wstring();
}

std::wstring TvlmExcelTaskPane::GetRegionStateKey() {
  return FManager ? FManager->GetFormsRegistryKey() : std::wstring();
}

std::wstring TvlmExcelTaskPane::GetRegionValuePrefix() {
  const std::wstring name = FItem ? PositionToString(FItem->Position()) : std::wstring();
  // The prefix is never empty: a missing item or an unnamed position gives "Unknown".
  return name.empty() ? L"Unknown" : name;
}

}  // namespace vlmxl
