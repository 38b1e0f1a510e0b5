// The forms menu of a pane: its items follow the forms of the place, it pops up beside
// the clicked part, its items measure and draw themselves, and a choice hands the place on.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Menus.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmContainerPaneMenu.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneParts.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"
#include "tests/common/user_answers.h"
#include "tests/engine/peer/peer_library.h"

using namespace vlm;

namespace {

// Tests a pane's forms menu against a live place shared by one own form and two forms created
// through the peer library. The fixture shows the own form first and then adds the peers at the
// same side and area, so menu index 0 is the own form and index i is peers[i - 1]. Clicks go
// through MenuButtonClick, which ends in the popup tracker. Two tests replace that tracker with a
// lambda that records the call or returns a chosen command, and one lets the real menu open. The
// drawing test paints a single item into a bitmap and reads its pixels.
class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmFormsMenuTestWindow") {}
};

// Drops the alpha of the engine's colour and reorders the channels to the COLORREF that GetPixel
// returns, so the two compare directly.
COLORREF Opaque(TvlmColor color) { return RGB(GetRed(color), GetGreen(color), GetBlue(color)); }

// A 32-bit bitmap selected into a memory DC, read back pixel by pixel.
class Canvas {
 public:
  Canvas(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    // GDI does not delete a bitmap that is still selected into a DC, so the old object goes back
    // first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // A point outside the bitmap gives CLR_INVALID, which the mask turns into 0xFFFFFF, the same
  // value as white.
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y) & 0xFFFFFF; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

class FormsMenuTest : public vlmtest::ErrorFreePaneTest {
 protected:
  void SetUp() override {
    vlmtest::ErrorFreePaneTest::SetUp();
    // Saved before the first assertion, because gtest runs TearDown even when SetUp stops early,
    // and TearDown writes this value back.
    saved = vcl::TPopupMenu::Tracker();
    ASSERT_TRUE(peer.Loaded());
    form = vcl::Create<TvlmForm>(nullptr);
    AppWindowProperty prop = vlmtest::Placement(frame, wlLeft, itExcelWorkbookArea, L"Own");
    prop.Splitter = 1;
    prop.AlwaysShowHeader = 1;
    form->ApplyAppWindowProperty(&prop);
    form->ShowInternal();
    pane = form->FContainerPane;
    for (const wchar_t* caption : {L"Second", L"Third"})
      peers.push_back(peer.Create(frame.host(), frame.frame(), wlLeft, itExcelWorkbookArea, caption));
    vlmtest::PumpPaneMessages();
  }
  void TearDown() override {
    // The tests' trackers capture locals by reference, so they must not outlive the test that set
    // them.
    vcl::TPopupMenu::Tracker() = saved;
    for (void* other : peers) {
      peer.Hide(other);
      peer.Free(other);
    }
    vcl::Free(form);
    vlmtest::ErrorFreePaneTest::TearDown();
  }
  std::vector<std::wstring> Captions() const {
    std::vector<std::wstring> captions;
    for (int i = 0; i < pane->FormsMenu()->Count(); ++i) captions.push_back(pane->FormsMenu()->Item(i)->Caption());
    return captions;
  }
  // Gives -1 when no item is the default, which no real index can equal.
  int DefaultIndex() const {
    const vcl::TMenuItem* item = pane->FormsMenu()->DefaultItem();
    return item ? item->MenuIndex() : -1;
  }

  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  Frame frame;
  TvlmForm* form = nullptr;
  TvlmContainerPane* pane = nullptr;
  std::vector<void*> peers;
  vcl::TPopupMenu::TTracker saved;
};

TEST_F(FormsMenuTest, TheItemsAreTheFormsOfThePlaceInOrderWithTheShownOneBold) {
  ASSERT_EQ(form->FContainer->Count(), 3);
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"Own", L"Second", L"Third"}));
  EXPECT_EQ(DefaultIndex(), 0);
  peer.Hide(peers.back());
  peer.Free(peers.back());
  // Taken off the list so that TearDown does not hide and free the same form again.
  peers.pop_back();
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"Own", L"Second"})) << "refilled as a form leaves";
  EXPECT_EQ(DefaultIndex(), 0);
}

