#include "engine/base/vlmGlobals.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "classlib/Exceptions.h"
#include "engine/base/vlmLog.h"

namespace vlm {

UINT WM_VLMWMIGETCONTROL = 0;
UINT WM_VLMWMIPOSCHANGE = 0;
UINT WM_VLMWMISETPOS = 0;
UINT WM_VLMDELPROC = 0;
UINT WM_VLMSETNEWPROC = 0;
UINT WM_VLMSETOLDPROC = 0;
UINT WM_VLMGETCONTAINERFORM = 0;
UINT WM_VLMGETAPPWINDOWPOS = 0;
UINT WM_VLMGETREGIONPARAM = 0;
UINT WM_VLMGETREGIONSIZE = 0;
UINT WM_VLMSETREGIONPARAM = 0;
UINT WM_VLMSETMAINPOS = 0;
UINT WM_VLMADDFORM = 0;
UINT WM_VLMDELETEFORM = 0;
UINT WM_VLMSETCONTAINER = 0;
UINT WM_VLMUPDATEFORMPARAM = 0;
UINT WM_VLMSETLATESTPROC = 0;
UINT WM_VLMEXIST = 0;
UINT WM_VLMEXISTLAYOUT = 0;
UINT WM_VLMSETACTIVATE = 0;
UINT WM_VLMCOMMAND = 0;
UINT WM_VLMGETTYPESUBCLASS = 0;
UINT WM_MSO_BROADCASTCHANGE = 0;
UINT WM_VLMSHOWFLOATING = 0;
UINT WM_VLMHIDEFLOATING = 0;
UINT WM_VLMSETFLOATINGPOS = 0;
UINT WM_VLMCONTAINERHIDEFLOATING = 0;
UINT WM_VLMCONTAINERSHOWFLOATING = 0;
UINT WM_VLMCONTAINERREFRESH = 0;
UINT WM_VLMSUPPORTMINIMIZE = 0;
UINT WM_VLMMOUSELEAVE = 0;
UINT WM_VLMGETFORMDEFAULTSIZE = 0;
UINT WM_VLMGETDRAGLAYOUTPARAMS = 0;
UINT WM_VLMSETDRAGFORM = 0;
UINT WM_VLMSETDRAGITEMS = 0;
UINT WM_VLMDRAGOVERMINIMIZED = 0;
UINT WM_VLMUPDATECLIPREGION = 0;
UINT WM_VLMREDESIGNSUPPORT = 0;
UINT WM_VLM_READING_PANE_HIDE_FROM_SBCLS = 0;
UINT WM_VLM_DESTROY_EMBEDED_WINDOW = 0;
UINT WM_VLMFORMSHOW = 0;
UINT WM_VLMCLOSEBUTTONCLICK = 0;
UINT WM_VLMHIDEALLREGIONFORMS = 0;
UINT WM_VLMEXISTSERVICEFORM = 0;
UINT WM_VLMGETPICTURE = 0;
UINT WM_VLMGETCAPTION = 0;
UINT WM_VLMMAYBEWORDVIEWWASCHANGED = 0;
UINT WM_VLMSTARTTRANSACTION = 0;
UINT WM_VLMENDTRANSACTION = 0;
UINT WM_VLMSWAPCONTROLLER = 0;

namespace {

// Entry i receives the number registered for VlmMessageNames[i], so both tables must keep the same
// order; an entry moved in only one of them would give a variable another message's number.
UINT* const kRegisteredMessages[kRegisteredMessageCount] = {
    &WM_VLMWMIGETCONTROL,
    &WM_VLMWMIPOSCHANGE,
    &WM_VLMWMISETPOS,
    &WM_VLMDELPROC,
    &WM_VLMSETNEWPROC,
    &WM_VLMSETOLDPROC,
    &WM_VLMGETCONTAINERFORM,
    &WM_VLMGETAPPWINDOWPOS,
    &WM_VLMGETREGIONPARAM,
    &WM_VLMGETREGIONSIZE,
    &WM_VLMSETREGIONPARAM,
    &WM_VLMSETMAINPOS,
    &WM_VLMADDFORM,
    &WM_VLMDELETEFORM,
    &WM_VLMSETCONTAINER,
    &WM_VLMUPDATEFORMPARAM,
    &WM_VLMSETLATESTPROC,
    &WM_VLMEXIST,
    &WM_VLMEXISTLAYOUT,
    &WM_VLMSETACTIVATE,
    &WM_VLMCOMMAND,
    &WM_VLMGETTYPESUBCLASS,
    &WM_MSO_BROADCASTCHANGE,
    &WM_VLMSHOWFLOATING,
    &WM_VLMHIDEFLOATING,
    &WM_VLMSETFLOATINGPOS,
    &WM_VLMCONTAINERHIDEFLOATING,
    &WM_VLMCONTAINERSHOWFLOATING,
    &WM_VLMCONTAINERREFRESH,
    &WM_VLMSUPPORTMINIMIZE,
    &WM_VLMMOUSELEAVE,
    &WM_VLMGETFORMDEFAULTSIZE,
    &WM_VLMGETDRAGLAYOUTPARAMS,
    &WM_VLMSETDRAGFORM,
    &WM_VLMSETDRAGITEMS,
    &WM_VLMDRAGOVERMINIMIZED,
    &WM_VLMUPDATECLIPREGION,
    &WM_VLMREDESIGNSUPPORT,
    &WM_VLM_READING_PANE_HIDE_FROM_SBCLS,
    &WM_VLM_DESTROY_EMBEDED_WINDOW,
    &WM_VLMFORMSHOW,
    &WM_VLMCLOSEBUTTONCLICK,
    &WM_VLMHIDEALLREGIONFORMS,
    &WM_VLMEXISTSERVICEFORM,
    &WM_VLMGETPICTURE,
    &WM_VLMGETCAPTION,
    &WM_VLMMAYBEWORDVIEWWASCHANGED,
    &WM_VLMSTARTTRANSACTION,
    &WM_VLMENDTRANSACTION,
};

// Counts for the whole process, not per window.
int g_windowUpdateLocks = 0;

using SetLayeredWindowAttributesProc = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
SetLayeredWindowAttributesProc g_setLayeredWindowAttributes = nullptr;

wchar_t UpperAscii(wchar_t c) noexcept { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

}  // namespace

// Windows returns the same number for the same string throughout a session, which is how separate
// engine copies agree on these messages without sharing variables. A failed registration leaves
// zero in the variable.
void RegisterVlmMessages() noexcept {
  for (size_t i = 0; i < kRegisteredMessageCount; ++i)
    *kRegisteredMessages[i] = RegisterWindowMessageW(VlmMessageNames[i]);
  WM_VLMSWAPCONTROLLER = RegisterWindowMessageW(VlmSwapControllerMessageName);
}

// Only a to z are folded, so the result does not depend on the locale; accented letters must match
// exactly.
bool Globals::SameName(const std::wstring& a, const std::wstring& b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

bool IsMessageFromOwnProcess(HWND senderWindow) noexcept {
  // ISMEX_NOSEND means that no other thread sent the message: it was posted or came from this
  // thread. For a send from another thread the process is known only through senderWindow, so null
  // then gives false even if the sender lives in this process.
  if (InSendMessageEx(nullptr) == ISMEX_NOSEND) return true;
  if (!senderWindow) return false;
  DWORD process = 0;
  return GetWindowThreadProcessId(senderWindow, &process) != 0 && process == GetCurrentProcessId();
}

namespace {

constexpr DWORD kReadableProtections = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritableProtections =
    PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kExecutableProtections =
    PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// Every region that the range touches must be committed with one of the wanted
// protections; a guard page would raise on the first touch, so it counts as refused.
bool MemoryAllows(const void* pointer, size_t size, DWORD wanted) noexcept {
  if (!pointer || size == 0) return false;
  const auto start = reinterpret_cast<uintptr_t>(pointer);
  const uintptr_t end = start + size;
  if (end < start) return false;  // wraps around the address space
  for (uintptr_t at = start; at < end;) {
    // A range can cross regions with different protections, so each is queried. For 0x20 bytes at
    // 0x1FF0, with a region ending at 0x2000, the first pass checks up to 0x2000 and the next one
    // the rest up to 0x2010.
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof(info)) != sizeof(info)) return false;
    if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0) return false;
    // The low byte holds the basic protection; modifier bits above it, such as PAGE_NOCACHE, do
    // not take part in the comparison.
    if ((info.Protect & 0xFF & wanted) == 0) return false;
    const uintptr_t next = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    // Ends a walk that would not advance, as when base plus size wraps around at the top of the
    // address space.
    if (next <= at) return false;
    at = next;
  }
  return true;
}

std::wstring Hex(const void* value) {
  wchar_t text[24];
  swprintf(text, 24, L"%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
  return text;
}

// The reason is put together only here, where nothing it throws can leave.
template <class Why>
bool Refuse(const wchar_t* messageName, Why&& why) noexcept {
  try {
    LogWarning(std::wstring(messageName ? messageName : L"message") + L": " + why() + L"; not handled");
  } catch (...) {
  }
  return false;
}

// Pointers are only ever passed between windows of one thread; a send from another
// thread or process carries addresses that mean nothing here or may change meanwhile.
bool PointerMayComeFromHere(const void* pointer, const wchar_t* messageName, const wchar_t* what) noexcept {
  if (!pointer) return Refuse(messageName, [&] { return std::wstring(L"null ") + what; });
  if (!IsMessageFromOwnProcess())
    return Refuse(messageName, [&] { return std::wstring(what) + L" sent from another thread or process"; });
  return true;
}

}  // namespace

// The answer describes the moment of the call, so ask directly before the memory is used.
bool IsReadableMemory(const void* pointer, size_t size) noexcept {
  return MemoryAllows(pointer, size, kReadableProtections);
}

bool IsWritableMemory(const void* pointer, size_t size) noexcept {
  return MemoryAllows(pointer, size, kWritableProtections);
}

bool IsCallableAddress(const void* address) noexcept { return MemoryAllows(address, 1, kExecutableProtections); }

// Follows the COM layout: the object's first word must be readable, then methodCount entries of
// the table it points to, and each entry must lie in executable memory. Three methods in a 64-bit
// process mean 24 table bytes. A count of zero gives false, because an empty range is refused.
bool IsCallableInterface(const void* object, size_t methodCount) noexcept {
  if (!IsReadableMemory(object, sizeof(void*))) return false;
  const void* const* table = *static_cast<const void* const* const*>(object);
  if (!IsReadableMemory(table, methodCount * sizeof(void*))) return false;
  for (size_t i = 0; i < methodCount; ++i)
    if (!IsCallableAddress(table[i])) return false;
  return true;
}

bool IsWindowOfThisProcess(HWND window) noexcept {
  DWORD process = 0;
  // GetWindowThreadProcessId returns zero for a handle whose window is gone, so a stale handle
  // gives false too.
  return window && GetWindowThreadProcessId(window, &process) != 0 && process == GetCurrentProcessId();
}

bool CanReadMessagePointer(const void* pointer, size_t size, const wchar_t* messageName) noexcept {
  // The sender is tested before the memory: an address from another process may happen to be
  // readable here and yet hold unrelated data.
  if (!PointerMayComeFromHere(pointer, messageName, L"pointer")) return false;
  if (IsReadableMemory(pointer, size)) return true;
  return Refuse(messageName,
                [&] { return L"no readable record of " + std::to_wstring(size) + L" bytes at " + Hex(pointer); });
}

bool CanWriteMessagePointer(const void* pointer, size_t size, const wchar_t* messageName) noexcept {
  if (!PointerMayComeFromHere(pointer, messageName, L"pointer")) return false;
  if (IsWritableMemory(pointer, size)) return true;
  return Refuse(messageName,
                [&] { return L"no writable record of " + std::to_wstring(size) + L" bytes at " + Hex(pointer); });
}

// Shows that the address lies in executable memory, not that a window procedure starts there.
bool CanCallMessageProcedure(WNDPROC procedure, const wchar_t* messageName) noexcept {
  const void* address = reinterpret_cast<const void*>(procedure);
  if (!PointerMayComeFromHere(address, messageName, L"procedure")) return false;
  if (IsCallableAddress(address)) return true;
  return Refuse(messageName,
                [&] { return L"procedure " + Hex(address) + L" is not in executable memory of this process"; });
}

bool IsMessageWindow(HWND window, const wchar_t* messageName, bool allowNull) noexcept {
  // Null is accepted without a log line when allowNull is set; otherwise it is refused like a
  // foreign window.
  if (!window) return allowNull || Refuse(messageName, [] { return std::wstring(L"no window"); });
  if (IsWindowOfThisProcess(window)) return true;
  return Refuse(messageName, [&] { return L"window " + Hex(window) + L" is not a window of this process"; });
}

// ---- what a record says ----

namespace {

constexpr size_t kMaxFormCount = 256;

bool InCoordinateRange(int64_t value) noexcept { return value >= -kMaxCoordinate && value <= kMaxCoordinate; }

bool FormParamSays(const FormParam& param, const wchar_t* messageName, bool entry) noexcept {
  const HWND form = param.FormWindow;
  if (!form) return Refuse(messageName, [] { return std::wstring(L"a form record without a form window"); });
  // A gone window of a list entry is the list taker's to drop; a live one must be ours.
  if (!(entry && !IsWindow(form)) && !IsWindowOfThisProcess(form))
    return Refuse(messageName, [&] { return L"form window " + Hex(form) + L" is not a window of this process"; });
  if (param.HostWindow && !IsWindowOfThisProcess(param.HostWindow))
    return Refuse(messageName,
                  [&] { return L"host window " + Hex(param.HostWindow) + L" is not a window of this process"; });
  for (WNDPROC proc : {param.WindowProc, param.NextWindowProc}) {
    const void* address = reinterpret_cast<const void*>(proc);
    if (address && !IsCallableAddress(address))
      return Refuse(messageName,
                    [&] { return L"procedure " + Hex(address) + L" is not in executable memory of this process"; });
  }
  if (!IsMeaningfulLayout(param.Layout, messageName) || !IsMeaningfulItemType(param.ItemType, messageName))
    return false;
  if (param.FormCount < 0 || static_cast<size_t>(param.FormCount) > kMaxFormCount)
    return Refuse(messageName, [&] { return L"form count " + std::to_wstring(param.FormCount); });
  return IsMeaningfulPosition(param.MainPosition, messageName);
}

}  // namespace

bool IsLayoutCode(int32_t layout) noexcept {
  switch (layout) {
    case wlLeft:
    case wlRight:
    case wlTop:
    case wlBottom:
    case wlClient:
    case wlDockLeft:
    case wlDockRight:
    case wlDockTop:
    case wlDockBottom:
      return true;
    default:
      return false;
  }
}

bool IsRegionStateCode(int32_t state) noexcept { return state >= 1 && state <= 3; }

bool IsItemTypeCode(int32_t itemType) noexcept { return itemType >= 0 && itemType <= 255; }

bool IsMeaningfulLayout(int32_t layout, const wchar_t* messageName) noexcept {
  return IsLayoutCode(layout) ||
         Refuse(messageName, [&] { return L"layout " + std::to_wstring(layout) + L" is no layout code"; });
}

bool IsMeaningfulItemType(int32_t itemType, const wchar_t* messageName) noexcept {
  return IsItemTypeCode(itemType) ||
         Refuse(messageName, [&] { return L"window kind " + std::to_wstring(itemType) + L" is no kind code"; });
}

bool IsMeaningfulRegionState(int32_t state, bool zeroLeaves, const wchar_t* messageName) noexcept {
  return IsRegionStateCode(state) || (zeroLeaves && state == 0) ||
         Refuse(messageName, [&] { return L"region state " + std::to_wstring(state) + L" is no state code"; });
}

bool IsMeaningfulExtent(int32_t size, const wchar_t* messageName) noexcept {
  return (size >= 0 && size <= kMaxCoordinate) || Refuse(messageName, [&] {
           return L"size " + std::to_wstring(size) + L" out of 0.." + std::to_wstring(kMaxCoordinate);
         });
}

bool IsMeaningfulPoint(int32_t x, int32_t y, const wchar_t* messageName) noexcept {
  return (InCoordinateRange(x) && InCoordinateRange(y)) || Refuse(messageName, [&] {
           return L"point (" + std::to_wstring(x) + L", " + std::to_wstring(y) + L") out of range";
         });
}

bool IsMeaningfulRect(const RECT& r, const wchar_t* messageName) noexcept {
  const bool inRange = InCoordinateRange(r.left) && InCoordinateRange(r.top) && InCoordinateRange(r.right) &&
                       InCoordinateRange(r.bottom);
  return (inRange && r.right >= r.left && r.bottom >= r.top) || Refuse(messageName, [&] {
           return L"rectangle (" + std::to_wstring(r.left) + L", " + std::to_wstring(r.top) + L", " +
                  std::to_wstring(r.right) + L", " + std::to_wstring(r.bottom) + L") out of range";
         });
}

bool IsMeaningfulPosition(const WINDOWPOS& p, const wchar_t* messageName) noexcept {
  if (p.hwnd && !IsWindowOfThisProcess(p.hwnd))
    return Refuse(messageName,
                  [&] { return L"position of window " + Hex(p.hwnd) + L", not a window of this process"; });
  const int64_t right = static_cast<int64_t>(p.x) + p.cx;
  const int64_t bottom = static_cast<int64_t>(p.y) + p.cy;
  const bool inRange = p.cx >= 0 && p.cy >= 0 && InCoordinateRange(p.x) && InCoordinateRange(p.y) &&
                       InCoordinateRange(right) && InCoordinateRange(bottom);
  return inRange || Refuse(messageName, [&] {
           return L"position (" + std::to_wstring(p.x) + L", " + std::to_wstring(p.y) + L", " + std::to_wstring(p.cx) +
                  L", " + std::to_wstring(p.cy) + L") out of range";
         });
}

bool IsMeaningfulKeyRecord(HWND window, UINT message, WPARAM key, const wchar_t* messageName) noexcept {
  // The hook's dialog-key and short-cut records leave the message field unset.
  if (message != 0 && (message < WM_KEYFIRST || message > WM_KEYLAST))
    return Refuse(messageName, [&] { return L"message " + std::to_wstring(message) + L" is no key message"; });
  if (key > 0xFFFF)
    return Refuse(messageName, [&] { return L"key " + Hex(reinterpret_cast<const void*>(key)) + L" out of range"; });
  if (window && !IsWindowOfThisProcess(window))
    return Refuse(messageName, [&] { return L"key window " + Hex(window) + L" is not a window of this process"; });
  return true;
}

bool IsMeaningfulKeyFilterRecord(const KeyFilterRecord& r, const wchar_t* messageName) noexcept {
  const bool modifiers = r.Alt <= 1 && r.Ctrl <= 1 && r.Shift <= 1;
  const bool state = r.KeyState == kKeyStateDown || r.KeyState == kKeyStateUp;
  return (modifiers && state) || Refuse(messageName, [] { return std::wstring(L"no key filter record"); });
}

bool IsMeaningfulFormParam(const FormParam& param, const wchar_t* messageName) noexcept {
  return FormParamSays(param, messageName, false);
}

bool IsMeaningfulFormEntry(const FormParam& param, const wchar_t* messageName) noexcept {
  return FormParamSays(param, messageName, true);
}

LONG_PTR GetWindowLongCheckUnicode(HWND window, int index) {
  try {
    // The A or W call must match the window's own kind. For a window procedure, a mismatch makes
    // Windows hand out a conversion handle that only CallWindowProc understands instead of the
    // real address.
    return IsWindowUnicode(window) ? GetWindowLongPtrW(window, index) : GetWindowLongPtrA(window, index);
  } catch (...) {
    LogException(L"GetWindowLongCheckUnicode" + vcl::CurrentExceptionMessage());
    throw;
  }
}

LONG_PTR SetWindowLongCheckUnicode(HWND window, int index, LONG_PTR value) {
  try {
    // A Win32 failure does not throw and is not logged here: it comes back as zero, which can also
    // be a genuine previous value.
    return IsWindowUnicode(window) ? SetWindowLongPtrW(window, index, value) : SetWindowLongPtrA(window, index, value);
  } catch (...) {
    LogException(L"SetWindowLongCheckUnicode" + vcl::CurrentExceptionMessage());
    throw;
  }
}

// Returns the style from before the change, so the caller can tell which bits were already set:
// adding 0x04 to 0x10 stores 0x14 and returns 0x10.
LONG_PTR AddStyle(HWND window, LONG_PTR bits) {
  const LONG_PTR style = GetWindowLongCheckUnicode(window, GWL_STYLE);
  SetWindowLongCheckUnicode(window, GWL_STYLE, style | bits);
  return style;
}

// Bits that were not set stay clear: removing 0x04 from 0x14 stores 0x10 and returns 0x14.
LONG_PTR RemoveStyle(HWND window, LONG_PTR bits) {
  const LONG_PTR style = GetWindowLongCheckUnicode(window, GWL_STYLE);
  SetWindowLongCheckUnicode(window, GWL_STYLE, style & ~bits);
  return style;
}

LONG_PTR AddExStyle(HWND window, LONG_PTR bits) {
  const LONG_PTR style = GetWindowLongCheckUnicode(window, GWL_EXSTYLE);
  SetWindowLongCheckUnicode(window, GWL_EXSTYLE, style | bits);
  return style;
}

LONG_PTR RemoveExStyle(HWND window, LONG_PTR bits) {
  const LONG_PTR style = GetWindowLongCheckUnicode(window, GWL_EXSTYLE);
  SetWindowLongCheckUnicode(window, GWL_EXSTYLE, style & ~bits);
  return style;
}

bool LockWindowUpdateNested(HWND window) noexcept {
  if (!window) return false;
  // Windows keeps one locked window at a time, so only the outermost call locks. Locking A and
  // then B leaves the count at 2 with only A locked; B's call returns false but still needs its
  // own unlock.
  if (g_windowUpdateLocks++ != 0) return false;
  return LockWindowUpdate(window) != FALSE;
}

bool UnlockWindowUpdateNested(HWND window) noexcept {
  if (!window) return false;
  // An unlock without a lock would leave -1, and the next lock would then look nested and do
  // nothing; the counter is therefore held at zero.
  if (--g_windowUpdateLocks < 0) g_windowUpdateLocks = 0;
  if (g_windowUpdateLocks != 0) return false;
  return LockWindowUpdate(nullptr) != FALSE;
}

bool IsEnginePaneWindow(HWND window) noexcept {
  if (!IsWindowOfThisProcess(window)) return false;
  // The text as stored: asking the window (WM_GETTEXT) would run its procedure. Every
  // engine copy names its pane windows so.
  wchar_t text[32] = {};
  InternalGetWindowText(window, text, 32);
  return wcscmp(text, L"VlmTaskPane") == 0;
}

bool GetHostPosition(HWND window, WINDOWPOS& position) {
  WINDOWPOS wanted{};
  // The answer is written by whichever add-in owns the window's top link: checked as a
  // record from a message, and an answer that says nothing counts as none.
  if (SendMessageW(window, WM_VLMGETAPPWINDOWPOS, 0, reinterpret_cast<LPARAM>(&wanted)) == VlmMessageAck &&
      IsMeaningfulPosition(wanted, L"WM_VLMGETAPPWINDOWPOS")) {
    position = wanted;
    return true;
  }
  const HWND parent = GetParent(window);
  if (!parent) return false;
  for (HWND sibling = GetWindow(parent, GW_CHILD); sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    // The fixed number may mean anything to other windows, and the rectangle is written
    // through a pointer: only pane windows of this process are asked.
    if (sibling == window || !IsEnginePaneWindow(sibling)) continue;
    RECT rect{};
    const LRESULT answer = SendMessageW(sibling, WM_VLMCONTROLLERCHAIN, 7, reinterpret_cast<LPARAM>(&rect));
    if ((answer == VlmMessageAck || rect.left || rect.top || rect.right || rect.bottom) &&
        IsMeaningfulRect(rect, L"WM_VLMCONTROLLERCHAIN")) {
      RectToWindowPos(rect, position);
      return true;
    }
  }
  return false;
}

void InvalidateWindowTree(HWND window) noexcept {
  InvalidateRect(window, nullptr, TRUE);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    InvalidateWindowTree(child);
}

void PaintWindowTree(HWND window) noexcept {
  // A hidden window ends the descent, since its children cannot be seen either.
  if (!IsWindowVisible(window)) return;
  SendMessageW(window, WM_PAINT, 0, 0);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) PaintWindowTree(child);
}

