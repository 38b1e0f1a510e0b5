#pragma once
// A fixture for the tests that let the stand-in host load the shipped library: a scratch
// copy registered for the user, with the pane sizes it stores forgotten before and after.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include "tests/addin/addin_support.h"

namespace addin_support {

class UserAddInTest : public ::testing::Test {
 protected:
  UserAddInTest(const wchar_t* library, const wchar_t* ownKey) : library(library), ownKey_(ownKey) {}
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    Forget();
    library.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
    ASSERT_EQ(library.Register(), S_OK);
    library.Unload();  // the host loads it itself
  }
  void TearDown() override {
    library.Unregister();
    Forget();
    CoUninitialize();
  }
  ScratchLibrary library;

 private:
  void Forget() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, ownKey_);
  }
  const wchar_t* ownKey_;
};

}  // namespace addin_support