TEST_F(FormsMenuTest, ThePopupShowsOwnerDrawnItemsRightAlignedBesideThePart) {
  ASSERT_NE(pane->MainParts()->Header, nullptr);
  TvlmPanePart* part = pane->MainParts()->Header;
  struct Seen {
    UINT flags = 0;
    POINT at{};
    int items = 0;
    bool ownerDrawn = true;
    std::vector<MEASUREITEMSTRUCT> measured;
  } seen;
  // Runs in place of the system popup, while the native menu handle is valid, so everything worth
  // checking is copied into seen here.
  vcl::TPopupMenu::Tracker() = [&](HMENU menu, UINT flags, int x, int y, HWND owner) -> UINT {
    seen.flags = flags;
    seen.at = {x, y};
    seen.items = GetMenuItemCount(menu);
    for (int i = 0; i < seen.items; ++i) {
      MENUITEMINFOW info{};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID;
      GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
      // Accumulated with and: a single item without the owner-draw flag leaves the result false.
      seen.ownerDrawn = seen.ownerDrawn && (info.fType & MFT_OWNERDRAW) != 0;
      MEASUREITEMSTRUCT measure{};
      measure.CtlType = ODT_MENU;
      measure.itemID = info.wID;
      measure.itemData = info.dwItemData;
      // Windows asks a menu's owner for item sizes with this message; sending it by hand gets the
      // same answer without showing a menu.
      SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
      seen.measured.push_back(measure);
    }
    // Zero is what TrackPopupMenu returns for a menu closed without a choice.
    return 0;
  };
  pane->MenuButtonClick(part);
  POINT corner{part->Bounds.right, part->Bounds.bottom};
  ClientToScreen(pane->Handle(), &corner);
  // With right alignment x is the menu's right edge, so the menu extends leftwards from one pixel
  // past the part.
  EXPECT_EQ(seen.at.x, corner.x + 1);
  EXPECT_EQ(seen.at.y, corner.y);
  EXPECT_NE(seen.flags & TPM_RIGHTALIGN, 0u);
  EXPECT_EQ(seen.items, 3);
  EXPECT_TRUE(seen.ownerDrawn);
  ASSERT_EQ(seen.measured.size(), 3u);
  for (const MEASUREITEMSTRUCT& m : seen.measured) {
    EXPECT_EQ(m.itemHeight, 22u);
    EXPECT_GT(m.itemWidth, 39u) << "the text and 39 pixels";
  }
  EXPECT_EQ(form->FContainer->Count(), 3) << "closed without a choice: nothing changes";
}

// Solid colours only: the icon strip, the body, and the hot fill with its outline.
TEST_F(FormsMenuTest, AnItemDrawsItsStripAndItsHotState) {
  auto* item = static_cast<TvlmMenuItem*>(pane->FormsMenu()->Item(1));
  ASSERT_NE(item, nullptr);
  const RECT rect{0, 0, 200, 22};
  {
    Canvas canvas(200, 22);
    item->AdvancedDrawItem(canvas.dc(), rect, 0);
    EXPECT_EQ(canvas.At(2, 2), Opaque(pane->FMenuStripColor)) << "the strip, 26 pixels wide";
    EXPECT_EQ(canvas.At(25, 2), Opaque(pane->FMenuStripColor));
    EXPECT_EQ(canvas.At(27, 2), Opaque(pane->FMenuColor));
    EXPECT_EQ(canvas.At(198, 20), Opaque(pane->FMenuColor));
  }
  {
    Canvas canvas(200, 22);
    item->AdvancedDrawItem(canvas.dc(), rect, ODS_SELECTED);
    // The rectangle's right and bottom are exclusive, so (199, 21) is the last pixel of 200 x 22
    // and both corners lie on the outline.
    EXPECT_EQ(canvas.At(0, 0), Opaque(pane->FMenuHotBorderColor));
    EXPECT_EQ(canvas.At(199, 21), Opaque(pane->FMenuHotBorderColor));
    EXPECT_EQ(canvas.At(2, 2), Opaque(pane->FMenuHotColor)) << "the hot fill covers the strip";
    EXPECT_EQ(canvas.At(198, 20), Opaque(pane->FMenuHotColor));
  }
}

