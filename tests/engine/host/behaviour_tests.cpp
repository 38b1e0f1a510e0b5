// The host-window behaviour: what its default handlers tell the receiver, and hiding the
// forms of every engine copy beside a host window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Component.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/host/vlmAppWindow.h"
#include "engine/host/vlmAppWindowBehaviour.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"
#include "tests/engine/peer/peer_library.h"

using namespace vlm;

namespace {

using vlmtest::HostTree;
using vlmtest::PeerLibrary;
using vlmtest::Placement;

bool LogHas(const std::wstring& text) { return Log()->GetText().find(text) != std::wstring::npos; }

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Received> g_received;

LRESULT CALLBACK ReceiverProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != 0 && (msg == WM_VLM_READING_PANE_HIDE_FROM_SBCLS || msg == WM_VLM_DESTROY_EMBEDED_WINDOW))
    g_received.push_back({msg, wParam, lParam});
  return DefWindowProcW(window, msg, wParam, lParam);
}

size_t Count(UINT msg) {
  size_t n = 0;
  for (const Received& r : g_received) n += r.msg == msg;
  return n;
}

// The default behaviour registered for the test, freed after it.
class BehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppWindowBehaviour::SetSingleton(new TAppWindowBehaviour);
    receiver_ = vlmtest::CreateTestWindow(L"VlmBehaviourReceiver", ReceiverProc, WS_POPUP, 0, 0, 0, 0);
    g_received.clear();
    Log()->Clear();
  }
  void TearDown() override {
    DestroyWindow(receiver_);
    FreeAppWindowBehaviourSingleton();
  }
  HWND receiver_ = nullptr;
};

// A second registration keeps the first behaviour, frees the one it was handed and says so.
class CountedBehaviour : public TAppWindowBehaviour {
 public:
  explicit CountedBehaviour(int& live) : live_(live) { ++live_; }
  ~CountedBehaviour() override { --live_; }

 private:
  int& live_;
};

TEST_F(BehaviourTest, SecondRegistrationKeepsTheFirst) {
  TAppWindowBehaviour* first = TAppWindowBehaviour::GetSingleton();
  ASSERT_NE(first, nullptr);
  int live = 0;
  try {
    TAppWindowBehaviour::SetSingleton(new CountedBehaviour(live));
    ADD_FAILURE() << "a second registration was taken";
  } catch (const std::exception& e) {
    EXPECT_EQ(vcl::ExceptionMessage(e), L"AppWindowBehaviourSingleton already exists.");
  }
  EXPECT_EQ(TAppWindowBehaviour::GetSingleton(), first);
  EXPECT_EQ(live, 0) << "the refused behaviour is freed";
}

TEST_F(BehaviourTest, DefaultsTellTheReceiverOfAChildGoneWhileHiddenAndOfTheDestruction) {
  HostTree tree(L"VlmBehaviourFrame");
  auto* form = vcl::Create<TvlmForm>(nullptr);
  AppWindowProperty prop = Placement(tree, wlLeft, itExcelWorkbookArea);
  prop.ReceiverWindow = receiver_;
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  ASSERT_TRUE(form->FInjected);

  // A child goes while the parent window shows: nothing to tell.
  const HWND child = vlmtest::CreateTestWindow(L"VlmBehaviourChild", DefWindowProcW, WS_CHILD, 0, 0, 1, 1, tree.host());
  DestroyWindow(child);
  EXPECT_EQ(Count(WM_VLM_READING_PANE_HIDE_FROM_SBCLS), 0u);
  // While it is hidden, the receiver hears of it with the parent window and 10.
  ShowWindow(tree.frame(), SW_HIDE);
  const HWND second =
      vlmtest::CreateTestWindow(L"VlmBehaviourChild", DefWindowProcW, WS_CHILD, 0, 0, 1, 1, tree.host());
  DestroyWindow(second);
  ASSERT_EQ(Count(WM_VLM_READING_PANE_HIDE_FROM_SBCLS), 1u);
  EXPECT_EQ(g_received.back().wParam, reinterpret_cast<WPARAM>(tree.frame()));
  EXPECT_EQ(g_received.back().lParam, 10);
  EXPECT_TRUE(LogHas(L"AppWindow.wndproc: WM_PARENTNOTIFY - SendMessage(WM_VLM_READING_PANE_HIDE_FROM_SBCLS) " +
                     form->GetFormID()));
  ShowWindow(tree.frame(), SW_SHOW);

  g_received.clear();
  DestroyWindow(tree.host());
  EXPECT_TRUE(LogHas(L"TAppWindowBehaviour.WM_DESTROY"));
  EXPECT_TRUE(LogHas(L"TAppWindow.WndProc.WM_DESTROY send WM_VLM_DESTROY_EMBEDED_WINDOW " + form->GetFormID()));
  ASSERT_GE(Count(WM_VLM_DESTROY_EMBEDED_WINDOW), 1u);
  EXPECT_EQ(g_received.back().wParam, reinterpret_cast<WPARAM>(tree.frame()));
  EXPECT_EQ(g_received.back().lParam, reinterpret_cast<LPARAM>(prop.TargetWindow));
  vcl::Free(form);
}

TEST_F(BehaviourTest, HidingAllFormsReachesEveryEngineCopyBesideTheWindow) {
  const PeerLibrary& peer = PeerLibrary::Instance();
  ASSERT_TRUE(peer.Loaded());
  HostTree tree(L"VlmBehaviourFrame");
  // Ours at the top; the peer's at the left (a place of its own) and one at the top that
  // joins our place as a tab.
  auto* form = vcl::Create<TvlmForm>(nullptr);
  const AppWindowProperty prop = Placement(tree, wlTop, itExcelWorkbookArea);
  form->ApplyAppWindowProperty(&prop);
  form->ShowInternal();
  void* left = peer.Create(tree.host(), tree.frame(), wlLeft, itExcelWorkbookArea, L"peer left");
  void* tab = peer.Create(tree.host(), tree.frame(), wlTop, itExcelWorkbookArea, L"peer tab");
  ASSERT_TRUE(left && tab);
  ASSERT_TRUE(peer.Info(left).injected);
  ASSERT_FALSE(peer.Info(tab).injected);
  ASSERT_EQ(form->FContainer->Count(), 2);
  EXPECT_NE(tree.HostRect().left, 0);

  Log()->Clear();
  TAppWindowBehaviour::HideAllFormsInAllAddins(nullptr);
  EXPECT_TRUE(LogHas(L"TAppWindowBehaviour.HideAllFormsInAllAddins"));
  EXPECT_TRUE(form->FShown);

  TAppWindowBehaviour::HideAllFormsInAllAddins(tree.host());
  EXPECT_FALSE(form->FShown);
  EXPECT_FALSE(form->FInjected);
  EXPECT_FALSE(peer.Info(left).shown);
  EXPECT_FALSE(peer.Info(tab).shown);
  EXPECT_FALSE(peer.Info(left).injected);
  // No link is left on the window, and it has its whole place back.
  EXPECT_TRUE(tree.Restored());
  EXPECT_FALSE(LogHas(L"CheckVLMMessageResult Error")) << Log()->GetText();
  tree.Layout();
  EXPECT_EQ(tree.HostRect(), (RECT{0, 0, HostTree::kWidth, HostTree::kHeight}));
  peer.Free(tab);
  peer.Free(left);
  vcl::Free(form);
}

}  // namespace
