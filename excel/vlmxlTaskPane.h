#pragma once
// The base of every Excel task-pane form: answers the engine form's questions from its
// item and manager, and serves the add-in's code through its events.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/forms/vlmForm.h"
#include "vlmxlItems.h"
#include "vlmxlLifetime.h"

namespace vlmxl {

class TvlmExcelTaskPanesManager;
class TExcelContextArgs;

// The record behind lParam of the key filter command, as the keyboard hooks of every
// engine copy in the process fill it.
using KeyFilterRecord = vlm::KeyFilterRecord;

// The posted two-integer block; its receiver frees it.
struct PostMessageCluster {
  int32_t Param1;
  int32_t Param2;
};
static_assert(sizeof(PostMessageCluster) == 8);

// The key filter's default answer: the hook routes the key into the pane.
constexpr uint8_t kKeyFilterRoute = static_cast<uint8_t>(vlm::kKeyFilterDefault);

class TvlmBeforeTaskPaneShowEventArgs {};
class TvlmAfterTaskPaneShowEventArgs {};
class TvlmBeforeCellEditEventArgs {};
class TvlmAfterCellEditEventArgs {};
class TvlmExcelEnterEventArgs {};
class TvlmExcelExitEventArgs {};
class TvlmAfterTaskPaneHideEventArgs {};

class TvlmKeyFilterEventArgs {
 public:
  struct TKeyInfo {
    uint8_t Alt;
    uint8_t Ctrl;
    uint8_t Shift;
    uint8_t VirtualKey;
  };
  explicit TvlmKeyFilterEventArgs(const KeyFilterRecord& record)
      : KeyInfo{record.Alt, record.Ctrl, record.Shift, record.VirtualKey},
        KeyData(record.KeyData),
        KeyState(record.KeyState) {}
  TKeyInfo KeyInfo;
  uint32_t KeyData;
  uint32_t KeyState;
  uint8_t Action = kKeyFilterRoute;
};

class TvlmExcelCloseButtonClickEventArgs {
 public:
  bool CloseTaskPane = true;
  bool DisableItem = false;
};

class TvlmExcelPostMessageReceivedEventArgs {
 public:
  int32_t Param1 = 0;
  int32_t Param2 = 0;
};

class TvlmBeforeTaskPaneInstanceCreateEventArgs {
 public:
  explicit TvlmBeforeTaskPaneInstanceCreateEventArgs(TvlmExcelTaskPanesCollectionItem* item) : Item(item) {}
  ~TvlmBeforeTaskPaneInstanceCreateEventArgs() { Item = nullptr; }
  TvlmExcelTaskPanesCollectionItem* Item;
  bool Cancel = false;
};

template <class Args>
using TvlmPaneEventHandler = std::function<void(vcl::TComponent* sender, Args& args)>;
using TvlmBeforeTaskPaneShowEventHandler = TvlmPaneEventHandler<TvlmBeforeTaskPaneShowEventArgs>;
using TvlmAfterTaskPaneShowEventHandler = TvlmPaneEventHandler<TvlmAfterTaskPaneShowEventArgs>;
using TvlmBeforeCellEditEventHandler = TvlmPaneEventHandler<TvlmBeforeCellEditEventArgs>;
using TvlmAfterCellEditEventHandler = TvlmPaneEventHandler<TvlmAfterCellEditEventArgs>;
using TvlmKeyFilterEventHandler = TvlmPaneEventHandler<TvlmKeyFilterEventArgs>;
using TvlmExcelCloseButtonClickEventHandler = TvlmPaneEventHandler<TvlmExcelCloseButtonClickEventArgs>;
using TvlmExcelFormEnterEventHandler = TvlmPaneEventHandler<TvlmExcelEnterEventArgs>;
using TvlmExcelFormExitEventHandler = TvlmPaneEventHandler<TvlmExcelExitEventArgs>;
using TvlmExcelPostMessageReceivedEventHandler = std::function<void(TvlmExcelPostMessageReceivedEventArgs& args)>;
using TvlmAfterTaskPaneHideEventHandler = TvlmPaneEventHandler<TvlmAfterTaskPaneHideEventArgs>;
using TvlmBeforeTaskPaneInstanceCreateEventHandler =
    TvlmPaneEventHandler<TvlmBeforeTaskPaneInstanceCreateEventArgs>;

class TvlmExcelTaskPane : public vlm::TvlmXLCustomForm {
 public:
  // Construction only; CreateEx finishes the pane. Use the item's CreateForm.
  explicit TvlmExcelTaskPane(vcl::TComponent* owner) : vlm::TvlmXLCustomForm(owner) {}
  ~TvlmExcelTaskPane() override;
  std::wstring ClassName() const override { return L"TvlmExcelTaskPane"; }
  std::vector<std::wstring> FormResourceChain() const override { return {L"TvlmExcelTaskPane"}; }

