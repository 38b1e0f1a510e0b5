#include "engine/forms/vlmContainer.h"

#include <cstring>

#include "classlib/Exceptions.h"
#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"
#include "engine/drawing/vlmPictureHelper.h"
#include "engine/forms/vlmForm.h"
#include "engine/pane/vlmContainerPane.h"

namespace vlm {
namespace {

constexpr DWORD kLockTimeout = 10000;

// Lock and unlock around a changing operation; the work runs whether or not the lock
// was obtained.
class LockScope {
 public:
  explicit LockScope(TvlmContainer& container) noexcept : container_(container) { container_.Lock(); }
  // Runs after a failed wait too; ReleaseMutex then fails because this thread does not own the
  // mutex, and the owner's hold is unaffected.
  ~LockScope() { container_.Unlock(); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  TvlmContainer& container_;
};

// The sender's Forms block is not ours: a kept pointer would outlive it.
std::unique_ptr<FormParam> CopyParam(const FormParam& param) {
  auto copy = std::make_unique<FormParam>(param);
  copy->Forms = nullptr;
  copy->FormCount = 0;
  return copy;
}

// The picture stays null until RefreshPictures has asked the form.
std::unique_ptr<TvlmContainerEntry> MakeEntry(const FormParam& param) {
  auto entry = std::make_unique<TvlmContainerEntry>();
  entry->Param = CopyParam(param);
  return entry;
}

// SendMessageW returns after the form's window procedure has finished, so the form's own code,
// including calls back into the container, runs inside this call.
bool Agrees(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return SendMessageW(window, msg, wParam, lParam) == VlmMessageAck;
}

}  // namespace

TvlmContainer::TvlmContainer(TvlmForm* owner) : FOwner(owner) {}

TvlmContainer::~TvlmContainer() {
  try {
    // Clear locks the mutex, which still exists here because members are destroyed after the
    // destructor's body. Logging can fail as well, hence the inner try: an exception leaving a
    // destructor would end the process.
    Clear();
  } catch (...) {
    try {
      LogException(L"TVlmContainer.Destroy " + vcl::CurrentExceptionMessage());
    } catch (...) {
    }
  }
}

bool TvlmContainer::Lock() noexcept { return FMutex.Acquire(kLockTimeout); }

void TvlmContainer::Unlock() noexcept { FMutex.Release(); }

// The record belongs to its entry and dies with it, so the pointer must not be kept across a
// change of the list.
const FormParam* TvlmContainer::Entry(int index) const noexcept {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)]->Param.get();
}

// Lives shorter than the record: RefreshPictures frees the picture even when the entry stays.
TvlmGPBitmap* TvlmContainer::Picture(int index) const noexcept {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)]->Picture.get();
}

// There is no search for an existing entry, so a window added twice has two. IndexOf and
// DeleteForm then work on the first, while a refresh by window reaches both.
void TvlmContainer::AddForm(const FormParam& param) {
  const HWND window = param.FormWindow;
  {
    LockScope lock(*this);
    FItems.push_back(MakeEntry(param));
  }
  RefreshPictures(window);
}

void TvlmContainer::DeleteForm(const FormParam& param) {
  LockScope lock(*this);
  const int index = IndexOf(param);
  // Later entries move down by one, so indexes obtained before this call no longer fit.
  if (index >= 0) FItems.erase(FItems.begin() + index);
}

void TvlmContainer::Assign(const FormParam* forms, uint16_t count) {
  // A null array with a count of zero passes this test and empties the container.
  if (count > kMaxContainerForms || (count > 0 && !forms)) {
    LogWarning(L"TvlmContainer.Assign: implausible form list (" + std::to_wstring(count) + L" records" +
               (forms ? L")" : L", no array)") + L" ignored");
    return;
  }
  {
    LockScope lock(*this);
    // Copied before the old entries go, in case the records are read from them.
    std::vector<std::unique_ptr<TvlmContainerEntry>> items;
    items.reserve(count);
    for (uint16_t i = 0; i < count; ++i) items.push_back(MakeEntry(forms[i]));
    // Clear takes the mutex a second time. A Windows mutex counts the holds of its owning thread,
    // so this does not block, and its release leaves the outer hold in force.
    Clear();
    FItems = std::move(items);
  }
  // Null asks every form, as all entries are new and have no picture yet. The menu is updated
  // last, when the list and its pictures are complete.
  RefreshPictures(nullptr);
  if (FOwner && FOwner->FContainerPane) FOwner->FContainerPane->UpdateFormsMenu();
}

void TvlmContainer::Clear() {
  LockScope lock(*this);
  // Emptied before the entries go, so that nothing freeing them finds them listed.
  std::vector<std::unique_ptr<TvlmContainerEntry>> items;
  // items was declared after lock and is therefore destroyed before it, so the entries are freed
  // while the mutex is still held.
  items.swap(FItems);
}

void TvlmContainer::RefreshPictures(HWND window) {
  LockScope lock(*this);
  for (TvlmContainerEntry* entry : EntriesOf(window)) {
    if (!Holds(entry)) continue;
    const HWND formWindow = entry->Param->FormWindow;
    // Dropped before the question, so a form that delivers nothing ends with no picture instead of
    // an outdated one.
    entry->Picture.reset();
    std::unique_ptr<TvlmGPBitmap> picture = GetFormPicture(formWindow);
    // Holds compares addresses, and a new entry may have been given the address of a freed one;
    // the window is compared as well to catch that. When the check fails, the new picture is freed
    // with the local pointer.
    if (Holds(entry) && entry->Param->FormWindow == formWindow) entry->Picture = std::move(picture);
  }
}

