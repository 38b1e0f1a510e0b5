#pragma once
// What the Excel layer's tests share: answered dialogs and a task-pane manager on an
// add-in module, connected to a stand-in host.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/vlmDialogs.h"
#include "engine/pane/vlmPaneParts.h"
#include "excel/vlmxlFormsManager.h"
#include "framework/AddInModule.h"
#include "sdk/addin_connection.h"
#include "xlhost/host.h"

namespace excel_tests {

// Forgets what the add-in of that name and the shared pane sizes stored.
inline void DeleteAddInKeys(const wchar_t* addInName) {
  RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\") + addInName).c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel\\AddIns\\VLMXLForm");
}

// A window's rectangle in its parent's client coordinates.
inline RECT ParentRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The first part of that class below the part, depth first.
inline vlm::TvlmPanePart* FindPart(vlm::TvlmPanePart* part, const std::wstring& name) {
  if (!part) return nullptr;
  for (int32_t i = 0; i < part->ChildCount(); ++i) {
    vlm::TvlmPanePart* child = part->GetChild(i);
    if (!child) continue;
    if (name == child->ClassName()) return child;
    if (vlm::TvlmPanePart* found = FindPart(child, name)) return found;
  }
  return nullptr;
}

struct Box {
  std::wstring text;
  std::wstring caption;
  UINT type;
};

// Replaces the message boxes and the log window for one test and records them.
class Dialogs {
 public:
  explicit Dialogs(int answer = IDNO) {
    vlm::SetMessageBoxHandler([this, answer](HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
      boxes.push_back({text, caption, type});
      return answer;
    });
    vlm::SetLogWindowHandler([this](const std::wstring& caption, const std::wstring&) { logWindows.push_back(caption); });
  }
  ~Dialogs() {
    vlm::SetMessageBoxHandler(nullptr);
    vlm::SetLogWindowHandler(nullptr);
  }
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;
  bool Said(const std::wstring& part) const {
    for (const Box& b : boxes)
      if (b.text.find(part) != std::wstring::npos) return true;
    return false;
  }
  std::vector<Box> boxes;
  std::vector<std::wstring> logWindows;
};

// A manager on a module, with a started host; Start connects the module as the host does.
struct Connected {
  explicit Connected(const wchar_t* version, bool visible = true, const wchar_t* addInName = L"coMarrowickTest") {
    xlhost::Options o;
    o.version = version;
    o.visible = visible;
    o.loadAddIns = false;
    host = std::make_unique<xlhost::Host>(o);
    host->Start();
    module = vcl::Create<vlmfw::TvlmCOMAddInModule>();
    module->SetAddInName(addInName);
    manager = vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(module);
  }
  ~Connected() { Stop(); }
  Connected(const Connected&) = delete;
  Connected& operator=(const Connected&) = delete;
  void Start() {
    module->Connect(host->Application(), ext_cm_Startup);
    module->StartupComplete();
  }
  // Disconnects and frees the module (and with it the manager).
  void Stop() {
    if (!module) return;
    try {
      module->Disconnect();
    } catch (...) {
    }
    vcl::Free(module);
    module = nullptr;
  }

  std::unique_ptr<xlhost::Host> host;
  vlmfw::TvlmCOMAddInModule* module = nullptr;
  vlmxl::TvlmExcelTaskPanesManager* manager = nullptr;
};

}  // namespace excel_tests