LRESULT SendOrPostMessageW(HWND window, UINT msg, WPARAM wParam, bool post, LPARAM lParam) noexcept {
  // A posted message has no answer yet, so zero is returned whether or not the post succeeded.
  if (post) {
    PostMessageW(window, msg, wParam, lParam);
    return 0;
  }
  return SendMessageW(window, msg, wParam, lParam);
}

int KeyToUnicode(UINT virtualKey, LPARAM keyData, wchar_t (&buffer)[kKeyTextSize], UINT flags) noexcept {
  BYTE state[256] = {};
  GetKeyboardState(state);
  // Bits 16 to 23 of the key message's lParam hold the scan code: 0x001E0001 gives 0x1E.
  const UINT scanCode = static_cast<UINT>((keyData >> 16) & 0xFF);
  return ToUnicode(virtualKey, scanCode, state, buffer, static_cast<int>(kKeyTextSize), flags & 0xFF);
}

namespace {

// In front of the two values. The block's own address makes a copy of a header elsewhere
// (or a block that was freed and handed out again) useless.
struct PostedBlockHeader {
  uint32_t Mark;
  uint32_t Size;
  const void* Self;
};
constexpr uint32_t kPostedBlockMark = 0x424D4C56;  // "VLMB"
constexpr size_t kPostedBlockSize = sizeof(PostedBlockHeader) + 2 * sizeof(int32_t);

}  // namespace

