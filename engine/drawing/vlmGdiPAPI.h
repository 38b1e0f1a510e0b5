#pragma once
// GDI+ for the process (one start and one stop, whoever asks), the wrappers of its
// objects and the icon decoder.
#include "engine/drawing/vlmGdiPAPIIcon.h"
#include "engine/drawing/vlmGdiPAPIObjects.h"

namespace vlm {

// Starts GDI+ unless it runs already.
void StartupGdiPlus() noexcept;
// Stops GDI+ when StartupGdiPlus started it.
void ShutdownGdiPlus() noexcept;
bool IsGdiPlusStarted() noexcept;

}  // namespace vlm
