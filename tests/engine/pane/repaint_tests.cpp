// What the screen shows after a user's input: a pane marks itself changed whenever what
// it paints changes, so that the repaint that follows shows it. Each case compares the
// pane window's pixels with what its part tree paints now, after real mouse input over a
// captioned frame off the screen's origin.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmContainerPaneHighlight.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "engine/pane/vlmPaneParts.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/hand_input.h"
#include "tests/engine/pane/pane_test_support.h"
#include "tests/engine/peer/peer_library.h"

using namespace vlm;

namespace {

using vlmtest::HandMouse;

class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmRepaintTestWindow") { vlmtest::MakeUserFrame(frame()); }
};

TvlmPanePart* Find(TvlmPanePart* part, const std::wstring& name) {
  if (!part) return nullptr;
  for (int32_t i = 0; i < part->ChildCount(); ++i) {
    TvlmPanePart* child = part->GetChild(i);
    if (!child) continue;
    if (name == child->ClassName()) return child;
    if (TvlmPanePart* found = Find(child, name)) return found;
  }
  return nullptr;
}

class RepaintTest : public vlmtest::ErrorFreePaneTest {
 protected:
  void Place(int32_t layout, int32_t state, std::vector<const wchar_t*> peerCaptions = {}, bool alwaysHeader = true,
             bool foreground = true) {
    auto* made = vcl::Create<vlmtest::StateForm<TvlmForm>>(nullptr);
    made->startState = state;
    form = made;
    // The caption of a stored form is read before its pane exists.
    form->SetText(L"Own");
    AppWindowProperty prop = vlmtest::Placement(frame, layout, itExcelWorkbookArea, L"Own");
    prop.Splitter = 1;
    prop.AlwaysShowHeader = alwaysHeader ? 1 : 0;
    prop.CloseButton = 1;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->FRegionHeight = 150;
    form->ShowInternal();
    pane = form->FContainerPane;
    for (const wchar_t* caption : peerCaptions)
      peers.push_back(peer.Create(frame.host(), frame.frame(), layout, itExcelWorkbookArea, caption));
    if (foreground) SetForegroundWindow(frame.frame());
    Settle();
  }
  void TearDown() override {
    HandMouse::ReleaseIfHeld();
    FreeForms();
    vlmtest::ErrorFreePaneTest::TearDown();
  }
  void FreeForms() {
    for (void* other : peers) {
      peer.Hide(other);
      peer.Free(other);
    }
    peers.clear();
    vcl::Free(form);
    form = nullptr;
    pane = nullptr;
  }
  static void Settle() {
    for (int round = 0; round < 4; ++round) vlmtest::PumpPaneMessages();
  }
  TvlmPanePart* Header() const { return pane->MainParts() ? pane->MainParts()->Header : nullptr; }
  POINT ScreenCentre(const TvlmPanePart* part) const {
    POINT centre{(part->Bounds.left + part->Bounds.right) / 2, (part->Bounds.top + part->Bounds.bottom) / 2};
    ClientToScreen(pane->Handle(), &centre);
    return centre;
  }
  // The pane window's pixels in the rectangle, as the screen shows them.
  std::vector<uint32_t> OnScreen(const RECT& rect) const {
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    vlmtest::Canvas canvas(w, h);
    HDC dc = GetDC(pane->Handle());
    BitBlt(canvas.dc(), 0, 0, w, h, dc, rect.left, rect.top, SRCCOPY);
    ReleaseDC(pane->Handle(), dc);
    return Pixels(canvas, w, h);
  }
  // A window's whole client area as the screen shows it.
  static std::vector<uint32_t> ClientShown(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    vlmtest::Canvas canvas(client.right, client.bottom);
    HDC dc = GetDC(window);
    BitBlt(canvas.dc(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    return Pixels(canvas, client.right, client.bottom);
  }
  // What the part tree paints there now, built anew.
  std::vector<uint32_t> Painted(const RECT& rect) const {
    RECT client{};
    GetClientRect(pane->Handle(), &client);
    vlmtest::Canvas canvas(client.right, client.bottom);
    pane->MarkChanged();
    pane->PaintTo(canvas.dc(), 0, 0);
    std::vector<uint32_t> all;
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x) all.push_back(canvas.At(x, y));
    return all;
  }
  static std::vector<uint32_t> Pixels(const vlmtest::Canvas& canvas, int w, int h) {
    std::vector<uint32_t> all;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) all.push_back(canvas.At(x, y));
    return all;
  }
  // How many pixels of the rectangle the screen shows otherwise than the tree paints now.
  int Stale(const RECT& rect) const {
    const std::vector<uint32_t> shown = OnScreen(rect);
    const std::vector<uint32_t> painted = Painted(rect);
    int differing = 0;
    for (size_t i = 0; i < shown.size() && i < painted.size(); ++i) differing += shown[i] != painted[i] ? 1 : 0;
    return differing;
  }

  const vlmtest::PeerLibrary& peer = vlmtest::PeerLibrary::Instance();
  Frame frame;
  TvlmForm* form = nullptr;
  TvlmContainerPane* pane = nullptr;
  std::vector<void*> peers;
};

