#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmLog.h"
#include "engine/host/vlmAppWindowBehaviour.h"
#include "engine/vlmWSbcls.h"
#include "tests/engine/peer/peer_library.h"
#include "xlhost/host.h"

#include "tests/engine/bad_addresses.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/gdiplus_environment.h"
#include "tests/engine/engine_test_support.h"

using namespace vlm;

namespace {

// ---- a host window tree of our own: a frame with one child laid out like XLDESK ----

UINT ProbeMessage() {
  // Registered once on first use; Windows returns the same number for the same name, and no
  // standard message can collide with it.
  static const UINT probe = RegisterWindowMessageW(L"VlmAppWindowTestProbe");
  return probe;
}

int g_hostProbes = 0;  // probes that reached the host's own procedure
std::vector<WINDOWPOS> g_hostFinalPlaces;  // WM_VLMWMISETPOS as the host's own procedure got it
int g_hostDestroys = 0;                    // WM_DESTROY and WM_NCDESTROY it got

LRESULT CALLBACK HostProcW(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == ProbeMessage()) {
    ++g_hostProbes;
    return 5;
  }
  if (msg != 0 && msg == WM_VLMWMISETPOS && lParam) g_hostFinalPlaces.push_back(*reinterpret_cast<WINDOWPOS*>(lParam));
  if (msg == WM_DESTROY || msg == WM_NCDESTROY) ++g_hostDestroys;
  return DefWindowProcW(window, msg, wParam, lParam);
}

// The ANSI twin of HostProcW. It has to end in DefWindowProcA, since Windows hands an ANSI window
// its texts as single-byte strings.
LRESULT CALLBACK HostProcA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == ProbeMessage()) {
    ++g_hostProbes;
    return 5;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

class HostTree : public vlmtest::HostTree {
 public:
  explicit HostTree(bool unicodeHost = true, bool captioned = false)
      : vlmtest::HostTree(L"VlmLinkTestFrame", unicodeHost ? L"VlmLinkTestHostW" : L"VlmLinkTestHostA",
                          unicodeHost ? HostProcW : HostProcA, unicodeHost ? kUnicodeHost : kAnsiHost, captioned) {}
  // A probe travels down the whole chain; the host's procedure answers 5.
  bool ProbeReachesHost() {
    const int before = g_hostProbes;
    const LRESULT answer = SendMessageW(host(), ProbeMessage(), 0, 0);
    return answer == 5 && g_hostProbes == before + 1;
  }
};

using vlmtest::Placement;

// ---- a foreign subclasser: not of this engine, careful as well-written code is ----

struct Foreign {
  HWND window = nullptr;
  WNDPROC previous = nullptr;
  bool active = false;
  bool installed = false;
  int probes = 0;
  bool swallowsSetContainer = false;  // answers WM_VLMSETCONTAINER itself, passing nothing on
};
Foreign g_foreign;

LRESULT CALLBACK ForeignProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!g_foreign.active && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &ForeignProc) {
    // Asked to leave while something was above: leaves once it is the top.
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_foreign.previous));
    g_foreign.installed = false;
  }
  if (g_foreign.active && msg == ProbeMessage()) ++g_foreign.probes;
  if (g_foreign.active && g_foreign.swallowsSetContainer && msg != 0 && msg == WM_VLMSETCONTAINER) return 0;
  return CallWindowProcW(g_foreign.previous, window, msg, wParam, lParam);
}

// Starts from an empty record, so only one foreign subclasser can be followed at a time.
void InstallForeign(HWND window) {
  g_foreign = {};
  g_foreign.window = window;
  g_foreign.active = g_foreign.installed = true;
  g_foreign.previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignProc)));
}

// Leaves at once only when it is on top. Otherwise the procedure above still holds its address, so
// it stays as a pass-through until ForeignProc finds itself on top.
void RemoveForeign() {
  g_foreign.active = false;
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(g_foreign.window, GWLP_WNDPROC)) == &ForeignProc) {
    SetWindowLongPtrW(g_foreign.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_foreign.previous));
    g_foreign.installed = false;
  }
}

// ---- the peer library: a second engine copy ----

using Peer = vlmtest::PeerLibrary;

const Peer& ThePeer() { return Peer::Instance(); }

// ---- the participants of a chain ----

TvlmForm* CreateOwnForm(const HostTree& tree, int layout, int itemType, const std::wstring& caption) {
  auto* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = Placement(tree, layout, itemType, caption);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  return form;
}

