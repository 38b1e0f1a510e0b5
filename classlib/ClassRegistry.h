#pragma once
// Classes registered by name, so that a component can be created from a class name
// kept in settings (a task-pane item names its pane form's class).
#include <functional>
#include <string>

#include "classlib/Component.h"

namespace vcl {

// A class reference: makes components of one class with a given owner.
struct TComponentClass {
  // Construction only: the caller finishes the object (a virtual constructor sets its
  // own fields first) and runs AfterConstruction.
  std::function<TComponent*(TComponent* owner)> NewInstance;

  explicit operator bool() const noexcept { return static_cast<bool>(NewInstance); }
  // A finished component; freed again when its after-construction step fails.
  TComponent* operator()(TComponent* owner) const {
    TComponent* object = NewInstance(owner);
    return object ? FinishCreate(object) : nullptr;
  }
};

template <class T>
TComponentClass ComponentClass() {
  return {[](TComponent* owner) -> TComponent* { return new T(owner); }};
}

// Named so because windows.h turns RegisterClass into a macro. A second registration
// of a name replaces the first.
void RegisterComponentClass(const std::wstring& name, TComponentClass creator);
// The creator registered under the name (compared without case), empty when none.
TComponentClass FindClass(const std::wstring& name);

}  // namespace vcl