// A strip too short for three forms: a click on the next button shows the row from the
// second form, a click on the back button from the first again.
TEST_F(RepaintTest, AClickOnAGalleryScrollButtonShowsTheScrolledRow) {
  ASSERT_TRUE(peer.Loaded());
  Place(wlTop, 3, {L"Second", L"Third"});
  frame.Layout(0, 0, 110, 600);
  Settle();
  ASSERT_EQ(pane->GetContainer()->Count(), 3);
  ASSERT_TRUE(pane->IsMinimized());
  const RECT strip = Header()->Bounds;
  struct Step {
    const wchar_t* button;
    int32_t first;  // the first gallery index after the click
  } steps[] = {{L"TvlmPanePartGalleryButtonNext", 1}, {L"TvlmPanePartGalleryButtonBack", 0}};
  for (const Step& step : steps) {
    TvlmPanePart* button = Find(Header(), step.button);
    ASSERT_NE(button, nullptr) << testing::PrintToString(std::wstring(step.button));
    const std::vector<uint32_t> before = OnScreen(strip);
    HandMouse::Glide(ScreenCentre(button));
    HandMouse::Press();
    HandMouse::Release();
    Settle();
    EXPECT_EQ(pane->GetFirstGalleryIndex(), step.first);
    EXPECT_TRUE(OnScreen(strip) != before) << "the row moved on the screen";
    EXPECT_EQ(Stale(strip), 0) << "the screen shows the row from the new first form";
    HandMouse::Glide({ScreenCentre(button).x, ScreenCentre(button).y + 200});  // off the strip
    Settle();
  }
}

// The highlight of a form further on brings its entry first, and the screen shows it.
TEST_F(RepaintTest, AHighlightThatScrollsTheGalleryShowsTheScrolledRow) {
  ASSERT_TRUE(peer.Loaded());
  Place(wlTop, 3, {L"Second", L"Third"});
  frame.Layout(0, 0, 110, 600);
  Settle();
  const RECT strip = Header()->Bounds;
  ASSERT_EQ(pane->GetFirstGalleryIndex(), 0);
  const HWND third = peer.Info(peers[1]).formWindow;
  pane->Highlight({TvlmHighlightController::kMaxInterval, 3, wlTop, 0, third});
  ASSERT_EQ(pane->GetFirstGalleryIndex(), 2);
  EXPECT_EQ(Stale(strip), 0) << "the row from the third form";
  pane->BlinkController()->Stop();
}

// Hovering over the close button and pressing it show its hot and pressed looks.
TEST_F(RepaintTest, HoverAndPressShowOnTheButton) {
  Place(wlLeft, 1);
  TvlmPanePart* close = Find(Header(), L"TvlmPanePartCloseButton");
  ASSERT_NE(close, nullptr);
  const RECT button = close->Bounds;
  const POINT centre = ScreenCentre(close);
  HandMouse::Glide({centre.x, centre.y + 300});  // over the form, away from the header
  Settle();
  const std::vector<uint32_t> normal = OnScreen(button);
  HandMouse::Glide(centre);
  Settle();
  ASSERT_EQ(close->State, psHot);
  const std::vector<uint32_t> hot = OnScreen(button);
  EXPECT_TRUE(hot != normal) << "the hot look shows";
  EXPECT_EQ(Stale(button), 0);
  HandMouse::Press();
  Settle();
  ASSERT_EQ(close->State, psPressed);
  EXPECT_TRUE(OnScreen(button) != hot) << "the pressed look shows";
  EXPECT_EQ(Stale(button), 0);
  // Released away from the button, so that nothing is closed.
  HandMouse::Glide({centre.x, centre.y + 300});
  HandMouse::Release();
  Settle();
}

// A caption given while the pane shows reaches the header on the screen, given to the
// pane or to its form.
TEST_F(RepaintTest, ACaptionSetWhileShownRepaintsTheHeader) {
  Place(wlLeft, 1);
  TvlmPanePart* caption = Find(Header(), L"TvlmPanePartCaption");
  ASSERT_NE(caption, nullptr);
  const RECT area = caption->Bounds;
  struct Case {
    const char* name;
    std::function<void()> set;
  } cases[] = {
      {"the pane's", [this] { pane->SetCaption(L"A caption set at run time"); }},
      {"the form's", [this] { form->SetCaption(L"Another one"); }},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> before = OnScreen(area);
    c.set();
    Settle();
    EXPECT_TRUE(OnScreen(area) != before) << c.name;
    EXPECT_EQ(Stale(area), 0) << c.name;
  }
}

// Where the pane, its form and the host stand, and whether the header shows.
struct Standing {
  RECT pane, form, host;
  bool header;
  bool operator==(const Standing& o) const {
    return EqualRect(&pane, &o.pane) && EqualRect(&form, &o.form) && EqualRect(&host, &o.host) && header == o.header;
  }
};

std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
std::ostream& operator<<(std::ostream& out, const Standing& s) {
  return out << "pane " << s.pane << " form " << s.form << " host " << s.host << (s.header ? " header" : " no header");
}

