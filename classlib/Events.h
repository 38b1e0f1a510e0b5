#pragma once
#include <functional>

namespace vcl {

class TComponent;

// A notification with its sender; empty when not assigned.
using TNotifyEvent = std::function<void(TComponent* sender)>;

}  // namespace vcl