// An item of a menu refilled while it shows has left the menu but is still drawn, with
// its own caption, until the menu closes.
TEST_F(FormsMenuTest, AnItemThatLeftTheMenuStillDrawsItsCaption) {
  const RECT rect{0, 0, 200, 22};
  auto inked = [&](TvlmMenuItem& item) {
    Canvas canvas(200, 22);
    item.AdvancedDrawItem(canvas.dc(), rect, 0);
    int count = 0;
    for (int y = 2; y < 20; ++y)
      for (int x = 30; x < 198; ++x) count += canvas.At(x, y) != Opaque(pane->FMenuColor) ? 1 : 0;
    return count;
  };
  auto* gone = new TvlmMenuItem(pane, nullptr);
  gone->SetCaption(L"Shown before the refill");
  EXPECT_GT(inked(*gone), 0);
  vcl::Free(gone);
}

TEST_F(FormsMenuTest, ChoosingAFormHandsThePlaceToIt) {
  // Captured by reference, so one tracker can answer each click with a different command.
  UINT choice = 0;
  vcl::TPopupMenu::Tracker() = [&](HMENU, UINT, int, int, HWND) { return choice; };
  TvlmPanePart* part = pane->MainParts()->Header;
  // The shown form: only the default mark changes.
  pane->FormsMenu()->Item(2)->SetDefault(true);
  // A command is the first command plus the item's index. Item 2 was made the default just before,
  // so finding index 0 afterwards proves that the click moved the mark.
  choice = vcl::TPopupMenu::kFirstCommand + 0;
  pane->MenuButtonClick(part);
  EXPECT_EQ(DefaultIndex(), 0);
  EXPECT_EQ(form->FContainer->Count(), 3);
  EXPECT_TRUE(form->FInjected);
  // Another form takes the place, and the menu of this pane empties.
  choice = vcl::TPopupMenu::kFirstCommand + 2;
  pane->MenuButtonClick(part);
  vlmtest::PumpPaneMessages();
  EXPECT_EQ(form->FContainer->Count(), 0);
  EXPECT_EQ(pane->FormsMenu()->Count(), 0);
  // Menu index 2 is peers[1], since the own form takes index 0.
  const PeerFormInfo third = peer.Info(peers[1]);
  EXPECT_EQ(third.containerCount, 3) << "the third form owns the place now";
}

// The system's own menu: a second thread answers it with the keys a user would press.
TEST_F(FormsMenuTest, TheRealMenuTakesAChoiceFromTheKeyboard) {
  TvlmPanePart* part = pane->MainParts()->Header;
  SetForegroundWindow(frame.frame());
  std::atomic<bool> shown{false};
  RECT menuRect{};
  // The menu's modal loop holds the test's thread inside MenuButtonClick until the menu closes, so
  // the keys must come from another thread.
  std::thread user([&] {
    HWND menu = nullptr;
    // Polls every 10 ms for about 3 seconds; on giving up, shown stays false and the assertion
    // after the join reports it.
    for (int round = 0; round < 300 && !menu; ++round) {
      menu = FindWindowW(L"#32768", nullptr);
      if (!menu || !IsWindowVisible(menu)) {
        menu = nullptr;
        Sleep(10);
      }
    }
    if (!menu) return;
    Sleep(100);
    GetWindowRect(menu, &menuRect);
    shown = true;
    // The first key selects the first item, the second the next; Enter chooses.
    for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
      // Two downs reach index 1, the form in peers[0], which is the one checked at the end.
      PostMessageW(menu, WM_KEYDOWN, key, 0);
      Sleep(30);
    }
  });
  // Taken first: the choice rebuilds the pane's parts.
  POINT corner{part->Bounds.right, part->Bounds.bottom};
  ClientToScreen(pane->Handle(), &corner);
  pane->MenuButtonClick(part);
  // Joined before any assertion can return, because destroying a joinable thread ends the process.
  // The join also makes menuRect, which is not atomic, readable here.
  user.join();
  vlmtest::PumpPaneMessages();
  ASSERT_TRUE(shown);
  EXPECT_EQ(menuRect.top, corner.y);
  EXPECT_NEAR(menuRect.right, corner.x + 1, 1) << "right-aligned";
  EXPECT_GE(menuRect.bottom - menuRect.top, 3 * 22) << "three items of 22 pixels";
  EXPECT_EQ(form->FContainer->Count(), 0) << "the second form took the place";
  EXPECT_EQ(peer.Info(peers[0]).containerCount, 3);
}

