#pragma once
// The pane window that carries the shown form of a place beside the host window and
// takes its strip from the host window's layout.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vlm {

// The record of vlmHighlight, read by the pane of the named layout.
struct HighlightParams {
  uint32_t Interval;  // milliseconds between two changes
  uint32_t BlinkCount;
  int32_t Layout;
  int32_t Reserved;
  HWND FormWindow;
};
#if !defined(_WIN64)
static_assert(sizeof(HighlightParams) == 20);
static_assert(offsetof(HighlightParams, FormWindow) == 16);
#endif

class TvlmContainer;
class TvlmForm;
class TAppWindow;

class TvlmContainerPane {
 public:
  explicit TvlmContainerPane(TvlmContainer* container);  // CreateEx
  virtual ~TvlmContainerPane();
  TvlmContainerPane(const TvlmContainerPane&) = delete;
  TvlmContainerPane& operator=(const TvlmContainerPane&) = delete;

  virtual std::wstring ClassName() const { return L"TvlmContainerPane"; }
  void Initialize(int32_t hostVersion, int32_t itemType, HWND parentWindow);
  HWND Handle() const noexcept { return FHandle; }

  void SetCaption(const std::wstring& caption);
  const std::wstring& Caption() const noexcept { return FCaption; }
  void ShowPane();
  void HidePane();
  bool PaneShown() const noexcept { return FShown; }

  // From the link's wanted position W: the pane's strip and the host's remainder R.
  void RecalcScreenPosition();
  void ApplyPosition();
  void HostPositionChanged();
  void SetPositionChanged() noexcept { FPositionChanged = true; }

  bool AttachController() { return false; }
  void DetachController() {}
  void SwapController(HWND formWindow, int mode) {
    (void)formWindow;
    (void)mode;
  }

  int32_t GetRegionExtent() const;
  bool IsHeaderVisible() const noexcept { return false; }
  int32_t GetHeaderHeight() const noexcept { return 0; }
  HWND GetInsertAfter() const noexcept { return nullptr; }

  void PostRefresh(uint32_t kinds, bool viaHost, HWND formWindow) {
    (void)kinds;
    (void)viaHost;
    (void)formWindow;
  }
  void UpdateFormsMenu() {}
  void ClearFormsMenu() {}
  void Highlight(const HighlightParams& params) { (void)params; }
  void SetFloatingForm(HWND window) { (void)window; }

  WINDOWPOS FPanePos{};

 protected:
  TvlmForm* Form() const noexcept;
  TAppWindow* Link() const noexcept;

 private:
  void CreateWindowOnce(HWND parent);

  TvlmContainer* FContainer;
  HWND FHandle = nullptr;
  std::wstring FCaption;
  bool FShown = false;
  bool FPositionChanged = false;
};

// The Excel layer's pane.
class TvlmXLContainerPane : public TvlmContainerPane {
 public:
  using TvlmContainerPane::TvlmContainerPane;
  std::wstring ClassName() const override { return L"TvlmXLContainerPane"; }
};

}  // namespace vlm
