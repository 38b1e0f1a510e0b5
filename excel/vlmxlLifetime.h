#pragma once
// The Excel layer's objects use the engine's life token.
#include "engine/base/vlmLifetime.h"

namespace vlmxl {

using vlm::TvlmLifeToken;
using vlm::TvlmLifeWatch;

}  // namespace vlmxl
