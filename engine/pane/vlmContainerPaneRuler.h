#pragma once
// Resizing a pane with its splitter bar: while the button is held a bar is drawn
// inverted over the host's parent window where the splitter would go, and the release
// gives the pane its new size (or, without a ruler, every move applies at once).
#include <windows.h>

namespace vlm {

class TvlmContainerPane;

class TvlmSplitterRuler {
 public:
  // The pane owns the ruler from the press on its splitter bar to the release.
  TvlmSplitterRuler(TvlmContainerPane* pane, const RECT& splitterRect);
  TvlmSplitterRuler(const TvlmSplitterRuler&) = delete;
  TvlmSplitterRuler& operator=(const TvlmSplitterRuler&) = delete;

  void BeginResize(POINT point);
  void MoveTo(WPARAM keys, POINT point);
  void EndResize();
  // The capture went elsewhere before the release: the bar goes and nothing is applied.
  void Cancel() noexcept;
  // Whether the splitter may go to the press point moved by delta.
  bool CheckPosition(POINT delta);

  POINT Offset{};    // displacement of the bar now drawn, from the press point
  RECT RulerRect{};  // the bar, relative to the window rectangle of the host's parent
  bool Tracking = false;
  bool Started = false;
  bool RulerMode = true;  // false: apply at every move
  bool Busy = false;      // an immediate apply is under way
  POINT StartPoint{};     // the press, in pane client coordinates
  RECT SplitterRect{};    // the bar's bounds in the pane when the ruler was made

 private:
  // The window the splitter may not come nearer to than 10 pixels: a client-layout
  // pane when the host has one, else the host window.
  HWND LimitWindow() const noexcept;
  bool ResizingOn() const noexcept;

  TvlmContainerPane* Pane;
  bool FBarShown = false;  // the bar is on the screen at Offset
};

}  // namespace vlm
