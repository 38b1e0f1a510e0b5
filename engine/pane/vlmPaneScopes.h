#pragma once
// The brackets the pane's input handlers and commands put around work that may reach user
// code. A handler may free the pane: a bracket whose pane is gone touches it no more.
#include <windows.h>

#include "classlib/Exceptions.h"
#include "engine/base/vlmLifetime.h"
#include "engine/base/vlmLog.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {

// One repaint follows the work, and parts freed on the way outlive it.
class TvlmPaneUpdateScope {
 public:
  explicit TvlmPaneUpdateScope(TvlmContainerPane& pane) noexcept : pane_(pane), alive_(pane.AliveToken()) {
    pane_.BeginUpdate();
  }
  ~TvlmPaneUpdateScope() {
    if (alive_.Alive()) pane_.EndUpdate();
  }
  TvlmPaneUpdateScope(const TvlmPaneUpdateScope&) = delete;
  TvlmPaneUpdateScope& operator=(const TvlmPaneUpdateScope&) = delete;

 private:
  TvlmContainerPane& pane_;
  const TvlmLifeWatch alive_;
};

// Window updates stay locked while the work changes the region, and are unlocked also
// when it throws or freed the pane.
class TvlmPaneLockScope {
 public:
  TvlmPaneLockScope(TvlmContainerPane& pane, HWND window) : pane_(pane), alive_(pane.AliveToken()) {
    pane_.LockUpdate(window);
  }
  ~TvlmPaneLockScope() {
    try {
      if (alive_.Alive())
        pane_.LockUpdate(nullptr);
      else
        LockWindowUpdate(nullptr);
    } catch (...) {
      LogException(L"TvlmContainerPane.LockUpdate(0): " + vcl::CurrentExceptionMessage());
    }
  }
  TvlmPaneLockScope(const TvlmPaneLockScope&) = delete;
  TvlmPaneLockScope& operator=(const TvlmPaneLockScope&) = delete;

 private:
  TvlmContainerPane& pane_;
  const TvlmLifeWatch alive_;
};

}  // namespace vlm
