// The form's window procedure: the engines' registered messages, the WM_VLMCOMMAND
// sub-commands that hooks, containers and panes send, the host frame's caption
// activation, the floating form's frame and the paint hooks.
#include <cstddef>
#include <cstdio>
#include <string>

#include "classlib/Exceptions.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmPictureHelper.h"
#include "engine/drawing/vlmTheme.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/hooks/vlmHooks.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

// IUnknown's three methods and IDataObject's nine.
constexpr size_t kDataObjectMethods = 12;
constexpr WPARAM kEnterKey = VK_RETURN;

// A hook's key record: window, message, key code or character, key data (the start of a
// MSG); only these fields are read.
constexpr size_t kKeyRecordSize = offsetof(MSG, time);

using CaptionBuffer = char[kRecordCaptionSize];

bool IsComboBox(HWND window) noexcept {
  wchar_t name[16] = {};
  return window && GetClassNameW(window, name, 16) && lstrcmpiW(name, L"ComboBox") == 0;
}

}  // namespace

// The rows of the procedure, each a small handler. A row answers and, where the class
// library's handling follows, calls Inherited itself.
struct TvlmFormMessages {
  using Handler = LRESULT (*)(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  struct Row {
    UINT fixed;             // a system message, or 0
    const UINT* registered;  // a registered message; 0 (a failed registration) never matches
    Handler handler;
  };

  static LRESULT Dispatch(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);

  static LRESULT Inherited(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    // The class library's activation path would call Activate; these forms activate
    // only on request.
    if (msg == vcl::CM_ACTIVATE) return 0;
    return form.vcl::TForm::WndProc(msg, wParam, lParam);
  }

  static LRESULT WindowPosChanging(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT GetPicture(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT GetCaption(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT Floating(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT EndSession(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT SetOldProc(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT SupportMinimize(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT SwapController(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT DragOverMinimized(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT GetDragLayoutParams(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT GetFormDefaultSize(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT SetDragItems(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT SetDragForm(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT Command(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT ExistServiceForm(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT FormShow(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT NcCalcSize(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT Activate(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT Paint(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT MouseActivate(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT ThemeChanged(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam);

  // WM_VLMCOMMAND's sub-commands.
  static LRESULT DialogKey(TvlmForm& form, LPARAM lParam);
  static LRESULT KeyMessage(TvlmForm& form, LPARAM lParam);
  static LRESULT ShortCut(TvlmForm& form, LPARAM lParam);
  static LRESULT RestoreFocus(TvlmForm& form, LPARAM lParam);
  static LRESULT DialogChar(TvlmForm& form, LPARAM lParam);
  static LRESULT ExistAllowedRegionState(TvlmForm& form, LPARAM lParam);

  static const MSG* KeyRecord(LPARAM lParam, const wchar_t* name) noexcept {
    const auto* record = reinterpret_cast<const MSG*>(lParam);
    if (!CanReadMessagePointer(record, kKeyRecordSize, name)) return nullptr;
    return IsMeaningfulKeyRecord(record->hwnd, record->message, record->wParam, name) ? record : nullptr;
  }
};

LRESULT TvlmForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    if (Designing()) return TvlmFormMessages::Inherited(*this, msg, wParam, lParam);
    return TvlmFormMessages::Dispatch(*this, msg, wParam, lParam);
  } catch (...) {
    // Nothing leaves into the host: the error is logged and the message answered 0.
    wchar_t text[160];
    swprintf(text, 160, L"TVlmForm.WndProc(msg= %x, wparam= %llx, lparam= %llx). ", msg,
             static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam));
    LogException(text + vcl::CurrentExceptionMessage());
    return 0;
  }
}

// In the order the messages are tested; the first row that matches decides.
LRESULT TvlmFormMessages::Dispatch(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  static const Row kRows[] = {
      {WM_WINDOWPOSCHANGING, nullptr, &WindowPosChanging},
      {0, &WM_VLMGETPICTURE, &GetPicture},
      {0, &WM_VLMGETCAPTION, &GetCaption},
      {0, &WM_VLMMOUSELEAVE, &Floating},
      {WM_ENDSESSION, nullptr, &EndSession},
      {0, &WM_VLMSETOLDPROC, &SetOldProc},
      {0, &WM_VLMSUPPORTMINIMIZE, &SupportMinimize},
      {0, &WM_VLMREDESIGNSUPPORT, &Floating},
      {0, &WM_VLMSWAPCONTROLLER, &SwapController},
      {0, &WM_VLMDRAGOVERMINIMIZED, &DragOverMinimized},
      {0, &WM_VLMSHOWFLOATING, &Floating},
      {0, &WM_VLMHIDEFLOATING, &Floating},
      {0, &WM_VLMSETFLOATINGPOS, &Floating},
      {0, &WM_VLMGETDRAGLAYOUTPARAMS, &GetDragLayoutParams},
      {0, &WM_VLMGETFORMDEFAULTSIZE, &GetFormDefaultSize},
      {0, &WM_VLMSETDRAGITEMS, &SetDragItems},
      {0, &WM_VLMSETDRAGFORM, &SetDragForm},
      {0, &WM_VLMCOMMAND, &Command},
      {0, &WM_VLMEXISTSERVICEFORM, &ExistServiceForm},
      {0, &WM_VLMFORMSHOW, &FormShow},
      {WM_NCCALCSIZE, nullptr, &NcCalcSize},
      {WM_ACTIVATE, nullptr, &Activate},
      {WM_PAINT, nullptr, &Paint},
      {WM_NCPAINT, nullptr, &Paint},
      {WM_MOUSEACTIVATE, nullptr, &MouseActivate},
      {WM_THEMECHANGED, nullptr, &ThemeChanged},
  };
  if (msg != 0) {
    for (const Row& row : kRows) {
      const bool matches = row.registered ? *row.registered == msg : row.fixed == msg;
      if (matches) return row.handler(form, msg, wParam, lParam);
    }
  }
  return Inherited(form, msg, wParam, lParam);
}

// Office 2010 shows the form window itself while the region is minimized; it stays
// hidden then.
LRESULT TvlmFormMessages::WindowPosChanging(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
  if (position && (position->flags & SWP_SHOWWINDOW) && form.FHostVersion == hvVersion14 && form.FFormRegion &&
      form.FFormRegion->FState == 3 && !form.FFloating) {
    LogMessage(L"EXCLUDE SWP_SHOWWINDOW");
    position->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
  }
  return Inherited(form, msg, wParam, lParam);
}

// The slot holds an image handle, so it is pointer-sized; the asker copies the image at
// once and the form keeps its own.
LRESULT TvlmFormMessages::GetPicture(TvlmForm& form, UINT, WPARAM, LPARAM lParam) {
  auto* slot = WritableMessageRecord<Gdiplus::GpImage*>(lParam, L"WM_VLMGETPICTURE");
  if (!slot) return 0;
  Gdiplus::GpImage* image = PictureHelper::GetItemFlag(form.GetIconBitmap());
  if (!image) return 0;
  *slot = image;
  return VlmMessageAck;
}

LRESULT TvlmFormMessages::GetCaption(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (lParam != 0) {
    auto* buffer = WritableMessageRecord<CaptionBuffer>(lParam, L"WM_VLMGETCAPTION");
    if (!buffer) return 0;
    SetRecordCaption(*buffer, LimitCaption(form.GetCaption()));
  }
  return Inherited(form, msg, wParam, lParam);
}

// The floating display's messages and the pane's questions about it.
LRESULT TvlmFormMessages::Floating(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  const LRESULT answer = form.FloatingMessage(msg, wParam, lParam, handled);
  return handled ? answer : Inherited(form, msg, wParam, lParam);
}

LRESULT TvlmFormMessages::EndSession(TvlmForm&, UINT, WPARAM, LPARAM) {
  LogMessage(L"TvlmForm.WndProc.WM_ENDSESSION");
  return 0;
}

// The heir of a place takes the leaving link's next procedure.
LRESULT TvlmFormMessages::SetOldProc(TvlmForm& form, UINT, WPARAM, LPARAM lParam) {
  const WNDPROC* next = MessageRecord<WNDPROC>(lParam, L"WM_VLMSETOLDPROC");
  if (!form.FAppWindow || !next || !CanCallMessageProcedure(*next, L"WM_VLMSETOLDPROC")) return 0;
  return form.FAppWindow->TakePositionOf(*next) ? VlmMessageAck : 0;
}

LRESULT TvlmFormMessages::SupportMinimize(TvlmForm& form, UINT, WPARAM, LPARAM) {
  return form.SupportsMinimize() ? VlmMessageAck : 0;
}

// The receiving side of a handed-on place; the controller checks the record. A pane that
// takes part in no chain says so, and the sender leaves the chain instead.
LRESULT TvlmFormMessages::SwapController(TvlmForm& form, UINT, WPARAM wParam, LPARAM lParam) {
  if (!form.FContainerPane || !form.FContainerPane->UsesController()) return 0;
  return form.FContainerPane->SwapController(nullptr, static_cast<int>(wParam), lParam) ? VlmMessageAck : 0;
}

// The handler writes its answers into the record and may call the data object.
LRESULT TvlmFormMessages::DragOverMinimized(TvlmForm& form, UINT, WPARAM, LPARAM lParam) {
  auto* params = WritableMessageRecord<DragOverMinimizedParams>(lParam, L"WM_VLMDRAGOVERMINIMIZED");
  if (!params || !IsMeaningfulPoint(params->X, params->Y, L"WM_VLMDRAGOVERMINIMIZED")) return 0;
  if (params->dataObj && !IsCallableInterface(params->dataObj, kDataObjectMethods)) {
    LogWarning(L"WM_VLMDRAGOVERMINIMIZED: the data object is no object of this process; not handled");
    return 0;
  }
  form.DoVlmDragOverMinimized(params);
  return VlmMessageAck;
}

namespace {

// A drag answer that fails refuses what was asked: the failure is logged and routed, and
// the drag goes on (or ends) as the user moves.
void ReportDragAnswerError(UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  wchar_t text[160];
  swprintf(text, 160, L"TVlmForm.WndProc(msg= %x, wparam= %llx, lparam= %llx). ", msg,
           static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(lParam));
  LogException(text + vcl::CurrentExceptionMessage());
  ReportCurrentError(L"TVlmForm.WndProc");
}

}  // namespace

// The form decides on a copy; the overlay's record gets the copy back.
LRESULT TvlmFormMessages::GetDragLayoutParams(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (lParam == 0) return 0;
  auto* params = WritableMessageRecord<DragLayoutParams>(lParam, L"WM_VLMGETDRAGLAYOUTPARAMS");
  if (!params) return 0;
  DragLayoutParams copy = *params;
  if (!IsMessageWindow(copy.TargetWindow, L"WM_VLMGETDRAGLAYOUTPARAMS", true) ||
      !IsMeaningfulLayout(copy.Layout, L"WM_VLMGETDRAGLAYOUTPARAMS") ||
      !IsMeaningfulItemType(copy.ItemType, L"WM_VLMGETDRAGLAYOUTPARAMS"))
    return 0;
  try {
    form.GetDragLayoutParams(copy);
  } catch (...) {
    ReportDragAnswerError(msg, wParam, lParam);
    return 0;
  }
  *params = copy;
  return VlmMessageAck;
}

LRESULT TvlmFormMessages::GetFormDefaultSize(TvlmForm& form, UINT, WPARAM, LPARAM lParam) {
  if (lParam == 0) return 0;
  auto* size = WritableMessageRecord<SIZE>(lParam, L"WM_VLMGETFORMDEFAULTSIZE");
  if (!size) return 0;
  size->cx = form.FDefaultWidth;
  size->cy = form.FDefaultHeight;
  return VlmMessageAck;
}

// The targets go back to the overlay before this message returns.
LRESULT TvlmFormMessages::SetDragItems(TvlmForm& form, UINT, WPARAM wParam, LPARAM) {
  if (static_cast<LONG_PTR>(wParam) <= 0) return 0;
  const HWND overlay = reinterpret_cast<HWND>(wParam);
  if (!IsMessageWindow(overlay, L"WM_VLMSETDRAGITEMS")) return 0;
  form.SendDragItems(overlay);
  return VlmMessageAck;
}

// Posted by the overlay at the drop; nobody reads the answer.
LRESULT TvlmFormMessages::SetDragForm(TvlmForm& form, UINT, WPARAM wParam, LPARAM lParam) {
  // A dock site's layout arrives shifted by 8, which gives the dock codes.
  if (!IsMeaningfulItemType(static_cast<int32_t>(wParam), L"WM_VLMSETDRAGFORM") ||
      !IsMeaningfulLayout(static_cast<int32_t>(lParam), L"WM_VLMSETDRAGFORM"))
    return 0;
  form.SetDragForm(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
  return VlmMessageAck;
}

LRESULT TvlmFormMessages::Command(TvlmForm& form, UINT, WPARAM wParam, LPARAM lParam) {
  switch (static_cast<int32_t>(wParam)) {
    case vlmDialogKey:
      return DialogKey(form, lParam);
    case vlmKeyMessage:
      return KeyMessage(form, lParam);
    case vlmShortCut:
      return ShortCut(form, lParam);
    case vlmRestoreFocus:
      return RestoreFocus(form, lParam);
    case vlmDialogChar:
      return DialogChar(form, lParam);
    case vlmActiveChanged:
      form.SetActiveState((lParam & 0xFF) != 0);
      return 0;
    case vlmHideForm:
      form.HideByCommand();
      return 0;
    case vlmActivate:
      form.Activate();
      return VlmMessageAck;
    case vlmSetChildStyle:
      form.SetChildStyle(lParam != 0);
      return 0;
    case vlmActivateServiceForm:
      if (!form.FServiceForm) return 0;
      form.Activate();
      return VlmMessageAck;
    case vlmHideHeader:
      return form.FServiceForm || form.HideHeader() ? VlmMessageAck : 0;
    case vlmExistAllowedRegionState:
      return ExistAllowedRegionState(form, lParam);
    default:
      // Codes of other layers (key filter, posted clusters, highlight, splitter) end here.
      return 0;
  }
}

LRESULT TvlmFormMessages::ExistServiceForm(TvlmForm& form, UINT, WPARAM, LPARAM) {
  return form.FServiceForm ? VlmMessageAck : 0;
}

// Only the window's visibility: the form is neither placed nor taken out.
LRESULT TvlmFormMessages::FormShow(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  form.SetFormVisible((wParam & 0xFF) != 0);
  return Inherited(form, msg, wParam, lParam);
}

// The sides of GetBorderSides lose GetBorderWidth each: a floating form's frame, which
// PaintMinimized draws.
LRESULT TvlmFormMessages::NcCalcSize(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (static_cast<LONG_PTR>(wParam) <= 0) return Inherited(form, msg, wParam, lParam);
  // The window's own default, not the class library's border handling.
  const LRESULT answer = DefWindowProcW(form.Handle(), msg, wParam, lParam);
  auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
  if (!params) return answer;
  const int32_t width = form.GetBorderWidth();
  const uint32_t sides = form.GetBorderSides();
  RECT& client = params->rgrc[0];
  if (sides & 1) client.left += width;
  if (sides & 2) client.top += width;
  if (sides & 4) client.right -= width;
  if (sides & 8) client.bottom -= width;
  // A window smaller than its frame keeps an empty client area, never an inverted one.
  if (client.right < client.left) client.right = client.left;
  if (client.bottom < client.top) client.bottom = client.top;
  return answer;
}

// The host frame's caption looks active while the form has the focus. The high word of
// wParam is the minimized flag, so only the low word says whether the form is activated.
LRESULT TvlmFormMessages::Activate(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND frame = form.FParentWindow;
  // A null window would make the post a message to the thread itself.
  if (frame && IsWindow(frame)) {
    if (LOWORD(wParam) != WA_INACTIVE) {
      PostMessageW(frame, WM_NCACTIVATE, 1, 0);
    } else {
      const HWND other = reinterpret_cast<HWND>(lParam);
      if (!other || (other != frame && !IsChild(frame, other))) PostMessageW(frame, WM_NCACTIVATE, 0, 0);
    }
  }
  return Inherited(form, msg, wParam, lParam);
}

LRESULT TvlmFormMessages::Paint(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT answer = Inherited(form, msg, wParam, lParam);
  if (form.FFormRegion && form.FFormRegion->FState == 3)
    form.PaintMinimized();
  else
    form.PaintNormal();
  return answer;
}

// A click into the form ends the pane's header highlight.
LRESULT TvlmFormMessages::MouseActivate(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT answer = Inherited(form, msg, wParam, lParam);
  if (form.FContainerPane) form.FContainerPane->PostRefresh(1024, !form.FInjected, form.Handle());
  return answer;
}

LRESULT TvlmFormMessages::ThemeChanged(TvlmForm& form, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (form.FTheme) form.FTheme->Refresh();
  return Inherited(form, msg, wParam, lParam);
}

// ---- WM_VLMCOMMAND sub-commands ----

LRESULT TvlmFormMessages::DialogKey(TvlmForm& form, LPARAM lParam) {
  if (!form.GetFormVisible()) return 0;
  const MSG* record = KeyRecord(lParam, L"WM_VLMCOMMAND vlmDialogKey");
  if (!record) return 0;
  const WPARAM key = record->wParam;
  const LPARAM keyData = record->lParam;
  return form.Perform(vcl::CM_DIALOGKEY, key, keyData) > 0 ? VlmMessageAck : 0;
}

// Only Enter: a dropped-down list or a key message other than its key-down goes to the
// active control (a character of it goes nowhere); its key-down is the form's dialog key.
LRESULT TvlmFormMessages::KeyMessage(TvlmForm& form, LPARAM lParam) {
  const MSG* record = MessageRecord<MSG>(lParam, L"WM_VLMCOMMAND vlmKeyMessage");
  if (!record || !IsMeaningfulKeyRecord(record->hwnd, record->message, record->wParam, L"WM_VLMCOMMAND vlmKeyMessage"))
    return 0;
  const MSG message = *record;
  if (message.wParam != kEnterKey) return 0;
  const HWND active = form.ActiveControl();
  const bool droppedDown = IsComboBox(active) && SendMessageW(active, CB_GETDROPPEDSTATE, 0, 0) == 1;
  if (droppedDown || message.message != WM_KEYDOWN) {
    if (message.message == WM_CHAR) return 0;
    if (active) SendMessageW(active, message.message, message.wParam, message.lParam);
    return VlmMessageAck;
  }
  form.Perform(vcl::CM_DIALOGKEY, kEnterKey, message.lParam);
  // The Excel forms take Enter for good; for other forms the hook goes on with it.
  return dynamic_cast<TvlmXLCustomForm*>(&form) ? VlmMessageAck : 0;
}

LRESULT TvlmFormMessages::ShortCut(TvlmForm& form, LPARAM lParam) {
  const MSG* record = KeyRecord(lParam, L"WM_VLMCOMMAND vlmShortCut");
  if (!record) return 0;
  const vcl::TWMKey key{record->message, LOWORD(record->wParam), record->lParam};
  const HWND active = form.ActiveControl();
  if (vcl::TPopupMenu* menu = active ? form.ControlPopupMenu(active) : nullptr) {
    menu->IsShortCut(key);  // the control's menu runs its item; the hook goes on anyway
    return 0;
  }
  if (form.PopupMenu) return form.PopupMenu->IsShortCut(key) ? VlmMessageAck : 0;
  return form.IsShortCut(key) ? VlmMessageAck : 0;
}

LRESULT TvlmFormMessages::RestoreFocus(TvlmForm& form, LPARAM lParam) {
  if (!form.GetFormVisible()) return VlmMessageAck;
  const HWND window = reinterpret_cast<HWND>(lParam);
  if (!window) {
    form.SetFocus();
    return VlmMessageAck;
  }
  if (!IsMessageWindow(window, L"WM_VLMCOMMAND vlmRestoreFocus")) return 0;
  if (IsWindowVisible(window)) SetFocus(window);
  return VlmMessageAck;
}

LRESULT TvlmFormMessages::DialogChar(TvlmForm& form, LPARAM lParam) {
  const MSG* record = KeyRecord(lParam, L"WM_VLMCOMMAND vlmDialogChar");
  if (!record) return 0;
  const WPARAM character = record->wParam;
  const LPARAM keyData = record->lParam;
  return form.Perform(vcl::CM_DIALOGCHAR, character, keyData) > 0 ? VlmMessageAck : 0;
}

// A failing answer of the form is logged here and counts as not allowed.
LRESULT TvlmFormMessages::ExistAllowedRegionState(TvlmForm& form, LPARAM lParam) {
  if (!IsMeaningfulRegionState(static_cast<int32_t>(lParam & 0xFF), false,
                               L"WM_VLMCOMMAND vlmExistAllowedRegionState"))
    return 0;
  try {
    return form.IsRegionStateAllowed(static_cast<int32_t>(lParam & 0xFF)) ? VlmMessageAck : 0;
  } catch (...) {
    LogException(L"TvlmForm.WndProc(WM_VLMCOMMAND, vlmExistAllowedRegionState, " +
                 std::to_wstring(static_cast<long long>(lParam)) + L") - " + vcl::CurrentExceptionMessage());
    return 0;
  }
}

}  // namespace vlm
