// The pane's highlight: the blink count and interval rules, the timer that drives them,
// what the header, the hidden bar and the gallery show, and the pane going mid-blink.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmContainerPaneHighlight.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/hand_input.h"
#include "tests/engine/pane/pane_test_support.h"
#include "tests/engine/peer/peer_library.h"

using namespace vlm;

namespace {

// Where a host's main window is: captioned, bordered, off the screen's origin.
class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmHighlightTestWindow") { vlmtest::MakeUserFrame(frame()); }
};

class HighlightTest : public vlmtest::ErrorFreePaneTest {
 protected:
  void SetUp() override {
    vlmtest::ErrorFreePaneTest::SetUp();
    form = vcl::Create<vlmtest::StateForm<TvlmForm>>(nullptr);
    AppWindowProperty prop = vlmtest::Placement(frame, wlLeft);
    prop.Splitter = 1;
    prop.IsHiddenStateAllowed = 1;
    prop.AlwaysShowHeader = 1;
    form->ApplyAppWindowProperty(&prop);
    form->ShowInternal();
    pane = form->FContainerPane;
    vlmtest::PumpPaneMessages();
  }
  void TearDown() override {
    vcl::Free(form);
    vlmtest::ErrorFreePaneTest::TearDown();
  }
  LRESULT Send(HighlightParams params) {
    return SendMessageW(frame.host(), WM_VLMCOMMAND, vlmHighlight, reinterpret_cast<LPARAM>(&params));
  }
  TvlmHighlightController& Blink() const { return *pane->BlinkController(); }

  Frame frame;
  vlmtest::StateForm<TvlmForm>* form = nullptr;
  TvlmContainerPane* pane = nullptr;
};

// The longest interval keeps the real timer out of the way: the ticks are driven here.
TEST_F(HighlightTest, TheCountRule) {
  struct Case {
    uint32_t count;
    int lights;     // times the highlight goes on, the last for good
    int intervals;  // ticks until the timer stops
  } cases[] = {
      {0, 2, 3}, {1, 2, 3}, {2, 2, 3}, {3, 3, 5}, {10, 10, 19}, {256, 256, 511},
      // Counts past the bound are taken as the bound, not as years of blinking.
      {257, 256, 511}, {0x80000000u, 256, 511}, {0xFFFFFFFFu, 256, 511},
  };
  ShowWindow(pane->Handle(), SW_HIDE);  // a hidden pane is not painted at every switch
  for (const Case& c : cases) {
    EXPECT_EQ(Send({TvlmHighlightController::kMaxInterval, c.count, wlLeft, 0, form->Handle()}), VlmMessageAck);
    ASSERT_TRUE(Blink().TimerRunning()) << c.count;
    EXPECT_FALSE(pane->Highlighted) << "blinking starts dark";
    int lights = 0;
    int intervals = 0;
    while (Blink().TimerRunning() && intervals < 2000) {
      const bool before = pane->Highlighted;
      Blink().Tick();
      ++intervals;
      if (!before && pane->Highlighted) ++lights;
    }
    EXPECT_EQ(lights, c.lights) << c.count;
    EXPECT_EQ(intervals, c.intervals) << c.count;
    EXPECT_TRUE(pane->Highlighted) << c.count << ": lit at the end";
    EXPECT_TRUE(Blink().Stopped()) << c.count;
    pane->SetHighlight(false);
  }
}

TEST_F(HighlightTest, IntervalsOutsideTheBoundsAreFitted) {
  struct Case {
    uint32_t asked, taken;
  } cases[] = {{0, 10}, {9, 10}, {10, 10}, {500, 500}, {10000, 10000}, {10001, 10000}, {0xFFFFFFFFu, 10000}};
  for (const Case& c : cases) {
    Send({c.asked, 3, wlLeft, 0, form->Handle()});
    EXPECT_EQ(Blink().Interval(), c.taken) << c.asked;
    Blink().Stop();
  }
}

TEST_F(HighlightTest, ARequestWithTheSameIntervalDoesNotRestartTheCount) {
  Send({10000, 5, wlLeft, 0, form->Handle()});
  Blink().Tick();
  Blink().Tick();
  ASSERT_EQ(Blink().Remaining(), 3);
  Send({10000, 9, wlLeft, 0, form->Handle()});
  EXPECT_EQ(Blink().Remaining(), 3) << "the blinking in progress goes on";
  Send({9000, 9, wlLeft, 0, form->Handle()});
  EXPECT_EQ(Blink().Remaining(), 8) << "another interval restarts it";
  EXPECT_EQ(Blink().Interval(), 9000u);
  EXPECT_FALSE(pane->Highlighted);
}

TEST_F(HighlightTest, RequestsThatAreNotForThisPaneChangeNothing) {
  // Another layout passes on; a window that is none of this process is refused.
  EXPECT_NE(Send({50, 3, wlTop, 0, form->Handle()}), VlmMessageAck);
  EXPECT_FALSE(Blink().TimerRunning());
  Send({50, 3, wlLeft, 0, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0))});
  EXPECT_FALSE(Blink().TimerRunning());
  Send({50, 3, wlLeft, 0, nullptr});
  EXPECT_FALSE(Blink().TimerRunning());
  // An unreadable record is refused by the link.
  EXPECT_EQ(SendMessageW(frame.host(), WM_VLMCOMMAND, vlmHighlight, 16), 0);
  EXPECT_FALSE(Blink().TimerRunning());
}