// One participant: 'A' a form of this engine, 'B' a form of the peer engine, 'F' the
// foreign subclasser. The layouts are per case.
struct ChainCase {
  const char* name;
  // A layout is used only if its letter occurs in installOrder; rows without a peer form leave
  // layoutB at 0.
  int layoutA;
  int layoutB;
  const char* installOrder;  // e.g. "AFB"
  const char* removeOrder;
  bool freeInsteadOfHide;  // leave by destruction rather than Hide
  bool ownParks;           // this copy's link leaves below a foreign procedure
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class ChainTest : public ::testing::TestWithParam<ChainCase> {};

// Installs the participants in one order and removes them in another, sending a probe after every
// step. At the end the host's own procedure must be back and the number of parked blocks must
// match the row.
TEST_P(ChainTest, EveryOrderKeepsTheChainClosedAndRestoresTheHostProcedure) {
  const ChainCase& c = GetParam();
  const Peer& peer = ThePeer();
  ASSERT_TRUE(peer.Loaded());
  HostTree tree;
  TvlmForm* a = nullptr;
  void* b = nullptr;
  // Reads the current state, so a removeOrder that names a participant twice, or one that was not
  // installed, stops the case.
  auto installed = [&](char who) { return who == 'A' ? a != nullptr : who == 'B' ? b != nullptr : g_foreign.active; };
  for (const char* p = c.installOrder; *p; ++p) {
    if (*p == 'A') a = CreateOwnForm(tree, c.layoutA, 21, L"own");
    if (*p == 'B') b = peer.Create(tree.host(), tree.frame(), c.layoutB, 21, L"peer");
    if (*p == 'F') InstallForeign(tree.host());
    ASSERT_TRUE(tree.ProbeReachesHost()) << "after installing " << *p;
  }
  if (a) {
    EXPECT_TRUE(a->FInjected);
  }
  if (b) {
    EXPECT_TRUE(peer.Info(b).injected);
  }
  // The count covers the whole program and this engine copy only, so the test uses the difference.
  // In the "ABF" rows the peer's form leaves below the foreign procedure, yet 0 is expected here.
  const size_t parkedBefore = ParkedThunkCount();
  for (const char* p = c.removeOrder; *p; ++p) {
    ASSERT_TRUE(installed(*p));
    if (*p == 'A') {
      // Freeing a form that is still shown must take its link out of the chain just as Hide does.
      if (c.freeInsteadOfHide) {
        vcl::Free(a);
      } else {
        a->Hide();
        vcl::Free(a);
      }
      // Cleared so that installed() reports the form as gone for the rest of the row.
      a = nullptr;
    }
    if (*p == 'B') {
      if (!c.freeInsteadOfHide) peer.Hide(b);
      peer.Free(b);
      b = nullptr;
    }
    if (*p == 'F') RemoveForeign();
    // Read after the removal, so the probe that follows must add exactly one as long as the
    // foreign subclasser is active.
    const int foreignBefore = g_foreign.probes;
    EXPECT_TRUE(tree.ProbeReachesHost()) << "after removing " << *p;
    if (g_foreign.active) {
      EXPECT_EQ(g_foreign.probes, foreignBefore + 1) << "foreign subclasser cut out after " << *p;
    }
    // Runs a layout through the shortened chain, which would reveal a link that still takes its
    // strip.
    tree.Layout();
  }
  // A probe lets whatever is on top step out once it is no longer needed. The second probe does
  // the same for one that lay beneath it.
  tree.ProbeReachesHost();  // a parked block or a leaving foreign procedure steps out when it is the top
  tree.ProbeReachesHost();
  EXPECT_EQ(tree.Proc(), tree.original());
  EXPECT_FALSE(g_foreign.installed);
  // A block that a foreign procedure may still call is kept as a pass-through, never freed.
  EXPECT_EQ(ParkedThunkCount() - parkedBefore, c.ownParks ? 1u : 0u);
  // With every pane gone the host is as wide as its frame again, 800 pixels.
  const RECT rect = tree.HostRect();
  EXPECT_EQ(rect.right - rect.left, 800);
}

// Both orders read from left to right in time. In "AF" removed as "AF" the foreign procedure still
// calls A's block, so one block is parked; removed as "FA" it has gone before A leaves, so none
// is.
INSTANTIATE_TEST_SUITE_P(
    Orders, ChainTest,
    ::testing::Values(ChainCase{"OwnAlone", wlLeft, 0, "A", "A", false, false},
                      ChainCase{"OwnAloneFreed", wlLeft, 0, "A", "A", true, false},
                      ChainCase{"TwoCopiesFirstInFirstOut", wlLeft, wlRight, "AB", "AB", false, false},
                      ChainCase{"TwoCopiesLastInFirstOut", wlLeft, wlRight, "AB", "BA", false, false},
                      ChainCase{"TwoCopiesFreedMiddleFirst", wlLeft, wlRight, "AB", "AB", true, false},
                      ChainCase{"TopAndBottomJoinBelow", wlTop, wlBottom, "AB", "AB", false, false},
                      ChainCase{"TopAndBottomJoinBelowReverse", wlTop, wlBottom, "AB", "BA", false, false},
                      ChainCase{"ClientBelowNewcomer", wlClient, wlTop, "AB", "AB", false, false},
                      ChainCase{"ClientBelowNewcomerReverse", wlClient, wlTop, "AB", "BA", false, false},
                      ChainCase{"ForeignBelow", wlLeft, 0, "FA", "AF", false, false},
                      ChainCase{"ForeignBelowLeavesFirst", wlLeft, 0, "FA", "FA", false, false},
                      ChainCase{"ForeignAbove", wlLeft, 0, "AF", "AF", false, true},
                      ChainCase{"ForeignAboveLeavesFirst", wlLeft, 0, "AF", "FA", false, false},
                      ChainCase{"ForeignAboveFreed", wlLeft, 0, "AF", "AF", true, true},
                      ChainCase{"ForeignBetweenCopies", wlLeft, wlRight, "AFB", "ABF", false, true},
                      ChainCase{"ForeignBetweenCopiesMiddleOut", wlLeft, wlRight, "AFB", "FAB", false, true},
                      ChainCase{"ForeignBetweenCopiesTopOut", wlLeft, wlRight, "AFB", "BFA", false, false},
                      ChainCase{"ForeignOnTopOfCopies", wlLeft, wlRight, "ABF", "ABF", false, false},
                      ChainCase{"ForeignOnTopOfCopiesFreed", wlLeft, wlRight, "ABF", "BAF", true, false},
                      ChainCase{"ForeignAtBottomOfCopies", wlTop, wlBottom, "FAB", "BAF", false, false}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// Where a newcomer of the other copy enters the chain: below the lowest engine link for
// top and bottom layouts, on top when a client-layout link is the top, always on top
// for left and right.
TEST(ChainJoining, NewcomerPlacement) {
  // peerOnTop is the expected result for a peer form that arrives second. With wlTop and then
  // wlBottom the window keeps this copy's procedure, and that link's next procedure becomes the
  // peer's.
  struct Row {
    int32_t layoutA;
    int32_t layoutB;
    bool peerOnTop;
  } rows[] = {{wlTop, wlBottom, false}, {wlBottom, wlTop, false}, {wlLeft, wlTop, false},
              {wlClient, wlTop, true},  {wlTop, wlLeft, true},    {wlLeft, wlRight, true}};
  const Peer& peer = ThePeer();
  ASSERT_TRUE(peer.Loaded());
  for (const Row& row : rows) {
    HostTree tree;
    TvlmForm* a = CreateOwnForm(tree, row.layoutA, 21, L"own");
    void* b = peer.Create(tree.host(), tree.frame(), row.layoutB, 21, L"peer");
    ASSERT_TRUE(peer.Info(b).injected);
    // The procedure expected on the window: the newcomer's when it goes on top, otherwise the one
    // that was there before it.
    const WNDPROC top = row.peerOnTop ? peer.Info(b).thunk : a->FAppWindow->ThunkProc();
    EXPECT_EQ(tree.Proc(), top) << row.layoutA << " " << row.layoutB;
    if (!row.peerOnTop) {
      // When the newcomer goes below, the top procedure stays the same and only the link's next
      // pointer changes, so this is the place to see it.
      EXPECT_EQ(a->FAppWindow->NextWndProc(), peer.Info(b).thunk) << row.layoutA << " " << row.layoutB;
    }
    EXPECT_TRUE(tree.ProbeReachesHost());
    // The peer leaves first from either position, so both taking the top off and closing a gap are
    // covered.
    peer.Hide(b);
    peer.Free(b);
    vcl::Free(a);
    EXPECT_EQ(tree.Proc(), tree.original());
  }
}

// ---- sides of one host window ----

struct SidesCase {
  const char* name;
  int layoutA;
  int layoutB;
  RECT expected;  // the host's rectangle in the frame; the forms' strips are 326 pixels
};

class SidesTest : public ::testing::TestWithParam<SidesCase> {};

// A single layout request must pass both links, each of which takes its own strip from the
// rectangle before the host receives the rest.
TEST_P(SidesTest, EachPaneTakesItsStripFromOneRequest) {
  const SidesCase& c = GetParam();
  const Peer& peer = ThePeer();
  ASSERT_TRUE(peer.Loaded());
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, c.layoutA, 21, L"own");
  void* b = peer.Create(tree.host(), tree.frame(), c.layoutB, 21, L"peer");
  a->SetBounds(0, 0, 200, 150);
  a->SetBounds(0, 0, 200, 150);
  // For the left and right row the request of 800 by 600 loses 206 pixels on the left and 326 on
  // the right, so the host lies from 206 to 474.
  tree.Layout(0, 0, 800, 600);
  const RECT rect = tree.HostRect();
  EXPECT_EQ(rect.left, c.expected.left);
  EXPECT_EQ(rect.top, c.expected.top);
  EXPECT_EQ(rect.right, c.expected.right);
  EXPECT_EQ(rect.bottom, c.expected.bottom);
  RECT pane{};
  GetWindowRect(a->FContainerPane->Handle(), &pane);
  EXPECT_TRUE(IsWindowVisible(a->FContainerPane->Handle()));
  // The form sits inside its container pane, not directly in the frame, so moving the pane moves
  // the form along.
  EXPECT_EQ(GetParent(a->Handle()), a->FContainerPane->Handle());
  peer.Hide(b);
  peer.Free(b);
  a->Hide();
  vcl::Free(a);
  EXPECT_EQ(tree.Proc(), tree.original());
}

// Form A is resized to 200 x 150, so its strip (region and splitter) is 206 wide or 156 high;
// B keeps 326 x 246.
INSTANTIATE_TEST_SUITE_P(Layouts, SidesTest,
                         ::testing::Values(SidesCase{"LeftRight", wlLeft, wlRight, {206, 0, 800 - 326, 600}},
                                           SidesCase{"RightLeft", wlRight, wlLeft, {326, 0, 800 - 206, 600}},
                                           SidesCase{"TopBottom", wlTop, wlBottom, {0, 156, 800, 600 - 246}},
                                           SidesCase{"LeftTop", wlLeft, wlTop, {206, 246, 800, 600}}),
                         [](const ::testing::TestParamInfo<SidesCase>& info) { return std::string(info.param.name); });

// ---- one place shared by both copies ----

TEST(SharedPlace, SecondFormOfAnotherCopyJoinsAsTabAndInheritsThePlace) {
  // Both copies ask for the same side and item type. The second form must join the first one's
  // container as a hidden tab, without a link of its own in the chain.
  const Peer& peer = ThePeer();
  ASSERT_TRUE(peer.Loaded());
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  // Kept to show that a form joining as a tab leaves the window procedure as it is.
  const WNDPROC afterFirst = tree.Proc();
  ASSERT_NE(afterFirst, tree.original());
  void* b = peer.Create(tree.host(), tree.frame(), wlLeft, 21, L"peer");
  EXPECT_EQ(tree.Proc(), afterFirst) << "the window procedure changes once";
  // Not in the chain, yet shown: the form counts as shown although its window is hidden behind the
  // active tab.
  EXPECT_FALSE(peer.Info(b).injected);
  EXPECT_TRUE(peer.Info(b).shown);
  EXPECT_EQ(a->FContainer->Count(), 2);
  EXPECT_FALSE(IsWindowVisible(peer.Info(b).formWindow));

  // The owner leaves: the peer's form takes the place and its link the chain position.
  a->Hide();
  EXPECT_FALSE(a->FInjected);
  EXPECT_TRUE(peer.Info(b).injected);
  EXPECT_EQ(tree.Proc(), peer.Info(b).thunk);
  EXPECT_TRUE(tree.ProbeReachesHost());
  EXPECT_TRUE(IsWindowVisible(peer.Info(b).formWindow));
  tree.Layout();
  // The strip is now that of the peer's form at its own width of 326, and it is gone once that
  // form has left as well.
  EXPECT_EQ(tree.HostRect().left, 326);
  vcl::Free(a);
  peer.Hide(b);
  peer.Free(b);
  EXPECT_EQ(tree.Proc(), tree.original());
  EXPECT_EQ(tree.HostRect().left, 0);
}

// The opposite order to the test before: the tab without a link goes first, so the owner keeps its
// link and only the number of tabs drops.
TEST(SharedPlace, TabLeavingFirstLeavesTheOwnerAlone) {
  const Peer& peer = ThePeer();
  ASSERT_TRUE(peer.Loaded());
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlTop, 21, L"own");
  void* b = peer.Create(tree.host(), tree.frame(), wlTop, 21, L"peer");
  ASSERT_EQ(a->FContainer->Count(), 2);
  peer.Hide(b);
  EXPECT_EQ(a->FContainer->Count(), 1);
  EXPECT_TRUE(a->FInjected);
  peer.Free(b);
  EXPECT_TRUE(tree.ProbeReachesHost());
  vcl::Free(a);
  EXPECT_EQ(tree.Proc(), tree.original());
}

// The tabs stand in the order a, b, c. After b has been activated and leaves, the place goes to c,
// which follows it, and not back to a, which had it before.
TEST(SharedPlace, ActivatedTabOwnsThePlaceAndHandsItToTheNextTabWhenItLeaves) {
  const Peer& peer = ThePeer();
  ASSERT_TRUE(peer.Loaded());
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"first");
  void* b = peer.Create(tree.host(), tree.frame(), wlLeft, 21, L"second");
  TvlmForm* c = CreateOwnForm(tree, wlLeft, 21, L"third");
  ASSERT_EQ(a->FContainer->Count(), 3);
  // A tab that joins later does not take the place from the current owner.
  ASSERT_FALSE(c->FInjected);
  // Choosing the peer's tab moves the place to it, across engine copies.
  EXPECT_EQ(SendMessageW(peer.Info(b).formWindow, WM_VLMCOMMAND, vlmActivate, 0), 77);
  EXPECT_FALSE(a->FInjected);
  EXPECT_TRUE(peer.Info(b).injected);
  // The peer reports all three tabs, so the list of the place moved along with it to the other
  // engine copy.
  EXPECT_EQ(peer.Info(b).containerCount, 3);
  EXPECT_EQ(tree.Proc(), peer.Info(b).thunk);
  EXPECT_TRUE(tree.ProbeReachesHost());
  // The owner leaves while it is the second tab: the third form follows it.
  peer.Hide(b);
  // The link that enters the chain is that of the third form, checked by its flag, the window
  // procedure and a probe.
  EXPECT_TRUE(c->FInjected);
  EXPECT_FALSE(a->FInjected);
  EXPECT_EQ(tree.Proc(), c->FAppWindow->ThunkProc());
  EXPECT_EQ(c->FContainer->Count(), 2);
  EXPECT_TRUE(IsWindowVisible(c->Handle()));
  EXPECT_TRUE(tree.ProbeReachesHost());
  peer.Free(b);
  // No tab follows the last one, so the remaining earlier tab has to be chosen.
  vcl::Free(c);  // the last tab left: the first form takes the place
  EXPECT_TRUE(a->FInjected);
  EXPECT_EQ(tree.Proc(), a->FAppWindow->ThunkProc());
  vcl::Free(a);
  EXPECT_EQ(tree.Proc(), tree.original());
}

