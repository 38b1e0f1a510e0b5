#pragma once
// Components with owners: an owner frees the components it owns; a component knows
// whether it lives in a designer or is being loaded from its stored settings.
#include <memory>
#include <string>
#include <vector>

namespace vcl {

// Something whose published properties can be read from stored settings.
class TPersistent {
 public:
  virtual ~TPersistent() = default;
  // Assigns one stored property through its setter; false when there is no such property.
  virtual bool SetStoredProperty(const std::wstring& name, const std::wstring& value) {
    (void)name;
    (void)value;
    return false;
  }
  // Adds an item to a stored collection property; null when there is no such collection.
  virtual TPersistent* AddStoredCollectionItem(const std::wstring& collection) {
    (void)collection;
    return nullptr;
  }
};

enum ComponentState : unsigned {
  csLoading = 1,
  csDesigning = 2,
  csDestroying = 4,
};

class TComponent : public TPersistent {
 public:
  // Joins the owner's components when an owner is given.
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The class name as the class registry and error texts show it.
  virtual std::wstring ClassName() const { return L"TComponent"; }

  TComponent* Owner() const { return owner_; }
  const std::wstring& Name() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  unsigned State() const { return state_; }
  bool Designing() const { return (state_ & csDesigning) != 0; }
  void SetDesigning(bool on);
  void SetLoading(bool on);
  // Called once the stored settings are read, to act on them together.
  virtual void Loaded() noexcept {}

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Component(int index) const { return components_.at(static_cast<size_t>(index)); }
  TComponent* FindComponent(const std::wstring& name) const;

  // Design-time placement (Left, Top) is stored for every component and kept here.
  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;
  int DesignLeft() const { return designLeft_; }
  int DesignTop() const { return designTop_; }

  // Adds or removes a component from this owner's list without freeing it.
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees the owned components, newest first. Free runs it before the owner's own
  // destructors, so that they go while the owner is still whole: a component may write
  // back into its owner as it goes. An owner with members that owned components touch
  // also runs it first thing in its destructor, for a plain delete.
  void DestroyComponents() noexcept;

  // Two-phase creation: run after the most derived constructor, so that virtual
  // calls reach overrides. Destruction runs BeforeDestruction first.
  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}

 private:
  friend void Free(TComponent* component) noexcept;

  TComponent* owner_ = nullptr;
  std::wstring name_;
  unsigned state_ = 0;
  int designLeft_ = 0;
  int designTop_ = 0;
  std::vector<TComponent*> components_;
};

// Runs the after-construction step of a constructed component; frees it when the step fails.
template <typename T>
T* FinishCreate(T* object) {
  try {
    object->AfterConstruction();
  } catch (...) {
    delete object;
    throw;
  }
  return object;
}

// Creates a component and runs its after-construction step.
template <typename T, typename... Args>
T* Create(Args&&... args) {
  return FinishCreate(new T(std::forward<Args>(args)...));
}

// Runs the before-destruction step, frees the owned components, then the component
// itself. Never throws. A component already being freed is left to the call that frees
// it: a handler run while it goes may free it once more.
void Free(TComponent* component) noexcept;

}  // namespace vcl
