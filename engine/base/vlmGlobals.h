#pragma once
// The protocol's message numbers and the small window, rectangle and colour utilities
// that the whole engine shares.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/base/vlmCore.h"

namespace vlm {

// Registered by name at engine load and never changed afterwards. A registration
// that failed leaves 0, which simply never matches a received message.
extern UINT WM_VLMWMIGETCONTROL;
extern UINT WM_VLMWMIPOSCHANGE;
extern UINT WM_VLMWMISETPOS;
extern UINT WM_VLMDELPROC;
extern UINT WM_VLMSETNEWPROC;
extern UINT WM_VLMSETOLDPROC;
extern UINT WM_VLMGETCONTAINERFORM;
extern UINT WM_VLMGETAPPWINDOWPOS;
extern UINT WM_VLMGETREGIONPARAM;
extern UINT WM_VLMGETREGIONSIZE;
extern UINT WM_VLMSETREGIONPARAM;
extern UINT WM_VLMSETMAINPOS;
extern UINT WM_VLMADDFORM;
extern UINT WM_VLMDELETEFORM;
extern UINT WM_VLMSETCONTAINER;
extern UINT WM_VLMUPDATEFORMPARAM;
extern UINT WM_VLMSETLATESTPROC;
extern UINT WM_VLMEXIST;
extern UINT WM_VLMEXISTLAYOUT;
extern UINT WM_VLMSETACTIVATE;
extern UINT WM_VLMCOMMAND;
extern UINT WM_VLMGETTYPESUBCLASS;
extern UINT WM_MSO_BROADCASTCHANGE;
extern UINT WM_VLMSHOWFLOATING;
extern UINT WM_VLMHIDEFLOATING;
extern UINT WM_VLMSETFLOATINGPOS;
extern UINT WM_VLMCONTAINERHIDEFLOATING;
extern UINT WM_VLMCONTAINERSHOWFLOATING;
extern UINT WM_VLMCONTAINERREFRESH;
extern UINT WM_VLMSUPPORTMINIMIZE;
extern UINT WM_VLMMOUSELEAVE;
extern UINT WM_VLMGETFORMDEFAULTSIZE;
extern UINT WM_VLMGETDRAGLAYOUTPARAMS;
extern UINT WM_VLMSETDRAGFORM;
extern UINT WM_VLMSETDRAGITEMS;
extern UINT WM_VLMDRAGOVERMINIMIZED;
extern UINT WM_VLMUPDATECLIPREGION;
extern UINT WM_VLMREDESIGNSUPPORT;
extern UINT WM_VLM_READING_PANE_HIDE_FROM_SBCLS;
extern UINT WM_VLM_DESTROY_EMBEDED_WINDOW;
extern UINT WM_VLMFORMSHOW;
extern UINT WM_VLMCLOSEBUTTONCLICK;
extern UINT WM_VLMHIDEALLREGIONFORMS;
extern UINT WM_VLMEXISTSERVICEFORM;
extern UINT WM_VLMGETPICTURE;
extern UINT WM_VLMGETCAPTION;
extern UINT WM_VLMMAYBEWORDVIEWWASCHANGED;
extern UINT WM_VLMSTARTTRANSACTION;
extern UINT WM_VLMENDTRANSACTION;
extern UINT WM_VLMSWAPCONTROLLER;

// Not registered: the same numbers in every engine copy.
constexpr UINT WM_VLMREMOVINGWNDPROC = 33789;
constexpr UINT WM_VLMCONTROLLERCHAIN = 33790;

// Registers the catalogue in its order, then WM_VLMSWAPCONTROLLER.
void RegisterVlmMessages() noexcept;

class Globals {
 public:
  Globals() = delete;