  // The virtual constructor: manager and item are known before the engine form's own
  // construction asks its questions. Errors are reported and passed on.
  virtual void CreateEx(TvlmExcelTaskPanesManager* owner, TvlmExcelTaskPanesCollectionItem* item);
  void BeforeDestruction() override;

  void VlmXlShow(vlm::AppWindowProperty& prop, bool raiseEvents);
  void HideTaskPane(bool withEvents);
  void AssignAppWindowProperty(const TExcelContextArgs& context, const vlm::AppWindowProperty& prop);
  void UpdateAppWindowProperty(vlm::AppWindowProperty& prop);
  static std::wstring PositionToString(TvlmExcelTaskPanePosition position);

  void DoVLMBeforeTaskPaneShow(TvlmBeforeTaskPaneShowEventArgs& args);
  void DoVLMAfterFormShow(TvlmAfterTaskPaneShowEventArgs& args);
  void DoBeforeCellEdit(TvlmBeforeCellEditEventArgs& args);
  void DoAfterCellEdit(TvlmAfterCellEditEventArgs& args);
  void DoVLMKeyFilter(const KeyFilterRecord& record, uint8_t& action);
  void DoVlmEnter(TvlmExcelEnterEventArgs& args);
  void DoVlmExit(TvlmExcelExitEventArgs& args);
  void DoVlmPostMessage(TvlmExcelPostMessageReceivedEventArgs& args);
  void DoVLMAfterTaskPaneHide(TvlmAfterTaskPaneHideEventArgs& args);
  void DoReceiveVlmPostMessageCluster(LPARAM lParam);

  // Overrides of the engine form, answered from the item and the manager.
  int32_t GetDefaultRegionState() override;
  void GetDragLayoutParams(vlm::DragLayoutParams& params) override;
  vlm::TvlmObject* QueryObject(int32_t code) override;
  void GetDragItems(std::vector<vlm::DragItem*>& list) override;
  void SetDragForm(int32_t itemType, int32_t layout) override;
  void DoInstanceFocused(bool focused) override;
  bool GetRestoreFromMinimizedState() override;
  bool GetIsDragDropAllowed() override;
  bool IsRegionStateAllowed(int32_t state) override;
  void HideWithEvents(bool flag) override;
  bool GetUseOfficeThemeForBackground() override;
  std::wstring RegistryKey() override;
  std::wstring GetRegionSizeKey() override;
  std::wstring GetRegionStateKey() override;
  std::wstring GetRegionValuePrefix() override;
  void Hide() override;
  void Show() override;

  TvlmExcelTaskPanesManager* Manager() const noexcept { return FManager; }
  TvlmExcelTaskPanesCollectionItem* Item() const noexcept { return FItem; }
  HWND TargetWindow() const noexcept { return FTargetWindowOfShow; }
  // Ends when the pane's memory goes; a pane being freed is still alive while it hides.
  TvlmLifeWatch Watch() const noexcept { return FLife.Watch(); }
  // Its freeing has begun: whoever began it finishes it.
  bool IsBeingFreed() const noexcept { return FPaneDestroyed; }

  TvlmBeforeTaskPaneShowEventHandler OnVLMBeforeTaskPaneShow;
  TvlmAfterTaskPaneShowEventHandler OnVLMAfterTaskPaneShow;
  TvlmBeforeCellEditEventHandler OnVLMBeforeCellEdit;
  TvlmAfterCellEditEventHandler OnVLMAfterCellEdit;
  TvlmKeyFilterEventHandler OnVLMKeyFilter;
  TvlmExcelCloseButtonClickEventHandler OnVLMCloseButtonClick;
  TvlmExcelFormEnterEventHandler OnVLMEnter;
  TvlmExcelFormExitEventHandler OnVLMExit;
  TvlmExcelPostMessageReceivedEventHandler OnVLMPostMessageReceived;
  TvlmAfterTaskPaneHideEventHandler OnVLMAfterTaskPaneHide;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept override;

 private:
  void AddDragItem(std::vector<vlm::DragItem*>& list, int32_t layout, TvlmDropPosition position);
  void RunPaneDestroySteps() noexcept;

  TvlmExcelTaskPanesManager* FManager = nullptr;
  TvlmExcelTaskPanesCollectionItem* FItem = nullptr;
  // The target of the last show: Excel's workbook area, where the drag items point.
  HWND FTargetWindowOfShow = nullptr;
  bool FPaneDestroyed = false;
  TvlmLifeToken FLife;
};

}  // namespace vlmxl
