#pragma once
// The Excel layer's strategies installed into the engine: how errors reach the user
// while the add-in runs in Excel, and what the destruction of the workbook area does.
#include <windows.h>

#include <exception>
#include <string>

#include "engine/base/vlmErrors.h"
#include "engine/host/vlmAppWindowBehaviour.h"

namespace vlmxl {

class TvlmExcelExceptionManager : public vlm::TvlmExceptionManager {
 public:
  void ProcessError(const std::exception& error, const std::wstring& location) override;
};

class TExcelAppWindowBehaviour : public vlm::TAppWindowBehaviour {
 public:
  // The workbook area goes: the forms of every add-in beside it are hidden first.
  void WmDestroy(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, vlm::TAppWindow* link) override;
};

// Installs a new Excel exception manager (replacing one of ours).
void InstallExcelExceptionManager();
// Frees the installed Excel exception manager; errors then go to the plain error box.
void FreeExcelExceptionManager() noexcept;

// Error icon, Yes and No, no owner; the box's answer.
int ShowErrorQuestion(const std::wstring& text, const std::wstring& caption);

}  // namespace vlmxl