// ---- tab switches under a foreign subclass ----

// The first switch under a foreign procedure parks the block of the link that leaves,
// since the foreign procedure still calls it. Later switches must reach that form's
// link under its new block and never make the parked block call itself.
struct TabSwitchCase {
  const char* name;
  bool foreignOverPeer;  // installed while the peer's form owns the place, else over our own link
};

void PrintTo(const TabSwitchCase& c, std::ostream* os) { *os << c.name; }

class TabSwitchTest : public ::testing::TestWithParam<TabSwitchCase> {};

// Switches between two tabs of different engine copies with a foreign procedure in the chain.
// After each switch the records of both copies must name the current procedure of the other's
// link, and a probe must still pass everyone.
TEST_P(TabSwitchTest, SwitchingBackAndForthKeepsTheChainClosed) {
  const TabSwitchCase& c = GetParam();
  const Peer& peer = ThePeer();
  ASSERT_TRUE(peer.Loaded());
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  void* b = peer.Create(tree.host(), tree.frame(), wlLeft, 21, L"peer");
  ASSERT_EQ(a->FContainer->Count(), 2);
  const HWND formA = a->Handle();
  const HWND formB = peer.Info(b).formWindow;
  // Needs an active foreign subclasser: the probe must reach the host once and pass the foreign
  // procedure exactly once on its way.
  auto chainWorks = [&] {
    const int foreignBefore = g_foreign.probes;
    return tree.ProbeReachesHost() && g_foreign.probes == foreignBefore + 1;
  };
  // Counts this copy's blocks only. If the foreign procedure was installed over our link, one
  // block is parked by the first switch; if it was installed over the peer's link, the peer parks
  // its own and the count here stays at 0.
  const size_t parkedBefore = ParkedThunkCount();
  // In one case the foreign procedure goes over our link now, in the other over the peer's link
  // after the switch. That decides which copy has to leave below it.
  if (!c.foreignOverPeer) InstallForeign(tree.host());
  ASSERT_EQ(SendMessageW(formB, WM_VLMCOMMAND, vlmActivate, 0), 77);
  ASSERT_TRUE(peer.Info(b).injected);
  if (c.foreignOverPeer) InstallForeign(tree.host());
  EXPECT_TRUE(chainWorks());
  // Several rounds are needed, because a parked block and a link that returns under a new one only
  // meet from the second switch on.
  for (int round = 0; round < 3; ++round) {
    // The place's records name each member's link as it is now, not a block it left.
    ASSERT_EQ(peer.EntryProc(b, formA), a->FAppWindow->ThunkProc()) << "round " << round;
    ASSERT_EQ(SendMessageW(formA, WM_VLMCOMMAND, vlmActivate, 0), 77) << "round " << round;
    EXPECT_TRUE(a->FInjected);
    EXPECT_FALSE(peer.Info(b).injected);
    EXPECT_TRUE(chainWorks()) << "round " << round;
    // The same check in the other direction: this copy's list must hold the peer's present
    // procedure before the place is given back.
    const FormParam* entryB = a->FContainer->Entry(a->FContainer->IndexOfHandle(formB));
    ASSERT_TRUE(entryB);
    ASSERT_EQ(entryB->WindowProc, peer.Info(b).thunk) << "round " << round;
    ASSERT_EQ(SendMessageW(formB, WM_VLMCOMMAND, vlmActivate, 0), 77) << "round " << round;
    EXPECT_TRUE(peer.Info(b).injected);
    EXPECT_FALSE(a->FInjected);
    EXPECT_TRUE(chainWorks()) << "round " << round;
  }
  // Only the first switch under the foreign procedure parks a block, of the copy that left.
  EXPECT_EQ(ParkedThunkCount() - parkedBefore, c.foreignOverPeer ? 0u : 1u);
  tree.Layout();
  EXPECT_EQ(tree.HostRect().left, 326);
  peer.Hide(b);
  peer.Free(b);
  EXPECT_TRUE(a->FInjected);
  EXPECT_TRUE(chainWorks());
  vcl::Free(a);
  // The foreign procedure is still active and this copy's last form is gone, so only a block that
  // outlived its link can keep the chain whole.
  EXPECT_TRUE(chainWorks());
  // The foreign procedure is on top or leaves when it gets there; the two probes let it and the
  // block below step out.
  RemoveForeign();
  tree.ProbeReachesHost();
  tree.ProbeReachesHost();
  EXPECT_EQ(tree.Proc(), tree.original());
}

INSTANTIATE_TEST_SUITE_P(Foreign, TabSwitchTest,
                         ::testing::Values(TabSwitchCase{"OverOwnLink", false}, TabSwitchCase{"OverPeerLink", true}),
                         [](const ::testing::TestParamInfo<TabSwitchCase>& info) {
                           return std::string(info.param.name);
                         });

// No procedure of the chain takes itself as its next one, whoever asks: it would call
// itself until the stack is gone.
TEST(ChainRepair, NoProcedureTakesItselfAsItsNext) {
  // The four ways to name a next procedure. kReplace passes both procedures through pointers,
  // kRemoving passes them as values, kSetOld goes to the form's window, and kSetLatest expects an
  // answer through lParam.
  enum Request { kReplace, kRemoving, kSetOld, kSetLatest };
  struct Row {
    const char* name;
    bool parked;  // asked of a parked block, else of a live link
    Request request;
    // A pointer to the number, because the engine's messages are variables whose values are set at
    // run time.
    const UINT* msg;
  } rows[] = {
      {"LinkDelProc", false, kReplace, &WM_VLMDELPROC},
      {"LinkSetNewProc", false, kReplace, &WM_VLMSETNEWPROC},
      {"LinkRemovingWndProc", false, kRemoving, &WM_VLMREMOVINGWNDPROC},
      {"LinkSetOldProc", false, kSetOld, &WM_VLMSETOLDPROC},
      {"LinkSetLatestProc", false, kSetLatest, &WM_VLMSETLATESTPROC},
      {"ParkedDelProc", true, kReplace, &WM_VLMDELPROC},
      {"ParkedSetNewProc", true, kReplace, &WM_VLMSETNEWPROC},
      {"ParkedRemovingWndProc", true, kRemoving, &WM_VLMREMOVINGWNDPROC},
  };
  for (const Row& row : rows) {
    HostTree tree;
    TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
    // self is the procedure that will be offered to itself. next is what it calls now, so the
    // requests name a real place in the chain and only the replacement is wrong.
    WNDPROC self = a->FAppWindow->ThunkProc();
    WNDPROC next = a->FAppWindow->NextWndProc();
    ASSERT_EQ(next, tree.original()) << row.name;
    if (row.parked) {
      // Leaving below a foreign procedure parks the block, forwarding to the host's procedure.
      InstallForeign(tree.host());
      const size_t parkedBefore = ParkedThunkCount();
      // The form is hidden but not freed, so it can still be freed at the end of the row. Messages
      // to the host now reach the parked block by way of the foreign procedure.
      a->Hide();
      ASSERT_EQ(ParkedThunkCount() - parkedBefore, 1u) << row.name;
    }
    LRESULT answer = 0;
    switch (row.request) {
      case kReplace:
        // wParam names the procedure to be replaced and lParam the one to take its place, which
        // here is the receiver itself.
        answer = SendMessageW(tree.host(), *row.msg, reinterpret_cast<WPARAM>(&next), reinterpret_cast<LPARAM>(&self));
        break;
      case kRemoving:
        // The same request by value: wParam is the offered next procedure and lParam the one that
        // is leaving.
        answer = SendMessageW(tree.host(), *row.msg, reinterpret_cast<WPARAM>(self), reinterpret_cast<LPARAM>(next));
        break;
      case kSetOld:
        answer = SendMessageW(a->Handle(), *row.msg, 0, reinterpret_cast<LPARAM>(&self));
        break;
      case kSetLatest: {
        // Offers the link as a newcomer to itself. Taking it would write the newcomer's next
        // procedure into this variable.
        WNDPROC newcomerNext = nullptr;
        answer = SendMessageW(tree.host(), *row.msg, reinterpret_cast<WPARAM>(&self),
                              reinterpret_cast<LPARAM>(&newcomerNext));
        break;
      }
    }
    // Neither 77, the answer to a handled request, nor 1 may come back. The 0 of the default
    // procedure is accepted.
    EXPECT_NE(answer, 77) << row.name;
    EXPECT_NE(answer, 1) << row.name;
    // Undone when it was taken, so that a failure shows here rather than as a crash.
    if (row.parked) {
      // Asks the parked block to replace itself by the host's procedure. If it had refused as
      // expected, its next procedure is not self and nothing matches.
      WNDPROC host = tree.original();
      SendMessageW(tree.host(), WM_VLMSETNEWPROC, reinterpret_cast<WPARAM>(&self), reinterpret_cast<LPARAM>(&host));
    } else {
      EXPECT_EQ(a->FAppWindow->NextWndProc(), tree.original()) << row.name;
      // Written directly into the link, so that the probe below cannot run in a circle even if the
      // check above failed.
      a->FAppWindow->FNextWndProc = tree.original();
    }
    EXPECT_TRUE(tree.ProbeReachesHost()) << row.name;
    vcl::Free(a);
    if (row.parked) RemoveForeign();
    tree.ProbeReachesHost();
    EXPECT_EQ(tree.Proc(), tree.original()) << row.name;
  }
}

// ---- an owner whose heir is gone or refuses the place ----

struct LostHeirCase {
  const char* name;
  bool heirDead;      // the heir's window is destroyed; otherwise it answers no engine message
  bool foreignAbove;  // a foreign procedure over the owner's link
  bool hideFirst;     // Hide, then free; otherwise free the shown form
};

void PrintTo(const LostHeirCase& c, std::ostream* os) { *os << c.name; }

