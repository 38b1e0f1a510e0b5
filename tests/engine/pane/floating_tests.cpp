// A form floating beside its minimized pane: where it floats for each side, its frame and
// the pane's side of the display (the gallery's clicks, the host window kept disabled
// only while a form floats, which windows may float).
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmTheme.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/hooks/vlmFormHook.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/gdiplus_environment.h"
#include "tests/engine/pane/floating_test_support.h"
#include "tests/engine/pane/pane_test_support.h"
#include "tests/engine/peer/peer_library.h"

using namespace vlm;

namespace {

using FloatingTest = vlmtest::ErrorFreePaneTest;
using vlmtest::RectIn;

using Frame = vlmtest::FloatingFrame;

// A pane whose header height and margins the case chooses.
class FixedPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  int32_t GetHeaderHeight() override { return 20; }
  TvlmContentMargins GetContentMargins() override { return margins; }
  static inline TvlmContentMargins margins{0, 0, 0, 0};
};

class FixedPaneForm : public vlmtest::StateForm<TvlmForm> {
 public:
  using StateForm::StateForm;

 protected:
  TvlmContainerPane* CreatePane() override { return vcl::Create<FixedPane>(FContainer); }
};

using vlmtest::Minimized;
using vlmtest::PlainWindow;
using vlmtest::GalleryItem;

// ---- where the form floats ----

struct PositionRow {
  const char* name;
  int32_t layout;
  bool newerPane;  // the pane window answers the redesign question; else a plain window asks
  TvlmContentMargins margins;
  uint8_t regionBorder;
  RECT pos;     // x, y, cx, cy of the pane's position
  RECT floats;  // x, y, cx, cy of the form window in the host's parent
};

// Region 200 x 150; the form floats at the region's extent plus its frame of 6 on each side.
TEST_F(FloatingTest, TheFormFloatsBesideTheStripOfEachSide) {
  Minimized<FixedPaneForm> m;
  PlainWindow older;
  const TvlmContentMargins none{0, 0, 0, 0};
  const TvlmContentMargins some{3, 2, 4, 5};
  const PositionRow rows[] = {
      {"left", wlLeft, true, none, 0, {100, 0, 24, 600}, {119, 0, 212, 600}},
      {"right", wlRight, true, none, 0, {100, 0, 300, 600}, {169, 0, 212, 600}},
      {"top", wlTop, true, none, 1, {0, 50, 800, 24}, {0, 69, 800, 164}},
      {"bottom", wlBottom, true, none, 1, {0, 400, 800, 200}, {0, 417, 800, 164}},
      {"left, margins", wlLeft, true, some, 0, {100, 10, 24, 500}, {122, 12, 212, 493}},
      {"right, margins", wlRight, true, some, 0, {100, 10, 300, 500}, {165, 12, 212, 493}},
      {"top, margins", wlTop, true, some, 1, {10, 50, 700, 24}, {13, 71, 693, 164}},
      {"bottom, margins", wlBottom, true, some, 1, {10, 400, 700, 200}, {13, 412, 693, 164}},
      {"left, older pane: no header", wlLeft, false, none, 0, {100, 0, 24, 600}, {99, 0, 212, 600}},
      {"right, older pane: no header", wlRight, false, none, 0, {100, 0, 300, 600}, {189, 0, 212, 600}},
      {"client: as asked", wlClient, true, some, 0, {5, 6, 300, 200}, {5, 6, 300, 200}},
  };
  for (const PositionRow& row : rows) {
    FixedPane::margins = row.margins;
    m.form->FLayout = row.layout;
    m.form->FRegionBorder = row.regionBorder;
    m.form->FRegionWidth = 200;
    m.form->FRegionHeight = 150;
    WINDOWPOS pos{};
    pos.x = row.pos.left;
    pos.y = row.pos.top;
    pos.cx = row.pos.right;
    pos.cy = row.pos.bottom;
    m.form->ShowFloating(row.newerPane ? m.pane->Handle() : older.get(), pos);
    const RECT at = RectIn(m.form->Handle(), m.frame.frame());
    EXPECT_EQ(at, (RECT{row.floats.left, row.floats.top, row.floats.left + row.floats.right,
                        row.floats.top + row.floats.bottom}))
        << row.name;
    m.form->HideAsModal();
  }
  FixedPane::margins = {0, 0, 0, 0};
  m.form->FLayout = wlLeft;
}

