#pragma once
// The Excel task-pane manager: the component on the add-in module that runs the Excel
// layer's start-up and shut-down, and its items.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Events.h"
#include "engine/base/vlmRegistrySettings.h"
#include "engine/hooks/vlmXlHook.h"
#include "framework/AddInModule.h"
#include "vlmxlItems.h"
#include "vlmxlLifetime.h"
#include "vlmxlTaskPane.h"

namespace vlmxl {

// The show path's context: Excel's main window at the time of showing.
class TExcelContextArgs {
 public:
  explicit TExcelContextArgs(HWND excelWindow) : ExcelWindow(excelWindow) {}
  ~TExcelContextArgs() { ExcelWindow = nullptr; }
  HWND ExcelWindow;
};

}  // namespace vlmxl

namespace vlmxl {

class TvlmReceiverWindow;

class TvlmInitializeEventArgs {};
class TvlmErrorEventArgs {
 public:
  bool Handled = false;
};

using TvlmInitializeEventHandler = std::function<void(vcl::TComponent* sender, TvlmInitializeEventArgs& args)>;
using TvlmErrorEventHandler = std::function<void(vcl::TComponent* sender, TvlmErrorEventArgs& args)>;

class TvlmExcelTaskPanesManagerState {
 public:
  bool ShuttingDown = false;
  bool Initialized = false;
  bool Initializing = false;
  void Reset() { ShuttingDown = Initialized = Initializing = false; }
};

class TvlmExcelAddinEvents;

class TvlmExcelTaskPanesManager : public vcl::TComponent {
 public:
  explicit TvlmExcelTaskPanesManager(vcl::TComponent* owner);
  ~TvlmExcelTaskPanesManager() override;
  std::wstring ClassName() const override { return L"TvlmExcelTaskPanesManager"; }
  void BeforeDestruction() override;

  TvlmExcelTaskPanesCollection* Items() const { return FItems.get(); }
  // Stores the given collection, made for this manager, in place of the one it holds,
  // which is freed with its panes. The manager frees the collection it holds when it is
  // destroyed. A missing collection or one of another manager only gets a warning.
  void SetItems(std::unique_ptr<TvlmExcelTaskPanesCollection> value);
  vcl::TPersistent* AddStoredCollectionItem(const std::wstring& collection) override;

  TvlmInitializeEventHandler OnVLMInitialize;
  TvlmBeforeTaskPaneInstanceCreateEventHandler OnVLMBeforeTaskPaneInstanceCreate;
  TvlmErrorEventHandler OnVLMError;

  void DoAddInInitialize();
  void DoAddInStartupComplete();
  void DoAddInBeginShutdown();
  void DoAddInFinalize();
  void DoVLMInitialize(TvlmInitializeEventArgs& args);
  void SetExcelVersion();
  IDispatch* ExcelApplication();  // add-ref'd, or null
  vlmfw::TvlmCOMAddInModule* COMAddInModule();
  bool IsExcelWindowVisible() const;
  bool IsInitialized() const;
  void LoadPositions();
  HWND GetReceiverHandle() const;
  void AddCOMAddInsToLog();
  void AddCloseButtonClickMessageToReceiver();
  // A pane's close button was clicked (posted by the engine to the receiver window).
  void CloseButtonClicked(HWND paneWindow);
  TvlmExcelTaskPane* FindTaskPaneByHandle(HWND paneWindow) const;
  void DoVlmCloseButtonClick(TvlmExcelTaskPane* pane);

  // Showing and hiding the panes.
  void DoShowForm(TvlmExcelTaskPanesCollectionItem& item, const TExcelContextArgs* context);
  void ShowTaskPane(TvlmExcelTaskPane* pane);
  void HideAllForms();
  void DeleteAllForms();
  void DoBeforeFormInstanceCreate(TvlmBeforeTaskPaneInstanceCreateEventArgs& args);
  // Cell editing began or ended in Excel: every item's first pane hears of it.
  void DoBeforeCellEdit();
  void DoAfterCellEdit();
  vlm::TvlmXlHook* XlHook() const noexcept { return FXlHook.get(); }
  HANDLE Mutex() const { return FMutex; }
  void ClearMutex() { FMutex = nullptr; }
  void CloseMutex();

  // Position lookups and keys of the items.
  TvlmDropPosition ConvertPositionToAllowedDropPosition(TvlmExcelTaskPanePosition position) const;
  int32_t GetItemType() const { return vlm::itExcelWorkbookArea; }
  std::wstring GetFormsRegistryKey();
  int32_t GetVLMWindowLayout(TvlmDropPosition position) const;
  TvlmExcelTaskPanePosition GetPosition(int32_t itemType, int32_t layout) const;
  bool IsDropPositionAllowed(const TvlmExcelTaskPanesCollectionItem& item, int32_t layout,
                             TvlmDropPosition position) const;
  bool IsDropAllowed(const TvlmExcelTaskPanesCollectionItem& item, int32_t layout) const;
  // The key shared by all add-ins of the Excel layer for pane sizes; made when missing.
  std::wstring GetSharedFormsRegistryKey();
  int32_t GetSavedRegionSize(TvlmExcelTaskPanePosition position);

  int ExcelVersion() const { return FExcelVersion; }
  HWND ExcelWindow() const { return FExcelWindow; }
  const TvlmExcelTaskPanesManagerState* State() const { return FState.get(); }
  const vlm::TRegistrySettings* Settings() const { return FSettings.get(); }
  // Ends when the manager starts to go, also inside a handler that disconnects.
  TvlmLifeWatch Watch() const noexcept { return FLife.Watch(); }

 private:
  bool IsExcelHost();
  void ShowAllForms();
  template <typename F>
  void ForEachItem(const wchar_t* location, F&& action);
  template <class Args>
  void ForEachFirstPane(void (TvlmExcelTaskPane::*raiser)(Args&));
  void FreeRunTimeObjects() noexcept;
  void FinishInterruptedShutdown();
  void ReleasePanesBeingFreed() noexcept;

  TvlmLifeToken FLife;
  HANDLE FMutex = nullptr;
  std::unique_ptr<TvlmReceiverWindow> FReceiverWindow;
  std::unique_ptr<TvlmExcelTaskPanesManagerState> FState;
  HWND FExcelWindow = nullptr;
  std::unique_ptr<vlm::TvlmXlHook> FXlHook;
  int FExcelVersion = 0;
  std::unique_ptr<TvlmExcelTaskPanesCollection> FItems;
  std::unique_ptr<TvlmExcelAddinEvents> FAddinEvents;
  std::unique_ptr<vlm::TRegistrySettings> FSettings;
};

// The side's name: "Unknown", "Top", "Bottom", "Right", "Left"; empty for other values.
std::wstring PositionToString(TvlmExcelTaskPanePosition position);

// The Excel layer's load step: no manager yet; the manager class registered by name.
void InitializeExcelModule();

// The run-time manager of this library, or null.
TvlmExcelTaskPanesManager* ExcelTaskPanesManagerInstance();

// The installed framework package's version for the log; never throws.
std::wstring GetInstalledPackageVersion();

// Maps a host version text to its code (1, 2, 3, 4 or 14), 0 when not one of them.
int ExcelVersionCode(const std::wstring& versionText);

}  // namespace vlmxl
