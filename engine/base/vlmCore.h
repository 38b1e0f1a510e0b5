#pragma once
// The records, codes and message names that every engine copy in a process shares.
// Other add-ins read these records by pointer, so on 32-bit Windows their layout is
// fixed to the byte; a 64-bit process holds the same records with 8-byte handles and
// pointers (add-ins of one process share one bitness).
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vlm {

// Layout codes (32-bit). Any other value is a valid, unknown layout.
enum TvlmWindowLayout : int32_t {
  wlLeft = 1,
  wlRight = 2,
  wlTop = 4,
  wlBottom = 8,
  wlClient = 16,
  wlDockLeft = 256,
  wlDockRight = 512,
  wlDockTop = 1024,
  wlDockBottom = 2048,
};

// Window kinds of host areas that carry a name; the finder knows further, unnamed ones.
enum TvlmItemType : int32_t {
  itReadingPaneRegion = 10,
  itExcelMainWindow = 20,
  itExcelWorkbookArea = 21,
  itServiceTaskPane = 110,
};

// Host version codes; there is none for 13.0.
enum TvlmHostVersion : int32_t {
  hvVersion9 = 1,
  hvVersion10 = 2,
  hvVersion11 = 3,
  hvVersion12 = 4,
  hvVersion14 = 14,
};

enum TvlmRegionState : uint8_t { rsNormal, rsHidden, rsMinimized };

// Records and messages carry the state as its code: the ordinal plus one.
constexpr int32_t RegionStateCode(TvlmRegionState state) noexcept { return static_cast<int32_t>(state) + 1; }

enum TvlmRegionBorderStyle : uint8_t { rbsNone, rbsSingle };

// Answers of the protocol.
constexpr LRESULT VlmMessageAck = 77;
constexpr LONG_PTR VlmFormWindowMark = 777;  // in GWLP_USERDATA of every engine form window
constexpr LRESULT VlmContainerHasForms = 55;
constexpr LRESULT VlmContainerEmpty = 99;
constexpr LRESULT VlmSubclassTypeAppWindow = 202;
constexpr LRESULT VlmChainRepaired = 1;  // answer to WM_VLMREMOVINGWNDPROC

// The root of the objects a form may ask its owner for (TvlmForm::QueryObject): the form
// learns the kind of the answer by a checked cast, never by trusting the request code.
class TvlmObject {
 public:
  virtual ~TvlmObject() = default;
};

// Sub-commands of WM_VLMCOMMAND, in its wParam.
enum TvlmCommand : int32_t {
  vlmDialogKey = 11,
  vlmKeyMessage = 22,
  vlmShortCut = 33,
  vlmRestoreFocus = 44,
  vlmKeyFilter = 66,
  vlmDialogChar = 77,
  vlmActiveChanged = 111,
  vlmPostMessageCluster = 122,
  vlmHideForm = 133,
  vlmActivate = 144,
  vlmSetChildStyle = 155,
  vlmHighlight = 166,
  vlmActivateServiceForm = 177,
  vlmHideHeader = 188,
  vlmSplitterMove = 211,
  vlmExistAllowedRegionState = 222,
};

constexpr size_t kRecordCaptionSize = 60;

// One form as every engine copy sees it.
struct FormParam {
  char Caption[kRecordCaptionSize];  // ANSI; ends at the first zero or fills all 60 bytes
  HWND FormWindow;
  HWND HostWindow;         // the window the form's link subclasses
  WNDPROC WindowProc;      // the link's procedure (its thunk)
  WNDPROC NextWindowProc;  // what the link calls next
  int32_t Layout;          // TvlmWindowLayout
  int32_t ItemType;        // window kind
  FormParam* Forms;        // FormCount copies of the sender's container entries, or null
  int32_t FormCount;
  WINDOWPOS MainPosition;  // the wanted position of the host window
};

// The placement record with which a host layer shows a form.
struct AppWindowProperty {
  HWND SubclassWindow;
  HWND TargetWindow;
  int32_t Tag;
  int32_t Reserved1;
  HWND ParentWindow;
  int32_t Layout;
  int32_t ItemType;
  int32_t UserValue;
  char Caption[kRecordCaptionSize];  // ANSI; empty keeps the form's own caption
  int32_t HostVersion;
  int32_t Splitter;  // 0 none, else a standard splitter
  HWND ReceiverWindow;
  // Boolean bytes; written by other libraries, so any nonzero value counts as true.
  uint8_t AlwaysShowHeader;
  uint8_t CloseButton;
  uint8_t IsHiddenStateAllowed;
  TvlmRegionBorderStyle RegionBorder;
  GUID Guid;
  int32_t Reserved2;
};

// Extent and state of a docked region.
struct RegionStatePair {
  int32_t Size;   // width for left and right layouts, height for top and bottom ones
  int32_t State;  // region state code; 0 in WM_VLMSETREGIONPARAM leaves the state
};

#if !defined(_WIN64)
// The fixed 32-bit layout other add-ins rely on.
static_assert(sizeof(void*) == 4);
static_assert(sizeof(FormParam) == 120);
static_assert(offsetof(FormParam, Caption) == 0);
static_assert(offsetof(FormParam, FormWindow) == 60);
static_assert(offsetof(FormParam, HostWindow) == 64);
static_assert(offsetof(FormParam, WindowProc) == 68);
static_assert(offsetof(FormParam, NextWindowProc) == 72);
static_assert(offsetof(FormParam, Layout) == 76);
static_assert(offsetof(FormParam, ItemType) == 80);
static_assert(offsetof(FormParam, Forms) == 84);
static_assert(offsetof(FormParam, FormCount) == 88);
static_assert(offsetof(FormParam, MainPosition) == 92);
static_assert(sizeof(WINDOWPOS) == 28);

static_assert(sizeof(AppWindowProperty) == 128);
static_assert(offsetof(AppWindowProperty, SubclassWindow) == 0);
static_assert(offsetof(AppWindowProperty, TargetWindow) == 4);
static_assert(offsetof(AppWindowProperty, Tag) == 8);
static_assert(offsetof(AppWindowProperty, Reserved1) == 12);
static_assert(offsetof(AppWindowProperty, ParentWindow) == 16);
static_assert(offsetof(AppWindowProperty, Layout) == 20);
static_assert(offsetof(AppWindowProperty, ItemType) == 24);
static_assert(offsetof(AppWindowProperty, UserValue) == 28);
static_assert(offsetof(AppWindowProperty, Caption) == 32);
static_assert(offsetof(AppWindowProperty, HostVersion) == 92);
static_assert(offsetof(AppWindowProperty, Splitter) == 96);
static_assert(offsetof(AppWindowProperty, ReceiverWindow) == 100);
static_assert(offsetof(AppWindowProperty, AlwaysShowHeader) == 104);
static_assert(offsetof(AppWindowProperty, CloseButton) == 105);
static_assert(offsetof(AppWindowProperty, IsHiddenStateAllowed) == 106);
static_assert(offsetof(AppWindowProperty, RegionBorder) == 107);
static_assert(offsetof(AppWindowProperty, Guid) == 108);
static_assert(offsetof(AppWindowProperty, Reserved2) == 124);
#endif

static_assert(sizeof(RegionStatePair) == 8);
static_assert(offsetof(RegionStatePair, Size) == 0);
static_assert(offsetof(RegionStatePair, State) == 4);

// Writes the defaults; the reserved word at 12 and the three Boolean bytes keep their values.
void InitAppWindowProperty(AppWindowProperty& record) noexcept;
// Copies the whole record when both are given; returns dest.
AppWindowProperty* CopyAppWindowProperty(AppWindowProperty* dest, const AppWindowProperty* source) noexcept;

// Record captions: writers keep at most 59 bytes and a zero; readers take up to 60 bytes.
void SetRecordCaption(char (&caption)[kRecordCaptionSize], const std::wstring& text) noexcept;
std::wstring GetRecordCaption(const char (&caption)[kRecordCaptionSize]);

// The record behind lParam of WM_VLMCOMMAND vlmKeyFilter.
struct KeyFilterRecord {
  uint8_t Alt;  // 1 when the modifier is held and the key is not that modifier itself
  uint8_t Ctrl;
  uint8_t Shift;
  uint8_t VirtualKey;
  uint32_t KeyData;   // the keyboard hook's lParam
  uint32_t KeyState;  // kKeyStateDown or kKeyStateUp
};
constexpr uint32_t kKeyStateDown = 15;
constexpr uint32_t kKeyStateUp = 240;
// The filter's default answer, also when the form cannot be asked.
constexpr LRESULT kKeyFilterDefault = 48;

static_assert(sizeof(KeyFilterRecord) == 12);
static_assert(offsetof(KeyFilterRecord, VirtualKey) == 3);
static_assert(offsetof(KeyFilterRecord, KeyData) == 4);
static_assert(offsetof(KeyFilterRecord, KeyState) == 8);

// "Left", "DockTop", ... or "wlUnknown".
const wchar_t* LayoutName(int32_t layout) noexcept;

// A system message's SDK name for trace lines; any other number (registered messages
// among them) reads "Message 0x" and eight upper-case hexadecimal digits.
std::wstring MessageName(uint32_t msg);

// The registered messages in the order of registration.
constexpr size_t kRegisteredMessageCount = 49;
inline constexpr const wchar_t* VlmMessageNames[kRegisteredMessageCount] = {
    L"WM_VLMWMIGETCONTROL",
    L"WM_VLMWMIPOSCHANGE",
    L"WM_VLMWMISETPOS",
    L"WM_VLMDELPROC",
    L"WM_VLMSETNEWPROC",
    L"WM_VLMSETOLDPROC",
    L"WM_VLMGETCONTAINERFORM",
    L"WM_VLMGETAPPWINDOWPOS",
    L"WM_VLMGETREGIONPARAM",
    L"WM_VLMGETREGIONSIZE",
    L"WM_VLMSETREGIONPARAM",
    L"WM_VLMSETMAINPOS",
    L"WM_VLMADDFORM",
    L"WM_VLMDELETEFORM",
    L"WM_VLMSETCONTAINER",
    L"WM_VLMUPDATEFORMPARAM",
    L"WM_VLMSETLATESTPROC",
    L"WM_VLMEXIST",
    L"WM_VLMEXISTLAYOUT",
    L"WM_VLMSETACTIVATE",
    L"WM_VLMCOMMAND",
    L"WM_VLMGETTYPESUBCLASS",
    L"WM_MSO_BROADCASTCHANGE",
    L"WM_VLMSHOWFLOATING",
    L"WM_VLMHIDEFLOATING",
    L"WM_VLMSETFLOATINGPOS",
    L"WM_VLMCONTAINERHIDEFLOATING",
    L"WM_VLMCONTAINERSHOWFLOATING",
    L"WM_VLMCONTAINERREFRESH",
    L"WM_VLMSUPPORTMINIMIZE",
    L"WM_VLMMOUSELEAVE",
    L"WM_VLMGETFORMDEFAULTSIZE",
    L"WM_VLMGETDRAGLAYOUTPARAMS",
    L"WM_VLMSETDRAGFORM",
    L"WM_VLMSETDRAGITEMS",
    L"WM_VLMDRAGOVERMINIMIZED",
    L"WM_VLMUPDATECLIPREGION",
    L"WM_VLMREDESIGNSUPPORT",
    L"WM_VLM_READING_PANE_HIDE_FROM_SBCLS",
    L"WM_VLM_DESTROY_EMBEDED_WINDOW",
    L"WM_VLMFORMSHOW",
    L"WM_VLMCLOSEBUTTONCLICK",
    L"WM_VLMHIDEALLREGIONFORMS",
    L"WM_VLMEXISTSERVICEFORM",
    L"WM_VLMGETPICTURE",
    L"WM_VLMGETCAPTION",
    L"WM_VLMMAYBEWORDVIEWWASCHANGED",
    L"WM_VLMSTARTTRANSACTION",
    L"WM_VLMENDTRANSACTION",
};
// Registered after the fixed numbers are set.
inline constexpr const wchar_t* VlmSwapControllerMessageName = L"WM_VLMSWAPCONTROLLER";

}  // namespace vlm