class LostHeirTest : public ::testing::TestWithParam<LostHeirCase> {};

// The owner leaves while the only other tab cannot take over. Its link must still come out of the
// chain, or leave a parked block behind if a foreign procedure calls it.
TEST_P(LostHeirTest, OwnerLeavesTheChainAndNothingCallsItsFreedLink) {
  const LostHeirCase& c = GetParam();
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  if (c.foreignAbove) InstallForeign(tree.host());
  // A plain window with the default procedure: it answers 0 to every engine message and so refuses
  // the place.
  const HWND heir = vlmtest::CreateTestWindow(L"VlmLinkTestLostHeir", DefWindowProcW, WS_POPUP, 0, 0, 10, 10);
  // Only the fields needed to join are filled in. The zeroed record leaves WindowProc null, so the
  // entry has no link procedure to offer.
  FormParam param{};
  param.FormWindow = heir;
  param.HostWindow = tree.host();
  param.Layout = wlLeft;
  param.ItemType = 21;
  // Joins by message, as a form of another copy would, so the container accepts the window before
  // it is known that it cannot take over.
  ASSERT_EQ(SendMessageW(tree.host(), WM_VLMADDFORM, 0, reinterpret_cast<LPARAM>(&param)), 77);
  ASSERT_EQ(a->FContainer->Count(), 2);
  // Destroyed only after it has joined, so the container still lists a window that no longer
  // exists.
  if (c.heirDead) DestroyWindow(heir);
  // Taken right before the owner leaves, so the difference can only come from its departure.
  const size_t parkedBefore = ParkedThunkCount();
  if (c.hideFirst) {
    a->Hide();
    EXPECT_FALSE(a->FInjected);
    // Once hidden, the link must be off the top of the chain even though no other form took its
    // place.
    EXPECT_NE(tree.Proc(), a->FAppWindow->ThunkProc());
    EXPECT_FALSE(IsWindowVisible(a->FContainerPane->Handle()));
  }
  vcl::Free(a);
  // The window is back to its own procedure, or a parked block stands where the link was.
  const bool safe = c.foreignAbove ? ParkedThunkCount() - parkedBefore == 1 : tree.Proc() == tree.original();
  EXPECT_TRUE(safe);
  if (!safe) {
    // Keeps the rest of the program alive: the freed block is still in the chain.
    SetWindowLongPtrW(tree.host(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(tree.original()));
    g_foreign = {};
    return;
  }
  // With the owner freed, the probe still has to pass the foreign procedure once and then reach
  // the host.
  const int foreignBefore = g_foreign.probes;
  EXPECT_TRUE(tree.ProbeReachesHost());
  if (c.foreignAbove) {
    EXPECT_EQ(g_foreign.probes, foreignBefore + 1);
  }
  tree.Layout();
  // No pane is left to take a strip, so the host starts at the frame's left edge again.
  EXPECT_EQ(tree.HostRect().left, 0);
  RemoveForeign();
  tree.ProbeReachesHost();
  tree.ProbeReachesHost();
  EXPECT_EQ(tree.Proc(), tree.original());
  // A refusing heir is still open at this point and belongs to the test.
  if (!c.heirDead) DestroyWindow(heir);
}

INSTANTIATE_TEST_SUITE_P(Heirs, LostHeirTest,
                         ::testing::Values(LostHeirCase{"DeadHeirFreed", true, false, false},
                                           LostHeirCase{"RefusingHeirHidden", false, false, true},
                                           LostHeirCase{"DeadHeirUnderForeignHidden", true, true, true},
                                           LostHeirCase{"RefusingHeirUnderForeignFreed", false, true, false}),
                         [](const ::testing::TestParamInfo<LostHeirCase>& info) {
                           return std::string(info.param.name);
                         });

// Whatever its owner believes, a link freed while a foreign procedure still calls it
// leaves its block parked.
TEST(LinkLifetime, LinkFreedUnderAForeignProcedureIsParked) {
  // Builds a link by hand with no form behind it and destroys it while it is still installed, so
  // only its destructor can take care of the chain.
  HostTree tree;
  auto link = std::make_unique<TAppWindow>(nullptr);
  link->SetHandle(tree.host());
  // The next procedure has to be set before the link goes on top, because from then on it forwards
  // messages there.
  link->FNextWndProc = tree.Proc();
  link->InstallOnTop();
  InstallForeign(tree.host());
  const size_t parkedBefore = ParkedThunkCount();
  // The foreign procedure above still holds the address of this link's block, so the block must
  // outlive the link.
  link.reset();
  const bool parked = ParkedThunkCount() - parkedBefore == 1;
  EXPECT_TRUE(parked);
  // Goes straight back to the host's own procedure and forgets the foreign one, so the later tests
  // do not call through a freed block.
  if (!parked) {
    SetWindowLongPtrW(tree.host(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(tree.original()));
    g_foreign = {};
    return;
  }
  EXPECT_TRUE(tree.ProbeReachesHost());
  RemoveForeign();
  tree.ProbeReachesHost();
  tree.ProbeReachesHost();
  EXPECT_EQ(tree.Proc(), tree.original());
}

// ---- the host-window behaviour and the receiver window ----

struct CountingBehaviour : TAppWindowBehaviour {
  // Each counter belongs to one override. The overrides do nothing else, so the test sees the
  // notifications without any side effects of the default behaviour.
  int parentNotify = 0, showFalse = 0, showTrue = 0, destroy = 0, swpShow = 0, swpHide = 0;
  void WmParentNotify(HWND, UINT, WPARAM, LPARAM, TAppWindow*) override { ++parentNotify; }
  void WmShowWindowFalse(HWND, UINT, WPARAM, LPARAM, TAppWindow*) override { ++showFalse; }
  void WmShowWindowTrue(HWND, UINT, WPARAM, LPARAM, TAppWindow*) override { ++showTrue; }
  void WmDestroy(HWND, UINT, WPARAM, LPARAM, TAppWindow*) override { ++destroy; }
  void SwpShowWindow(TAppWindow*) override { ++swpShow; }
  void SwpHideWindow(TAppWindow*) override { ++swpHide; }
};

int g_receiverCalls = 0;
// Counts the engine's message about an embedded window. The check for 0 keeps WM_NULL from
// matching while the number is not yet registered.
LRESULT CALLBACK ReceiverProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != 0 && msg == WM_VLM_DESTROY_EMBEDED_WINDOW) ++g_receiverCalls;
  return DefWindowProcW(window, msg, wParam, lParam);
}

// Hides, shows and closes a host window below a link and checks that the process-wide behaviour
// object and the receiver window given in the placement both hear of it.
TEST(LinkNotifications, BehaviourAndReceiverHearOfTheHostWindow) {
  // Handed to the engine as its singleton. The pointer may be used until the singleton is released
  // at the end of the test.
  auto* behaviour = new CountingBehaviour;
  TAppWindowBehaviour::SetSingleton(behaviour);
  // Created outside the block, so that it outlives the host tree and the form that send to it.
  const HWND receiver = vlmtest::CreateTestWindow(L"VlmLinkTestReceiver", ReceiverProc, WS_POPUP, 0, 0, 0, 0);
  {
    HostTree tree;
    auto* form = vcl::Create<TvlmForm>(nullptr);
    AppWindowProperty prop = Placement(tree, wlLeft, 21);  // embedded kind
    // The receiver is part of the placement, so it has to be set before the placement is applied.
    prop.ReceiverWindow = receiver;
    form->ApplyAppWindowProperty(&prop);
    form->ShowInternal();
    // Set back after the form is shown, so that messages from setting up are not counted.
    g_receiverCalls = 0;
    const HWND child =
        vlmtest::CreateTestWindow(L"VlmLinkTestReceiver", ReceiverProc, WS_CHILD, 0, 0, 1, 1, tree.host());
    // Destroying a child window makes Windows send WM_PARENTNOTIFY to its parent, the host.
    DestroyWindow(child);
    EXPECT_EQ(behaviour->parentNotify, 1);
    ShowWindow(tree.host(), SW_HIDE);
    EXPECT_EQ(behaviour->showFalse, 1);
    // Showing and hiding also arrive as position messages, and more than one may carry the flag,
    // so a minimum is checked rather than an exact count.
    EXPECT_GE(behaviour->swpHide, 1);
    EXPECT_EQ(g_receiverCalls, 1);
    ShowWindow(tree.host(), SW_SHOW);
    EXPECT_EQ(behaviour->showTrue, 1);
    EXPECT_GE(behaviour->swpShow, 1);
    // The host's own procedure then destroys the window, which hides it once more.
    const int beforeClose = g_receiverCalls;
    SendMessageW(tree.host(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(tree.host()));
    EXPECT_GE(g_receiverCalls, beforeClose + 1);
    EXPECT_EQ(behaviour->destroy, 1);
    // The form is freed after its host window has been destroyed, so its link must not depend on
    // that window any more.
    vcl::Free(form);
  }
  DestroyWindow(receiver);
  // Ends the use of the counting object, so the later tests do not reach it.
  FreeAppWindowBehaviourSingleton();
}

// The tree goes out of scope while the form is still shown on it, which destroys the host window
// before the form.
TEST(LinkNotifications, HostWindowDestroyedUnderTheLinkIsSurvived) {
  TvlmForm* form = nullptr;
  {
    HostTree tree;
    form = CreateOwnForm(tree, wlLeft, 21, L"own");
  }
  // The link still remembers the handle of the dead window, so freeing the form has to cope with a
  // handle that no longer names one.
  EXPECT_FALSE(IsWindow(form->FAppWindow->Handle()));
  vcl::Free(form);
}

// ---- input that must not be trusted ----

TEST(LinkInput, NullPointersAndAbsurdCountsAreNotHandled) {
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  Log()->Clear();
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMADDFORM, 0, 0), 0);
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMSETMAINPOS, 0, 0), 0);
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMGETAPPWINDOWPOS, 0, 0), 0);
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMSETLATESTPROC, 0, 0), 0);
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMDELPROC, 0, 0), 0);
  FormParam param{};
  param.Layout = wlLeft;
  param.ItemType = 21;
  // Far more entries than a place can hold. The count has to be checked before a list of that
  // length is walked.
  param.FormCount = 100000;
  RegionStatePair pair{100, 1};
  EXPECT_EQ(
      SendMessageW(tree.host(), WM_VLMSETCONTAINER, reinterpret_cast<WPARAM>(&pair), reinterpret_cast<LPARAM>(&param)),
      0);
  // A believable count, but the list pointer is still null, so the count check alone cannot stop
  // it.
  param.FormCount = 3;  // a count without a list
  EXPECT_EQ(
      SendMessageW(tree.host(), WM_VLMSETCONTAINER, reinterpret_cast<WPARAM>(&pair), reinterpret_cast<LPARAM>(&param)),
      0);
  const std::wstring text = Log()->GetText();
  EXPECT_NE(text.find(L"WM_VLMADDFORM"), std::wstring::npos);
  EXPECT_NE(text.find(L"WM_VLMSETCONTAINER"), std::wstring::npos);
  EXPECT_TRUE(tree.ProbeReachesHost());
  vcl::Free(a);
  EXPECT_EQ(tree.Proc(), tree.original());
}

