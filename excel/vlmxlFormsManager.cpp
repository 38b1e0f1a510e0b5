#include "vlmxlFormsManager.h"

#include <cstdio>
#include <cwctype>
#include <exception>

#include "classlib/Application.h"
#include "classlib/ClassRegistry.h"
#include "classlib/DateTime.h"
#include "classlib/Exceptions.h"
#include "classlib/LateBinding.h"
#include "classlib/Registry.h"
#include "engine/base/vlmCore.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/host/vlmAppWindowBehaviour.h"
#include "engine/host/vlmFindWindow.h"
#include "sdk/addin_connection.h"
#include "vlmxlExceptionManager.h"
#include "vlmxlReceiver.h"

namespace vlmxl {

namespace {

// Not an owning pointer: the constructor sets it outside design mode once the owner checks have
// passed, and the destructor clears it if it still points to that object.
TvlmExcelTaskPanesManager* g_instance = nullptr;

// Runs an operation; an error goes to the error entry with the given location.
template <typename F>
void Reporting(const wchar_t* location, F&& operation) {
  try {
    operation();
  } catch (...) {
    // The error ends here, so the caller carries on after a failed operation; what is skipped is
    // the rest of the operation itself.
    vlm::ReportCurrentError(location);
  }
}

// A property as text, through VariantChangeType; throws when the host does not answer.
std::wstring GetText(IDispatch* object, const wchar_t* member) {
  VARIANT v;
  HRESULT hr = vcl::DispatchInvoke(object, member, DISPATCH_PROPERTYGET, &v);
  // Source and target are the same VARIANT, which the API allows, so one VariantClear is enough on
  // either path.
  if (SUCCEEDED(hr)) hr = VariantChangeType(&v, &v, 0, VT_BSTR);
  if (FAILED(hr)) {
    VariantClear(&v);
    throw vcl::Exception(std::wstring(member) + L": the host did not answer (" + std::to_wstring(hr) + L")");
  }
  // A null BSTR is a valid empty string, but std::wstring must not be built from a null pointer.
  // The text is copied before VariantClear frees the BSTR.
  std::wstring text = v.bstrVal ? v.bstrVal : L"";
  VariantClear(&v);
  return text;
}

// The caller owns the returned reference and must release it. Both flags are passed because a host
// may expose a member such as Item as a property or as a method. An answer that is not an object
// also throws, even when the call itself succeeded.
IDispatch* GetObject(IDispatch* object, const wchar_t* member, VARIANT* args = nullptr, UINT argCount = 0) {
  VARIANT v;
  HRESULT hr = vcl::DispatchInvoke(object, member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &v, args, argCount);
  if (SUCCEEDED(hr) && v.vt == VT_DISPATCH && v.pdispVal) return v.pdispVal;  // the reference passes on
  VariantClear(&v);
  throw vcl::Exception(std::wstring(member) + L": the host did not answer (" + std::to_wstring(hr) + L")");
}

// Fills the first %s and no other; a pattern without one comes back unchanged.
std::wstring Format1(const wchar_t* pattern, const std::wstring& a) {
  std::wstring s = pattern;
  const size_t at = s.find(L"%s");
  if (at != std::wstring::npos) s.replace(at, 2, a);
  return s;
}

// The second search works on the text already filled by Format1. "%s in %s" with "A" and "nil"
// becomes "A in %s", then "A in nil".
std::wstring Format2(const wchar_t* pattern, const std::wstring& a, const std::wstring& b) {
  std::wstring s = Format1(pattern, a);
  const size_t at = s.find(L"%s");
  if (at != std::wstring::npos) s.replace(at, 2, b);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Event chaining: the manager's handlers go into the module's four events; handlers
// that were there before are kept, called first, and put back at the end.

class TvlmExcelAddinEvents {
 public:
  // Connects at once and disconnects in the destructor, which writes to the module again, so the
  // module must outlive this object.
  TvlmExcelAddinEvents(TvlmExcelTaskPanesManager* manager, vlmfw::TvlmCOMAddInModule* module)
      : FModule(module), FManager(manager) {
    ConnectEvents();
  }
  ~TvlmExcelAddinEvents() { DisconnectEvents(); }

 private:
  void ConnectEvents();
  void DisconnectEvents() noexcept;
  template <typename F>
  void Chain(const vcl::TNotifyEvent& retained, vcl::TComponent* sender, const wchar_t* location, F&& ownPart);

  vlmfw::TvlmCOMAddInModule* FModule;
  TvlmExcelTaskPanesManager* FManager;
  // The handlers found at connect time; one is empty when the module had none for that event.
  vcl::TNotifyEvent FBeginShutdown, FFinalize, FInitialize, FStartupComplete;
};

// The four present handlers must be copied before the new ones are assigned. In the other order
// the kept handler would be our own lambda, and Chain would call itself without end.
void TvlmExcelAddinEvents::ConnectEvents() {
  FInitialize = FModule->OnAddInInitialize;
  FStartupComplete = FModule->OnAddInStartupComplete;
  FBeginShutdown = FModule->OnAddInBeginShutdown;
  FFinalize = FModule->OnAddInFinalize;
  FModule->OnAddInInitialize = [this](vcl::TComponent* sender) {
    Chain(FInitialize, sender, L"OnAddInInitialize", [this] {
      vlm::Log()->AddMessage(L"Event: OnAddInInitialize");
      FManager->DoAddInInitialize();
    });
  };
  FModule->OnAddInStartupComplete = [this](vcl::TComponent* sender) {
    Chain(FStartupComplete, sender, L"OnAddInStartupComplete", [this] {
      vlm::Log()->AddMessage(L"Event: OnAddInStartupComplete");
      FManager->DoAddInStartupComplete();
    });
  };
  FModule->OnAddInBeginShutdown = [this](vcl::TComponent* sender) {
    Chain(FBeginShutdown, sender, L"OnAddInBeginShutdown", [this] {
      auto log = vlm::Log();
      log->AddMessage(L"");
      log->AddMessage(L"Event: OnAddInBeginShutdown");
      log->IncIndent();
      try {
        FManager->DoAddInBeginShutdown();
      } catch (...) {
        // The indent is taken back on the error path too, or later log lines would stay shifted.
        // The rethrown error is then reported by Chain under this event's location.
        log->DecIndent();
        log->AddMessage(L"");
        throw;
      }
      log->DecIndent();
      log->AddMessage(L"");
    });
  };
  FModule->OnAddInFinalize = [this](vcl::TComponent* sender) {
    Chain(FFinalize, sender, L"OnAddInFinalize", [this] {
      vlm::Log()->AddMessage(L"Event: OnAddInFinalize");
      FManager->DoAddInFinalize();
    });
  };
}

// Puts back what was there at connect time, whatever the events hold now. Code that chains itself
// in after this object must therefore unhook before it.
void TvlmExcelAddinEvents::DisconnectEvents() noexcept {
  // An event without a kept handler is cleared: nothing may call into this object later.
  FModule->OnAddInInitialize = FInitialize;
  FModule->OnAddInStartupComplete = FStartupComplete;
  FModule->OnAddInBeginShutdown = FBeginShutdown;
  FModule->OnAddInFinalize = FFinalize;
}

// The kept handler cannot stop the manager's part: its error is held, the manager's part runs with
// its own errors reported, and then the held error goes on to the module. At begin shut-down this
// means the panes are still removed when an earlier handler throws.
template <typename F>
void TvlmExcelAddinEvents::Chain(const vcl::TNotifyEvent& retained, vcl::TComponent* sender,
                                 const wchar_t* location, F&& ownPart) {
  std::exception_ptr retainedError;
  if (retained) {
    try {
      retained(sender);
    } catch (...) {
      retainedError = std::current_exception();
    }
  }
  Reporting(location, ownPart);
  // The kept handler's error is the framework's to handle.
  if (retainedError) std::rethrow_exception(retainedError);
}

// ---------------------------------------------------------------------------------

TvlmDropPosition TvlmExcelTaskPanesManager::ConvertPositionToAllowedDropPosition(
    TvlmExcelTaskPanePosition position) const {
  // pUnknown has no drop side, so it throws; callers must have a real side before they ask.
  switch (position) {
    case pTop:
      return dpTop;
    case pBottom:
      return dpBottom;
    case pRight:
      return dpRight;
    case pLeft:
      return dpLeft;
    default:
      throw vcl::Exception(L"ConvertPositionToAllowedDropPosition: Position is pUnknown");
  }
}

int32_t TvlmExcelTaskPanesManager::GetVLMWindowLayout(TvlmDropPosition position) const {
  switch (position) {
    case dpTop:
      return vlm::wlTop;
    case dpBottom:
      return vlm::wlBottom;
    case dpRight:
      return vlm::wlRight;
    case dpLeft:
      return vlm::wlLeft;
  }
  // Reached when the argument holds a value outside the four enumerators, as a cast from an
  // integer can produce.
  throw vcl::Exception(L"GetVLMWindowLayout: Indefinite AllowedDropPosition.");
}

TvlmExcelTaskPanePosition TvlmExcelTaskPanesManager::GetPosition(int32_t itemType, int32_t layout) const {
  if (itemType != vlm::itExcelMainWindow)
    throw vcl::Exception(L"GetPosition: The TvlmExcelTaskPanePosition is not found.");
  // A layout that is none of the four sides is not an error here: the answer is pUnknown.
  switch (layout) {
    case vlm::wlLeft:
      return pLeft;
    case vlm::wlRight:
      return pRight;
    case vlm::wlTop:
      return pTop;
    case vlm::wlBottom:
      return pBottom;
  }
  return pUnknown;
}

bool TvlmExcelTaskPanesManager::IsDropPositionAllowed(const TvlmExcelTaskPanesCollectionItem& item, int32_t layout,
                                                      TvlmDropPosition position) const {
  // Both tests must hold: the side's bit is in the item's set, and the side's layout is the one
  // asked for. With the set {dpTop, dpLeft}, wlLeft passes for dpLeft, while wlRight fails for all
  // four sides.
  return (item.AllowedDropPositions() & DropSet(position)) != 0 && GetVLMWindowLayout(position) == layout;
}

bool TvlmExcelTaskPanesManager::IsDropAllowed(const TvlmExcelTaskPanesCollectionItem& item, int32_t layout) const {
  // The four layouts differ, so at most one side can match; a layout outside them gives false.
  for (TvlmDropPosition p : {dpTop, dpBottom, dpRight, dpLeft})
    if (IsDropPositionAllowed(item, layout, p)) return true;
  return false;
}

std::wstring TvlmExcelTaskPanesManager::GetSharedFormsRegistryKey() {
  const std::wstring key = L"\\Software\\Microsoft\\Office\\Excel\\AddIns\\VLMXLForm\\";
  vcl::TRegistry registry(HKEY_CURRENT_USER);
  registry.OpenKey(key, true);  // so that the key exists after the first call
  return key;
}

// For pLeft the value read is "Left_Size". A result of 0 stands for a missing key, a missing value
// or a failed read, and cannot be told from a stored 0.
int32_t TvlmExcelTaskPanesManager::GetSavedRegionSize(TvlmExcelTaskPanePosition position) {
  vcl::TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
  const std::wstring name = PositionToString(position) + L"_Size";
  // GetSharedFormsRegistryKey runs first, as the argument, and asks for the key to be created;
  // this object then opens it for reading without creating anything.
  if (!registry.OpenKey(GetSharedFormsRegistryKey(), false) || !registry.ValueExists(name)) return 0;
  try {
    return registry.ReadInteger(name);
  } catch (const std::exception& e) {
    // Another add-in's value of the wrong type: no saved size, and say so.
    vlm::Log()->AddWarning(L"GetSavedRegionSize: " + vcl::ExceptionMessage(e));
    return 0;
  }
}

// The names are also part of the registry value names, as in "Top_Size". Changing one would lose
// the sizes already saved under it.
std::wstring PositionToString(TvlmExcelTaskPanePosition position) {
  switch (position) {
    case pUnknown:
      return L"Unknown";
    case pTop:
      return L"Top";
    case pBottom:
      return L"Bottom";
    case pRight:
      return L"Right";
    case pLeft:
      return L"Left";
  }
  return L"";
}

// This key lies below the add-in's own registry key, unlike the shared key for sizes. It is empty
// when there is no module, so check it before opening.
std::wstring TvlmExcelTaskPanesManager::GetFormsRegistryKey() {
  vlmfw::TvlmCOMAddInModule* module = COMAddInModule();
  return module ? module->RegistryKey() + L"\\VLMXLForm" : std::wstring();
}

vcl::TPersistent* TvlmExcelTaskPanesManager::AddStoredCollectionItem(const std::wstring& collection) {
  // A manager whose owner checks failed has no collection; the loader frees it unread.
  if (collection != L"Items" || !FItems) return nullptr;
  return FItems->Add();
}

// The parameter owns the collection, so one that is refused below is freed when the call returns.
void TvlmExcelTaskPanesManager::SetItems(std::unique_ptr<TvlmExcelTaskPanesCollection> value) {
  if (!value) {
    vlm::LogWarning(L"TvlmExcelTaskPanesManager.SetItems: no collection");
    return;
  }
  // Its items answer to the manager they were made for.
  if (value->Owner() != this) {
    vlm::LogWarning(L"TvlmExcelTaskPanesManager.SetItems: the collection belongs to another manager");
    return;
  }
  // The new collection is in place before the old one's panes go, so that nothing they
  // ask of the manager meets a collection that is half freed.
  std::unique_ptr<TvlmExcelTaskPanesCollection> old = std::move(FItems);
  FItems = std::move(value);
  old.reset();
}

void InitializeExcelModule() {
  g_instance = nullptr;
  vcl::RegisterComponentClass(L"TvlmExcelTaskPanesManager", vcl::ComponentClass<TvlmExcelTaskPanesManager>());
}

TvlmExcelTaskPanesManager* ExcelTaskPanesManagerInstance() { return g_instance; }

TvlmExcelTaskPanesManager::TvlmExcelTaskPanesManager(vcl::TComponent* owner) : vcl::TComponent(nullptr) {
  const bool designing = owner && owner->Designing();
  try {
    if (!designing) {
      auto log = vlm::Log();
      log->AddSystemInfo(L"Time: " + vcl::NowText());
      log->AddSystemInfo(L"Package: " + GetInstalledPackageVersion());
      log->AddSystemInfo(std::wstring(L"VLM Version:") + vlmfw::FrameworkVersion());
      log->AddSystemInfo(L"VLM Extensions Version 7.0.1210");
      log->AddMessage(L"TvlmExcelTaskPanesManager.Create");
    }
    if (!owner)
      throw vcl::Exception(Format2(L"The %s class cannot be contained in the %s class.", ClassName(), L"nil"));
    auto* module = dynamic_cast<vlmfw::TvlmCOMAddInModule*>(owner);
    if (!module)
      throw vcl::Exception(Format2(L"The %s class cannot be contained in the %s class.", ClassName(), owner->ClassName()));
    for (int i = 0; i < owner->ComponentCount(); ++i)
      if (dynamic_cast<TvlmExcelTaskPanesManager*>(owner->Component(i)))
        throw vcl::Exception(Format1(L"It isn't possible to place second %s component!", ClassName()));
    owner->InsertComponent(this);
    SetDesigning(designing);
    FState = std::make_unique<TvlmExcelTaskPanesManagerState>();
    FItems = std::make_unique<TvlmExcelTaskPanesCollection>(this);
    if (!designing) {
      FSettings = std::make_unique<vlm::TRegistrySettings>();
      // A module built only to read its settings (a registry update while the add-in
      // runs) must not take the running manager's place.
      if (!g_instance) g_instance = this;
      FAddinEvents = std::make_unique<TvlmExcelAddinEvents>(this, module);
      ClearMutex();
    }
  } catch (...) {
    vlm::ReportCurrentError(L"TvlmExcelTaskPanesManager.Create");
  }
}

void TvlmExcelTaskPanesManager::BeforeDestruction() {
  // Whatever raised the handler that got here stops touching the manager.
  FLife.End();
  ReleasePanesBeingFreed();
  vcl::TComponent::BeforeDestruction();
}

// A pane whose own freeing raised the handler that frees the manager is finished by that
// freeing, not a second time as one of the manager's components.
void TvlmExcelTaskPanesManager::ReleasePanesBeingFreed() noexcept {
  for (int i = ComponentCount() - 1; i >= 0; --i)
    if (auto* pane = dynamic_cast<TvlmExcelTaskPane*>(Component(i)); pane && pane->IsBeingFreed())
      RemoveComponent(pane);
}

TvlmExcelTaskPanesManager::~TvlmExcelTaskPanesManager() {
  FLife.End();
  // A manager refused by its owner never started: the exception manager it would free
  // belongs to the manager that did.
  const bool connected = FState != nullptr && g_instance == this;
  try {
    if (!Designing()) {
      if (g_instance == this) g_instance = nullptr;
      FAddinEvents.reset();
      CloseMutex();
      FreeRunTimeObjects();
      FReceiverWindow.reset();
      FState.reset();
      if (FItems) FItems->Clear();
      FItems.reset();
      FSettings.reset();
    }
    ReleasePanesBeingFreed();
  } catch (...) {
    // A destructor step that failed must not stop the rest.
  }
  if (connected) FreeExcelExceptionManager();
}

void TvlmExcelTaskPanesManager::FreeRunTimeObjects() noexcept {
  // Begin shut-down frees these; a destruction without one must not leave hooks behind.
  FXlHook.reset();
  if (FState && FState->Initialized) {
    try {
      // A behaviour of another type was installed by other code and stays. When there is no
      // singleton the cast gives null and nothing is freed.
      if (dynamic_cast<TExcelAppWindowBehaviour*>(vlm::TAppWindowBehaviour::GetSingleton()))
        vlm::FreeAppWindowBehaviourSingleton();
    } catch (...) {
    }
  }
}

void TvlmExcelTaskPanesManager::CloseMutex() {
  if (FMutex) CloseHandle(FMutex);
  // With the handle nulled, a second call does nothing.
  FMutex = nullptr;
}

// Gives null without a word when there is no owner, and null with a log entry when the owner has
// the wrong type. The throw inside the try leads to that one log line.
vlmfw::TvlmCOMAddInModule* TvlmExcelTaskPanesManager::COMAddInModule() {
  if (!Owner()) return nullptr;
  try {
    auto* module = dynamic_cast<vlmfw::TvlmCOMAddInModule*>(Owner());
    if (!module) throw vcl::Exception(L"Invalid class typecast");
    return module;
  } catch (const std::exception& e) {
    vlm::Log()->AddException(L"TvlmXlFormsManager.COMAddInModule: " + vcl::ExceptionMessage(e));
    return nullptr;
  }
}

// The four event steps return early when this is false, so the manager stays idle in other Office
// hosts.
bool TvlmExcelTaskPanesManager::IsExcelHost() {
  vlmfw::TvlmCOMAddInModule* module = COMAddInModule();
  return module && module->HostType() == vlmfw::ohaExcel;
}

// Null covers three cases: no module, no host object yet, or a host without the Excel application
// interface. QueryInterface adds the reference that the caller has to release.
IDispatch* TvlmExcelTaskPanesManager::ExcelApplication() {
  vlmfw::TvlmCOMAddInModule* module = COMAddInModule();
  if (!module || !module->HostApp()) return nullptr;
  IDispatch* app = nullptr;
  if (FAILED(module->HostApp()->QueryInterface(IID_ExcelApplication, reinterpret_cast<void**>(&app)))) return nullptr;
  return app;
}

bool TvlmExcelTaskPanesManager::IsExcelWindowVisible() const {
  return FExcelWindow && IsWindowVisible(FExcelWindow);
}

bool TvlmExcelTaskPanesManager::IsInitialized() const { return FState && FState->Initialized; }

void TvlmExcelTaskPanesManager::LoadPositions() {
  if (!FItems) return;
  for (int i = 0; i < FItems->Count(); ++i) FItems->Item(i)->LoadPosition();
}

HWND TvlmExcelTaskPanesManager::GetReceiverHandle() const {
  return FReceiverWindow ? FReceiverWindow->Handle() : nullptr;
}

void TvlmExcelTaskPanesManager::AddCloseButtonClickMessageToReceiver() {
  vlm::Log()->AddMessage(L"AddCloseButtonClickMessageToReceiver");
  // The type test keeps a repeated call from adding a second close-button handler to the same
  // receiver.
  if (!FReceiverWindow || FReceiverWindow->HasCustomMessageClass(typeid(TRegionCloseButtonClickMessage))) return;
  FReceiverWindow->AddReceiverCustomMessage(
      std::make_unique<TRegionCloseButtonClickMessage>(FReceiverWindow->Handle(), this));
}

// The click arrives as a posted message, so its pane may be gone by now. The lookup then gives
// null, which DoVlmCloseButtonClick ignores.
void TvlmExcelTaskPanesManager::CloseButtonClicked(HWND paneWindow) {
  DoVlmCloseButtonClick(FindTaskPaneByHandle(paneWindow));
}

// Looks at the first instance of each item. HandleAllocated is asked before Handle, so that only
// panes that already have a window are compared.
TvlmExcelTaskPane* TvlmExcelTaskPanesManager::FindTaskPaneByHandle(HWND paneWindow) const {
  if (!FItems || !paneWindow) return nullptr;
  for (int i = 0; i < FItems->Count(); ++i) {
    TvlmExcelTaskPane* pane = FItems->Item(i)->FirstInstance();
    if (pane && pane->HandleAllocated() && pane->Handle() == paneWindow) return pane;
  }
  return nullptr;
}

void TvlmExcelTaskPanesManager::DoVlmCloseButtonClick(TvlmExcelTaskPane* pane) {
  if (!pane) return;
  if (!pane->OnVLMCloseButtonClick) {
    Reporting(L"DoVlmCloseButtonClick", [&] { pane->Hide(); });
    return;
  }
  TvlmExcelCloseButtonClickEventArgs args;
  Reporting(L"DoVlmCloseButtonClick", [&] {
    TvlmExcelTaskPanesCollectionItem* item = pane->Item();
    // The handler may free the pane, its item or the whole add-in.
    const TvlmLifeWatch paneAlive = pane->Watch();
    const TvlmLifeWatch itemAlive = item ? item->Watch() : TvlmLifeWatch();
    {
      const TvlmExcelCloseButtonClickEventHandler handler = pane->OnVLMCloseButtonClick;
      vlm::TvlmEventRaising raising(L"OnVlmCloseButtonClick", vlm::erRegionStateLock);
      handler(pane, args);
    }
    if (args.CloseTaskPane && paneAlive.Alive()) pane->Hide();
    if (args.DisableItem && itemAlive.Alive()) item->SetEnabled(false);  // frees the item's panes
  });
}

// ---------------------------------------------------------------------------------
// Showing and hiding the panes.

void TvlmExcelTaskPanesManager::DoShowForm(TvlmExcelTaskPanesCollectionItem& item, const TExcelContextArgs* context) {
  auto log = vlm::Log();
  log->AddMessage(L"DoShowForm");
  if (!context) {
    vlm::TvlmExceptionManager::ProcessVLMXError(vcl::Exception(L"DoShowForm: no Excel context"), L"DoShowForm");
    return;
  }
  if (item.Position() == pUnknown || item.TaskPaneClassName().empty() || !item.Enabled()) {
    log->AddMessage(L"not PropertiesIsSetToShowUpForm");
    return;
  }
  auto prop = std::make_unique<vlm::AppWindowProperty>();
  Reporting(L"DoShowForm", [&] {
    vlm::InitAppWindowProperty(*prop);
    item.SetAppWindowProperty(*context, *prop);
    prop->ReceiverWindow = GetReceiverHandle();
    if (!prop->TargetWindow) {
      wchar_t text[128];
      swprintf(text, 128, L"DoShowForm:  Window not found. Handle: %llX ItemType = %d",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(context->ExcelWindow)),
               static_cast<int>(prop->ItemType));
      log->AddWarning(text);
      return;
    }
    TvlmExcelTaskPane* pane = item.FirstInstance();
    if (!pane) {
      bool cancel = false;
      {
        const TvlmLifeWatch managerAlive = Watch();
        const TvlmLifeWatch itemAlive = item.Watch();
        TvlmBeforeTaskPaneInstanceCreateEventArgs args(&item);
        DoBeforeFormInstanceCreate(args);
        if (!managerAlive.Alive() || !itemAlive.Alive()) return;
        cancel = args.Cancel;
      }
      pane = item.GetForm(cancel);
    }
    if (pane && !pane->GetVisible() && !pane->FInjected) {
      pane->AssignAppWindowProperty(*context, *prop);
      pane->VlmXlShow(*prop, true);
    }
  });
}

// The request goes through the pane's item, so DoShowForm acts on that item's first instance. A
// null pane, a visible one or one without an item is ignored.
void TvlmExcelTaskPanesManager::ShowTaskPane(TvlmExcelTaskPane* pane) {
  if (!pane || pane->GetVisible() || !pane->Item()) return;
  const TExcelContextArgs context(FExcelWindow);
  DoShowForm(*pane->Item(), &context);
}

void TvlmExcelTaskPanesManager::DoBeforeFormInstanceCreate(TvlmBeforeTaskPaneInstanceCreateEventArgs& args) {
  if (!OnVLMBeforeTaskPaneInstanceCreate) return;
  Reporting(L"DoBeforeFormInstanceCreate", [&] {
    // A copy runs: the handler may free the manager that holds it.
    const TvlmBeforeTaskPaneInstanceCreateEventHandler handler = OnVLMBeforeTaskPaneInstanceCreate;
    vlm::TvlmEventRaising raising(L"OnVLMBeforeTaskPaneInstanceCreate", vlm::erRegionStateLock);
    handler(this, args);
  });
}

// An item that fails is reported and the others still get their turn: one add-in's
// broken pane must not keep the rest on screen at shut-down.
template <typename F>
void TvlmExcelTaskPanesManager::ForEachItem(const wchar_t* location, F&& action) {
  if (!FItems) return;
  // Each action raises handlers, which may free the manager: the walk ends with it.
  const TvlmLifeWatch alive = Watch();
  for (int i = 0; alive.Alive() && FItems && i < FItems->Count(); ++i) {
    try {
      action(*FItems->Item(i));
    } catch (...) {
      vlm::ReportCurrentError(location, std::wstring(location) + L": ");
    }
  }
}

void TvlmExcelTaskPanesManager::HideAllForms() {
  vlm::Log()->AddMessage(L"HideAllForms");
  // Two passes over all items: the forms that are not active go first everywhere, and the second
  // pass takes the remaining ones.
  ForEachItem(L"HideAllForms", [](TvlmExcelTaskPanesCollectionItem& item) { item.HideAllNotActiveForms(); });
  ForEachItem(L"HideAllForms", [](TvlmExcelTaskPanesCollectionItem& item) { item.HideAllForms(); });
}

void TvlmExcelTaskPanesManager::DeleteAllForms() {
  vlm::Log()->AddMessage(L"DeleteAllForms");
  const TvlmLifeWatch alive = Watch();
  HideAllForms();
  if (!alive.Alive()) return;
  ForEachItem(L"DeleteAllForms", [](TvlmExcelTaskPanesCollectionItem& item) { item.DeleteAllForms(); });
}

// Every item's first pane hears of the cell edit, each with arguments of its own.
template <class Args>
void TvlmExcelTaskPanesManager::ForEachFirstPane(void (TvlmExcelTaskPane::*raiser)(Args&)) {
  // A handler that disconnects the add-in frees the manager and its items under this walk.
  const TvlmLifeWatch alive = Watch();
  for (int i = 0; alive.Alive() && FItems && i < FItems->Count(); ++i)
    if (TvlmExcelTaskPane* pane = FItems->Item(i)->FirstInstance()) {
      Args args;
      (pane->*raiser)(args);
    }
}

void TvlmExcelTaskPanesManager::DoBeforeCellEdit() {
  vlm::Log()->AddMessage(L"DoBeforeCellEdit");
  ForEachFirstPane(&TvlmExcelTaskPane::DoBeforeCellEdit);
}

void TvlmExcelTaskPanesManager::DoAfterCellEdit() {
  vlm::Log()->AddMessage(L"DoAfterCellEdit");
  ForEachFirstPane(&TvlmExcelTaskPane::DoAfterCellEdit);
}

void TvlmExcelTaskPanesManager::DoVLMInitialize(TvlmInitializeEventArgs& args) {
  if (!OnVLMInitialize) return;
  Reporting(L"DoVLMInitialize", [&] {
    const TvlmInitializeEventHandler handler = OnVLMInitialize;
    vlm::TvlmEventRaising raising(L"OnVLMInitialize", vlm::erRegionStateLock);
    handler(this, args);
  });
}

// "12.0" gives 4, " 11.0" gives 3 and "14.0.1" gives 14. "12", "12.5" and "16.0" give 0.
int ExcelVersionCode(const std::wstring& versionText) {
  // The major version decides, compared whole: "19.0" is not 9.0.
  size_t start = 0;
  while (start < versionText.size() && std::iswspace(versionText[start])) ++start;
  size_t end = start;
  while (end < versionText.size() && std::iswdigit(versionText[end])) ++end;
  // At most three digits are accepted, which keeps std::stoi within range. The size test makes
  // sure that both the dot and the character after it exist before they are read.
  if (end == start || end - start > 3 || end + 1 >= versionText.size() || versionText[end] != L'.' ||
      versionText[end + 1] != L'0')
    return 0;
  switch (std::stoi(versionText.substr(start, end - start))) {
    case 9:
      return 1;
    case 10:
      return 2;
    case 11:
      return 3;
    case 12:
      return 4;
    case 14:
      return 14;
  }
  return 0;
}

void TvlmExcelTaskPanesManager::SetExcelVersion() {
  // Reset first, so that each failure below leaves 0 and not an older code.
  FExcelVersion = 0;
  if (!COMAddInModule()) {
    vlm::Log()->AddWarning(L"SetExcelVersion: COMAddinModule = nil");
    return;
  }
  IDispatch* app = ExcelApplication();
  if (!app) {
    vlm::Log()->AddWarning(L"SetExcelVersion: ExcelAppObj = nil");
    return;
  }
  std::wstring version;
  try {
    version = GetText(app, L"Version");
  } catch (...) {
    app->Release();
    throw;
  }
  app->Release();
  vlm::Log()->AddSystemInfo(L"Excel version: " + version);
  FExcelVersion = ExcelVersionCode(version);
  // The abort leaves DoAddInInitialize's block through Reporting, so for a version without a code
  // no receiver window, hook or pane is made. A missing module or application gives just a
  // warning.
  if (FExcelVersion == 0) throw vcl::EAbort(L"SetExcelVersion: Excel version is not defined.");
}

void TvlmExcelTaskPanesManager::DoAddInInitialize() {
  if (!IsExcelHost()) return;
  auto log = vlm::Log();
  log->AddMessage(L"TvlmExcelTaskPanesManager.DoAddInInitialize");
  if (!FState) return;  // the owner checks failed: the manager is not connected
  if (FState->Initialized) {
    log->AddMessage(L"Skip second TvlmExcelTaskPanesManager.DoAddInInitialize");
    return;
  }
  vlm::StartupPaneEngine();
  InstallExcelExceptionManager();
  if (!vlm::TAppWindowBehaviour::GetSingleton()) vlm::TAppWindowBehaviour::SetSingleton(new TExcelAppWindowBehaviour);

  // The initialize and show handlers may disconnect the add-in: start-up ends with it.
  const TvlmLifeWatch alive = Watch();
  FState->Initializing = true;
  Reporting(L"DoAddInInitialize", [&] {
    IDispatch* app = ExcelApplication();
    if (!app) {
      log->AddWarning(L"DoAddinInitialize.ExcelApplication == null");
      return;
    }
    app->Release();
    LoadPositions();
    {
      TvlmInitializeEventArgs args;
      DoVLMInitialize(args);
    }
    if (!alive.Alive()) return;
    SetExcelVersion();
    FReceiverWindow = std::make_unique<TvlmReceiverWindow>(GlobalsXl::ReceiverWindowCaption());
    AddCloseButtonClickMessageToReceiver();
    FExcelWindow = vlm::FindHostWindow(FExcelVersion, vlm::itExcelMainWindow, GetDesktopWindow());
    if (!FExcelWindow) {
      Sleep(100);
      FExcelWindow = vlm::FindHostWindow(FExcelVersion, vlm::itExcelMainWindow, GetDesktopWindow());
    }
    log->AddMessage(L"TvlmXLHook.CreateEx");
    if (FSettings) FSettings->InitializeSettings(COMAddInModule()->RegistryKey());
    // Lives from here to begin shut-down; its hooks call back into this manager.
    FXlHook = std::make_unique<vlm::TvlmXlHook>(
        FExcelVersion, FExcelWindow, [this] { DoBeforeCellEdit(); }, [this] { DoAfterCellEdit(); },
        FSettings ? FSettings->GetHookFlags() : 0u);
    ShowAllForms();
  });
  if (!alive.Alive()) return;
  FState->Initializing = false;
  FState->Initialized = true;
}

void TvlmExcelTaskPanesManager::ShowAllForms() {
  const TvlmLifeWatch alive = Watch();
  // A show handler that disconnected left the handle as the disconnection set it.
  struct ApplicationHandleScope {
    const TvlmLifeWatch& alive;
    HWND saved = vcl::Application().Handle();
    explicit ApplicationHandleScope(const TvlmLifeWatch& a) : alive(a) { vcl::Application().SetHandle(nullptr); }
    ~ApplicationHandleScope() {
      if (alive.Alive()) vcl::Application().SetHandle(saved);
    }
  } handleScope(alive);
  if (!(IsExcelWindowVisible() || FExcelVersion == 14 || FExcelVersion == 4)) return;
  // Kept here: the lock must end also when a show handler freed the manager.
  const HWND excelWindow = FExcelWindow;
  vlm::LockWindowUpdateNested(excelWindow);
  try {
    const TExcelContextArgs context(excelWindow);
    for (int i = 0; alive.Alive() && FItems && i < FItems->Count(); ++i) DoShowForm(*FItems->Item(i), &context);
  } catch (...) {
    vlm::UnlockWindowUpdateNested(excelWindow);
    throw;
  }
  vlm::UnlockWindowUpdateNested(excelWindow);
}

void TvlmExcelTaskPanesManager::DoAddInStartupComplete() {
  if (!IsExcelHost()) return;
  AddCOMAddInsToLog();
  vlm::Log()->AddMessage(L"TvlmExcelTaskPanesManager.DoAddInStartupComplete");
}

void TvlmExcelTaskPanesManager::AddCOMAddInsToLog() {
  IDispatch* app = ExcelApplication();
  if (!app) return;
  // Holds a reference to the pointer variable, so it is declared after that variable and destroyed
  // before it. The objects are released in reverse order, item before collection before
  // application, also when a lookup throws.
  struct Releaser {
    IDispatch*& p;
    ~Releaser() {
      if (p) p->Release();
    }
  };
  Releaser appRelease{app};
  IDispatch* addIns = GetObject(app, L"COMAddIns");
  Releaser addInsRelease{addIns};
  VARIANT countValue;
  HRESULT hr = vcl::DispatchInvoke(addIns, L"Count", DISPATCH_PROPERTYGET, &countValue);
  if (SUCCEEDED(hr)) hr = VariantChangeType(&countValue, &countValue, 0, VT_I4);
  if (FAILED(hr)) throw vcl::Exception(L"Count: the host did not answer (" + std::to_wstring(hr) + L")");
  const LONG count = countValue.lVal;
  // Office collections count from 1, so the last index is the count itself.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    IDispatch* item = GetObject(addIns, L"Item", &index, 1);
    Releaser itemRelease{item};
    VARIANT connected;
    hr = vcl::DispatchInvoke(item, L"Connect", DISPATCH_PROPERTYGET, &connected);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&connected, &connected, 0, VT_BOOL);
    // A failed Connect query counts as not connected, and the list goes on. A failed ProgID or
    // Description throws from GetText and ends it.
    const bool isConnected = SUCCEEDED(hr) && connected.boolVal != VARIANT_FALSE;
    // The third of five add-ins, when connected, starts its line with "* Addin 3:5 ", followed by
    // the ProgID and description.
    const std::wstring line = std::wstring(isConnected ? L"* " : L"  ") + L"Addin " + std::to_wstring(i) + L":" +
                              std::to_wstring(count) + L" " + GetText(item, L"ProgID") + L", " +
                              GetText(item, L"Description");
    vlm::Log()->AddSystemInfo(line);
  }
}