LPARAM PackPostMessageCluster(int32_t a, int32_t b) noexcept {
  auto* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kPostedBlockSize));
  if (!block) return 0;
  const PostedBlockHeader header{kPostedBlockMark, static_cast<uint32_t>(kPostedBlockSize), block};
  std::memcpy(block, &header, sizeof(header));
  const int32_t values[2] = {a, b};
  std::memcpy(block + sizeof(header), values, sizeof(values));
  return reinterpret_cast<LPARAM>(block + sizeof(header));
}

bool UnpackPostMessageCluster(LPARAM lParam, int32_t& a, int32_t& b) noexcept {
  if (lParam == 0) return true;
  // A posted message names no sender: only a block with the engine's header is read and
  // freed. Any process can name a live heap block of this one; HeapValidate would accept it.
  const auto values = static_cast<uintptr_t>(lParam);
  char* block = reinterpret_cast<char*>(values - sizeof(PostedBlockHeader));
  PostedBlockHeader header{};
  const HANDLE heap = GetProcessHeap();
  const bool made = values > sizeof(PostedBlockHeader) && IsReadableMemory(block, kPostedBlockSize) &&
                    (std::memcpy(&header, block, sizeof(header)), header.Mark == kPostedBlockMark) &&
                    header.Self == block && header.Size == kPostedBlockSize &&
                    IsWritableMemory(block, sizeof(header)) && HeapValidate(heap, 0, block) &&
                    HeapSize(heap, 0, block) >= kPostedBlockSize;
  if (!made) {
    LogWarning(L"UnpackPostMessageCluster: the block is not one the engine made; neither read nor freed");
    return false;
  }
  int32_t read[2];
  std::memcpy(read, block + sizeof(header), sizeof(read));
  a = read[0];
  b = read[1];
  // A second post of the same address finds no mark.
  header.Mark = 0;
  std::memcpy(block, &header, sizeof(header));
  HeapFree(heap, 0, block);
  return true;
}