// A record sent by another thread is refused with 0, and the wanted position stays as it was.
TEST(LinkInput, PointersSentFromAnotherThreadAreNotRead) {
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  WINDOWPOS wanted{};
  // An unlikely width that serves as a marker: finding it in the link would show that the record
  // was read.
  wanted.cx = 12345;
  // -1 stands for "not answered yet". A message from another thread is delivered only while this
  // thread handles messages, so the loop has to pump; joining straight away would leave both
  // threads waiting for each other.
  LRESULT answer = -1;
  std::thread sender(
      [&] { answer = SendMessageW(tree.host(), WM_VLMSETMAINPOS, 0, reinterpret_cast<LPARAM>(&wanted)); });
  while (answer == -1) xlhost::Host::Pump(10);
  sender.join();
  EXPECT_EQ(answer, 0);
  EXPECT_NE(a->FAppWindow->FWantedPosition.cx, 12345);
  vcl::Free(a);
}

// What a place holds, compared before and after input that must change nothing.
struct PlaceState {
  WNDPROC hostProc;
  WNDPROC next;
  WINDOWPOS wanted;
  std::vector<HWND> tabs;
  int32_t regionSize;
  int32_t regionState;
  bool injected;
  RECT host;
  RECT pane;

  // Reads the link, the region and the pane without checks, so the form must have been shown. Only
  // the container may be missing, which gives an empty list of tabs.
  static PlaceState Of(const HostTree& tree, TvlmForm* form) {
    PlaceState state{};
    state.hostProc = tree.Proc();
    state.next = form->FAppWindow->FNextWndProc;
    state.wanted = form->FAppWindow->FWantedPosition;
    for (int i = 0; form->FContainer && i < form->FContainer->Count(); ++i)
      state.tabs.push_back(form->FContainer->Entry(i)->FormWindow);
    state.regionSize = form->FFormRegion->FSize;
    state.regionState = form->FFormRegion->FState;
    state.injected = form->FInjected;
    state.host = tree.HostRect();
    // Taken relative to the frame, so that it can be compared with the host's rectangle and does
    // not depend on where the frame stands.
    state.pane = vlmtest::RectIn(form->FContainerPane->Handle(), tree.frame());
    return state;
  }
  // Compares the wanted position by its four coordinates only; its flags and window handles may
  // differ without counting as a change.
  bool operator==(const PlaceState& o) const {
    return hostProc == o.hostProc && next == o.next && wanted.x == o.wanted.x && wanted.y == o.wanted.y &&
           wanted.cx == o.wanted.cx && wanted.cy == o.wanted.cy && tabs == o.tabs && regionSize == o.regionSize &&
           regionState == o.regionState && injected == o.injected && EqualRect(&host, &o.host) &&
           EqualRect(&pane, &o.pane);
  }
};

// One message to the host and the text that names it in a failure.
struct InputRow {
  std::string name;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Passes an object's address as lParam. The object has to live until the message has been handled,
// which matters for the posted ones.
template <class T>
LPARAM At(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

// Registered numbers are known to every process, and a posted message looks like one
// sent from this thread: whatever the records, procedures and windows, the place stays.
TEST(LinkInput, GarbageSentOrPostedChangesNothing) {
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  TvlmForm* c = CreateOwnForm(tree, wlLeft, 21, L"tab");
  ASSERT_EQ(a->FContainer->Count(), 2);
  vlmtest::BadAddresses bad;
  WNDPROC current = a->FAppWindow->FNextWndProc;  // names the link's next procedure
  WNDPROC data = vlmtest::DataAsProcedure();
  WNDPROC spare = nullptr;
  RegionStatePair pair{50, 1};
  // A list naming a window of no process, and a list that cannot be read.
  FormParam entries[2] = {*a->FormParam, *c->FormParam};
  entries[1].FormWindow = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x1234));
  FormParam foreignList = *a->FormParam;
  foreignList.Forms = entries;
  foreignList.FormCount = 2;
  FormParam unreadableList = *a->FormParam;
  unreadableList.Forms = reinterpret_cast<FormParam*>(bad.NoAccess());
  unreadableList.FormCount = 2;
  FormParam foreignTab = *c->FormParam;
  foreignTab.FormWindow = entries[1].FormWindow;
  const LPARAM noWindow = 0x1234;

  std::vector<InputRow> rows = {
      {"removing: data as next procedure", WM_VLMREMOVINGWNDPROC, reinterpret_cast<WPARAM>(data),
       reinterpret_cast<LPARAM>(current)},
      {"delproc: data as next procedure", WM_VLMDELPROC, static_cast<WPARAM>(At(&current)), At(&data)},
      {"setnewproc: data as next procedure", WM_VLMSETNEWPROC, static_cast<WPARAM>(At(&current)), At(&data)},
      {"setlatestproc: data as newcomer", WM_VLMSETLATESTPROC, static_cast<WPARAM>(At(&data)), At(&spare)},
      {"setcontainer: unreadable list", WM_VLMSETCONTAINER, static_cast<WPARAM>(At(&pair)), At(&unreadableList)},
      {"addform: window of no process", WM_VLMADDFORM, 0, At(&foreignTab)},
      {"updatecliprgn: no region", WM_VLMUPDATECLIPREGION, 0, noWindow},
      {"containerrefresh: window of no process", WM_VLMCONTAINERREFRESH, wlLeft, noWindow},
  };
  for (const vlmtest::BadAddress& b : bad.Unreadable()) {
    const std::string at = std::string(" at ") + b.name;
    const auto w = static_cast<WPARAM>(b.value);
    for (const InputRow& row : std::vector<InputRow>{
             {"addform", WM_VLMADDFORM, 0, b.value},
             {"updateformparam", WM_VLMUPDATEFORMPARAM, 0, b.value},
             {"deleteform", WM_VLMDELETEFORM, 0, b.value},
             {"setactivate", WM_VLMSETACTIVATE, 0, b.value},
             {"getcontainerform", WM_VLMGETCONTAINERFORM, 0, b.value},
             {"setmainpos", WM_VLMSETMAINPOS, 0, b.value},
             {"setregionparam", WM_VLMSETREGIONPARAM, w, wlLeft},
             {"setcontainer: pair", WM_VLMSETCONTAINER, w, At(&foreignList)},
             {"setcontainer: form", WM_VLMSETCONTAINER, static_cast<WPARAM>(At(&pair)), b.value},
             {"splittermove", WM_VLMCOMMAND, vlmSplitterMove, b.value},
             {"highlight", WM_VLMCOMMAND, vlmHighlight, b.value},
             {"delproc: from", WM_VLMDELPROC, w, At(&data)},
             {"delproc: to", WM_VLMDELPROC, static_cast<WPARAM>(At(&current)), b.value},
             {"setnewproc: to", WM_VLMSETNEWPROC, static_cast<WPARAM>(At(&current)), b.value},
             {"removing: as next procedure", WM_VLMREMOVINGWNDPROC, w, reinterpret_cast<LPARAM>(current)},
         })
      rows.push_back({row.name + at, row.msg, row.wParam, row.lParam});
  }
  for (const vlmtest::BadAddress& b : bad.Unwritable()) {
    const std::string at = std::string(" at ") + b.name;
    const auto w = static_cast<WPARAM>(b.value);
    for (const InputRow& row : std::vector<InputRow>{
             {"existlayout", WM_VLMEXISTLAYOUT, wlLeft, b.value},
             {"getappwindowpos: top", WM_VLMGETAPPWINDOWPOS, 0, b.value},
             {"getappwindowpos: layout", WM_VLMGETAPPWINDOWPOS, wlLeft, b.value},
             {"getregionparam", WM_VLMGETREGIONPARAM, w, wlLeft},
             {"getregionsize", WM_VLMGETREGIONSIZE, w, wlLeft},
             {"setlatestproc: newcomer", WM_VLMSETLATESTPROC, w, At(&spare)},
             {"setlatestproc: next", WM_VLMSETLATESTPROC, static_cast<WPARAM>(At(&current)), b.value},
         })
      rows.push_back({row.name + at, row.msg, row.wParam, row.lParam});
  }

  const PlaceState before = PlaceState::Of(tree, a);
  for (const InputRow& row : rows) {
    Log()->Clear();
    EXPECT_EQ(SendMessageW(tree.host(), row.msg, row.wParam, row.lParam), 0) << row.name;
    EXPECT_NE(Log()->GetText().find(L"*!* "), std::wstring::npos) << row.name << ": no warning";
    EXPECT_TRUE(PlaceState::Of(tree, a) == before) << row.name;
  }
  for (const InputRow& row : rows) PostMessageW(tree.host(), row.msg, row.wParam, row.lParam);
  xlhost::Host::Pump(50);
  EXPECT_TRUE(PlaceState::Of(tree, a) == before);
  EXPECT_TRUE(tree.ProbeReachesHost());
  tree.Layout();
  EXPECT_TRUE(PlaceState::Of(tree, a) == before);
  vcl::Free(c);
  vcl::Free(a);
  EXPECT_TRUE(tree.Restored());
}