  static constexpr LRESULT GetMessageAck() noexcept { return VlmMessageAck; }
  // Equal after upper-casing ASCII a to z only; other letters must match exactly.
  static bool SameName(const std::wstring& a, const std::wstring& b) noexcept;
  static const wchar_t* ExistServiceFormMessageName() noexcept { return L"WM_VLMEXISTSERVICEFORM"; }
  static const wchar_t* HideAllRegionFormsMessageName() noexcept { return L"WM_VLMHIDEALLREGIONFORMS"; }
  static const wchar_t* GetPictureMessageName() noexcept { return L"WM_VLMGETPICTURE"; }
  static const wchar_t* MaybeWordViewWasChangedMessageName() noexcept { return L"WM_VLMMAYBEWORDVIEWWASCHANGED"; }
  static const wchar_t* StartTransactionMessageName() noexcept { return L"WM_VLMSTARTTRANSACTION"; }
  static const wchar_t* EndTransactionMessageName() noexcept { return L"WM_VLMENDTRANSACTION"; }
  static const wchar_t* XLFormKeyName() noexcept { return L"VLMXLForm"; }
};

// Input from other add-ins and processes. Registered numbers are known desktop-wide, so
// any process may post them; a posted message reads as "not sent" exactly like a send
// from this thread, so nothing about where it came from proves its pointers good.
//
// False while a message sent from another thread or process is handled, unless
// senderWindow, a window of this process, vouches for it. Posted messages read as true.
bool IsMessageFromOwnProcess(HWND senderWindow = nullptr) noexcept;
// What the memory of this process holds at the time of the call: the whole range
// committed, readable (and writable) and no guard page; an address that lies in
// committed executable memory; a window that belongs to this process.
bool IsReadableMemory(const void* pointer, size_t size) noexcept;
bool IsWritableMemory(const void* pointer, size_t size) noexcept;
bool IsCallableAddress(const void* address) noexcept;
bool IsWindowOfThisProcess(HWND window) noexcept;
// An interface pointer: the object and its table of methodCount methods readable, and
// every method callable.
bool IsCallableInterface(const void* object, size_t methodCount) noexcept;

// The checks a message handler makes before it reads or writes a record, calls or keeps
// a procedure, or uses a window handle that came in wParam or lParam. A pointer sent
// from another thread is refused as well. Each refusal logs a warning naming the message.
bool CanReadMessagePointer(const void* pointer, size_t size, const wchar_t* messageName) noexcept;
bool CanWriteMessagePointer(const void* pointer, size_t size, const wchar_t* messageName) noexcept;
bool CanCallMessageProcedure(WNDPROC procedure, const wchar_t* messageName) noexcept;
// A null window is refused unless allowNull says it means "none" in this message.
bool IsMessageWindow(HWND window, const wchar_t* messageName, bool allowNull = false) noexcept;

// Readable is not meaningful: another process may name readable memory of this one, such
// as an add-in's own image, and those bytes pass every check above. So what a record says
// is checked too before it is applied: positions and sizes within what a child window can
// take (sizes not negative, no edge beyond 32767), codes within their enumerations,
// handles ours. Each refusal logs a warning naming the message.
constexpr int32_t kMaxCoordinate = 32767;
// One of the nine layout codes; a region state code 1 to 3; a window kind (the finder's
// codes all fit in a byte).
bool IsLayoutCode(int32_t layout) noexcept;
bool IsRegionStateCode(int32_t state) noexcept;
bool IsItemTypeCode(int32_t itemType) noexcept;
bool IsMeaningfulLayout(int32_t layout, const wchar_t* messageName) noexcept;
bool IsMeaningfulItemType(int32_t itemType, const wchar_t* messageName) noexcept;
// zeroLeaves: 0 means "leave the state" in this message.
bool IsMeaningfulRegionState(int32_t state, bool zeroLeaves, const wchar_t* messageName) noexcept;
// A region extent: 0 to 32767.
bool IsMeaningfulExtent(int32_t size, const wchar_t* messageName) noexcept;
// A point or a move: each coordinate within -32767 to 32767.
bool IsMeaningfulPoint(int32_t x, int32_t y, const wchar_t* messageName) noexcept;
// Not inverted, every edge within -32767 to 32767.
bool IsMeaningfulRect(const RECT& rect, const wchar_t* messageName) noexcept;
// A window position: its window none or ours, its size not negative, every edge within
// -32767 to 32767. The insert-after window is never used from a record.
bool IsMeaningfulPosition(const WINDOWPOS& position, const wchar_t* messageName) noexcept;
// The start of a key record (window, message, key or character): a key message or none
// (the hook's dialog-key records leave it 0), a key code or character, and a window that
// is none or ours.
bool IsMeaningfulKeyRecord(HWND window, UINT message, WPARAM key, const wchar_t* messageName) noexcept;
// A form's record: its window ours, host window none or ours, procedures none or in
// executable memory of this process, layout and kind codes, a bounded count and a
// meaningful wanted position. An entry of a form list may name a window that is gone
// (the list's taker drops it), never a window of another process.
bool IsMeaningfulFormParam(const FormParam& param, const wchar_t* messageName) noexcept;
// The key filter's record: modifier bytes 0 or 1, a key state of down or up.
bool IsMeaningfulKeyFilterRecord(const KeyFilterRecord& record, const wchar_t* messageName) noexcept;
bool IsMeaningfulFormEntry(const FormParam& param, const wchar_t* messageName) noexcept;

// The record at a message's wParam or lParam, or null (with the warning) when it may not
// be read, or read and written.
template <class T>
const T* MessageRecord(LPARAM value, const wchar_t* messageName) noexcept {
  const auto* pointer = reinterpret_cast<const T*>(value);
  return CanReadMessagePointer(pointer, sizeof(T), messageName) ? pointer : nullptr;
}
template <class T>
T* WritableMessageRecord(LPARAM value, const wchar_t* messageName) noexcept {
  auto* pointer = reinterpret_cast<T*>(value);
  return CanWriteMessagePointer(pointer, sizeof(T), messageName) ? pointer : nullptr;
}

// Window longs, read and written with the wide calls on a Unicode window and with the
// ANSI calls otherwise, so that GWLP_WNDPROC gives the real procedure either way.
LONG_PTR GetWindowLongCheckUnicode(HWND window, int index);
LONG_PTR SetWindowLongCheckUnicode(HWND window, int index, LONG_PTR value);
// Each returns the previous style.
LONG_PTR AddStyle(HWND window, LONG_PTR bits);
LONG_PTR RemoveStyle(HWND window, LONG_PTR bits);
LONG_PTR AddExStyle(HWND window, LONG_PTR bits);
LONG_PTR RemoveExStyle(HWND window, LONG_PTR bits);

// The system has a single update lock: only the outermost lock and the last unlock act.
// A null window neither locks nor counts.
bool LockWindowUpdateNested(HWND window) noexcept;
bool UnlockWindowUpdateNested(HWND window) noexcept;

// A pane window of an engine copy in this process: only such windows join a controller
// chain or are asked for the host rectangle.
bool IsEnginePaneWindow(HWND window) noexcept;

// The host window's position as the engines see it: its link's wanted position, else a
// sibling pane controller's rectangle. False leaves position unchanged.
bool GetHostPosition(HWND window, WINDOWPOS& position);

void InvalidateWindowTree(HWND window) noexcept;
// Sends WM_PAINT to the window and its descendants; an invisible window's are skipped.
void PaintWindowTree(HWND window) noexcept;
LRESULT SendOrPostMessageW(HWND window, UINT msg, WPARAM wParam, bool post, LPARAM lParam) noexcept;

constexpr size_t kKeyTextSize = 64;
// The key as text with the current keyboard state; negative for a dead key, 0 for none.
int KeyToUnicode(UINT virtualKey, LPARAM keyData, wchar_t (&buffer)[kKeyTextSize], UINT flags) noexcept;

// The two-integer block of a posted vlmPostMessageCluster: lParam names the two values,
// and a header the engine writes lies in front of them in the same process-heap block,
// whichever library posted it. Pack makes one (0 without memory); the receiver unpacks it.
LPARAM PackPostMessageCluster(int32_t a, int32_t b) noexcept;
// Reads and frees a block that Pack made; a zero lParam leaves a and b as they are and
// answers true. Any other address, a guessed live heap block among them, is neither read
// nor freed (logged, false).
bool UnpackPostMessageCluster(LPARAM lParam, int32_t& a, int32_t& b) noexcept;

bool LoadSetLayeredWindowAttributes() noexcept;
BOOL CallSetLayeredWindowAttributes(HWND window, COLORREF colorKey, BYTE alpha, DWORD flags) noexcept;

// A block of executable memory through which the system calls an object: a window or
// hook procedure address that arrives at a static entry with the object added.
//   x86:    the entry is stdcall and receives (object, the system's arguments...).
//   x86_64: the object replaces the first system argument (the window handle of a window
//           procedure, the code of a hook procedure); the others arrive unchanged.
class SubclassThunk {
 public:
  static constexpr size_t kSize = 256;
  SubclassThunk();  // throws when the system grants no executable memory
  ~SubclassThunk();
  SubclassThunk(const SubclassThunk&) = delete;
  SubclassThunk& operator=(const SubclassThunk&) = delete;

