#pragma once
// Included once by each engine test program: the engine module's load and unload steps
// run around all of its tests, as the library's loading runs them.
#include <gtest/gtest.h>

#include "engine/vlmEngine.h"

namespace {

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { vlm::InitializeEngineModule(); }
  void TearDown() override { vlm::FinalizeEngineModule(); }
};
::testing::Environment* const g_engine = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