// The form leaves the pane for the host's parent, on top, framed and watched; hidden
// again, it has no frame, no parent and no watch, and the host clips as before.
TEST_F(FloatingTest, FloatingFormIsFramedWatchedAndClippedAndComesBackWhole) {
  Minimized<> m;
  const HWND form = m.form->Handle();
  const LONG_PTR clipBits = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  const LONG_PTR hostClip = GetWindowLongPtrW(m.frame.host(), GWL_STYLE) & clipBits;
  ASSERT_NE(hostClip, clipBits) << "the case needs a host that does not clip both";
  EXPECT_EQ(m.form->GetBorderWidth(), 0);

  m.pane->SetFloatingForm(form);
  ASSERT_EQ(m.pane->GetFloatingForm(), form);
  EXPECT_TRUE(m.form->FFloating);
  EXPECT_EQ(m.form->GetBorderWidth(), 6);
  EXPECT_EQ(m.form->GetBorderSides(), 15u);
  EXPECT_EQ(GetParent(form), m.frame.frame());
  EXPECT_TRUE(IsWindowVisible(form));
  EXPECT_EQ(GetWindow(m.frame.frame(), GW_CHILD), form) << "at the top of the z-order";
  EXPECT_TRUE(m.form->GetActive());
  EXPECT_EQ(GetWindowLongPtrW(m.frame.host(), GWL_STYLE) & clipBits, clipBits);
  EXPECT_FALSE(m.HostEnabled()) << "the base pane disables the host window while a form floats";
  ASSERT_NE(m.form->FormHook(), nullptr);
  EXPECT_EQ(m.form->FormHook()->OwnerWindow(), m.pane->Handle());
  EXPECT_EQ(m.form->FormHook()->Watcher(), nullptr) << "only kind 13 is watched for the cursor";

  m.pane->SetFloatingForm(nullptr);
  EXPECT_EQ(m.pane->GetFloatingForm(), nullptr);
  EXPECT_FALSE(m.form->FFloating);
  EXPECT_EQ(m.form->FormHook(), nullptr);
  EXPECT_EQ(m.form->GetBorderWidth(), 0);
  EXPECT_FALSE(IsWindowVisible(form));
  EXPECT_NE(GetParent(form), m.frame.frame());
  EXPECT_EQ(GetWindowLongPtrW(m.frame.host(), GWL_STYLE) & clipBits, hostClip);
  EXPECT_TRUE(m.HostEnabled());
}

TEST_F(FloatingTest, FormOfKind13FloatsWithACursorWatcher) {
  Minimized<> m(wlLeft, 13);
  m.pane->SetFloatingForm(m.form->Handle());
  ASSERT_NE(m.form->FormHook(), nullptr);
  EXPECT_EQ(m.form->FormHook()->Mode(), TvlmFormHook::kWatchMouseLeave);
  EXPECT_NE(m.form->FormHook()->Watcher(), nullptr);
  m.pane->SetFloatingForm(nullptr);
}

// Ending a display that never began touches nothing else: the focus stays where it is.
TEST_F(FloatingTest, EndingWithoutFloatingOnlyClearsTheFlag) {
  Minimized<> m;
  PlainWindow other;
  ShowWindow(other.get(), SW_SHOWNOACTIVATE);
  SetFocus(other.get());
  const HWND focus = GetFocus();
  m.form->EndFloating();
  EXPECT_FALSE(m.form->FFloating);
  EXPECT_EQ(GetFocus(), focus);
}