void TvlmContainer::Refresh(uint32_t what, HWND window) {
  if (what == 256)
    RefreshPictures(window);
  else if (what == 512)
    RefreshCaptions(window);
}

void TvlmContainer::RefreshCaptions(HWND window) {
  for (TvlmContainerEntry* entry : EntriesOf(window)) {
    if (!Holds(entry)) continue;
    const HWND formWindow = entry->Param->FormWindow;
    // The message has no answer that tells a form that wrote nothing; starting from the
    // present caption keeps it for a form that is gone.
    char buffer[kRecordCaptionSize];
    std::memcpy(buffer, entry->Param->Caption, sizeof(buffer));
    // The form writes into the local buffer, because the entry may be freed while the message is
    // being handled.
    GetFormCaption(formWindow, buffer);
    if (Holds(entry) && entry->Param->FormWindow == formWindow)
      std::memcpy(entry->Param->Caption, buffer, sizeof(buffer));
  }
}

// The asked forms may add or remove entries while they answer, so the entries to
// refresh are collected first and each is looked for again after its question.
std::vector<TvlmContainerEntry*> TvlmContainer::EntriesOf(HWND window) const {
  std::vector<TvlmContainerEntry*> entries;
  for (const auto& entry : FItems)
    if (!window || entry->Param->FormWindow == window) entries.push_back(entry.get());
  return entries;
}

// Compares the pointer without following it, so it may be asked about an entry that has already
// been freed.
bool TvlmContainer::Holds(const TvlmContainerEntry* entry) const noexcept {
  for (const auto& item : FItems)
    if (item.get() == entry) return true;
  return false;
}

void TvlmContainer::UpdateForm(const FormParam& param) noexcept {
  const int index = IndexOf(param);
  if (index < 0) return;
  FormParam& entry = *FItems[static_cast<size_t>(index)]->Param;
  entry.ItemType = param.ItemType;
  entry.Layout = param.Layout;
}

void TvlmContainer::UpdateWindowProc(HWND window, WNDPROC proc) noexcept {
  if (!window) return;
  LockScope lock(*this);
  for (const auto& entry : FItems)
    if (entry->Param->FormWindow == window) entry->Param->WindowProc = proc;
}

int TvlmContainer::IndexOf(const FormParam& param) const noexcept { return IndexOfHandle(param.FormWindow); }

int TvlmContainer::IndexOfHandle(HWND window) const noexcept {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Param->FormWindow == window) return static_cast<int>(i);
  return -1;
}

TvlmForm* TvlmContainer::GetOwner() const noexcept {
  if (!FOwner) LogWarning(L"TvlmContainer.FOwner = nil");
  return FOwner;
}

std::unique_ptr<TvlmGPBitmap> TvlmContainer::GetFormPicture(HWND window) {
  if (!window) return nullptr;
  return PictureHelper::GetPicture(window);
}

void TvlmContainer::GetFormCaption(HWND window, char (&buffer)[kRecordCaptionSize]) noexcept {
  // The message carries the bare address of the caller's buffer; that works because SendMessageW
  // does not return before the form is done with it.
  SendMessageW(window, WM_VLMGETCAPTION, 0, reinterpret_cast<LPARAM>(buffer));
}

std::vector<HWND> TvlmContainer::FormWindows(HWND except) const {
  std::vector<HWND> windows;
  windows.reserve(FItems.size());
  for (const auto& entry : FItems)
    if (!except || entry->Param->FormWindow != except) windows.push_back(entry->Param->FormWindow);
  return windows;
}

// Does not stop at the first agreement: each form receives the command, and one agreeing is enough
// for true.
bool TvlmContainer::ActivateServiceForm() {
  bool activated = false;
  for (HWND window : FormWindows())
    if (Agrees(window, WM_VLMCOMMAND, vlmActivateServiceForm, 0)) activated = true;
  return activated;
}

bool TvlmContainer::HasServiceForm() {
  // With no entries there is nobody to ask, so the owner's own flag decides.
  if (FItems.empty()) {
    const TvlmForm* owner = GetOwner();
    return owner && owner->FServiceForm;
  }
  for (HWND window : FormWindows())
    if (Agrees(window, WM_VLMEXISTSERVICEFORM, 0, 0)) return true;
  return false;
}

// Stops at the first form that does not agree; the forms after it are not asked. An empty
// container gives true.
bool TvlmContainer::AllHideHeader() {
  for (HWND window : FormWindows())
    if (!Agrees(window, WM_VLMCOMMAND, vlmHideHeader, 0)) return false;
  return true;
}

bool TvlmContainer::IsRegionStateAllowed(int32_t state) {
  if (!FOwner) return false;
  for (HWND window : FormWindows())
    if (Agrees(window, WM_VLMCOMMAND, vlmExistAllowedRegionState, static_cast<LPARAM>(state))) return true;
  return false;
}

void TvlmContainer::HideOtherForms() {
  TvlmForm* owner = GetOwner();
  // The owner is left out of the messages and hidden directly at the end. Without an owner the
  // handle is null, which excludes nothing, so all listed forms get the command.
  const HWND own = owner ? owner->Handle() : nullptr;
  for (HWND window : FormWindows(own)) SendMessageW(window, WM_VLMCOMMAND, vlmHideForm, 0);
  if (owner) owner->HideByCommand();
}

}  // namespace vlm