  void* Code() const noexcept { return FBlock; }
  WNDPROC AsWindowProc() const noexcept { return reinterpret_cast<WNDPROC>(FBlock); }
  HOOKPROC AsHookProc() const noexcept { return reinterpret_cast<HOOKPROC>(FBlock); }

 private:
  void* FBlock;
};

void MakeObjectInstanceThunk(SubclassThunk& thunk, void* object, const void* entry) noexcept;
template <class Entry>
requires std::is_function_v<Entry>
void MakeObjectInstanceThunk(SubclassThunk& thunk, void* object, Entry* entry) noexcept {
  MakeObjectInstanceThunk(thunk, object, reinterpret_cast<const void*>(entry));
}

// A hook procedure that reaches an object: unlike a window procedure's thunk, it keeps the
// hook code, wParam and lParam as they are.
//   x86:    the entry is stdcall (object, code, wParam, lParam).
//   x86_64: the entry is (code, wParam, lParam, object); the object arrives in the fourth
//           argument register, which a caller of a three-argument procedure leaves unused
//           while still reserving its home slot.
void MakeHookInstanceThunk(SubclassThunk& thunk, void* object, const void* entry) noexcept;

// Kind: 0 caption, 1 menu, 2 message, 3 small caption, 4 status font. The caller owns
// the font; 0 for another kind or when the metrics cannot be read.
HFONT GetNonClientFont(int kind, LONG weight) noexcept;
// The same font's description, without making it; false for an unknown kind.
bool GetNonClientLogFont(int kind, LONG weight, LOGFONTW& description) noexcept;

// Deletes the font it was given (such as GetNonClientFont's) when it goes.
class FontHandle {
 public:
  explicit FontHandle(HFONT font) noexcept : font_(font) {}
  ~FontHandle() {
    if (font_) DeleteObject(font_);
  }
  FontHandle(const FontHandle&) = delete;
  FontHandle& operator=(const FontHandle&) = delete;
  HFONT get() const noexcept { return font_; }

