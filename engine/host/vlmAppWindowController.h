#pragma once
// The panes that lie beside one host child window, in its parent, share that window's
// room: each pane's controller is a member of a chain, linked by pane windows, that may
// reach into the engine copies of other add-ins. The newest pane is the head; only the
// head answers the host window's position requests, for the whole chain.
#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace vlm {

class TAppWindow;
class TvlmContainerPane;

// Commands of WM_VLMCONTROLLERCHAIN, in the low three bits of wParam.
enum TvlmChainCommand : int32_t {
  vlmChainAttach = 1,
  vlmChainSetPrevious = 2,
  vlmChainSetNext = 3,
  vlmChainCalcLayout = 4,
  vlmChainApply = 5,
  vlmChainRelayout = 6,
  vlmChainGetHostRect = 7,
};

// The room reserved on each side of the host window, passed by pointer along the chain.
struct TvlmChainMargins {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
};
static_assert(sizeof(TvlmChainMargins) == 16);
static_assert(sizeof(RECT) == 16);

// lParam of WM_VLMSWAPCONTROLLER: the place in the chain that one pane hands to another.
struct TvlmControllerSwapRecord {
  RECT Requested;
  RECT Applied;
  HWND Previous;
  HWND Next;
};
#if !defined(_WIN64)
static_assert(sizeof(TvlmControllerSwapRecord) == 40);
static_assert(offsetof(TvlmControllerSwapRecord, Applied) == 16);
static_assert(offsetof(TvlmControllerSwapRecord, Previous) == 32);
static_assert(offsetof(TvlmControllerSwapRecord, Next) == 36);
#endif

class TAppWindowController {
 public:
  // Panes and host windows narrower than this keep no strip (unless hidden).
  static constexpr int32_t kMinExtent = 30;

  // Installs itself as the link's controller event; neither is owned.
  TAppWindowController(TAppWindow* link, TvlmContainerPane* pane);
  ~TAppWindowController();
  TAppWindowController(const TAppWindowController&) = delete;
  TAppWindowController& operator=(const TAppWindowController&) = delete;

  // Joins the chain of the host window's panes as its new head; false when no pane
  // answered (the controller is then a chain of one).
  bool Attach();
  bool Detach();
  // WM_VLMCONTROLLERCHAIN and the host window's WM_WINDOWPOSCHANGING.
  LRESULT ControllerEvent(UINT msg, WPARAM wParam, LPARAM lParam);
  // With a target form window: hands this place in the chain to that form's pane (true
  // when it took it; else this pane leaves as in Detach). Without: takes the place
  // described by the record of WM_VLMSWAPCONTROLLER (lParam, or 0); true when attached.
  bool Swap(HWND targetForm, int32_t mode, LPARAM record);
  void Relayout();

  bool Attached() const noexcept { return FAttached; }
  HWND HostWindow() const noexcept { return FHostWindow; }
  HWND PaneWindow() const noexcept { return FPaneWindow; }
  HWND Previous() const noexcept { return FPrevious; }
  HWND Next() const noexcept { return FNext; }
  SIZE PaneExtent() const noexcept { return {FPaneWidth, FPaneHeight}; }
  const RECT& RequestedRect() const noexcept { return FRequestedRect; }
  const RECT& AppliedRect() const noexcept { return FAppliedRect; }

 private:
  // Asks the host window's panes for the head and follows it; false when none answered.
  bool JoinHead();
  LRESULT Command(WPARAM wParam, LPARAM lParam);
  LRESULT OnAttach(LPARAM lParam);
  LRESULT OnSetPrevious(LPARAM lParam);
  LRESULT OnSetNext(LPARAM lParam);
  LRESULT OnGetHostRect(LPARAM lParam);
  LRESULT HostWindowPosChanging(LPARAM lParam);
  // The layout pass: the older panes reserve first, then this one. 1 when done.
  LRESULT CalcLayout(TvlmChainMargins& margins);
  // The placing pass: this pane beside the rectangle, which grows by its strip.
  void Apply(RECT& rect);
  // A pane window given in a message or an answer: 0 where allowNull says it means
  // "none", else an engine pane window of this process other than this one's own.
  bool IsChainWindow(HWND window, const wchar_t* what, bool allowNull) const noexcept;
  void RequestRectOf(HWND window);
  void DropGoneNeighbours() noexcept;
  void SetWantedFromRequested() noexcept;

  TAppWindow* FLink;
  bool FAttached = false;
  TvlmContainerPane* FPane;
  int32_t FPaneWidth = 0;
  int32_t FPaneHeight = 0;
  HWND FHostWindow = nullptr;
  HWND FPaneWindow = nullptr;
  HWND FPrevious = nullptr;
  HWND FNext = nullptr;
  RECT FRequestedRect{};
  RECT FAppliedRect{};
  bool FBusy = false;
  // A pass that reaches this controller again has met a loop in the chain.
  bool FInLayout = false;
  bool FInApply = false;
  bool FInRelayout = false;
};

}  // namespace vlm