// Ending a display gives the keyboard focus to the host's frame.
TEST_F(FloatingTest, EndingADisplayGivesTheFocusToTheFrame) {
  Minimized<> m;
  m.pane->SetFloatingForm(m.form->Handle());
  ASSERT_TRUE(m.form->FFloating);
  PlainWindow other;
  ShowWindow(other.get(), SW_SHOWNOACTIVATE);
  SetFocus(other.get());
  ASSERT_NE(GetFocus(), m.frame.frame());
  m.form->EndFloating();
  EXPECT_FALSE(m.form->FFloating);
  EXPECT_EQ(m.form->FormHook(), nullptr);
  EXPECT_EQ(GetFocus(), m.frame.frame());
  m.pane->SetFloatingForm(nullptr);
}

size_t ThreadsOfThisProcess() {
  size_t count = 0;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snapshot);
  return count;
}

// Floating again ends the display before: one watch (and one cursor thread) at a time.
TEST_F(FloatingTest, FloatingAFormThatFloatsKeepsOneWatch) {
  Minimized<> m(wlLeft, 13);
  const size_t before = ThreadsOfThisProcess();
  m.pane->SetFloatingForm(m.form->Handle());
  ASSERT_NE(m.form->FormHook(), nullptr);
  const size_t floating = ThreadsOfThisProcess();
  EXPECT_EQ(floating, before + 1) << "the cursor watcher";
  WINDOWPOS pos{};
  pos.x = 10, pos.y = 20, pos.cx = 24, pos.cy = 300;
  for (int i = 0; i < 3; ++i) m.form->ShowFloating(m.pane->Handle(), pos);
  EXPECT_TRUE(m.form->FFloating);
  ASSERT_NE(m.form->FormHook(), nullptr);
  EXPECT_EQ(ThreadsOfThisProcess(), floating);
  m.pane->SetFloatingForm(nullptr);
  m.form->EndFloating();
  EXPECT_EQ(m.form->FormHook(), nullptr);
  EXPECT_EQ(ThreadsOfThisProcess(), before);
}

// A form without a splitter keeps its extent across the region's side; the rest follows.
TEST_F(FloatingTest, FixedSizeFormKeepsItsExtentWhenThePaneMovesIt) {
  struct Row {
    int32_t layout;
    bool splitter;
    RECT expected;  // from the request {30, 40, 300, 250}
  } rows[] = {
      {wlTop, false, {30, 40, 0, 0}},  // width and height: as before, filled in below
      {wlLeft, false, {30, 40, 0, 0}},
      {wlTop, true, {30, 40, 330, 290}},
  };
  for (const Row& row : rows) {
    Minimized<> m(row.layout, itExcelWorkbookArea, row.splitter);
    m.pane->SetFloatingForm(m.form->Handle());
    ASSERT_EQ(m.pane->GetFloatingForm(), m.form->Handle());
    const RECT before = RectIn(m.form->Handle(), m.frame.frame());
    WINDOWPOS pos{};
    pos.x = 30;
    pos.y = 40;
    pos.cx = 300;
    pos.cy = 250;
    EXPECT_EQ(SendMessageW(m.form->Handle(), WM_VLMSETFLOATINGPOS, 0, reinterpret_cast<LPARAM>(&pos)), VlmMessageAck);
    const RECT at = RectIn(m.form->Handle(), m.frame.frame());
    RECT expected = row.expected;
    if (!row.splitter) {
      const bool side = row.layout == wlLeft;
      expected.right = 30 + (side ? before.right - before.left : 300);
      expected.bottom = 40 + (side ? 250 : before.bottom - before.top);
    }
    EXPECT_EQ(at, expected) << row.layout << (row.splitter ? " with" : " without") << " splitter";
    m.pane->SetFloatingForm(nullptr);
  }
}

// ---- the frame ----

struct FrameRow {
  int32_t hostVersion;
  bool themeColors;
  bool whiteLines;
};