void TvlmExcelTaskPanesManager::DoAddInBeginShutdown() {
  if (!IsExcelHost()) return;
  vlm::Log()->AddMessage(L"TvlmExcelTaskPanesManager.DoAddInBeginShutdown");
  // The hide handlers may disconnect the add-in, which frees the manager here.
  const TvlmLifeWatch alive = Watch();
  struct ShuttingDownScope {
    TvlmExcelTaskPanesManagerState* state;
    const TvlmLifeWatch& alive;
    ShuttingDownScope(TvlmExcelTaskPanesManagerState* s, const TvlmLifeWatch& a) : state(s), alive(a) {
      if (state) state->ShuttingDown = true;
    }
    ~ShuttingDownScope() {
      if (state && alive.Alive()) state->ShuttingDown = false;
    }
  } scope(FState.get(), alive);
  HideAllForms();
  if (!alive.Alive()) return;
  DeleteAllForms();
  if (!alive.Alive()) return;
  FXlHook.reset();
  vlm::FreeAppWindowBehaviourSingleton();
}

void TvlmExcelTaskPanesManager::DoAddInFinalize() {
  if (!IsExcelHost()) return;
  vlm::Log()->AddMessage(L"TvlmExcelTaskPanesManager.DoAddInFinalize");
  FinishInterruptedShutdown();
  vlm::ShutdownPaneEngine();
}

