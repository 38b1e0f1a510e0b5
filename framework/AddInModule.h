#pragma once
// The add-in module: the data module that the framework creates on connection and
// through whose four events it reports the add-in's life to the components on it.
#include <windows.h>
#include <oaidl.h>

#include <memory>
#include <string>

#include "classlib/Component.h"
#include "classlib/Events.h"

namespace vlmfw {

enum TOfficeHostApp { ohaUnknown, ohaExcel, ohaWord, ohaOutlook, ohaPowerPoint };

class TvlmCOMAddInModule : public vcl::TComponent {
 public:
  explicit TvlmCOMAddInModule(vcl::TComponent* owner = nullptr);
  ~TvlmCOMAddInModule() override;
  std::wstring ClassName() const override { return L"TvlmCOMAddInModule"; }

  vcl::TNotifyEvent OnAddInInitialize;
  vcl::TNotifyEvent OnAddInStartupComplete;
  vcl::TNotifyEvent OnAddInBeginShutdown;
  vcl::TNotifyEvent OnAddInFinalize;

  TOfficeHostApp HostType() const { return hostType_; }
  IDispatch* HostApp() const { return hostApp_; }  // not add-ref'd; null when not connected
  // The add-in's own key under HKEY_CURRENT_USER.
  std::wstring RegistryKey() const;
  const std::wstring& AddInName() const { return addInName_; }
  void SetAddInName(const std::wstring& name) { addInName_ = name; }
  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;
  vcl::TPersistent* AddStoredCollectionItem(const std::wstring& collection) override;

  // Driven by the add-in object, in the host's order. Each event runs once; an error of
  // an event handler reaches the caller.
  void Connect(IDispatch* application, int connectMode);
  void StartupComplete();  // initialize, then start-up complete (once)
  void BeginShutdown();    // once
  void Disconnect();       // begin shut-down when it had none, then finalize; releases the host

  bool IsStarted() const { return started_; }
  bool IsShutDown() const { return shutDown_; }

 private:
  void Raise(const vcl::TNotifyEvent& event);

  std::wstring addInName_;
  TOfficeHostApp hostType_ = ohaUnknown;
  IDispatch* hostApp_ = nullptr;
  bool started_ = false;
  bool shutDown_ = false;
  bool finalized_ = false;
  // An event handler may disconnect the add-in, which frees this module under its event.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The framework's version text.
const wchar_t* FrameworkVersion();

}  // namespace vlmfw
