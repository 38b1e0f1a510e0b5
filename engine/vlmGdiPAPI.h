#pragma once
// GDI+ for the process: one start and one stop, whoever asks.

namespace vlm {

// Starts GDI+ unless it runs already.
void StartupGdiPlus() noexcept;
// Stops GDI+ when StartupGdiPlus started it.
void ShutdownGdiPlus() noexcept;
bool IsGdiPlusStarted() noexcept;

}  // namespace vlm