// A handler that disconnects the add-in while begin shut-down hides the panes gets its
// finalize before that shut-down is done: what is left goes before the engine stops.
void TvlmExcelTaskPanesManager::FinishInterruptedShutdown() {
  if (!FState || !FState->ShuttingDown) return;
  vlm::Log()->AddMessage(L"TvlmExcelTaskPanesManager.DoAddInFinalize: begin shut-down not finished");
  const TvlmLifeWatch alive = Watch();
  DeleteAllForms();
  if (!alive.Alive()) return;
  FXlHook.reset();
  if (dynamic_cast<TExcelAppWindowBehaviour*>(vlm::TAppWindowBehaviour::GetSingleton()))
    vlm::FreeAppWindowBehaviourSingleton();
}

std::wstring GetInstalledPackageVersion() {
  try {
    // Stays "Unknown" when the key or value is missing, is not a string or does not fit the
    // buffer; an exception gives an empty text instead.
    std::wstring result = L"Unknown";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      L"Software\\Velmora\\InstalledProducts\\Velmora 2007 for VCL\\Plugins\\VLM Extensions VCL for "
                      L"Microsoft Excel",
                      0, KEY_READ, &key) == ERROR_SUCCESS) {
      wchar_t value[256] = {};
      // Registry strings need not end in a null. One character of the zeroed buffer is held back,
      // 510 of 512 bytes being offered, so the text is terminated in any case.
      DWORD bytes = sizeof(value) - sizeof(wchar_t);
      DWORD type = 0;
      if (RegQueryValueExW(key, L"Version", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) ==
              ERROR_SUCCESS &&
          (type == REG_SZ || type == REG_EXPAND_SZ))
        result = value;
      RegCloseKey(key);
    }
    return result;
  } catch (...) {
    return L"";
  }
}

}  // namespace vlmxl
