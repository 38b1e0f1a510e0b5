#include "Component.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace vcl {

TComponent::TComponent(TComponent* owner) {
  if (owner) {
    owner->InsertComponent(this);
    state_ = owner->state_ & csDesigning;
  }
}

TComponent::~TComponent() {
  // Those left for a plain delete: by now the derived parts of this object are gone.
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() noexcept {
  state_ |= csDestroying;
  // Newest first, as they were created on top of each other.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    // With the link cut first, the component's destructor does not call back into this list.
    last->owner_ = nullptr;
    Free(last);
  }
}

void TComponent::SetDesigning(bool on) {
  state_ = on ? (state_ | csDesigning) : (state_ & ~csDesigning);
  for (TComponent* c : components_) c->SetDesigning(on);
}

void TComponent::SetLoading(bool on) { state_ = on ? (state_ | csLoading) : (state_ & ~csLoading); }

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) components_.erase(it);
  if (component && component->owner_ == this) component->owner_ = nullptr;
}

// Names compare without regard to case, and the first match in insertion order wins.
TComponent* TComponent::FindComponent(const std::wstring& name) const {
  for (TComponent* c : components_)
    if (_wcsicmp(c->Name().c_str(), name.c_str()) == 0) return c;
  return nullptr;
}

bool TComponent::SetStoredProperty(const std::wstring& name, const std::wstring& value) {
  if (name == L"Left") {
    // std::stoi throws on text that does not start with a number, and the member then keeps its
    // value.
    designLeft_ = std::stoi(value);
    return true;
  }
  if (name == L"Top") {
    designTop_ = std::stoi(value);
    return true;
  }
  return false;
}

void Free(TComponent* component) noexcept {
  if (!component || (component->state_ & csDestroying)) return;
  component->state_ |= csDestroying;
  try {
    component->BeforeDestruction();
  } catch (...) {
  }
  component->DestroyComponents();
  try {
    delete component;
  } catch (...) {
  }
}

}  // namespace vcl
