#pragma once
#include "../../sdk/addin_connection.h"
#include "xlhost/host.h"

#include <memory>
#include <string>
#include <vector>

namespace xlhost {

// GetProcAddress typed; the detour through void(*)() keeps the cast warning-free.
template <typename F>
F ProcAddress(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class ApplicationObject;
class AddInsObject;
class AddInEntryObject;

struct AddInRecord {
  AddInInfo info;
  IDTExtensibility2* object = nullptr;  // set while connected
  HMODULE module = nullptr;             // server loaded by the host itself (per-user class)
  AddInEntryObject* entry = nullptr;    // the COMAddIn object, one reference held here
};

struct Host::Impl {
  explicit Impl(Host& owner, Options options);

  Host& owner;
  Options options;
  bool oleStarted = false;
  bool started = false;
  bool startupComplete = false;
  bool shutDown = false;
  bool editing = false;

  HWND main = nullptr;
  HWND desk = nullptr;
  HWND workbook = nullptr;
  HWND formulaBar = nullptr;
  HWND inCell = nullptr;
  HWND ribbon = nullptr;
  HWND ribbonControl = nullptr;

  ApplicationObject* app = nullptr;
  AddInsObject* addIns = nullptr;
  std::vector<std::unique_ptr<AddInRecord>> records;
  std::vector<HMODULE> retainedModules;  // servers that refused to unload
  std::vector<ReceivedKey> keys;
  std::vector<std::wstring> reports;

  bool HasRibbon() const;
  void Report(const std::wstring& text);

  // windows.cpp
  void CreateWindows();
  void DestroyWindows();
  void LayoutMain();
  void LayoutDesk();

  // loader.cpp
  void ReadRegisteredAddIns();
  void CreateComObjects();
  void ReleaseComObjects();
  HRESULT Connect(AddInRecord& record, ext_ConnectMode mode);
  // unloadLater: the server stays loaded until the host goes, as COM keeps an in-process
  // server until it frees unused libraries; the caller may be the add-in's own code.
  void Disconnect(AddInRecord& record, ext_DisconnectMode mode, bool unloadLater = false);
  void NotifyAddInsUpdate(const AddInRecord* except);
  void NotifyStartupComplete();
  void NotifyBeginShutdown();
  AddInRecord* Find(const std::wstring& progId);
  HRESULT SetConnected(AddInRecord& record, bool connect, bool unloadLater = false);
};

}  // namespace xlhost
