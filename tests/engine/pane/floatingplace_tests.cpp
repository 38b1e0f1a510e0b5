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
#include "tests/engine/pane/floating_test_support.h"
#include "tests/engine/pane/pane_test_support.h"

using namespace vlm;

namespace {

using FloatingPlaceTest = vlmtest::ErrorFreePaneTest;
using vlmtest::RectIn;
using vlmtest::PlainWindow;
using vlmtest::GalleryItem;
using Minimized = vlmtest::Minimized<>;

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

// OLE's references to the pane's drop target are counted: each one added is one more.
TEST_F(FloatingPlaceTest, TheDropTargetCountsItsReferences) {
  Minimized m(wlLeft);
  ASSERT_TRUE(m.pane->DropTargetRegistered());
  IDropTarget* target = nullptr;
  ASSERT_EQ(m.pane->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&target)), S_OK);
  const ULONG held = target->AddRef();
  EXPECT_GE(held, 3u) << "the pane's, OLE's and ours twice";
  EXPECT_EQ(target->AddRef(), held + 1);
  EXPECT_EQ(target->Release(), held);
  EXPECT_EQ(target->Release(), held - 1);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(target->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(target));
  EXPECT_EQ(unknown->Release(), held - 1);
  EXPECT_EQ(target->Release(), held - 2);
}

}  // namespace