// ---- letters, and a refill while the menu is shown ----

// Answers the system's menu from a thread of its own with what a user does in it.
class MenuUser {
 public:
  // The action gets the menu window and its owner, once the menu shows; then the
  // messages are posted to the menu window, and whatever is still open is closed.
  MenuUser(std::vector<std::pair<UINT, WPARAM>> messages, std::function<void(HWND, HWND)> first = {})
      : thread_([this, messages, first] {
          const HWND menu = vlmtest::WaitForShownWindow(L"#32768", nullptr);
          if (!menu) return;
          shown_ = true;
          Sleep(100);
          if (first) first(menu, GetWindow(menu, GW_OWNER));
          for (const auto& [msg, key] : messages) {
            PostMessageW(menu, msg, key, 0);
            Sleep(40);
          }
          Sleep(100);
          if (IsWindowVisible(menu)) PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        }) {}
  ~MenuUser() { thread_.join(); }
  bool Shown() const { return shown_; }

 private:
  std::atomic<bool> shown_{false};
  std::thread thread_;
};

constexpr UINT kGetMenu = 0x01E1;  // MN_GETHMENU: the menu a menu window shows

// What the menu's owner answers to a letter typed while the menu shows, after the
// selection went down the given number of items.
struct LetterAnswer {
  int downs;
  wchar_t letter;
  LRESULT answer;
};

std::vector<LRESULT> AskLetters(const std::vector<LetterAnswer>& asks, const std::function<void()>& popup) {
  std::vector<LRESULT> answers;
  {
    MenuUser user({}, [&](HWND menu, HWND owner) {
      const auto hmenu = reinterpret_cast<LPARAM>(reinterpret_cast<HMENU>(SendMessageW(menu, kGetMenu, 0, 0)));
      int downs = 0;
      for (const LetterAnswer& ask : asks) {
        for (; downs < ask.downs; ++downs) {
          PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
          Sleep(40);
        }
        answers.push_back(SendMessageW(owner, WM_MENUCHAR, MAKEWPARAM(ask.letter, MF_POPUP), hmenu));
      }
    });
    popup();
  }
  return answers;
}

