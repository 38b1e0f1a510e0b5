#pragma once
// What the floating-form test programs share: a host, a form minimized at a side of it,
// a window of this process that is no engine form, and the gallery item of a form.
#include <windows.h>

#include <cstdint>

#include "classlib/Component.h"
#include "engine/forms/vlmForm.h"
#include "engine/forms/vlmFormRegion.h"
#include "engine/pane/vlmContainerPane.h"
#include "engine/pane/vlmPaneHeaderParts.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/pane/pane_test_support.h"

namespace vlmtest {

using namespace vlm;

class FloatingFrame : public HostTree {
 public:
  FloatingFrame() : HostTree(L"VlmFloatingTestWindow") {}
};

// One form minimized at a side of the 800 x 600 host, region 200 x 150.
template <class FormClass = StateForm<TvlmForm>>
class Minimized {
 public:
  explicit Minimized(int32_t layout = wlLeft, int32_t itemType = itExcelWorkbookArea, bool splitter = true,
                     int32_t state = 3) {
    auto* f = vcl::Create<FormClass>(nullptr);
    f->startState = state;
    form = f;
    AppWindowProperty prop = Placement(frame, layout, itemType);
    prop.Splitter = splitter ? 1 : 0;
    prop.AlwaysShowHeader = 1;
    form->ApplyAppWindowProperty(&prop);
    form->FRegionWidth = 200;
    form->FRegionHeight = 150;
    form->ShowInternal();
    if (form->RegionState() != state) form->GetFormRegion()->SetState(state);
    pane = form->FContainerPane;
    PumpPaneMessages();
  }
  ~Minimized() { vcl::Free(form); }
  Minimized(const Minimized&) = delete;
  Minimized& operator=(const Minimized&) = delete;

  bool HostEnabled() const { return IsWindowEnabled(frame.host()) != FALSE; }

  FloatingFrame frame;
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
    wc.lpszClassName = L"VlmFloatingPlainWindow";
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

inline TvlmPanePartGalleryItem* GalleryItem(TvlmPanePart* part, int32_t formIndex) {
  if (!part) return nullptr;
  if (auto* item = dynamic_cast<TvlmPanePartGalleryItem*>(part); item && item->FormIndex == formIndex) return item;
  for (int32_t i = 0; i < part->ChildCount(); ++i)
    if (TvlmPanePartGalleryItem* found = GalleryItem(part->GetChild(i), formIndex)) return found;
  return nullptr;
}

}  // namespace vlmtest