// A tab whose window or link procedure is not of this process never gets the place.
TEST(LinkInput, PlaceGoesOnlyToATabOfThisProcess) {
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  TvlmForm* c = CreateOwnForm(tree, wlLeft, 21, L"tab");
  FormParam dataProcedure = *c->FormParam;
  dataProcedure.WindowProc = vlmtest::DataAsProcedure();
  // Such a record is refused at the door; an entry that got in all the same is refused
  // the place.
  Log()->Clear();
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMADDFORM, 0, At(&dataProcedure)), 0);
  EXPECT_NE(Log()->GetText().find(L"*!* WM_VLMADDFORM"), std::wstring::npos);
  ASSERT_EQ(a->FContainer->Count(), 2);
  a->FContainer->AddForm(dataProcedure);
  ASSERT_EQ(a->FContainer->Count(), 3);
  const PlaceState before = PlaceState::Of(tree, a);
  const WNDPROC tabNext = c->FAppWindow->FNextWndProc;
  Log()->Clear();
  a->VlmExtract(2);
  EXPECT_NE(Log()->GetText().find(L"VlmExtract: entry 2"), std::wstring::npos);
  EXPECT_TRUE(PlaceState::Of(tree, a) == before);
  EXPECT_EQ(c->FAppWindow->FNextWndProc, tabNext);
  EXPECT_FALSE(c->FInjected);
  EXPECT_TRUE(tree.ProbeReachesHost());
  // Both entries naming the tab's window go, then the forms leave.
  SendMessageW(tree.host(), WM_VLMDELETEFORM, 0, At(c->FormParam));
  SendMessageW(tree.host(), WM_VLMDELETEFORM, 0, At(c->FormParam));
  ASSERT_EQ(a->FContainer->Count(), 1);
  vcl::Free(c);
  vcl::Free(a);
  EXPECT_TRUE(tree.Restored());
}

// An exception from a form's event handler must end inside the link's window procedure, since
// Windows is the caller. It is logged and the request is answered with 0.
TEST(LinkInput, HandlerErrorIsLoggedAndDoesNotLeaveTheProcedure) {
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  a->OnVLMSplitterMove = [](int32_t, int32_t, bool&) { throw vcl::Exception(L"handler failed"); };
  Log()->Clear();
  POINT delta{3, 0};
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMCOMMAND, vlmSplitterMove, reinterpret_cast<LPARAM>(&delta)), 0);
  const std::wstring text = Log()->GetText();
  EXPECT_NE(text.find(L"TAppWindow.WndProc(msg= "), std::wstring::npos);
  EXPECT_NE(text.find(L"handler failed"), std::wstring::npos);
  // The same request without the handler answers 77, so the 0 above came from the exception and
  // not from the request.
  a->OnVLMSplitterMove = nullptr;
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMCOMMAND, vlmSplitterMove, reinterpret_cast<LPARAM>(&delta)), 77);
  EXPECT_TRUE(tree.ProbeReachesHost());
  vcl::Free(a);
}

// ---- answers of the link ----

TEST(LinkAnswers, ExistAndTypeQueries) {
  // Asks the link about itself: which item types and layouts it covers, its kind of subclass, its
  // pane and the position last wanted for the host.
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  // wParam 0 asks for any item type, 21 for the type of this form and 10 for one that is not
  // there. The layout query is answered even when lParam offers no place for the pane.
  struct Row {
    UINT msg;
    WPARAM wParam;
    LRESULT expected;
  } rows[] = {
      {WM_VLMEXIST, 0, 77},          {WM_VLMEXIST, 21, 77},
      {WM_VLMEXIST, 10, 0},          {WM_VLMEXISTLAYOUT, wlLeft, 77},
      {WM_VLMEXISTLAYOUT, wlTop, 0}, {WM_VLMGETTYPESUBCLASS, 0, 202},
  };
  for (const Row& row : rows)
    EXPECT_EQ(SendMessageW(tree.host(), row.msg, row.wParam, 0), row.expected) << row.msg << " " << row.wParam;
  HighlightParams highlight{100, 3, wlLeft, 0, a->Handle()};
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMCOMMAND, vlmHighlight, reinterpret_cast<LPARAM>(&highlight)), 77);
  // Only the layout is changed, so the different answer shows that the link serves a highlight
  // only for its own side.
  highlight.Layout = wlRight;
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMCOMMAND, vlmHighlight, reinterpret_cast<LPARAM>(&highlight)), 0);
  HWND pane = nullptr;
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMEXISTLAYOUT, wlLeft, reinterpret_cast<LPARAM>(&pane)), 77);
  EXPECT_EQ(pane, a->FContainerPane->Handle());
  WINDOWPOS wanted{};
  EXPECT_EQ(SendMessageW(tree.host(), WM_VLMGETAPPWINDOWPOS, 0, reinterpret_cast<LPARAM>(&wanted)), 77);
  // The link reports the full 800 pixels the frame asked for, not the narrower width left to the
  // host beside the pane.
  EXPECT_EQ(wanted.cx, 800);
  vcl::Free(a);
}

// A request with no width and height is stored as the wanted position.
TEST(LinkAnswers, EmptyRequestIsRememberedWithoutLayout) {
  HostTree tree;
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  const RECT before = tree.HostRect();
  SetWindowPos(tree.host(), nullptr, 7, 9, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(a->FAppWindow->FWantedPosition.x, 7);
  EXPECT_EQ(a->FAppWindow->FWantedPosition.cx, 0);
  // Shows that the host was already inset by the pane before the empty request came.
  EXPECT_NE(before.left, 0);
  vcl::Free(a);
}

TEST(LinkAnswers, ReadingPaneRedrawOffIsSwallowedBeforeVersion14) {
  // Version 11 must swallow the request, version 14 must pass it to the host.
  struct Row {
    int32_t hostVersion;
    bool reachesHost;
  } rows[] = {{hvVersion11, false}, {hvVersion14, true}};
  for (const Row& row : rows) {
    HostTree tree;
    auto* form = vcl::Create<TvlmForm>(nullptr);
    AppWindowProperty prop = Placement(tree, wlLeft, itReadingPaneRegion);
    // Set before the placement is applied, since the link takes its host version from there.
    prop.HostVersion = row.hostVersion;
    form->ApplyAppWindowProperty(&prop);
    form->ShowInternal();
    // Redraw is switched on first so that the window surely has its WS_VISIBLE bit; without it the
    // check below could not tell a swallowed request from one that arrived.
    SendMessageW(tree.host(), WM_SETREDRAW, TRUE, 0);
    SendMessageW(tree.host(), WM_SETREDRAW, FALSE, 0);
    // Redraw switched off on the host window shows in its WS_VISIBLE bit.
    EXPECT_EQ((GetWindowLongPtrW(tree.host(), GWL_STYLE) & WS_VISIBLE) == 0, row.reachesHost) << row.hostVersion;
    SendMessageW(tree.host(), WM_SETREDRAW, TRUE, 0);
    vcl::Free(form);
  }
}

// Tries all four combinations of the two clip styles. While set, both bits are on; afterwards the
// style must be exactly what it was, including a bit that was on before.
TEST(LinkClipStyles, RestoreGivesBackExactlyTheSavedBits) {
  struct Row {
    LONG_PTR initial;
  } rows[] = {{0}, {WS_CLIPSIBLINGS}, {WS_CLIPCHILDREN}, {WS_CLIPSIBLINGS | WS_CLIPCHILDREN}};
  for (const Row& row : rows) {
    HostTree tree;
    const LONG_PTR bits = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    // The window's other style bits without the two under test, so that each row can add its own
    // starting bits.
    const LONG_PTR base = GetWindowLongPtrW(tree.host(), GWL_STYLE) & ~bits;
    SetWindowLongPtrW(tree.host(), GWL_STYLE, base | row.initial);
    // The link is not installed in the chain; it only needs the window handle to change and
    // restore the styles.
    TAppWindow link(nullptr);
    link.SetHandle(tree.host());
    link.SetClipStyles();
    EXPECT_EQ(GetWindowLongPtrW(tree.host(), GWL_STYLE) & bits, bits);
    link.RestoreClipStyles();
    EXPECT_EQ(GetWindowLongPtrW(tree.host(), GWL_STYLE), base | row.initial);
  }
}

// ---- character sets ----

class CharsetTest : public ::testing::TestWithParam<bool> {};

// Sends wide and single-byte texts through a foreign procedure and the engine's link to a Unicode
// and to an ANSI host. A link that calls the next procedure with the wrong character set would
// garble them.
TEST_P(CharsetTest, TextsPassTheChainUnchanged) {
  HostTree tree(GetParam());
  InstallForeign(tree.host());
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  // These letters exist in the Western ANSI code page, so there they survive the conversion on the
  // way to an ANSI host.
  const std::wstring wide = L"Gr\u00f6\u00dfe \u00e9t\u00e9";
  EXPECT_TRUE(SetWindowTextW(tree.host(), wide.c_str()));
  wchar_t buffer[64] = {};
  GetWindowTextW(tree.host(), buffer, 64);
  EXPECT_EQ(std::wstring(buffer), wide);
  EXPECT_TRUE(SetWindowTextA(tree.host(), "plain ansi"));
  char narrow[64] = {};
  GetWindowTextA(tree.host(), narrow, 64);
  EXPECT_STREQ(narrow, "plain ansi");
  // "plain ansi" has 10 characters, whichever character set the host stores it in.
  EXPECT_EQ(GetWindowTextLengthW(tree.host()), 10);
  vcl::Free(a);
  RemoveForeign();
  tree.ProbeReachesHost();
  EXPECT_EQ(tree.Proc(), tree.original());
}

INSTANTIATE_TEST_SUITE_P(Hosts, CharsetTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "UnicodeHost" : "AnsiHost");
                         });

// ---- requests that keep the origin or the size ----

RECT RectOf(const WINDOWPOS& p) { return RECT{p.x, p.y, p.x + p.cx, p.y + p.cy}; }

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

std::string Text(const RECT& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + "}";
}

