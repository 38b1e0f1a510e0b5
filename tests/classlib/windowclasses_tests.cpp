// The module's window classes: registered once, taken back before the module goes, and
// never taken over from an earlier library that left its class under the same handle.
#include <gtest/gtest.h>

#include <windows.h>

#include "classlib/Application.h"
#include "classlib/WindowClasses.h"

namespace {

LRESULT CALLBACK OwnProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, msg, wParam, lParam);
}

LRESULT CALLBACK EarlierProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, msg, wParam, lParam);
}

WNDCLASSEXW ClassOf(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = procedure;
  wc.hInstance = vcl::ModuleInstance();
  wc.lpszClassName = name;
  return wc;
}

// Asks the system itself, under the module's handle, which procedure a class name leads to. Null
// means that no such class is registered.
WNDPROC RegisteredProc(const wchar_t* name) {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return GetClassInfoExW(vcl::ModuleInstance(), name, &info) ? info.lpfnWndProc : nullptr;
}

TEST(ModuleWindowClasses, TakenBackOnlyWhenNoWindowIsLeft) {
  const wchar_t* name = L"VlmTestOwnClass";
  ASSERT_TRUE(vcl::RegisterModuleWindowClass(ClassOf(name, OwnProc)));
  // A bare RegisterClassExW would fail for a name already registered, but repeating the same name
  // and procedure here counts as success.
  EXPECT_TRUE(vcl::RegisterModuleWindowClass(ClassOf(name, OwnProc)));  // once is enough
  HWND window = CreateWindowExW(0, name, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, vcl::ModuleInstance(), nullptr);
  ASSERT_NE(window, nullptr);
  // The system refuses to unregister a class while a window of it exists, so the call reports
  // false and the class stays usable.
  EXPECT_FALSE(vcl::UnregisterModuleWindowClasses());
  EXPECT_EQ(RegisteredProc(name), &OwnProc);
  DestroyWindow(window);
  EXPECT_TRUE(vcl::UnregisterModuleWindowClasses());
  EXPECT_EQ(RegisteredProc(name), nullptr);
  // Used again afterwards: registered again.
  ASSERT_TRUE(vcl::RegisterModuleWindowClass(ClassOf(name, OwnProc)));
  EXPECT_EQ(RegisteredProc(name), &OwnProc);
  EXPECT_TRUE(vcl::UnregisterModuleWindowClasses());
}

TEST(ModuleWindowClasses, ClassLeftUnderTheHandleIsReplaced) {
  const wchar_t* name = L"VlmTestLeftClass";
  const WNDCLASSEXW earlier = ClassOf(name, EarlierProc);
  // Registered directly, behind the module's back, so the class has the right name and handle but
  // a different procedure.
  ASSERT_NE(RegisterClassExW(&earlier), 0);
  ASSERT_TRUE(vcl::RegisterModuleWindowClass(ClassOf(name, OwnProc)));
  EXPECT_EQ(RegisteredProc(name), &OwnProc);
  EXPECT_TRUE(vcl::UnregisterModuleWindowClasses());
  EXPECT_EQ(RegisteredProc(name), nullptr);

  // One that still has windows stays, and is not taken over.
  ASSERT_NE(RegisterClassExW(&earlier), 0);
  HWND window = CreateWindowExW(0, name, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, vcl::ModuleInstance(), nullptr);
  ASSERT_NE(window, nullptr);
  // The open window keeps the earlier class from being unregistered, so replacing it is impossible
  // and the call must report failure instead of passing off EarlierProc as its own.
  EXPECT_FALSE(vcl::RegisterModuleWindowClass(ClassOf(name, OwnProc)));
  EXPECT_EQ(RegisteredProc(name), &EarlierProc);
  // The window goes first, because the class cannot be unregistered while it lives. The test
  // registered this class directly and so removes it itself.
  DestroyWindow(window);
  UnregisterClassW(name, vcl::ModuleInstance());
}

}  // namespace
