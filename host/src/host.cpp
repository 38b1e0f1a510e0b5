/*
 * Runs the host's life cycle and the actions performed on it. Start brings up OLE, windows, COM
 * objects and add-ins in that order, and Shutdown takes the add-ins down before the objects and
 * windows they may use. The state lives in Impl, and one-time flags make repeated calls harmless.
 * Actions end by pumping messages, so their effects have been handled when they return, and key
 * presses travel through the system's real input queue.
 */
#include <windows.h>
#include <objidl.h>  // gdiplus needs it and the lean Windows header leaves it out
#include <gdiplus.h>

#include <cstdio>
#include <exception>

#include "impl.h"
#include "objects.h"

namespace xlhost {

Host::Impl::Impl(Host& owner, Options options) : owner(owner), options(std::move(options)) {}

// The comparison is exact text: "12.0" has a ribbon, "12" does not.
bool Host::Impl::HasRibbon() const { return options.version == L"12.0" || options.version == L"14.0"; }

void Host::Impl::Report(const std::wstring& text) {
  // Stored before the callback runs, so Reports() holds the text even if the callback raises.
  reports.push_back(text);
  if (owner.report) {
    owner.report(text);
  } else {
    fwprintf(stderr, L"xlhost: %ls\n", text.c_str());
    fflush(stderr);
  }
}

Host::Host(Options options) : impl_(std::make_unique<Impl>(*this, std::move(options))) {}

Host::~Host() {
  // Does nothing after an explicit Shutdown; exceptions must not leave a destructor.
  try {
    Shutdown();
  } catch (...) {
  }
  for (HMODULE m : impl_->retainedModules) {
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    auto canUnload = ProcAddress<CanUnload>(m, "DllCanUnloadNow");
    // A module that still has live objects, or does not export the function, stays loaded, because
    // unloading it would leave pointers into missing code. This happens before OLE is closed.
    if (canUnload && canUnload() == S_OK) FreeLibrary(m);
  }
  if (impl_->oleStarted) OleUninitialize();
}

void Host::Start() {
  Impl& h = *impl_;
  if (h.started) return;
  h.started = true;
  // Remembered so that the destructor balances only a successful initialisation.
  h.oleStarted = SUCCEEDED(OleInitialize(nullptr));
  h.CreateWindows();
  h.CreateComObjects();
  if (!h.options.loadAddIns) {
    h.startupComplete = true;
    return;
  }
  h.ReadRegisteredAddIns();
  // Load behaviour bit 2: load at start-up.
  for (size_t i = 0; i < h.records.size(); ++i) {
    AddInRecord& r = *h.records[i];
    // The value 3 that TvlmFactory registers contains bit 2 and connects here; with 1 the add-in
    // is only listed.
    if (r.info.loadBehavior & 2) h.Connect(r, ext_cm_Startup);
  }
  h.NotifyAddInsUpdate(nullptr);
  Pump();
  // Set before the notification, so an add-in's handler already sees start-up as complete.
  h.startupComplete = true;
  h.NotifyStartupComplete();
  Pump();
}

bool Host::IsStartupComplete() const { return impl_->startupComplete; }

void Host::Shutdown() {
  Impl& h = *impl_;
  if (!h.started || h.shutDown) return;
  // Set before the add-ins are told, so a nested call during their shut-down returns at once.
  h.shutDown = true;
  h.NotifyBeginShutdown();
  for (size_t i = 0; i < h.records.size(); ++i) h.Disconnect(*h.records[i], ext_dm_HostShutdown);
  CoFreeUnusedLibraries();
  h.ReleaseComObjects();
  h.DestroyWindows();
  Pump();
}

HWND Host::MainWindow() const { return impl_->main; }
HWND Host::Desk() const { return impl_->desk; }
HWND Host::Workbook() const { return impl_->workbook; }
HWND Host::FormulaBarEdit() const { return impl_->formulaBar; }
HWND Host::InCellEdit() const { return impl_->inCell; }
HWND Host::RibbonPane() const { return impl_->ribbon; }
HWND Host::RibbonControl() const { return impl_->ribbonControl; }
IDispatch* Host::Application() const { return impl_->app; }
const std::wstring& Host::Version() const { return impl_->options.version; }

std::vector<AddInInfo> Host::AddIns() const {
  std::vector<AddInInfo> list;
  for (auto& r : impl_->records) list.push_back(r->info);
  return list;
}

HRESULT Host::SetConnected(const std::wstring& progId, bool connect) {
  AddInRecord* record = impl_->Find(progId);
  if (!record) return DISP_E_BADINDEX;
  return impl_->SetConnected(*record, connect);
}

void Host::Resize(int width, int height) {
  SetWindowPos(impl_->main, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
}

void Host::Move(int x, int y) {
  SetWindowPos(impl_->main, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
}

void Host::BeginCellEdit(bool inCell) {
  Impl& h = *impl_;
  if (!h.workbook) return;
  // The workbook window gets the focus first, so the edit window always takes it over from there.
  if (GetFocus() != h.workbook) SetFocus(h.workbook);
  HWND edit = inCell ? h.inCell : h.formulaBar;
  if (inCell) {
    // Places the edit at x 96, y 40 with a size of 64 by 20 and shows it, as a hidden window
    // should not receive the focus.
    SetWindowPos(edit, HWND_TOP, 64 + 32, 40, 64, 20, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  }
  SetFocus(edit);
  h.editing = true;
  Pump();
}

void Host::EndCellEdit() {
  Impl& h = *impl_;
  if (!h.editing) return;
  h.editing = false;
  // The focus leaves before the edit is hidden, so it never rests on an invisible window.
  if (h.workbook) SetFocus(h.workbook);
  if (h.inCell) ShowWindow(h.inCell, SW_HIDE);
  Pump();
}

void Host::Focus(HWND window) {
  // SendInput delivers to the foreground window, so keys pressed later would miss the host without
  // this.
  if (impl_->main && GetForegroundWindow() != impl_->main) SetForegroundWindow(impl_->main);
  SetFocus(window);
  Pump();
}

namespace {

INPUT KeyInput(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// Queued input arrives through the server; pump until the thread has seen all of it.
void DrainInput() {
  // Pumps at least three rounds of 5 ms, because input may not have arrived in the first ones, and
  // at most 20, so that endless input cannot hold it.
  for (int round = 0; round < 20; ++round) {
    Host::Pump(5);
    if (round >= 2 && HIWORD(GetQueueStatus(QS_INPUT)) == 0) break;
  }
}

}  // namespace

void Host::PressKey(WORD vk, std::vector<WORD> modifiers) {
  std::vector<INPUT> inputs;
  for (WORD m : modifiers) inputs.push_back(KeyInput(m, false));
  inputs.push_back(KeyInput(vk, false));
  inputs.push_back(KeyInput(vk, true));
  // Modifiers are released in reverse: Ctrl and Shift with A give Ctrl down, Shift down, A down, A
  // up, Shift up, Ctrl up. All go in one SendInput call, so no other input gets in between.
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) inputs.push_back(KeyInput(*it, true));
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  DrainInput();
}

void Host::TypeText(const std::wstring& text) {
  std::vector<INPUT> inputs;
  for (wchar_t c : text) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    // With KEYEVENTF_UNICODE the scan code carries a UTF-16 unit and the virtual key stays 0. A
    // character outside the basic plane is sent as two units.
    in.ki.wScan = c;
    in.ki.dwFlags = KEYEVENTF_UNICODE;
    inputs.push_back(in);
    in.ki.dwFlags |= KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  DrainInput();
}

void Host::DestroyWorkbookArea() {
  if (impl_->desk && IsWindow(impl_->desk)) DestroyWindow(impl_->desk);
  Pump();
}

bool Host::SaveScreenshot(const std::wstring& pngPath) {
  HWND main = impl_->main;
  if (!main || !IsWindowVisible(main)) return false;
  // Forces a full repaint, and the pump after it leaves time for the drawing to reach the screen
  // before it is copied.
  RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(50);
  RECT r;
  GetWindowRect(main, &r);
  const int w = r.right - r.left;
  const int hgt = r.bottom - r.top;
  if (w <= 0 || hgt <= 0) return false;
  // The screen holds what the window and its children drew; PrintWindow would miss children.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, hgt);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, w, hgt, screen, r.left, r.top, SRCCOPY);
  // The bitmap must be out of the device context before GDI+ reads it.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  bool saved = false;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
    {
      // {557CF406-1A04-11D3-9A73-0000F81EF32E}: the PNG encoder.
      const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
      // The inner scope destroys the image before GdiplusShutdown, after which no GDI+ object may
      // be used.
      Gdiplus::Bitmap image(bitmap, nullptr);
      saved = image.Save(pngPath.c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    Gdiplus::GdiplusShutdown(token);
  }
  DeleteObject(bitmap);
  return saved;
}

const std::vector<ReceivedKey>& Host::ReceivedKeys() const { return impl_->keys; }
void Host::ClearReceivedKeys() { impl_->keys.clear(); }
const std::vector<std::wstring>& Host::Reports() const { return impl_->reports; }

namespace {

void DispatchGuarded(MSG& msg) {
  try {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  } catch (const std::exception& e) {
    fprintf(stderr, "xlhost: exception from a window procedure: %s\n", e.what());
  } catch (...) {
    fprintf(stderr, "xlhost: exception from a window procedure\n");
  }
}

}  // namespace

void Host::Pump(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The message was removed by the peek, so it is posted again for Run to end on. Pump
        // returns early in this case, even if time is left.
        PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the outer loop
        return;
      }
      DispatchGuarded(msg);
    }
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32
    // ms. With 0 milliseconds the queue is emptied once and the function returns.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return;
    // Sleeps until new input arrives or the remaining time is over, instead of spinning.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
  }
}

int Host::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchGuarded(msg);
  // For WM_QUIT this is the exit code given to PostQuitMessage.
  return static_cast<int>(msg.wParam);
}

}  // namespace xlhost