// Read in the band: the outer line at 0, the band face between, the inner line at 5.
TEST_F(FloatingTest, TheFramePaintsItsBandLinesAndOlderHostsWhiteLines) {
  const FrameRow rows[] = {
      {hvVersion9, false, true},  {hvVersion10, false, true}, {hvVersion11, true, false},
      {hvVersion12, true, false}, {hvVersion14, true, false}, {0, false, false},
  };
  Minimized<> m;
  m.pane->SetFloatingForm(m.form->Handle());
  ASSERT_TRUE(m.form->FFloating);
  m.form->FTheme->FFrameLineColor = MakeColorRGB(0x20, 0x40, 0x80);
  m.form->FTheme->FFrameFaceColor = MakeColorRGB(0xC0, 0xA0, 0x60);
  const HWND window = m.form->Handle();
  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  const int savedVersion = m.form->FHostVersion;
  for (const FrameRow& row : rows) {
    vlmtest::PumpPaneMessages();
    m.form->FHostVersion = row.hostVersion;
    m.form->PaintMinimized();
    const COLORREF line =
        ARGBToColorRef(row.themeColors ? m.form->FTheme->FFrameLineColor : SysColorToARGB(COLOR_BTNSHADOW));
    const COLORREF face = ARGBToColorRef(row.themeColors ? m.form->FTheme->FFrameFaceColor
                                                         : DarkenColor(SysColorToARGB(COLOR_BTNFACE), 3));
    const COLORREF white = RGB(255, 255, 255);
    const HDC dc = GetWindowDC(window);
    const std::string what = "host version " + std::to_string(row.hostVersion);
    EXPECT_EQ(GetPixel(dc, 0, 0), line) << what;
    EXPECT_EQ(GetPixel(dc, w - 1, h / 2), line) << what << ": the right line";
    EXPECT_EQ(GetPixel(dc, w / 2, h - 1), line) << what << ": the bottom line";
    EXPECT_EQ(GetPixel(dc, 1, 1), row.whiteLines ? white : face) << what;
    EXPECT_EQ(GetPixel(dc, 2, 2), face) << what;
    EXPECT_EQ(GetPixel(dc, 4, h / 2), row.whiteLines ? white : face) << what;
    EXPECT_EQ(GetPixel(dc, 5, h / 2), line) << what << ": the inner line";
    EXPECT_EQ(GetPixel(dc, w - 6, h / 2), line) << what << ": the inner line's right edge";
    ReleaseDC(window, dc);
  }
  m.form->FHostVersion = savedVersion;
  m.pane->SetFloatingForm(nullptr);
}

// ---- the pane's side ----


// The first item floats its form, another item switches to its form, the floating
// form's item ends the display.
TEST_F(FloatingTest, GalleryItemsFloatSwitchAndCloseTheirForms) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  Minimized<> m;
  void* second = peer.Create(m.frame.host(), m.frame.frame(), wlLeft, itExcelWorkbookArea, L"peer");
  vlmtest::PumpPaneMessages();
  ASSERT_EQ(m.pane->GetContainer()->Count(), 2);
  const HWND own = m.pane->GetFormEntry(0)->FormWindow;
  const HWND other = m.pane->GetFormEntry(1)->FormWindow;
  ASSERT_EQ(own, m.form->Handle());

  auto click = [&](int32_t index) {
    TvlmPanePartGalleryItem* item = GalleryItem(m.pane->MainParts(), index);
    ASSERT_NE(item, nullptr) << index;
    m.pane->GalleryItemClick(item);
    EXPECT_EQ(item->State, psNormal);
    vlmtest::PumpPaneMessages();
  };
  click(0);
  EXPECT_EQ(m.pane->GetFloatingForm(), own);
  EXPECT_TRUE(IsWindowVisible(own));
  EXPECT_TRUE(m.pane->IsFloatingIndex(0));
  click(1);
  EXPECT_EQ(m.pane->GetFloatingForm(), other);
  EXPECT_FALSE(IsWindowVisible(own));
  EXPECT_FALSE(m.form->FFloating);
  EXPECT_TRUE(IsWindowVisible(other));
  EXPECT_EQ(GetParent(other), m.frame.frame());
  EXPECT_TRUE(m.pane->IsFloatingIndex(1));
  EXPECT_FALSE(m.HostEnabled());
  click(1);
  EXPECT_EQ(m.pane->GetFloatingForm(), nullptr);
  EXPECT_FALSE(IsWindowVisible(other));
  EXPECT_FALSE(m.pane->IsFloatingIndex(1));
  EXPECT_TRUE(m.HostEnabled());
  EXPECT_TRUE(m.pane->PaneShown());

  // A click that names no item changes nothing: the pane stays, and so does the form.
  click(0);
  m.pane->GalleryItemClick(nullptr);
  EXPECT_TRUE(m.pane->PaneShown());
  EXPECT_EQ(m.pane->GetFloatingForm(), own);
  m.pane->SetFloatingForm(nullptr);

  peer.Hide(second);
  peer.Free(second);
}

