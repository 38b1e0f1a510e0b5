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
#include "engine/vlmRegistrySettings.h"
#include "framework/AddInModule.h"

namespace vlmxl {

enum TvlmExcelTaskPanePosition { pTop, pBottom, pLeft, pRight };

class TvlmExcelTaskPanesManager;

// One task pane of the manager (its properties are completed with the show path).
class TvlmExcelTaskPanesCollectionItem : public vcl::TPersistent {
 public:
  explicit TvlmExcelTaskPanesCollectionItem(TvlmExcelTaskPanesManager* manager, int index)
      : manager_(manager), index_(index) {}
  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;

  int Index() const { return index_; }
  TvlmExcelTaskPanePosition Position() const { return position_; }
  void SetPosition(TvlmExcelTaskPanePosition value) { position_ = value; }
  const std::wstring& TaskPaneClassName() const { return taskPaneClassName_; }
  void SetTaskPaneClassName(const std::wstring& value) { taskPaneClassName_ = value; }
  bool UseOfficeThemeForBackground() const { return useOfficeTheme_; }
  void SetUseOfficeThemeForBackground(bool value) { useOfficeTheme_ = value; }

  void LoadPosition();

 private:
  TvlmExcelTaskPanesManager* manager_;
  int index_;
  TvlmExcelTaskPanePosition position_ = pTop;
  std::wstring taskPaneClassName_;
  bool useOfficeTheme_ = false;
};

class TvlmExcelTaskPanesCollection {
 public:
  explicit TvlmExcelTaskPanesCollection(TvlmExcelTaskPanesManager* manager) : manager_(manager) {}
  TvlmExcelTaskPanesCollectionItem* Add();
  int Count() const { return static_cast<int>(items_.size()); }
  TvlmExcelTaskPanesCollectionItem* Item(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
  void Clear() { items_.clear(); }

 private:
  TvlmExcelTaskPanesManager* manager_;
  std::vector<std::unique_ptr<TvlmExcelTaskPanesCollectionItem>> items_;
};

}  // namespace vlmxl

namespace vlmxl {

class TvlmReceiverWindow;
class TvlmXlHookHolder;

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

  TvlmExcelTaskPanesCollection* Items() const { return FItems.get(); }
  vcl::TPersistent* AddStoredCollectionItem(const std::wstring& collection) override;

  TvlmInitializeEventHandler OnVLMInitialize;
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
  HANDLE Mutex() const { return FMutex; }
  void ClearMutex() { FMutex = nullptr; }
  void CloseMutex();

  int ExcelVersion() const { return FExcelVersion; }
  HWND ExcelWindow() const { return FExcelWindow; }
  const TvlmExcelTaskPanesManagerState* State() const { return FState.get(); }
  const vlm::TRegistrySettings* Settings() const { return FSettings.get(); }

 private:
  bool IsExcelHost();
  void ShowAllForms();
  void HideAllForms();
  void DeleteAllForms();
  void FreeRunTimeObjects() noexcept;

  HANDLE FMutex = nullptr;
  std::unique_ptr<TvlmReceiverWindow> FReceiverWindow;
  std::unique_ptr<TvlmExcelTaskPanesManagerState> FState;
  HWND FExcelWindow = nullptr;
  std::unique_ptr<TvlmXlHookHolder> FXlHook;
  int FExcelVersion = 0;
  std::unique_ptr<TvlmExcelTaskPanesCollection> FItems;
  std::unique_ptr<TvlmExcelAddinEvents> FAddinEvents;
  std::unique_ptr<vlm::TRegistrySettings> FSettings;
};

// The Excel layer's load step: no manager yet; the manager class registered by name.
void InitializeExcelModule();

// The run-time manager of this library, or null.
TvlmExcelTaskPanesManager* ExcelTaskPanesManagerInstance();

// The installed framework package's version for the log; never throws.
std::wstring GetInstalledPackageVersion();

// Maps a host version text to its code (1, 2, 3, 4 or 14), 0 when not one of them.
int ExcelVersionCode(const std::wstring& versionText);

}  // namespace vlmxl
