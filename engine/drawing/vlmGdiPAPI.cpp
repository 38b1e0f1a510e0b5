#include "engine/drawing/vlmGdiPAPI.h"

// clang-format off
#include <windows.h>
// WIN32_LEAN_AND_MEAN leaves out the COM declarations that gdiplus.h needs.
#include <objidl.h>
#include <gdiplus.h>
// clang-format on

namespace vlm {
namespace {

bool g_started = false;
ULONG_PTR g_token = 0;
// With the background thread suppressed, GDI+ asks its caller to run the hook instead.
ULONG_PTR g_hookToken = 0;
Gdiplus::NotificationUnhookProc g_unhook = nullptr;

}  // namespace

void StartupGdiPlus() noexcept {
  if (g_started) return;
  Gdiplus::GdiplusStartupInput input;
  input.GdiplusVersion = 1;
  input.DebugEventCallback = nullptr;
  input.SuppressBackgroundThread = TRUE;
  input.SuppressExternalCodecs = FALSE;
  Gdiplus::GdiplusStartupOutput output;
  ULONG_PTR token = 0;
  // A failed start leaves no token to stop with, so only success counts as started.
  if (Gdiplus::GdiplusStartup(&token, &input, &output) != Gdiplus::Ok) return;
  g_token = token;
  g_started = true;
  g_hookToken = 0;
  g_unhook = nullptr;
  if (output.NotificationHook && output.NotificationHook(&g_hookToken) == Gdiplus::Ok)
    g_unhook = output.NotificationUnhook;
}

void ShutdownGdiPlus() noexcept {
  if (!g_started) return;
  if (g_unhook) g_unhook(g_hookToken);
  g_unhook = nullptr;
  Gdiplus::GdiplusShutdown(g_token);
  g_token = 0;
  g_started = false;
}

bool IsGdiPlusStarted() noexcept { return g_started; }

}  // namespace vlm