// True means that user32 was found, not that the function was. A missing export leaves the pointer
// null, which is why the caller tests it again.
bool LoadSetLayeredWindowAttributes() noexcept {
  if (g_setLayeredWindowAttributes) return true;
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return false;
  // Through void(*)(), the one function type that converts to any other without a warning.
  g_setLayeredWindowAttributes = reinterpret_cast<SetLayeredWindowAttributesProc>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetLayeredWindowAttributes")));
  return true;
}

BOOL CallSetLayeredWindowAttributes(HWND window, COLORREF colorKey, BYTE alpha, DWORD flags) noexcept {
  if (!LoadSetLayeredWindowAttributes() || !g_setLayeredWindowAttributes) return FALSE;
  return g_setLayeredWindowAttributes(window, colorKey, alpha, flags);
}

// Reserves the block that the two Make functions fill with code. It is released with this object,
// so the object must outlive every window or hook that still calls through it.
SubclassThunk::SubclassThunk()
    : FBlock(VirtualAlloc(nullptr, kSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE)) {
  if (!FBlock) throw vcl::Exception(L"SubclassThunk: no executable memory");
}

SubclassThunk::~SubclassThunk() {
  if (FBlock) VirtualFree(FBlock, 0, MEM_RELEASE);
}

namespace {

#if defined(_WIN64)
// mov <register>, object; mov rax, entry; jmp rax. The REX prefix picks the register:
// 0x48 rcx (the first argument), 0x49 r9 (the fourth).
void WriteX64Thunk(SubclassThunk& thunk, uint8_t rex, void* object, const void* entry) noexcept {
  auto* code = static_cast<uint8_t*>(thunk.Code());
  if (!code) return;
  const uint64_t objectValue = reinterpret_cast<uintptr_t>(object);
  const uint64_t entryValue = reinterpret_cast<uintptr_t>(entry);
  // Each mov takes ten bytes, two of opcode and eight of value, so the second starts at 10 and the
  // jump at 20, 22 bytes in all.
  code[0] = rex;
  code[1] = 0xB9;
  std::memcpy(code + 2, &objectValue, sizeof(objectValue));
  code[10] = 0x48;
  code[11] = 0xB8;
  std::memcpy(code + 12, &entryValue, sizeof(entryValue));
  code[20] = 0xFF;
  code[21] = 0xE0;
  FlushInstructionCache(GetCurrentProcess(), code, 22);
}
#endif

}  // namespace