TEST_F(HighlightTest, TheTimerBlinksAndTheHeaderStaysLitUntilTheFormIsActive) {
  const DWORD start = GetTickCount();
  Send({20, 3, wlLeft, 0, form->Handle()});
  while (Blink().TimerRunning() && GetTickCount() - start < 3000) vlmtest::PumpPaneMessages();
  EXPECT_FALSE(Blink().TimerRunning());
  EXPECT_GE(GetTickCount() - start, 5u * 20u - 20u) << "five intervals";
  EXPECT_TRUE(pane->Highlighted);
  EXPECT_TRUE(pane->IsHeaderHighlighted());
  EXPECT_TRUE(pane->IsHighlightedIndex(0)) << "the form's gallery entry, alone in the place";
  EXPECT_FALSE(pane->IsHighlightedIndex(1));
  EXPECT_FALSE(pane->IsSplitterHighlighted()) << "the region is not hidden";
  form->FActiveInstance = true;
  EXPECT_FALSE(pane->IsHeaderHighlighted()) << "the active form needs no highlight";
  form->FActiveInstance = false;
  pane->StopHighlight(frame.host());
  EXPECT_TRUE(pane->Highlighted) << "another window's end changes nothing";
  pane->StopHighlight(form->Handle());
  EXPECT_FALSE(pane->Highlighted);
}

TEST_F(HighlightTest, TheHiddenBarShowsTheHighlight) {
  form->SetRegionState(2);
  pane->SetHighlight(true);
  EXPECT_TRUE(pane->IsSplitterHighlighted());
  EXPECT_FALSE(pane->IsHeaderHighlighted());
}

// The thread is waited for and the tick window goes with the pane: a pane freed
// mid-blink, even with the longest interval, leaves nothing that ticks.
TEST_F(HighlightTest, APaneFreedWhileBlinkingGoesAtOnce) {
  for (uint32_t interval : {10u, 10000u}) {
    Send({interval, 256, wlLeft, 0, form->Handle()});
    ASSERT_TRUE(Blink().TimerRunning());
    vlmtest::PumpPaneMessages();
    const DWORD start = GetTickCount();
    vcl::Free(form);
    EXPECT_LT(GetTickCount() - start, 1000u) << interval;
    vlmtest::PumpPaneMessages();
    Sleep(50);
    vlmtest::PumpPaneMessages();
    SetUp();
  }
}

// A pane that notes the threads its header is painted on.
class WatchedPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  void PaintHeaderBackground(TvlmGPGraphics& graphics, const RECT& rect, int32_t count,
                             bool useSystemColors) override {
    ++paints;
    if (GetCurrentThreadId() != uiThread) ++foreignPaints;
    TvlmContainerPane::PaintHeaderBackground(graphics, rect, count, useSystemColors);
  }
  static inline DWORD uiThread = 0;
  static inline std::atomic<int> paints{0};
  static inline std::atomic<int> foreignPaints{0};
};

class WatchedForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;

 protected:
  TvlmContainerPane* CreatePane() override { return vcl::Create<WatchedPane>(FContainer); }
};

// The blinking repaints the header, and the tree is rebuilt meanwhile: both on the
// user-interface thread, never on the timer's.
TEST_F(HighlightTest, TheTimerThreadNeverPaintsOrWalksTheParts) {
  vcl::Free(form);
  form = nullptr;
  WatchedPane::uiThread = GetCurrentThreadId();
  auto* watched = vcl::Create<WatchedForm>(nullptr);
  AppWindowProperty prop = vlmtest::Placement(frame, wlLeft);
  prop.Splitter = 1;
  prop.AlwaysShowHeader = 1;
  watched->ApplyAppWindowProperty(&prop);
  watched->ShowInternal();
  vlmtest::PumpPaneMessages();
  TvlmContainerPane* shown = watched->FContainerPane;
  WatchedPane::paints = 0;
  WatchedPane::foreignPaints = 0;
  Send({10, 20, wlLeft, 0, watched->Handle()});
  const DWORD start = GetTickCount();
  while (shown->BlinkController()->TimerRunning() && GetTickCount() - start < 5000) {
    shown->UpdatePartBounds(shown->FPanePos.cx, shown->FPanePos.cy);
    vlmtest::PumpPaneMessages();
  }
  EXPECT_FALSE(shown->BlinkController()->TimerRunning());
  EXPECT_GE(WatchedPane::paints.load(), 20);
  EXPECT_EQ(WatchedPane::foreignPaints.load(), 0);
  vcl::Free(watched);
}

// In a place of three forms the highlighted form's gallery entry comes first and is the
// one lit; a form outside the place moves nothing.
TEST_F(HighlightTest, TheHighlightedFormLeadsTheGallery) {
  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  void* second = peer.Create(frame.host(), frame.frame(), wlLeft, itExcelWorkbookArea, L"Second");
  void* third = peer.Create(frame.host(), frame.frame(), wlLeft, itExcelWorkbookArea, L"Third");
  vlmtest::PumpPaneMessages();
  ASSERT_EQ(pane->GetContainer()->Count(), 3);
  const HWND thirdWindow = peer.Info(third).formWindow;
  Send({10000, 3, wlLeft, 0, thirdWindow});
  EXPECT_EQ(pane->GetFirstGalleryIndex(), 2);
  Blink().Tick();
  ASSERT_TRUE(pane->Highlighted);
  EXPECT_TRUE(pane->IsHighlightedIndex(2));
  EXPECT_FALSE(pane->IsHighlightedIndex(0));
  Blink().Stop();
  pane->SetFirstGalleryIndex(1);
  Send({5000, 3, wlLeft, 0, frame.host()});
  EXPECT_EQ(pane->GetFirstGalleryIndex(), 1) << "not a form of the place";
  EXPECT_FALSE(pane->IsHighlightedIndex(2));
  for (void* other : {second, third}) {
    peer.Hide(other);
    peer.Free(other);
  }
}

}  // namespace