 private:
  HFONT font_;
};

// A rectangle as GDI+ reads it: x, y, width, height.
struct TGPRect {
  int32_t X;
  int32_t Y;
  int32_t Width;
  int32_t Height;
};

constexpr int32_t RectWidth(const RECT& rect) noexcept { return rect.right - rect.left; }
constexpr int32_t RectHeight(const RECT& rect) noexcept { return rect.bottom - rect.top; }
void WindowPosToRect(const WINDOWPOS& position, RECT& rect) noexcept;
// The window and insert-after fields are left as they are.
void RectToWindowPos(const RECT& rect, WINDOWPOS& position) noexcept;
constexpr TGPRect MakeRect(int32_t a, int32_t b, int32_t c, int32_t d) noexcept { return {a, b, c, d}; }
constexpr TGPRect RectToGPRect(const RECT& rect) noexcept {
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// Colours are GDI+ ARGB values: alpha in the top byte, then red, green, blue.
using TvlmColor = uint32_t;

constexpr TvlmColor MakeColor(uint32_t a, uint32_t r, uint32_t g, uint32_t b) noexcept {
  return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}
constexpr TvlmColor MakeColorRGB(uint32_t r, uint32_t g, uint32_t b) noexcept { return MakeColor(255, r, g, b); }
constexpr uint8_t GetRed(TvlmColor color) noexcept { return static_cast<uint8_t>(color >> 16); }
constexpr uint8_t GetGreen(TvlmColor color) noexcept { return static_cast<uint8_t>(color >> 8); }
constexpr uint8_t GetBlue(TvlmColor color) noexcept { return static_cast<uint8_t>(color); }
constexpr TvlmColor ColorRefToARGB(COLORREF color) noexcept {
  return MakeColor(255, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
constexpr COLORREF ARGBToColorRef(TvlmColor color) noexcept {
  return static_cast<COLORREF>(GetRed(color)) | static_cast<COLORREF>(GetGreen(color)) << 8 |
         static_cast<COLORREF>(GetBlue(color)) << 16;
}
TvlmColor SysColorToARGB(int index) noexcept;
// Towards black or white by percent of the distance; alpha becomes 255.
TvlmColor DarkenColor(TvlmColor color, int percent) noexcept;
TvlmColor LightenColor(TvlmColor color, int percent) noexcept;

}  // namespace vlm