// Builds code that can stand as a window procedure while entry also learns its object. In a 64-bit
// process the object replaces the first argument, so entry must get the window handle from the
// object; on x86 it is inserted before the four arguments, which all remain.
void MakeObjectInstanceThunk(SubclassThunk& thunk, void* object, const void* entry) noexcept {
#if defined(_WIN64)
  WriteX64Thunk(thunk, 0x48, object, entry);
#else
  auto* code = static_cast<uint8_t*>(thunk.Code());
  if (!code) return;
  // pop eax (return address); push object; push eax; jmp entry
  const uint32_t objectValue = reinterpret_cast<uintptr_t>(object);
  // The jump is relative to the end of the 12-byte thunk: with code at 0x1000 and entry at 0x5000
  // the displacement is 0x5000 - 0x100C = 0x3FF4. The block therefore cannot be copied elsewhere
  // and still work.
  const int32_t displacement =
      static_cast<int32_t>(reinterpret_cast<uintptr_t>(entry) - (reinterpret_cast<uintptr_t>(code) + 12));
  code[0] = 0x58;
  code[1] = 0x68;
  std::memcpy(code + 2, &objectValue, sizeof(objectValue));
  code[6] = 0x50;
  code[7] = 0xE9;
  std::memcpy(code + 8, &displacement, sizeof(displacement));
  FlushInstructionCache(GetCurrentProcess(), code, 12);
#endif
}

