// A minimized pane and its place: the floating form follows the strip when the pane is
// placed again, a refused hand-over from the gallery keeps the pane, and the pane's OLE
// drop target counts no references.
#include <gtest/gtest.h>
#include <windows.h>

#include "classlib/Component.h"
#include "engine/base/vlmGlobals.h"
#include "engine/forms/vlmContainer.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/gdiplus_environment.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

using FloatingPlaceTest = vlmtest::ErrorFreePaneTest;
using vlmtest::RectIn;

class Frame : public vlmtest::HostTree {
 public:
  Frame() : vlmtest::HostTree(L"VlmFloatingPlaceTestWindow") {}
};

// One form minimized at a side of the 800 x 600 host, region 200 x 150.
class Minimized {
 public:
  explicit Minimized(int32_t layout) {
    auto* f = vcl::Create<vlmtest::StateForm<TvlmForm>>(nullptr);
    f->startState = 3;
    form = f;
    AppWindowProperty prop = vlmtest::Placement(frame, layout);
    prop.Splitter = 1;
    prop.AlwaysShowHeader = 1;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->FRegionHeight = 150;
    form->ShowInternal();
    if (form->RegionState() != 3) form->GetFormRegion()->SetState(3);
    pane = form->FContainerPane;
    vlmtest::PumpPaneMessages();
  }
  ~Minimized() { vcl::Free(form); }
  Minimized(const Minimized&) = delete;
  Minimized& operator=(const Minimized&) = delete;

  Frame frame;
  TvlmForm* form = nullptr;
  TvlmContainerPane* pane = nullptr;
};

// A window of this process that is no engine form: it answers no message of the engine.
class PlainWindow {
 public:
  PlainWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VlmFloatingPlacePlainWindow";
    RegisterClassW(&wc);
    window_ =
        CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~PlainWindow() { DestroyWindow(window_); }
  PlainWindow(const PlainWindow&) = delete;
  PlainWindow& operator=(const PlainWindow&) = delete;
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

TvlmPanePartGalleryItem* GalleryItem(TvlmPanePart* part, int32_t formIndex) {
  if (!part) return nullptr;
  if (auto* item = dynamic_cast<TvlmPanePartGalleryItem*>(part); item && item->FormIndex == formIndex) return item;
  for (int32_t i = 0; i < part->ChildCount(); ++i)
    if (TvlmPanePartGalleryItem* found = GalleryItem(part->GetChild(i), formIndex)) return found;
  return nullptr;
}

// The pane placed again (the host moved or resized) puts the floating form where it
// floated, beside the strip in the host parent, not at the form's place inside the pane.
TEST_F(FloatingPlaceTest, TheFloatingFormStaysBesideTheStripWhenThePaneIsPlacedAgain) {
  for (const int32_t layout : {wlLeft, wlRight, wlTop, wlBottom}) {
    Minimized m(layout);
    const HWND form = m.form->Handle();
    m.pane->SetFloatingForm(form);
    ASSERT_EQ(m.pane->GetFloatingForm(), form) << layout;
    const RECT floated = RectIn(form, m.frame.frame());
    // Moved away, the pane goes back to its place and tells the floating form.
    const RECT strip = RectIn(m.pane->Handle(), m.frame.frame());
    SetWindowPos(m.pane->Handle(), nullptr, strip.left + 7, strip.top + 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m.pane->ApplyPosition();
    EXPECT_EQ(RectIn(m.pane->Handle(), m.frame.frame()), strip) << layout;
    EXPECT_EQ(RectIn(form, m.frame.frame()), floated) << layout;
    m.pane->SetFloatingForm(nullptr);
  }
}

// An entry whose form cannot float and cannot take the place either: the hand-over is
// refused, so the form keeps its place and its pane stays shown.
TEST_F(FloatingPlaceTest, ARefusedHandOverFromTheGalleryKeepsThePane) {
  Minimized m(wlLeft);
  ASSERT_TRUE(m.pane->PaneShown());
  ASSERT_TRUE(m.form->FInjected);
  PlainWindow plain;
  m.form->InitFormParamStructure();
  TvlmContainer* container = m.pane->GetContainer();
  ASSERT_NE(container, nullptr);
  container->AddForm(*m.form->FormParam);
  FormParam other{};
  other.FormWindow = plain.get();  // answers no question and has no link procedure
  SetRecordCaption(other.Caption, L"other");
  container->AddForm(other);
  RECT client{};
  GetClientRect(m.pane->Handle(), &client);
  m.pane->UpdatePartBounds(client.right, client.bottom);
  TvlmPanePartGalleryItem* item = GalleryItem(m.pane->MainParts(), 1);
  ASSERT_NE(item, nullptr);

  m.pane->GalleryItemClick(item);
  vlmtest::PumpPaneMessages();
  EXPECT_TRUE(m.form->FInjected);
  EXPECT_TRUE(m.pane->PaneShown());
  EXPECT_TRUE(IsWindowVisible(m.pane->Handle()));
  EXPECT_EQ(GetParent(m.pane->Handle()), m.frame.frame());
  EXPECT_EQ(container->Count(), 2);
}

// The pane lives as long as its form; OLE's references neither keep nor free it.
TEST_F(FloatingPlaceTest, TheDropTargetAnswersOneToEveryReference) {
  Minimized m(wlLeft);
  ASSERT_TRUE(m.pane->DropTargetRegistered());
  IDropTarget* target = nullptr;
  ASSERT_EQ(m.pane->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target)), S_OK);
  EXPECT_EQ(target->AddRef(), 1u);
  EXPECT_EQ(target->AddRef(), 1u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(target->Release(), 1u) << i;
}

}  // namespace