// A window that does not float leaves nothing floating and the host window usable.
TEST_F(FloatingTest, AWindowThatRefusesToFloatLeavesTheHostWindowEnabled) {
  Minimized<> m;
  PlainWindow plain;
  m.pane->SetFloatingForm(plain.get());
  EXPECT_EQ(m.pane->GetFloatingForm(), nullptr);
  EXPECT_TRUE(m.HostEnabled());
}

// The floating form becomes the host window's insert-after window: a message may name
// only a form of the place, never another window of this process or of another one.
TEST_F(FloatingTest, OnlyAFormOfThePlaceFloatsByMessage) {
  Minimized<> m;
  const HWND paneWindow = m.pane->Handle();
  PlainWindow plain;
  Log()->Clear();
  for (const HWND window : {m.frame.host(), m.frame.frame(), plain.get(), GetDesktopWindow()}) {
    EXPECT_EQ(SendMessageW(paneWindow, WM_VLMCONTAINERSHOWFLOATING, reinterpret_cast<WPARAM>(window), 0), 0);
    EXPECT_EQ(m.pane->GetFloatingForm(), nullptr);
  }
  EXPECT_TRUE(m.HostEnabled());
  EXPECT_NE(Log()->GetText().find(L"*!* WM_VLMCONTAINERSHOWFLOATING"), std::wstring::npos);

  EXPECT_EQ(SendMessageW(paneWindow, WM_VLMCONTAINERSHOWFLOATING, reinterpret_cast<WPARAM>(m.form->Handle()), 0),
            VlmMessageAck);
  EXPECT_EQ(m.pane->GetFloatingForm(), m.form->Handle());
  EXPECT_EQ(SendMessageW(paneWindow, WM_VLMCONTAINERSHOWFLOATING, 0, 0), VlmMessageAck);
  EXPECT_EQ(m.pane->GetFloatingForm(), nullptr);
}