// A hook procedure has three arguments, which leaves r9 free on x64: there the object arrives as
// the fourth parameter and nothing is lost. On x86 it arrives first, so entry needs a different
// parameter order for each platform.
void MakeHookInstanceThunk(SubclassThunk& thunk, void* object, const void* entry) noexcept {
#if defined(_WIN64)
  WriteX64Thunk(thunk, 0x49, object, entry);
#else
  // The x86 form pushes the object in front of the stdcall arguments: all three stay.
  MakeObjectInstanceThunk(thunk, object, entry);
#endif
}

bool GetNonClientLogFont(int kind, LONG weight, LOGFONTW& description) noexcept {
  NONCLIENTMETRICSW metrics{};
  // The record without the padded-border field, which older systems reject.
  metrics.cbSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return false;
  LOGFONTW* font = nullptr;
  switch (kind) {
    case 0:
      font = &metrics.lfCaptionFont;
      break;
    case 1:
      font = &metrics.lfMenuFont;
      break;
    case 2:
      font = &metrics.lfMessageFont;
      break;
    case 3:
      font = &metrics.lfSmCaptionFont;
      break;
    case 4:
      font = &metrics.lfStatusFont;
      break;
    default:
      return false;
  }
  font->lfWeight = weight;
  description = *font;
  return true;
}