// A move with SWP_NOSIZE moves the wanted rectangle with its size; a resize with
// SWP_NOMOVE keeps its origin. Either is reduced by the pane, and what the host window is
// given back when the form leaves always has a size.
TEST(LinkLayout, ARequestKeepsTheWantedOriginOrSizeItDoesNotCarry) {
  struct Row {
    const char* name;
    int x, y, cx, cy;
    UINT flags;
    RECT wanted;
  } rows[] = {
      {"MovedWithItsSize", 20, 10, 0, 0, SWP_NOSIZE, {20, 10, 820, 610}},
      {"ResizedInPlace", 50, 50, 700, 500, SWP_NOMOVE, {0, 0, 700, 500}},
  };
  for (const Row& row : rows) {
    HostTree tree(true, true);
    TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
    const int before = vlmtest::RectIn(a->FContainerPane->Handle(), tree.frame()).right;
    // The region narrows before the request: the host window's origin and size both change.
    a->FRegionWidth -= 100;
    SetWindowPos(tree.host(), nullptr, row.x, row.y, row.cx, row.cy, row.flags | SWP_NOZORDER | SWP_NOACTIVATE);
    const int strip = RectWidth(vlmtest::RectIn(a->FContainerPane->Handle(), tree.frame()));
    EXPECT_EQ(strip, before - 100) << row.name;
    const RECT wanted = RectOf(a->FAppWindow->FWantedPosition);
    EXPECT_TRUE(SameRect(wanted, row.wanted)) << row.name << " " << Text(wanted);
    const RECT host = tree.HostRect();
    const RECT pane = vlmtest::RectIn(a->FContainerPane->Handle(), tree.frame());
    EXPECT_TRUE(SameRect(host, RECT{row.wanted.left + strip, row.wanted.top, row.wanted.right, row.wanted.bottom}))
        << row.name << " " << Text(host);
    EXPECT_TRUE(SameRect(pane, RECT{row.wanted.left, row.wanted.top, row.wanted.left + strip, row.wanted.bottom}))
        << row.name << " " << Text(pane);
    a->Hide();  // before any other layout, as at shut-down
    EXPECT_TRUE(SameRect(tree.HostRect(), row.wanted)) << row.name << " " << Text(tree.HostRect());
    vcl::Free(a);
    EXPECT_TRUE(tree.Restored()) << row.name;
  }
}

// With no wanted size known yet, whatever the size fields of a move with SWP_NOSIZE hold
// never becomes the wanted size.
TEST(LinkLayout, AMoveWithoutSizeStoresNoSizeWhileNoneIsKnown) {
  HostTree tree(true, true);
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  a->FAppWindow->FWantedPosition = WINDOWPOS{};
  SetWindowPos(tree.host(), nullptr, 20, 10, 300, 200, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const WINDOWPOS& wanted = a->FAppWindow->FWantedPosition;
  EXPECT_EQ(wanted.cx, 0);
  EXPECT_EQ(wanted.cy, 0);
  vcl::Free(a);
}

// The stand-in host: its workbook area moved to its parent's origin without a size, then
// the pane leaves before any other layout, as at shut-down.
TEST(StandInHost, AMoveWithoutSizeKeepsThePaneBesideTheWorkbookArea) {
  xlhost::Host host(xlhost::Options{.loadAddIns = false});
  host.Start();
  auto* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = Placement(host.Desk(), host.MainWindow(), wlTop);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  xlhost::Host::Pump(50);
  const HWND parent = GetParent(host.Desk());
  const HWND pane = form->FContainerPane->Handle();
  const RECT wanted = RectOf(form->FAppWindow->FWantedPosition);
  const int strip = RectHeight(vlmtest::RectIn(pane, parent));
  ASSERT_GT(wanted.top, 0);
  ASSERT_GT(strip, 0);
  SetWindowPos(host.Desk(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  xlhost::Host::Pump(50);
  const RECT moved{0, 0, RectWidth(wanted), RectHeight(wanted)};
  EXPECT_TRUE(SameRect(RectOf(form->FAppWindow->FWantedPosition), moved))
      << Text(RectOf(form->FAppWindow->FWantedPosition));
  EXPECT_TRUE(SameRect(vlmtest::RectIn(pane, parent), RECT{0, 0, moved.right, strip}))
      << Text(vlmtest::RectIn(pane, parent));
  EXPECT_TRUE(SameRect(vlmtest::RectIn(host.Desk(), parent), RECT{0, strip, moved.right, moved.bottom}))
      << "beside the pane, not under it: " << Text(vlmtest::RectIn(host.Desk(), parent));
  form->Hide();
  xlhost::Host::Pump(50);
  EXPECT_TRUE(SameRect(vlmtest::RectIn(host.Desk(), parent), moved)) << Text(vlmtest::RectIn(host.Desk(), parent));
  vcl::Free(form);
  host.Shutdown();
}

// ---- what the chain tells the host and the pane ----

TEST(LinkLayout, OnlyTheLowestLinkTellsTheHostsOwnProcedureItsFinalPlace) {
  HostTree tree(true, true);
  TvlmForm* left = CreateOwnForm(tree, wlLeft, 21, L"left");
  g_hostFinalPlaces.clear();
  tree.Layout();
  ASSERT_EQ(g_hostFinalPlaces.size(), 1u);
  EXPECT_TRUE(SameRect(RectOf(g_hostFinalPlaces[0]), tree.HostRect())) << Text(RectOf(g_hostFinalPlaces[0]));
  EXPECT_GT(tree.HostRect().left, 0);
  TvlmForm* top = CreateOwnForm(tree, wlTop, 21, L"top");
  g_hostFinalPlaces.clear();
  tree.Layout(0, 0, 700, 500);
  ASSERT_EQ(g_hostFinalPlaces.size(), 1u);
  EXPECT_TRUE(SameRect(RectOf(g_hostFinalPlaces[0]), tree.HostRect())) << Text(RectOf(g_hostFinalPlaces[0]));
  EXPECT_GT(tree.HostRect().top, 0);
  vcl::Free(top);
  vcl::Free(left);
  EXPECT_TRUE(tree.Restored());
}

class CountingPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  void HostPositionChanged() override { ++hostChanges; }
  int hostChanges = 0;
};

class CountingPaneForm : public TvlmForm {
 public:
  using TvlmForm::TvlmForm;

 protected:
  TvlmContainerPane* CreatePane() override { return vcl::Create<CountingPane>(FContainer); }
};

TEST(LinkLayout, TheHostWindowsPositionChangeReachesThePane) {
  HostTree tree(true, true);
  auto* form = vcl::Create<CountingPaneForm>(nullptr);
  const AppWindowProperty prop = Placement(tree, wlLeft, 21, L"own");
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  auto& pane = static_cast<CountingPane&>(*form->FContainerPane);
  for (int size : {700, 600}) {
    const int before = pane.hostChanges;
    tree.Layout(0, 0, size, 500);
    EXPECT_EQ(pane.hostChanges, before + 1) << size;
  }
  vcl::Free(form);
  EXPECT_TRUE(tree.Restored());
}

// ---- handing a place on ----

TEST(HandingOn, TheHeirOfTheTopLinkKeepsTheHostsWantedPosition) {
  HostTree tree(true, true);
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  TvlmForm* c = CreateOwnForm(tree, wlLeft, 21, L"tab");
  ASSERT_TRUE(a->FAppWindow->IsTopOfChain());
  const int strip = tree.HostRect().left;
  // The frame asks for less after the tab joined: only the owner's link hears it.
  tree.Layout(0, 0, 700, 500);
  ASSERT_EQ(c->FAppWindow->FWantedPosition.cx, 800);
  ASSERT_EQ(SendMessageW(c->Handle(), WM_VLMCOMMAND, vlmActivate, 0), 77);
  ASSERT_TRUE(c->FInjected);
  EXPECT_TRUE(SameRect(RectOf(c->FAppWindow->FWantedPosition), RECT{0, 0, 700, 500}))
      << Text(RectOf(c->FAppWindow->FWantedPosition));
  EXPECT_TRUE(SameRect(tree.HostRect(), RECT{strip, 0, 700, 500})) << Text(tree.HostRect());
  vcl::Free(c);
  vcl::Free(a);
  EXPECT_TRUE(tree.Restored());
}

template <class Base>
class StartingIn : public Base {
 public:
  using Base::Base;
  int32_t GetDefaultRegionState() override { return state; }
  int32_t state = 1;
};

WNDPROC g_tabFormProc = nullptr;
LRESULT CALLBACK NoMinimizeProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != 0 && msg == WM_VLMSUPPORTMINIMIZE) return 0;  // as a copy that has no minimized state
  return CallWindowProcW(g_tabFormProc, window, msg, wParam, lParam);
}

TEST(HandingOn, AMinimizedPlaceArrivesNormalWhereTheHeirHasNoMinimizedState) {
  struct Row {
    const char* name;
    bool heirMinimizes;
    int32_t arrives;
  } rows[] = {{"HeirMinimizes", true, 3}, {"HeirCannot", false, 1}};
  for (const Row& row : rows) {
    vlmtest::StoredRegionsForgotten forgotten;
    HostTree tree(true, true);
    auto* a = vcl::Create<StartingIn<TvlmForm>>(nullptr);
    a->state = 3;
    const AppWindowProperty prop = Placement(tree, wlTop, 21, L"own");
    a->ApplyAppWindowProperty(&prop);
    a->ShowInternal();
    ASSERT_EQ(a->FFormRegion->FState, 3) << row.name;
    TvlmForm* c = CreateOwnForm(tree, wlTop, 21, L"tab");
    ASSERT_FALSE(c->FInjected) << row.name;
    if (!row.heirMinimizes)
      g_tabFormProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(c->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NoMinimizeProc)));
    a->Hide();  // the owner leaves while minimized
    EXPECT_TRUE(c->FInjected) << row.name;
    EXPECT_EQ(c->FFormRegion->FState, row.arrives) << row.name;
    if (!row.heirMinimizes) SetWindowLongPtrW(c->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_tabFormProc));
    vcl::Free(a);
    vcl::Free(c);
    EXPECT_TRUE(tree.Restored()) << row.name;
  }
}

