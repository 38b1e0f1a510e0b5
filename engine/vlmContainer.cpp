/*
 * Keeps an ordered list of form records looked up by window handle; deleting or updating a window
 * that is not listed does nothing. Assign refills the list through AddForm, so both ways in drop
 * the pointer to the sender's block.
 */
#include "vlmContainer.h"

#include <algorithm>

#include "vlmForm.h"
#include "vlmGlobals.h"

namespace vlm {

const FormParam* TvlmContainer::Entry(int index) const noexcept {
  if (index < 0 || index >= Count()) return nullptr;
  return &FForms[static_cast<size_t>(index)];
}

int TvlmContainer::IndexOf(HWND formWindow) const noexcept {
  for (size_t i = 0; i < FForms.size(); ++i)
    if (FForms[i].FormWindow == formWindow) return static_cast<int>(i);
  return -1;
}

void TvlmContainer::AddForm(const FormParam& param) {
  FormParam entry = param;
  entry.Forms = nullptr;  // the sender's copies block is not ours to keep
  entry.FormCount = 0;
  FForms.push_back(entry);
}

void TvlmContainer::DeleteForm(const FormParam& param) {
  const int index = IndexOf(param.FormWindow);
  if (index >= 0) FForms.erase(FForms.begin() + index);
}

void TvlmContainer::UpdateForm(const FormParam& param) {
  const int index = IndexOf(param.FormWindow);
  if (index < 0) return;
  FormParam& entry = FForms[static_cast<size_t>(index)];
  // The whole record is overwritten, Forms pointer included, so that is cleared again below; the
  // entry keeps its index.
  entry = param;
  entry.Forms = nullptr;
  entry.FormCount = 0;
}

void TvlmContainer::Assign(const FormParam* forms, int count) {
  FForms.clear();
  // A null array just leaves the list empty; of 300 records the first 256 are taken.
  for (int i = 0; forms && i < count && i < kMaxContainerForms; ++i) AddForm(forms[i]);
}

void TvlmContainer::HideOtherForms() {
  const HWND own = FOwner ? FOwner->Handle() : nullptr;
  // Loops over a copy, because a form handling the command could change FForms meanwhile.
  const std::vector<FormParam> forms = FForms;
  for (const FormParam& entry : forms)
    if (entry.FormWindow != own && IsWindow(entry.FormWindow))
      SendMessageW(entry.FormWindow, WM_VLMCOMMAND, vlmHideForm, 0);
  if (FOwner) FOwner->HideByCommand();
}

}  // namespace vlm