HFONT GetNonClientFont(int kind, LONG weight) noexcept {
  LOGFONTW description{};
  return GetNonClientLogFont(kind, weight, description) ? CreateFontIndirectW(&description) : nullptr;
}

// The right and bottom edges are exclusive: x 10 with cx 30 gives left 10 and right 40.
void WindowPosToRect(const WINDOWPOS& position, RECT& rect) noexcept {
  rect = {position.x, position.y, position.x + position.cx, position.y + position.cy};
}

// Only position, size and flags are written; the window handle and the insert-after handle keep
// what the caller had in them.
void RectToWindowPos(const RECT& rect, WINDOWPOS& position) noexcept {
  position.x = rect.left;
  position.y = rect.top;
  position.cx = rect.right - rect.left;
  position.cy = rect.bottom - rect.top;
  position.flags = 0;
}

TvlmColor SysColorToARGB(int index) noexcept { return ColorRefToARGB(GetSysColor(index)); }

TvlmColor DarkenColor(TvlmColor color, int percent) noexcept {
  // Takes away a share of each channel: 200 at 10 percent loses 20 and becomes 180. The alpha of
  // the given colour is not read.
  auto down = [percent](int c) { return static_cast<uint32_t>(c - MulDiv(c, percent, 100)); };
  return MakeColor(255, down(GetRed(color)), down(GetGreen(color)), down(GetBlue(color)));
}

TvlmColor LightenColor(TvlmColor color, int percent) noexcept {
  // Adds a share of the distance to 255, so a channel cannot overshoot for percentages up to 100:
  // 200 at 10 percent gains 5.5, which MulDiv rounds to 6, and becomes 206.
  auto up = [percent](int c) { return static_cast<uint32_t>(c + MulDiv(255 - c, percent, 100)); };
  return MakeColor(255, up(GetRed(color)), up(GetGreen(color)), up(GetBlue(color)));
}

}  // namespace vlm
