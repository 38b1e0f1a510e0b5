#pragma once
// Included once by each test program that draws: GDI+ runs around all of its tests.
#include <gtest/gtest.h>

#include "engine/drawing/vlmGdiPAPI.h"

namespace {

class GdiPlusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { vlm::StartupGdiPlus(); }
  void TearDown() override { vlm::ShutdownGdiPlus(); }
};
::testing::Environment* const g_gdiplus = ::testing::AddGlobalTestEnvironment(new GdiPlusEnvironment);

}  // namespace