// Owner-drawn items have no text the system reads: the menu answers the letters itself.
// A mnemonic chooses its item at once (several with one mnemonic take turns being
// selected); an initial selects the next item beginning with it, round to the first.
TEST(OwnerDrawnMenu, LettersChooseAndSelectItems) {
  vcl::TPopupMenu* menu = vcl::Create<vcl::TPopupMenu>(nullptr);
  menu->OwnerDraw = true;
  int chosen = -1;
  for (const wchar_t* caption : {L"&Open", L"Save", L"Sa&ve as", L"Settings", L"&Tools && more", L"Sor&t"}) {
    auto* item = new vcl::TMenuItem(menu);
    item->SetCaption(caption);
    menu->Add(item);
    item->OnClick = [&chosen](vcl::TComponent* sender) { chosen = static_cast<vcl::TMenuItem*>(sender)->MenuIndex(); };
  }
  const std::vector<LetterAnswer> asks = {
      {0, L'v', MAKELRESULT(2, MNC_EXECUTE)},
      {0, L'O', MAKELRESULT(0, MNC_EXECUTE)},
      {0, L's', MAKELRESULT(1, MNC_SELECT)},
      {0, L'x', MAKELRESULT(0, MNC_IGNORE)},
      {0, L'&', MAKELRESULT(0, MNC_IGNORE)},
      {0, L't', MAKELRESULT(4, MNC_SELECT)},  // two items have it
      {2, L's', MAKELRESULT(2, MNC_SELECT)},  // from "Save"
      {4, L's', MAKELRESULT(5, MNC_SELECT)},  // from "Settings"
      {5, L't', MAKELRESULT(5, MNC_SELECT)},  // from "Tools"
      {6, L's', MAKELRESULT(1, MNC_SELECT)},  // from "Sort", round
  };
  const std::vector<LRESULT> answers = AskLetters(asks, [&] { menu->Popup(300, 300); });
  ASSERT_EQ(answers.size(), asks.size());
  for (size_t i = 0; i < asks.size(); ++i)
    EXPECT_EQ(answers[i], asks[i].answer) << "letter " << static_cast<char>(asks[i].letter) << " after "
                                          << asks[i].downs << " downs";
  EXPECT_EQ(chosen, -1) << "asking chooses nothing";
  // Typed into the real menu, a mnemonic chooses.
  {
    MenuUser user({{WM_CHAR, L'v'}});
    menu->Popup(300, 300);
  }
  EXPECT_EQ(chosen, 2);
  vcl::Free(menu);
}

TEST_F(FormsMenuTest, TheFormsMenuAnswersInitials) {
  const std::vector<LetterAnswer> asks = {{0, L't', MAKELRESULT(2, MNC_SELECT)},
                                          {0, L'S', MAKELRESULT(1, MNC_SELECT)},
                                          {0, L'q', MAKELRESULT(0, MNC_IGNORE)}};
  const std::vector<LRESULT> answers = AskLetters(asks, [&] { pane->MenuButtonClick(pane->MainParts()->Header); });
  ASSERT_EQ(answers.size(), asks.size());
  for (size_t i = 0; i < asks.size(); ++i) EXPECT_EQ(answers[i], asks[i].answer) << i;
  EXPECT_EQ(form->FContainer->Count(), 3) << "nothing chosen";
}

// The second form leaves while the menu is shown; the user then chooses the third item
// shown, which is the third form, though it is the second item of the refilled menu.
TEST_F(FormsMenuTest, ARefillWhileShownChoosesTheFormShown) {
  constexpr UINT kLeave = WM_APP + 7;
  struct Leaver {
    static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
      if (msg == kLeave) {
        vlmtest::PeerLibrary::Instance().Hide(reinterpret_cast<void*>(lParam));
        return 0;
      }
      return DefWindowProcW(window, msg, wParam, lParam);
    }
  };
  const HWND leaver = vlmtest::CreateTestWindow(L"VlmMenuLeaver", &Leaver::Proc, WS_POPUP, 0, 0, 1, 1);
  void* second = peers[0];
  {
    MenuUser user({{WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_RETURN}},
                  [leaver, second](HWND, HWND) {
                    PostMessageW(leaver, kLeave, 0, reinterpret_cast<LPARAM>(second));
                    Sleep(150);
                  });
    pane->MenuButtonClick(pane->MainParts()->Header);
    EXPECT_TRUE(user.Shown());
  }
  vlmtest::PumpPaneMessages();
  DestroyWindow(leaver);
  EXPECT_EQ(form->FContainer->Count(), 0) << "the third form took the place";
  EXPECT_EQ(peer.Info(peers[1]).containerCount, 2) << "the own form and the third";
}

}  // namespace
