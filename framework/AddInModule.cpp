#include "AddInModule.h"

#include <exception>

#include "classlib/Application.h"
#include "classlib/LateBinding.h"
#include "sdk/addin_connection.h"

namespace vlmfw {
namespace {

// The host's main window from its Application object (late-bound "Hwnd").
HWND HostWindow(IDispatch* app) {
  VARIANT result;
  HWND hwnd = nullptr;
  if (SUCCEEDED(vcl::DispatchInvoke(app, L"Hwnd", DISPATCH_PROPERTYGET, &result)) &&
      SUCCEEDED(VariantChangeType(&result, &result, 0, VT_I4))) {
    // The object model hands the handle out as a Long; handles keep to 32 bits.
    hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<ULONG>(result.lVal)));
  }
  VariantClear(&result);
  return hwnd;
}

}  // namespace

TvlmCOMAddInModule::TvlmCOMAddInModule(vcl::TComponent* owner) : vcl::TComponent(owner) {}

TvlmCOMAddInModule::~TvlmCOMAddInModule() {
  *alive_ = false;
  // The components on the module write its events back as they go: they go while the
  // events still exist.
  DestroyComponents();
  if (hostApp_) hostApp_->Release();
}

bool TvlmCOMAddInModule::SetStoredProperty(const std::wstring& name, const std::wstring& value) {
  if (name == L"AddInName") {
    SetAddInName(value);
    return true;
  }
  // Design-time settings of the data module that have no run-time effect.
  if (name == L"OldCreateOrder" || name == L"Height" || name == L"Width") return true;
  return vcl::TComponent::SetStoredProperty(name, value);
}

vcl::TPersistent* TvlmCOMAddInModule::AddStoredCollectionItem(const std::wstring& collection) {
  (void)collection;  // the framework's own task panes are not used
  return nullptr;
}

std::wstring TvlmCOMAddInModule::RegistryKey() const { return L"Software\\" + addInName_; }

void TvlmCOMAddInModule::Raise(const vcl::TNotifyEvent& event) {
  // A copy runs: the handler may free this module and the event with it.
  if (!event) return;
  const vcl::TNotifyEvent handler = event;
  handler(this);
}

void TvlmCOMAddInModule::Connect(IDispatch* application, int connectMode) {
  if (hostApp_) hostApp_->Release();
  hostApp_ = application;
  hostType_ = ohaUnknown;
  if (hostApp_) {
    hostApp_->AddRef();
    IUnknown* excel = nullptr;
    if (SUCCEEDED(hostApp_->QueryInterface(IID_ExcelApplication, reinterpret_cast<void**>(&excel))) && excel) {
      hostType_ = ohaExcel;
      excel->Release();
    }
    vcl::Application().SetHandle(HostWindow(hostApp_));
  }
  // Connected after the host's start-up: nothing else will report it.
  if (connectMode == ext_cm_AfterStartup) StartupComplete();
}

void TvlmCOMAddInModule::StartupComplete() {
  if (started_ || shutDown_) return;
  started_ = true;
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr first;
  try {
    Raise(OnAddInInitialize);
  } catch (...) {
    first = std::current_exception();
  }
  if (!*alive) {
    if (first) std::rethrow_exception(first);
    return;
  }
  try {
    Raise(OnAddInStartupComplete);
  } catch (...) {
    if (!first) first = std::current_exception();
  }
  if (first) std::rethrow_exception(first);
}

void TvlmCOMAddInModule::BeginShutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  Raise(OnAddInBeginShutdown);
}

void TvlmCOMAddInModule::Disconnect() {
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr first;
  try {
    BeginShutdown();  // a disconnect by the user comes without one
  } catch (...) {
    first = std::current_exception();
  }
  if (!*alive) {
    if (first) std::rethrow_exception(first);
    return;
  }
  if (!finalized_) {
    finalized_ = true;
    try {
      Raise(OnAddInFinalize);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
    if (!*alive) {
      if (first) std::rethrow_exception(first);
      return;
    }
  }
  if (hostApp_) {
    hostApp_->Release();
    hostApp_ = nullptr;
  }
  vcl::Application().SetHandle(nullptr);
  if (first) std::rethrow_exception(first);
}

const wchar_t* FrameworkVersion() { return L"7.0.1210"; }

}  // namespace vlmfw
