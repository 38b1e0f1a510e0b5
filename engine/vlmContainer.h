#pragma once
// The forms that share one place, in tab order. Entries are copies of the forms'
// FormParam records without their Forms blocks.
#include <windows.h>

#include <vector>

#include "vlmCore.h"

namespace vlm {

class TvlmForm;

// More entries than this in a record from another library are taken as garbage.
constexpr int kMaxContainerForms = 256;

class TvlmContainer {
 public:
  explicit TvlmContainer(TvlmForm* owner) : FOwner(owner) {}

  TvlmForm* Owner() const noexcept { return FOwner; }
  int Count() const noexcept { return static_cast<int>(FForms.size()); }
  const FormParam* Entry(int index) const noexcept;
  int IndexOf(HWND formWindow) const noexcept;
  void AddForm(const FormParam& param);
  void DeleteForm(const FormParam& param);
  void UpdateForm(const FormParam& param);
  void Assign(const FormParam* forms, int count);
  void Clear() noexcept { FForms.clear(); }
  bool HasServiceForm() const noexcept { return false; }
  bool ActivateServiceForm() noexcept { return false; }
  // Hides every other form of the place, then the owner.
  void HideOtherForms();

 private:
  TvlmForm* FOwner;
  std::vector<FormParam> FForms;
};

}  // namespace vlm
