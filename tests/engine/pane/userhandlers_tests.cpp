// User code reached from the pane's mouse input: a part's click, and whatever runs while
// the pane's forms menu is shown (the menu's loop dispatches it). Such code may free the
// pane with its form, show a message box (a nested loop), or pop the menu up again.
// The pane, its parts and its menu live on pages that fault once freed.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Menus.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmContainerPaneMenu.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneParts.h"
#include "tests/common/user_answers.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/guarded_memory.h"
#include "tests/engine/hand_input.h"
#include "tests/engine/pane/pane_test_support.h"
#include "tests/engine/peer/peer_library.h"

using namespace vlm;

namespace {

using vlmtest::HandMouse;

class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmUserHandlersTestWindow") { vlmtest::MakeUserFrame(frame(), 131, 97); }
};

constexpr wchar_t kBoxCaption[] = L"Pane handler";


// A window of the test program: what is posted to it runs inside whatever loop takes it,
// as a timer or a posted notification of the add-in would.
constexpr UINT kRunUserCode = WM_APP + 21;
std::function<void()>* g_userCode = nullptr;
LRESULT CALLBACK UserCodeProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRunUserCode && g_userCode && *g_userCode) {
    const std::function<void()> code = *g_userCode;
    code();
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// The first part of the class with room on the pane, depth first.
TvlmPanePart* FindPart(TvlmPanePart* part, const std::wstring& name) {
  if (!part) return nullptr;
  if (name == part->ClassName() && part->Bounds.right > part->Bounds.left && part->Bounds.bottom > part->Bounds.top)
    return part;
  for (int32_t i = 0; i < part->ChildCount(); ++i)
    if (TvlmPanePart* found = FindPart(part->GetChild(i), name)) return found;
  return nullptr;
}

enum class Does { FreesThePane, ShowsAMessageBox, PopsTheMenuUpAgain, FreesThePaneAndFails };

const char* Name(Does does) {
  switch (does) {
    case Does::FreesThePane:
      return "frees the pane";
    case Does::ShowsAMessageBox:
      return "shows a message box";
    case Does::FreesThePaneAndFails:
      return "frees the pane and fails";
    default:
      return "pops the menu up again";
  }
}

class UserHandlersTest : public vlmtest::ErrorFreePaneTest {
 protected:
  void SetUp() override {
    vlmtest::ErrorFreePaneTest::SetUp();
    ASSERT_TRUE(peer.Loaded());
    userWindow = vlmtest::CreateTestWindow(L"VlmUserCodeWindow", &UserCodeProc, WS_POPUP, 0, 0, 1, 1);
    g_userCode = &userCode;
  }
  // Made while the guard is on, so that the pane and everything it makes get pages.
  void Place(bool withPeers = true) {
    Prepare();
    Show(withPeers);
  }
  // The form, with its pane, ready for its first show.
  void Prepare() {
    form = vcl::Create<TvlmForm>(nullptr);
    AppWindowProperty prop = vlmtest::Placement(frame, wlLeft, itExcelWorkbookArea, L"Own");
    prop.Splitter = 1;
    prop.IsHiddenStateAllowed = 1;
    prop.AlwaysShowHeader = 1;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    pane = form->FContainerPane;
  }
  void Show(bool withPeers) {
    if (form) form->ShowInternal();
    // Two forms of another add-in's engine share the place: the menu lists three.
    for (const wchar_t* caption : {L"Second", L"Third"})
      if (withPeers) peers.push_back(peer.Create(frame.host(), frame.frame(), wlLeft, itExcelWorkbookArea, caption));
    vlmtest::PumpPaneMessages();
    SetForegroundWindow(frame.frame());
  }
  // Between the rows of a table and at the end.
  void Clear() {
    HandMouse::ReleaseIfHeld();
    if (GetCapture()) ReleaseCapture();
    userCode = nullptr;
    for (void* other : peers) {
      peer.Hide(other);
      peer.Free(other);
    }
    peers.clear();
    vcl::Free(form);
    form = nullptr;
    pane = nullptr;
    vlmtest::PumpPaneMessages();
  }
  void TearDown() override {
    Clear();
    g_userCode = nullptr;
    DestroyWindow(userWindow);
    vlmtest::ErrorFreePaneTest::TearDown();
  }
  // What the user's code does. Freeing takes the pane with its form; the place goes to
  // the other add-in's forms.
  void Act(Does does) {
    switch (does) {
      case Does::FreesThePane: {
        TvlmForm* going = form;
        form = nullptr;
        pane = nullptr;
        vcl::Free(going);
        break;
      }
      case Does::ShowsAMessageBox:
        MessageBoxW(nullptr, L"handled", kBoxCaption, MB_OK);
        break;
      case Does::PopsTheMenuUpAgain:
        if (pane) pane->MenuButtonClick(pane->MainParts()->Header);
        break;
      case Does::FreesThePaneAndFails:
        Act(Does::FreesThePane);
        throw vcl::Exception(L"the handler failed");
    }
  }
  POINT Screen(const RECT& bounds) const {
    POINT point{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    ClientToScreen(pane->Handle(), &point);
    return point;
  }
  // A click by hand: there in 20 moves, press, release.
  void ClickAt(POINT screen) {
    HandMouse::Glide(screen);
    ASSERT_EQ(WindowFromPoint(screen), pane->Handle());
    HandMouse::Press();
    HandMouse::Release();
  }

  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  Frame frame;
  TvlmForm* form = nullptr;
  TvlmContainerPane* pane = nullptr;
  std::vector<void*> peers;
  HWND userWindow = nullptr;
  std::function<void()> userCode;
};

// The grip of the splitter bar is clicked by hand; its click is the user's handler.
TEST_F(UserHandlersTest, APartsClickHandler) {
  for (Does does : {Does::FreesThePane, Does::ShowsAMessageBox, Does::FreesThePaneAndFails}) {
    SCOPED_TRACE(Name(does));
    vlmtest::GuardedObjects heap;
    ASSERT_TRUE(heap.Works());
    Place();
    TvlmPanePart* grip = pane->MainParts()->Splitter ? pane->MainParts()->Splitter->Grip : nullptr;
    ASSERT_NE(grip, nullptr);
    int clicks = 0;
    grip->OnClick = [this, does, &clicks](TvlmPanePart*) {
      ++clicks;
      Act(does);
    };
    const POINT at = Screen(grip->Bounds);
    {
      vlmtest::BoxAnswerer answerer(kBoxCaption);
      ClickAt(at);
      vlmtest::PumpPaneMessages();
      EXPECT_EQ(answerer.Answered(), does == Does::ShowsAMessageBox ? 1 : 0);
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(heap.Faults(), 0);
    EXPECT_EQ(GetCapture(), nullptr) << "no capture is left behind";
    if (does == Does::FreesThePaneAndFails) {
      // The failure reaches the pane's window procedure, which reports it.
      ASSERT_EQ(manager.locations.size(), 1u);
      EXPECT_NE(manager.locations[0].find(L"the handler failed"), std::wstring::npos) << manager.locations[0];
      manager.locations.clear();
    }
    if (does != Does::ShowsAMessageBox) {
      EXPECT_EQ(peer.Info(peers[0]).containerCount, 2) << "the other add-in's forms keep the place";
    } else {
      // The pane goes on answering the hand (a click later than a double click's).
      Sleep(GetDoubleClickTime() + 50);
      vlmtest::BoxAnswerer answerer(kBoxCaption);
      ClickAt(at);
      EXPECT_EQ(clicks, 2);
    }
    Clear();
  }
}

// The header's caption is clicked by hand and pops up the forms menu; while it shows, the
// user's code runs in the menu's loop. Then the user presses Down twice and Enter, which
// chooses the second form wherever a menu is still there to take the keys.
TEST_F(UserHandlersTest, CodeRunWhileTheFormsMenuIsShown) {
  for (Does does : {Does::FreesThePane, Does::ShowsAMessageBox, Does::PopsTheMenuUpAgain}) {
    SCOPED_TRACE(Name(does));
    vlmtest::GuardedObjects heap;
    ASSERT_TRUE(heap.Works());
    Place();
    TvlmPanePart* caption = FindPart(pane->MainParts(), L"TvlmPanePartMenuAndCaptionEx");
    ASSERT_NE(caption, nullptr);
    const POINT at = Screen(caption->Bounds);
    int runs = 0;
    userCode = [this, does, &runs] {
      ++runs;
      Act(does);
    };
    std::atomic<bool> shown{false};
    std::atomic<int> menusLeft{-1};
    std::thread user([&] {
      HWND menu = vlmtest::WaitForShownWindow(L"#32768", nullptr);
      if (!menu) return;
      shown = true;
      Sleep(100);
      PostMessageW(userWindow, kRunUserCode, 0, 0);
      Sleep(400);
      int visible = 0;
      for (HWND window = FindWindowW(L"#32768", nullptr); window; window = FindWindowExW(nullptr, window, L"#32768", nullptr))
        visible += IsWindowVisible(window) ? 1 : 0;
      menusLeft = visible;
      if (!visible) return;
      menu = FindWindowW(L"#32768", nullptr);
      for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
        PostMessageW(menu, WM_KEYDOWN, key, 0);
        Sleep(40);
      }
      Sleep(100);
      if (IsWindowVisible(menu)) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    {
      vlmtest::BoxAnswerer answerer(kBoxCaption);
      ClickAt(at);
      user.join();
      vlmtest::PumpPaneMessages();
      EXPECT_EQ(answerer.Answered(), does == Does::ShowsAMessageBox ? 1 : 0);
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(heap.Faults(), 0);
    EXPECT_EQ(FindWindowW(L"#32768", nullptr) && IsWindowVisible(FindWindowW(L"#32768", nullptr)), false)
        << "no menu is left open";
    if (does == Does::FreesThePane) {
      EXPECT_EQ(menusLeft, 0) << "the freed pane's menu closed with it";
      EXPECT_EQ(peer.Info(peers[0]).containerCount, 2);
    }
    if (does == Does::PopsTheMenuUpAgain) {
      EXPECT_EQ(menusLeft, 1) << "the menu shown is not shown twice";
      EXPECT_EQ(form->FContainer->Count(), 0) << "the choice in the menu shown went to the second form";
      EXPECT_EQ(peer.Info(peers[0]).containerCount, 3);
    }
    Clear();
  }
}

// The form's activation handlers, raised as a hand hides and shows the region with the
// splitter's grip, and as the host hides the form; and its close handler, raised as the
// host frees it, where the handler may free the form once more.
TEST_F(UserHandlersTest, TheFormsActivationHandlers) {
  enum class Path { FirstShow, GripHides, GripShows, Floats, HostHides, HostFrees };
  struct Case {
    Path path;
    Does does;
    const char* name;
  };
  const Case cases[] = {
      {Path::FirstShow, Does::FreesThePane, "OnActivate from the first show frees the pane"},
      {Path::FirstShow, Does::ShowsAMessageBox, "OnActivate from the first show shows a box"},
      {Path::FirstShow, Does::FreesThePaneAndFails, "OnActivate from the first show frees the pane and fails"},
      {Path::GripHides, Does::FreesThePane, "OnDeactivate from the grip's hide frees the pane"},
      {Path::GripHides, Does::ShowsAMessageBox, "OnDeactivate from the grip's hide shows a box"},
      {Path::GripShows, Does::FreesThePane, "OnActivate from the grip's show frees the pane"},
      {Path::GripShows, Does::ShowsAMessageBox, "OnActivate from the grip's show shows a box"},
      {Path::GripHides, Does::FreesThePaneAndFails, "OnDeactivate from the grip's hide frees the pane and fails"},
      {Path::GripShows, Does::FreesThePaneAndFails, "OnActivate from the grip's show frees the pane and fails"},
      {Path::Floats, Does::FreesThePane, "OnActivate from floating by the gallery frees the pane"},
      {Path::Floats, Does::ShowsAMessageBox, "OnActivate from floating by the gallery shows a box"},
      {Path::Floats, Does::FreesThePaneAndFails, "OnActivate from floating by the gallery frees the pane and fails"},
      {Path::HostHides, Does::FreesThePane, "OnDeactivate from the host's hide frees the pane"},
      {Path::HostHides, Does::ShowsAMessageBox, "OnDeactivate from the host's hide shows a box"},
      {Path::HostFrees, Does::ShowsAMessageBox, "OnClose shows a box"},
      {Path::HostFrees, Does::FreesThePane, "OnClose frees its own form again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed handler leaves its row's region state unsaved: each row starts afresh.
    vlmtest::StoredRegionsForgotten freshRow;
    vlmtest::GuardedObjects heap;
    ASSERT_TRUE(heap.Works());
    if (c.path == Path::FirstShow)
      Prepare();
    else
      Place(false);
    if (c.path == Path::GripShows) {
      form->SetRegionState(2);
      vlmtest::PumpPaneMessages();
      ASSERT_EQ(form->RegionState(), 2);
    }
    if (c.path == Path::Floats) {
      form->SetRegionState(3);
      vlmtest::PumpPaneMessages();
      ASSERT_EQ(form->RegionState(), 3);
    }
    int runs = 0;
    auto handler = [this, &c, &runs](TvlmForm* sender) {
      ++runs;
      // The form being freed is no longer the test's: its handler frees what it was given.
      if (c.path == Path::HostFrees && c.does == Does::FreesThePane)
        vcl::Free(sender);
      else
        Act(c.does);
    };
    if (c.path == Path::GripShows || c.path == Path::FirstShow || c.path == Path::Floats)
      form->OnActivate = handler;
    else if (c.path == Path::HostFrees)
      form->OnClose = handler;
    else
      form->OnDeactivate = handler;
    {
      vlmtest::BoxAnswerer answerer(kBoxCaption);
      if (c.path == Path::FirstShow) {
        // Shown by the test itself: a failure comes back to it, logged on the way.
        if (c.does == Does::FreesThePaneAndFails)
          EXPECT_THROW(Show(false), vcl::Exception);
        else
          Show(false);
      } else if (c.path == Path::HostHides) {
        form->Hide();
      } else if (c.path == Path::HostFrees) {
        TvlmForm* going = form;
        form = nullptr;
        pane = nullptr;
        vcl::Free(going);
      } else if (c.path == Path::Floats) {
        TvlmPanePart* item = FindPart(pane->MainParts(), L"TvlmPanePartGalleryItem");
        ASSERT_NE(item, nullptr);
        ClickAt(Screen(item->Bounds));
      } else {
        TvlmPanePart* grip = pane->MainParts()->Splitter ? pane->MainParts()->Splitter->Grip : nullptr;
        ASSERT_NE(grip, nullptr);
        ClickAt(Screen(grip->Bounds));
      }
      vlmtest::PumpPaneMessages();
      EXPECT_EQ(answerer.Answered(), c.does == Does::ShowsAMessageBox ? 1 : 0);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(heap.Faults(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // No window is left locked against updates.
    EXPECT_TRUE(LockWindowUpdate(frame.frame()));
    LockWindowUpdate(nullptr);
    if (c.does == Does::ShowsAMessageBox && (c.path == Path::GripHides || c.path == Path::GripShows)) {
      EXPECT_EQ(form->RegionState(), c.path == Path::GripHides ? 2 : 1) << "the click still took effect";
    }
    if (c.does == Does::FreesThePaneAndFails && c.path == Path::Floats) {
      // The form's window procedure, which the floating display runs in, logs it.
      EXPECT_NE(Log()->GetText().find(L"the handler failed"), std::wstring::npos);
    } else if (c.does == Does::FreesThePaneAndFails && c.path != Path::FirstShow) {
      // The failure reaches the pane's window procedure, which reports it.
      ASSERT_EQ(manager.locations.size(), 1u);
      EXPECT_NE(manager.locations[0].find(L"the handler failed"), std::wstring::npos) << manager.locations[0];
      manager.locations.clear();
    }
    Clear();
  }
}


// A minimized pane whose place another form shows floating is restored by its minimize
// button: that form is asked to activate, and its activation handler is user code. The
// form stands for another add-in's: it speaks the floating messages and activates.
constexpr UINT kFloatingActivates = WM_APP + 22;
LRESULT CALLBACK FloatingFormProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_VLMSHOWFLOATING && WM_VLMSHOWFLOATING != 0) return VlmMessageAck;
  if (msg == WM_VLMCOMMAND && WM_VLMCOMMAND != 0 && wParam == vlmActivate) {
    SendMessageW(window, kFloatingActivates, 0, 0);
    return VlmMessageAck;
  }
  if (msg == kFloatingActivates) return UserCodeProc(window, kRunUserCode, 0, 0);
  return DefWindowProcW(window, msg, wParam, lParam);
}

TEST_F(UserHandlersTest, TheFloatingFormsActivationOnRestore) {
  for (Does does : {Does::FreesThePane, Does::ShowsAMessageBox}) {
    SCOPED_TRACE(Name(does));
    vlmtest::GuardedObjects heap;
    ASSERT_TRUE(heap.Works());
    Place(false);
    form->SetRegionState(3);
    vlmtest::PumpPaneMessages();
    ASSERT_EQ(form->RegionState(), 3);
    const HWND floating = vlmtest::CreateTestWindow(L"VlmUserHandlersFloatingForm", &FloatingFormProc, WS_POPUP, 0, 0,
                                                    10, 10);
    pane->SetFloatingForm(floating);
    ASSERT_EQ(pane->GetFloatingForm(), floating);
    int runs = 0;
    userCode = [this, does, &runs] {
      ++runs;
      Act(does);
    };
    TvlmPanePart* button = FindPart(pane->MainParts(), L"TvlmPanePartMinimizeButton");
    ASSERT_NE(button, nullptr);
    {
      vlmtest::BoxAnswerer answerer(kBoxCaption);
      ClickAt(Screen(button->Bounds));
      vlmtest::PumpPaneMessages();
      EXPECT_EQ(answerer.Answered(), does == Does::ShowsAMessageBox ? 1 : 0);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(heap.Faults(), 0);
    EXPECT_TRUE(LockWindowUpdate(frame.frame())) << "no window is left locked against updates";
    LockWindowUpdate(nullptr);
    if (does == Does::ShowsAMessageBox) EXPECT_EQ(pane->GetFloatingForm(), nullptr);
    userCode = nullptr;
    DestroyWindow(floating);
    Clear();
  }
}

}  // namespace
