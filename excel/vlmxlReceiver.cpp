#include "vlmxlReceiver.h"

#include <cstdio>
#include <string>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/WindowClasses.h"
#include "engine/base/vlmCore.h"
#include "engine/base/vlmDialogs.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "vlmxlFormsManager.h"

namespace vlmxl {
namespace {

constexpr wchar_t kClassName[] = L"TvlmReceiverWindow";
// Differs from the 0 that WndProc returns for a custom message it has handled, so a sender can
// tell that its message was skipped.
constexpr LRESULT kBusyAnswer = 10;

// Pads to at least eight digits: 0x1A gives "0000001A". A 64-bit value may take sixteen, which the
// buffer still holds with its terminator.
std::wstring Hex8(ULONG_PTR value) {
  wchar_t buf[24];
  swprintf(buf, 24, L"%08llX", static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace

// Must run before the handler can match anything, since it obtains the message id; the handler's
// constructor calls it.
void TCustomWindowMessage::Initialize(HWND receiverHandle) {
  Synchronize = true;
  FReceiverHandle = receiverHandle;
  StopProcess = false;
  SetMessageName(GetMessageName());
}

void TCustomWindowMessage::SetMessageName(const std::wstring& name) {
  FMessageName = name;
  // Windows gives the same id for the same text to every process of the session, so sender and
  // receiver need to agree on the name only.
  FMessageId = RegisterWindowMessageW(name.c_str());
}

// False also when there is no manager or it has no mutex; the handler then runs without locking.
bool TCustomWindowMessage::IsSynchronized() const {
  TvlmExcelTaskPanesManager* manager = ExcelTaskPanesManagerInstance();
  return Synchronize && manager && manager->Mutex();
}

void TCustomWindowMessage::DoProcessMessage(WPARAM wParam, LPARAM lParam) {
  // Nothing of this object is read once processing has freed it: its name is taken first,
  // and the mutex went with the manager that closed it.
  const TvlmLifeWatch alive = FLife.Watch();
  const std::wstring name = ClassName();
  if (IsSynchronized()) {
    HANDLE mutex = ExcelTaskPanesManagerInstance()->Mutex();
    const bool owned = WaitForSingleObject(mutex, 10000) == WAIT_OBJECT_0;
    try {
      ProcessMessage(wParam, lParam);
      vlm::Log()->AddMessage(name + L".DoProcessMessage " + Hex8(wParam) + L", " + Hex8(static_cast<ULONG_PTR>(lParam)));
    } catch (...) {
      if (owned && alive.Alive()) ReleaseMutex(mutex);
      throw;
    }
    if (owned && alive.Alive()) ReleaseMutex(mutex);
    vlm::Log()->AddMessage(L"<<<<<<<<<<<<<<<< Synchronize " + name);
  } else {
    ProcessMessage(wParam, lParam);
    vlm::Log()->AddMessage(L"<<<<<<<<<<<<<<<< " + name);
  }
  vlm::Log()->AddMessage(L"");
}

TRegionCloseButtonClickMessage::TRegionCloseButtonClickMessage(HWND receiverHandle,
                                                               TvlmExcelTaskPanesManager* manager)
    : FManager(manager) {
  Initialize(receiverHandle);
}

// wParam carries the pane's window handle. It comes from outside, so it is checked with
// IsMessageWindow before the manager is told of the click.
LRESULT TRegionCloseButtonClickMessage::ProcessMessage(WPARAM wParam, LPARAM) {
  const auto paneWindow = reinterpret_cast<HWND>(wParam);
  if (!vlm::IsMessageWindow(paneWindow, L"WM_VLMCLOSEBUTTONCLICK")) return 0;
  if (FManager) FManager->CloseButtonClicked(paneWindow);
  return 0;
}

TvlmReceiverWindow::TvlmReceiverWindow(const std::wstring& caption) {
  // Registered on each use: the library takes its classes back on its last release and
  // may be used again without having been unloaded.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Trampoline;
  wc.hInstance = vcl::ModuleInstance();
  wc.lpszClassName = kClassName;
  if (!vcl::RegisterModuleWindowClass(wc))
    throw vcl::Exception(L"TvlmReceiverWindow.CreateEx: cannot register the window class (" +
                         std::to_wstring(GetLastError()) + L")");
  // A child of the desktop without extent: never shown, never in the way.
  FHandle = CreateWindowExW(0, kClassName, caption.c_str(), WS_POPUP, 0, 0, 0, 0, GetDesktopWindow(), nullptr,
                            vcl::ModuleInstance(), this);
  if (!FHandle)
    throw vcl::Exception(L"TvlmReceiverWindow.CreateEx: cannot create the window (" +
                         std::to_wstring(GetLastError()) + L")");
  wchar_t handle[24];
  swprintf(handle, 24, L"%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(FHandle)));
  vlm::TDebug::Output(std::wstring(L"================ TvlmReceiverWindow.CreateEx ") + handle);
}

TvlmReceiverWindow::~TvlmReceiverWindow() {
  FLife.End();
  vlm::TDebug::Output(L"*** *** *** TvlmReceiverWindow.Destroy");
  try {
    while (!FCustomMessages.empty()) {
      vlm::Log()->AddMessage(L"TvlmReceiverWindow.Destroy.FCustomMessages.Delete(" +
                             FCustomMessages.front()->ClassName() + L")" + std::to_wstring(FMessageCount));
      --FMessageCount;
      FCustomMessages.erase(FCustomMessages.begin());
    }
  } catch (...) {
  }
  if (FHandle) {
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

// Takes ownership of the handler; a null pointer is ignored. Later handlers run after earlier
// ones.
void TvlmReceiverWindow::AddReceiverCustomMessage(std::unique_ptr<TCustomWindowMessage> message) {
  if (!message) return;
  ++FMessageCount;
  vlm::Log()->AddMessage(L"TvlmReceiverWindow.AddReceiverCustomMessage(" + message->ClassName() + L")" +
                         std::to_wstring(FMessageCount));
  FCustomMessages.push_back(std::move(message));
}

// Compares the exact dynamic type, so a handler of a class derived from the given one does not
// count.
bool TvlmReceiverWindow::HasCustomMessageClass(const std::type_info& type) const {
  for (const auto& m : FCustomMessages)
    if (typeid(*m) == type) return true;
  return false;
}

bool TvlmReceiverWindow::IsCustomMessage(UINT message) const {
  for (const auto& m : FCustomMessages)
    if (m->GetMessageId() == message) return true;
  return false;
}

void TvlmReceiverWindow::SetExecuting(bool value) {
  vlm::TDebug::Output(value ? L"*** TvlmReceiverWindow.MainWndProc Execute BEGIN"
                            : L"*** TvlmReceiverWindow.MainWndProc Execute END");
  FExecuting = value;
}

LRESULT CALLBACK TvlmReceiverWindow::Trampoline(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // This message carries the pointer given to CreateWindowExW. Anything that arrives before it
  // finds no object and gets default handling.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<TvlmReceiverWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  self->FHandle = hwnd;  // messages arrive before CreateWindowEx returns
  return self->WndProc(msg, wParam, lParam);
}

LRESULT TvlmReceiverWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    if (!IsCustomMessage(msg)) {
      wchar_t number[16];
      swprintf(number, 16, L"/%x", msg);
      const std::wstring name = vlm::MessageName(msg) + number;
      vlm::TDebug::Output(L"Recieve > ANY " + name);
      const LRESULT result = DefWindowProcW(FHandle, msg, wParam, lParam);
      vlm::TDebug::Output(L"Recieve < ANY " + name);
      vlm::TDebug::Output(L"TvlmReceiverWindow <<<<<<<<<<<<<");
      return result;
    }
    if (FExecuting) {
      // Re-entered from a message loop inside a handler: answer, do not process.
      vlm::Log()->AddWarning(L"TvlmReceiverWindow.WndProc Executing");
      if (TvlmExcelTaskPanesManager* manager = ExcelTaskPanesManagerInstance(); manager && manager->Mutex())
        ReleaseMutex(manager->Mutex());
      vlm::Log()->AddMessage(L"<<<<<<<<<<<<<<<< SKIP");
      return kBusyAnswer;
    }
    // A message object's processing may disconnect the add-in, which frees this window,
    // its list and the object while their code is on the stack.
    const TvlmLifeWatch alive = FLife.Watch();
    for (size_t index = 0; index < FCustomMessages.size();) {
      try {
        TCustomWindowMessage& object = *FCustomMessages[index];
        vlm::TDebug::Output(L"*** *** *** TCustomWindowMessage(FCustomMessages.Items[index]).ClassName " +
                            std::to_wstring(index) + L"/" + std::to_wstring(FCustomMessages.size()));
        if (object.GetMessageId() == msg) {
          SetExecuting(true);
          vlm::TDebug::Output(L"*** *** *** " + object.ClassName() + L".PocessMessage");
          try {
            object.DoProcessMessage(wParam, lParam);
          } catch (...) {
            if (!alive.Alive()) return 0;
            SetExecuting(false);
            throw;
          }
          if (!alive.Alive()) return 0;
          SetExecuting(false);
        }
        if (index < FCustomMessages.size() && FCustomMessages[index]->StopProcess) {
          vlm::TDebug::Output(L"*** *** *** StopProcess");
          FCustomMessages.erase(FCustomMessages.begin() + static_cast<std::ptrdiff_t>(index));
          continue;  // the next object has moved here
        }
      } catch (...) {
        vlm::ShowMessageBox(nullptr, L"TvlmReceiverWindow " + vcl::CurrentExceptionMessage(), L"", MB_OK);
        if (!alive.Alive()) return 0;  // the box's loop ran whatever was posted
      }
      ++index;
    }
    vlm::TDebug::Output(L"TvlmReceiverWindow <<<<<<<<<<<<<");
  } catch (...) {
    // Nothing leaves a window procedure.
  }
  return 0;
}

}  // namespace vlmxl
