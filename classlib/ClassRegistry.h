#pragma once
// Classes registered by name, so that a component can be created from a class name
// kept in settings (a task-pane item names its pane form's class).
#include <functional>
#include <string>

#include "classlib/Component.h"

namespace vcl {

// Creates a component of one class with the given owner, after-construction step run.
using TComponentClass = std::function<TComponent*(TComponent* owner)>;

template <class T>
TComponentClass ComponentClass() {
  return [](TComponent* owner) -> TComponent* { return Create<T>(owner); };
}

// Named so because windows.h turns RegisterClass into a macro. A second registration
// of a name replaces the first.
void RegisterComponentClass(const std::wstring& name, TComponentClass creator);
// The creator registered under the name (compared without case), empty when none.
TComponentClass FindClass(const std::wstring& name);

}  // namespace vcl