// A form of another engine copy joining a single-form pane as a tab brings the header of
// two tabs at once, and its leaving takes it away: the pane, its form and the host stand
// where the host's next layout would put them, and the screen shows what the tree paints.
TEST_F(RepaintTest, ATabJoiningOrLeavingShowsAtOnce) {
  ASSERT_TRUE(peer.Loaded());
  for (int32_t layout : {wlTop, wlLeft, wlBottom}) {
    SCOPED_TRACE(layout);
    Place(layout, 1, {}, false);
    ASSERT_FALSE(pane->IsHeaderVisible());
    const auto now = [this] {
      return Standing{vlmtest::RectIn(pane->Handle(), frame.frame()), vlmtest::RectIn(form->Handle(), pane->Handle()),
                      frame.HostRect(), pane->IsHeaderVisible()};
    };
    const Standing alone = now();
    struct Step {
      const char* name;
      std::function<void()> act;
      bool header;
    } steps[] = {
        {"joined",
         [this, layout] {
           peers.push_back(peer.Create(frame.host(), frame.frame(), layout, itExcelWorkbookArea, L"Joined"));
         },
         true},
        {"left", [this] { peer.Hide(peers.back()); }, false},
    };
    for (const Step& step : steps) {
      step.act();
      Settle();
      const Standing shown = now();
      EXPECT_EQ(shown.header, step.header) << step.name;
      if (step.header) {
        ASSERT_NE(Header(), nullptr) << step.name;
        EXPECT_EQ(Stale(Header()->Bounds), 0) << step.name << ": the header on the screen";
        EXPECT_GE(shown.form.top, Header()->Bounds.bottom) << step.name << ": the form below the header";
      }
      frame.Layout();
      Settle();
      EXPECT_EQ(shown, now()) << step.name << ": as the next layout places them";
    }
    EXPECT_TRUE(now() == alone);
    FreeForms();
  }
}

// A single form's pane that always shows its header shows the form's caption there from
// its first paint, while its frame is not yet the active window.
TEST_F(RepaintTest, TheHeaderShowsTheCaptionFromTheFirstPaint) {
  for (int32_t layout : {wlTop, wlLeft, wlBottom}) {
    SCOPED_TRACE(layout);
    Place(layout, 1, {}, true, false);
    EXPECT_EQ(pane->Caption(), L" Own");
    TvlmPanePart* caption = Find(Header(), L"TvlmPanePartCaption");
    ASSERT_NE(caption, nullptr);
    const RECT area = caption->Bounds;
    EXPECT_EQ(Stale(area), 0) << "the screen shows the caption the tree paints";
    const std::vector<uint32_t> shown = OnScreen(area);
    const std::wstring kept = pane->Caption();
    pane->SetCaption(L"");
    EXPECT_TRUE(Painted(area) != shown) << "a caption is painted";
    pane->SetCaption(kept);
    FreeForms();
  }
}

// Host resizes that shrink and grow the host in turn, with panes of two engine copies
// beside it that move and change size with it: after each, the screen shows every pane's
// chrome as its tree paints it and its form as the form paints itself, and the form
// stands where the pane's layout put it.
TEST_F(RepaintTest, HostResizesShowEveryPaneAndItsFormWhole) {
  ASSERT_TRUE(peer.Loaded());
  Place(wlRight, 1);
  peers.push_back(peer.Create(frame.host(), frame.frame(), wlBottom, itExcelWorkbookArea, L"Peer"));
  ASSERT_NE(peers.back(), nullptr);
  Settle();
  const HWND formWindow = form->Handle();
  const struct {
    int cx, cy;
  } sizes[] = {{760, 580}, {820, 620}, {700, 540}, {800, 600}, {790, 600}, {800, 590}};
  for (const auto& size : sizes) {
    frame.Layout(0, 0, size.cx, size.cy);
    Settle();
    const std::string at = std::to_string(size.cx) + " x " + std::to_string(size.cy);
    RECT client{};
    GetClientRect(pane->Handle(), &client);
    ASSERT_NE(pane->MainParts(), nullptr);
    ASSERT_NE(pane->MainParts()->FormArea, nullptr);
    const RECT formRect = pane->MainParts()->FormArea->FormRect;
    // The pane lies along the host's right edge, the form where the layout put it.
    EXPECT_EQ(vlmtest::RectIn(pane->Handle(), frame.frame()).right, size.cx) << at;
    EXPECT_EQ(vlmtest::RectIn(formWindow, pane->Handle()), formRect) << at;
    // The chrome: every pixel outside the form's rectangle.
    const std::vector<uint32_t> shown = OnScreen(client);
    const std::vector<uint32_t> painted = Painted(client);
    int stale = 0;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) {
        if (PtInRect(&formRect, POINT{x, y})) continue;
        const size_t i = static_cast<size_t>(y) * client.right + x;
        stale += shown[i] != painted[i] ? 1 : 0;
      }
    EXPECT_EQ(stale, 0) << at;
    // The form: what it shows now is what it paints when asked to paint all of itself.
    const std::vector<uint32_t> formShown = ClientShown(formWindow);
    RedrawWindow(formWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(ClientShown(formWindow) == formShown) << at;
  }
}

}  // namespace