// The form's floating messages read their records only where they are readable.
TEST_F(FloatingTest, FloatingMessagesRefuseUnreadableRecordsAndForeignPanes) {
  Minimized<> m;
  const HWND form = m.form->Handle();
  WINDOWPOS pos{};
  EXPECT_EQ(SendMessageW(form, WM_VLMREDESIGNSUPPORT, 2, 0), VlmMessageAck);
  EXPECT_EQ(SendMessageW(form, WM_VLMREDESIGNSUPPORT, 1, 0), 0);
  for (const LPARAM bad : {LPARAM{0}, LPARAM{1}, LPARAM{0x1234}}) {
    EXPECT_EQ(SendMessageW(form, WM_VLMSHOWFLOATING, reinterpret_cast<WPARAM>(m.pane->Handle()), bad), 0);
    EXPECT_EQ(SendMessageW(form, WM_VLMSETFLOATINGPOS, 0, bad), 0);
  }
  EXPECT_EQ(SendMessageW(form, WM_VLMSHOWFLOATING, 0x1234, reinterpret_cast<LPARAM>(&pos)), 0);
  EXPECT_FALSE(m.form->FFloating);

  // Readable positions that no child window can take: to float at, or to move to while
  // floating.
  auto position = [](int x, int y, int cx, int cy, HWND window = nullptr) {
    WINDOWPOS p{};
    p.hwnd = window;
    p.x = x, p.y = y, p.cx = cx, p.cy = cy;
    return p;
  };
  const WINDOWPOS odd[] = {position(10, 10, -1, 200), position(40000, 10, 100, 100),
                           position(32000, 32000, 1000, 1000), position(10, 10, 100, 100, GetDesktopWindow())};
  for (const WINDOWPOS& p : odd) {
    Log()->Clear();
    EXPECT_EQ(SendMessageW(form, WM_VLMSHOWFLOATING, reinterpret_cast<WPARAM>(m.pane->Handle()),
                           reinterpret_cast<LPARAM>(&p)),
              0);
    EXPECT_NE(Log()->GetText().find(L"*!* WM_VLMSHOWFLOATING"), std::wstring::npos);
    EXPECT_FALSE(m.form->FFloating);
  }
  m.pane->SetFloatingForm(form);
  ASSERT_TRUE(m.form->FFloating);
  const RECT floating = RectIn(form, GetParent(form));
  for (const WINDOWPOS& p : odd) {
    Log()->Clear();
    EXPECT_EQ(SendMessageW(form, WM_VLMSETFLOATINGPOS, 0, reinterpret_cast<LPARAM>(&p)), 0);
    EXPECT_NE(Log()->GetText().find(L"*!* WM_VLMSETFLOATINGPOS"), std::wstring::npos);
  }
  const RECT after = RectIn(form, GetParent(form));
  EXPECT_TRUE(EqualRect(&floating, &after));
  m.pane->SetFloatingForm(nullptr);
}

class RestoringForm : public vlmtest::StateForm<TvlmForm> {
 public:
  using StateForm::StateForm;
  bool GetRestoreFromMinimizedState() override { return true; }
};

// A form that restores its region instead of floating: nothing floats, the host window is
// usable, and once the request is done the region is back to normal.
TEST_F(FloatingTest, AFormThatRestoresInsteadOfFloatingComesBackNormal) {
  Minimized<RestoringForm> m;
  m.pane->SetFloatingForm(m.form->Handle());
  EXPECT_EQ(m.pane->GetFloatingForm(), nullptr);
  EXPECT_FALSE(m.form->FFloating);
  EXPECT_TRUE(m.HostEnabled());
  EXPECT_EQ(m.form->RegionState(), 3) << "not before the request is done";
  vlmtest::PumpPaneMessages();
  EXPECT_EQ(m.form->RegionState(), 1);
  EXPECT_EQ(GetParent(m.form->Handle()), m.pane->Handle());
}

// Hiding or moving as a floating form is only for a form that floats: a docked form
// stays in its pane, whoever asks.
TEST_F(FloatingTest, ADockedFormIgnoresFloatingHideAndMove) {
  Minimized<> m(wlLeft, itExcelWorkbookArea, true, 1);
  const HWND form = m.form->Handle();
  ASSERT_TRUE(IsWindowVisible(form));
  ASSERT_EQ(GetParent(form), m.pane->Handle());
  const RECT before = RectIn(form, m.pane->Handle());
  WINDOWPOS pos{};
  pos.x = 30;
  pos.y = 40;
  pos.cx = 300;
  pos.cy = 250;
  EXPECT_EQ(SendMessageW(form, WM_VLMSETFLOATINGPOS, 0, reinterpret_cast<LPARAM>(&pos)), 0);
  PostMessageW(form, WM_VLMHIDEFLOATING, 0, 0);
  vlmtest::PumpPaneMessages();
  EXPECT_TRUE(IsWindowVisible(form));
  EXPECT_EQ(GetParent(form), m.pane->Handle());
  EXPECT_EQ(RectIn(form, m.pane->Handle()), before);
}

}  // namespace