// A listed tab whose window is gone is dropped; the heir still takes the place.
TEST(HandingOn, ADeadTabIsDroppedAndTheHeirTakesThePlace) {
  HostTree tree(true, true);
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  TvlmForm* c = CreateOwnForm(tree, wlLeft, 21, L"tab");
  const HWND gone = vlmtest::CreateTestWindow(L"VlmLinkTestGoneTab", DefWindowProcW, WS_POPUP, 0, 0, 10, 10);
  FormParam param = *c->FormParam;
  param.FormWindow = gone;
  ASSERT_EQ(SendMessageW(tree.host(), WM_VLMADDFORM, 0, reinterpret_cast<LPARAM>(&param)), 77);
  ASSERT_EQ(a->FContainer->Count(), 3);
  DestroyWindow(gone);  // as when another add-in went without leaving
  const int strip = tree.HostRect().left;

  ASSERT_EQ(SendMessageW(c->Handle(), WM_VLMCOMMAND, vlmActivate, 0), 77);
  EXPECT_TRUE(c->FInjected);
  EXPECT_FALSE(a->FInjected);
  EXPECT_EQ(tree.Proc(), c->FAppWindow->ThunkProc());
  ASSERT_EQ(c->FContainer->Count(), 2);
  EXPECT_EQ(c->FContainer->Entry(0)->FormWindow, a->Handle());
  EXPECT_EQ(c->FContainer->Entry(1)->FormWindow, c->Handle());
  EXPECT_TRUE(IsWindowVisible(c->Handle()));
  EXPECT_TRUE(IsWindowVisible(c->FContainerPane->Handle()));
  EXPECT_FALSE(IsWindowVisible(a->FContainerPane->Handle()));
  tree.Layout();
  EXPECT_EQ(tree.HostRect().left, strip);
  // The heir can hand it back, and both leave cleanly.
  c->Hide();
  EXPECT_TRUE(a->FInjected);
  EXPECT_EQ(tree.Proc(), a->FAppWindow->ThunkProc());
  vcl::Free(c);
  vcl::Free(a);
  EXPECT_TRUE(tree.Restored());
}

// A stand-in for another engine copy's tab: its form window takes the owner's next
// procedure, its link passes everything on and takes no place.
WNDPROC g_fakeNext = nullptr;
int g_fakeSetOld = 0;
int g_fakeProbes = 0;
LRESULT CALLBACK FakeTabFormProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != 0 && msg == WM_VLMSETOLDPROC) {
    ++g_fakeSetOld;
    g_fakeNext = *reinterpret_cast<WNDPROC*>(lParam);
    return 77;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}
LRESULT CALLBACK FakeTabLinkProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == ProbeMessage()) ++g_fakeProbes;
  return CallWindowProcW(g_fakeNext, window, msg, wParam, lParam);
}

// A hand-over that is refused, whatever refuses it, leaves the place as it was: the
// owner's link where it was, its tabs, its pane, its region.
TEST(HandingOn, ARefusedHandOverLeavesThePlaceAsItWas) {
  enum Refusal { kHeirTakesNoPlace, kHeirOnAnotherHostWindow, kOwnerItself };
  struct Row {
    const char* name;
    Refusal refusal;
    bool foreignAbove;  // a foreign procedure over the owner's link
  } rows[] = {
      {"HeirTakesNoPlace", kHeirTakesNoPlace, false},
      {"HeirTakesNoPlaceUnderForeign", kHeirTakesNoPlace, true},
      {"HeirOnAnotherHostWindow", kHeirOnAnotherHostWindow, false},
      {"OwnerItself", kOwnerItself, false},
  };
  for (const Row& row : rows) {
    vlmtest::StoredRegionsForgotten forgotten;
    HostTree tree(true, true);
    auto* a = vcl::Create<StartingIn<TvlmForm>>(nullptr);
    a->state = 3;  // a minimized owner stays minimized
    const AppWindowProperty prop = Placement(tree, wlTop, 21, L"own");
    a->ApplyAppWindowProperty(&prop);
    a->ShowInternal();
    if (row.foreignAbove) InstallForeign(tree.host());
    const HWND fake = vlmtest::CreateTestWindow(L"VlmLinkTestFakeTab", FakeTabFormProc, WS_POPUP, 0, 0, 10, 10);
    g_fakeSetOld = g_fakeProbes = 0;
    FormParam param = *a->FormParam;
    param.FormWindow = fake;
    param.WindowProc = &FakeTabLinkProc;
    param.Forms = nullptr;
    param.FormCount = 0;
    if (row.refusal == kHeirOnAnotherHostWindow) param.HostWindow = tree.frame();
    ASSERT_EQ(SendMessageW(tree.host(), WM_VLMADDFORM, 0, reinterpret_cast<LPARAM>(&param)), 77) << row.name;
    ASSERT_EQ(a->FContainer->Count(), 2) << row.name;
    const PlaceState before = PlaceState::Of(tree, a);
    const bool paneShown = IsWindowVisible(a->FContainerPane->Handle()) != FALSE;

    Log()->Clear();
    if (row.refusal == kOwnerItself) {
      a->InitFormParamStructure();
      EXPECT_EQ(SendMessageW(tree.host(), WM_VLMSETACTIVATE, 0, reinterpret_cast<LPARAM>(a->FormParam)), 0)
          << row.name;
    } else {
      EXPECT_FALSE(a->VlmExtract(1)) << row.name;
    }
    EXPECT_NE(Log()->GetText().find(L"the place is kept"), std::wstring::npos) << row.name;
    EXPECT_TRUE(PlaceState::Of(tree, a) == before) << row.name;
    EXPECT_TRUE(a->FInjected) << row.name;
    EXPECT_TRUE(a->FAppWindow->IsInstalled()) << row.name;
    EXPECT_EQ(IsWindowVisible(a->FContainerPane->Handle()) != FALSE, paneShown) << row.name;
    EXPECT_EQ(g_fakeSetOld, row.refusal == kHeirTakesNoPlace ? 1 : 0) << row.name;
    const int foreignBefore = g_foreign.probes;
    EXPECT_TRUE(tree.ProbeReachesHost()) << row.name;
    EXPECT_EQ(g_fakeProbes, 0) << row.name << ": the refused heir is still called";
    if (row.foreignAbove) {
      EXPECT_EQ(g_foreign.probes, foreignBefore + 1) << row.name;
    }

    vcl::Free(a);
    RemoveForeign();
    tree.ProbeReachesHost();
    tree.ProbeReachesHost();
    EXPECT_TRUE(tree.Restored()) << row.name;
    EXPECT_EQ(g_fakeProbes, 0) << row.name;
    DestroyWindow(fake);
  }
}

// An heir of this engine whose link never got the place (the message that gives it was
// lost above the chain) is not installed and not injected: it can be shown again and
// leaves nothing behind.
TEST(HandingOn, AnHeirThatNeverTookThePlaceStaysATab) {
  HostTree tree(true, true);
  TvlmForm* a = CreateOwnForm(tree, wlLeft, 21, L"own");
  TvlmForm* c = CreateOwnForm(tree, wlLeft, 21, L"tab");
  InstallForeign(tree.host());
  g_foreign.swallowsSetContainer = true;
  EXPECT_FALSE(a->VlmExtract(1));
  EXPECT_TRUE(a->FInjected);
  EXPECT_FALSE(c->FInjected);
  EXPECT_FALSE(c->FAppWindow->IsInstalled());
  g_foreign.swallowsSetContainer = false;
  EXPECT_TRUE(tree.ProbeReachesHost());
  const size_t parkedBefore = ParkedThunkCount();
  c->Hide();
  EXPECT_FALSE(c->FInjected);
  EXPECT_EQ(a->FContainer->Count(), 1);
  c->ShowInternal();  // it joins the place again as a tab
  EXPECT_FALSE(c->FInjected);
  EXPECT_EQ(a->FContainer->Count(), 2);
  vcl::Free(c);
  EXPECT_EQ(ParkedThunkCount(), parkedBefore) << "the tab's link was never in the chain";
  vcl::Free(a);
  RemoveForeign();
  tree.ProbeReachesHost();
  tree.ProbeReachesHost();
  EXPECT_TRUE(tree.Restored());
}

// ---- the host's teardown ----

struct FailingBehaviour : TAppWindowBehaviour {
  void WmDestroy(HWND, UINT, WPARAM, LPARAM, TAppWindow*) override { throw vcl::Exception(L"teardown handler failed"); }
};

TEST(LinkNotifications, TheHostsOwnTeardownRunsAfterAFailedHandler) {
  TAppWindowBehaviour::SetSingleton(new FailingBehaviour);
  TvlmForm* form = nullptr;
  Log()->Clear();
  g_hostDestroys = 0;
  {
    HostTree tree(true, true);
    form = CreateOwnForm(tree, wlLeft, 21, L"own");
  }
  EXPECT_EQ(g_hostDestroys, 2) << "WM_DESTROY and WM_NCDESTROY";
  EXPECT_NE(Log()->GetText().find(L"teardown handler failed"), std::wstring::npos);
  vcl::Free(form);
  FreeAppWindowBehaviourSingleton();
}

// ---- the stand-in host: XLMAIN lays out XLDESK ----

TEST(StandInHost, WorkbookAreaGivesRoomWhenTheMainWindowIsResized) {
  xlhost::Host host(xlhost::Options{.loadAddIns = false});
  host.Start();
  auto* form = vcl::Create<TvlmForm>(nullptr);
  // The workbook area is the subclassed host and the main window its frame.
  const AppWindowProperty prop = Placement(host.Desk(), host.MainWindow(), wlRight);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  auto width = [&] {
    RECT rect{};
    GetWindowRect(host.Desk(), &rect);
    return rect.right - rect.left;
  };
  // Resizing the main window makes it lay out the workbook area, and that request is where the
  // link takes its strip.
  host.Resize(1000, 700);
  xlhost::Host::Pump(50);
  const int narrowed = width();
  form->Hide();
  xlhost::Host::Pump(50);
  // Hiding the form gives the area exactly the strip back. Comparing two widths keeps the check
  // independent of borders and of what else the main window places.
  EXPECT_EQ(width() - narrowed, 326);
  vcl::Free(form);
  host.Shutdown();
}

}  // namespace
