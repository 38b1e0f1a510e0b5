#pragma once
// What the pane test programs share: rectangles that compare and print in tables, a
// fixture that records caught errors and fails on any, a short message pump, and a canvas
// that shows which pixels a paint touched.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmGlobals.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/gdiplus_environment.h"

// RECT lives in the global namespace, so its operators do too.
inline bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }
inline void PrintTo(const RECT& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace vlmtest {

// Caught errors are recorded as "location: message" instead of shown in a box.
class ErrorRecorder : public vlm::TvlmExceptionManager {
 public:
  void ProcessError(const std::exception& error, const std::wstring& location) override {
    locations.push_back(location + L": " + vcl::ExceptionMessage(error));
  }
  std::vector<std::wstring> locations;
};

// Stored region sizes and states of earlier cases must not decide later ones, and a case
// that clears nothing expects no error at all.
class ErrorFreePaneTest : public ::testing::Test {
 protected:
  void SetUp() override { vlm::ExceptionManagerInstance = &manager; }
  void TearDown() override {
    vlm::ClearExceptionManagerInstance();
    EXPECT_TRUE(manager.locations.empty()) << testing::PrintToString(manager.locations);
  }
  StoredRegionsForgotten forgotten;
  ErrorRecorder manager;
};

// A form whose default region state the case chooses.
template <class Base>
class StateForm : public Base {
 public:
  using Base::Base;
  int32_t GetDefaultRegionState() override { return startState; }
  int32_t startState = 1;
};

// Runs what is queued, a few rounds, so posted repaints and refreshes take effect.
inline void PumpPaneMessages() {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
}

// The colour a canvas starts with.
constexpr uint32_t kCanvasMarker = 0x010203;

// A 32-bit DIB behind a memory DC, filled with the marker colour: what a paint leaves
// alone keeps it.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    Fill();
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  void Fill(uint32_t color = kCanvasMarker) {
    GdiFlush();
    for (int i = 0; i < width_ * height_; ++i) bits_[i] = color & 0xFFFFFF;
  }
  HDC dc() const { return dc_; }
  uint32_t At(int x, int y) const {
    GdiFlush();
    return bits_[y * width_ + x] & 0xFFFFFF;
  }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

}  // namespace vlmtest
