#pragma once
// Resizing a pane with its splitter bar: while the button is held a bar is drawn
// inverted over the host's parent window where the splitter would go, and the release
// gives the pane its new size (or, without a ruler, every move applies at once).
#include <windows.h>

#include <cstdint>

namespace vlm {

class TvlmContainerPane;

// Inverts the ruler bar on the window DC of the host's parent: for a side layout the
// rectangle moved along x and one pixel wider, for a top or bottom one moved along y and
// one pixel higher. Drawn twice at one place it is gone.
void InvertSplitterBar(HWND parent, int32_t layout, const RECT& rect, POINT offset) noexcept;

// The splitter-move handler is user code: it may show a message box (whose loop brings
// the release or a capture loss, which end the ruler), fail, or free the pane. So the pane
// keeps the ruler alive while one of its operations runs, an ended ruler touches the
// pane no more, and user code never runs while the bar is on the screen.
class TvlmSplitterRuler {
 public:
  // The pane owns the ruler from the press on its splitter bar to the release.
  TvlmSplitterRuler(TvlmContainerPane* pane, const RECT& splitterRect);
  TvlmSplitterRuler(const TvlmSplitterRuler&) = delete;
  TvlmSplitterRuler& operator=(const TvlmSplitterRuler&) = delete;
  ~TvlmSplitterRuler();

  void BeginResize(POINT point);
  // A failing handler ends the drag: it is reported, the bar goes and the capture too.
  void MoveTo(WPARAM keys, POINT point) noexcept;
  // Errors are reported; the ruler is done afterwards either way.
  void EndResize() noexcept;
  // The capture went elsewhere before the release, or the pane goes: the bar goes and
  // nothing is applied.
  void Cancel() noexcept;
  // Whether the splitter may go to the press point moved by delta.
  bool CheckPosition(POINT delta);
  // Takes the bar off the screen while the pane paints under it, and puts it back.
  void HideBar() noexcept;
  void ShowBar() noexcept;
  bool BarShown() const noexcept { return FBarShown; }

  POINT Offset{};    // displacement of the bar now drawn, from the press point
  RECT RulerRect{};  // the bar, relative to the window rectangle of the host's parent
  bool Tracking = false;
  bool Started = false;
  bool RulerMode = true;  // false: apply at every move
  bool Busy = false;      // an immediate apply, or a move's check, is under way
  POINT StartPoint{};     // the press, in pane client coordinates
  RECT SplitterRect{};    // the bar's bounds in the pane when the ruler was made

 private:
  // The window the splitter may not come nearer to than 10 pixels: a client-layout
  // pane when the host has one, else the host window.
  HWND LimitWindow() const noexcept;
  bool ResizingOn() const noexcept;
  // Inverts the bar at the offset where it was drawn on, whatever the pane says now.
  void InvertBar(POINT offset) noexcept;
  void EraseBar() noexcept;
  void DrawBar(POINT offset) noexcept;
  // Ends the drag after a failure: bar and capture go, then the error is reported.
  void Fail(const wchar_t* location) noexcept;

  TvlmContainerPane* Pane;
  bool FBarShown = false;  // the bar is on the screen at Offset
  bool FBarHidden = false;  // taken off for a paint
  HWND FBarWindow = nullptr;  // where the bar is drawn, fixed at the press
  int32_t FBarLayout = 0;
  mutable bool FLimitRefused = false;  // warned once per drag, not at every move
};

}  // namespace vlm
