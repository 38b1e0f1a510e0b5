#pragma once
// The forms that share one place, in tab order. Each entry owns a copy of its form's
// FormParam (without the sender's Forms block) and the picture the form delivered.
// Member forms may belong to other libraries, so they are asked by message.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/vlmCore.h"
#include "engine/base/vlmTimedLock.h"
#include "engine/drawing/vlmGdiPAPIObjects.h"

namespace vlm {

class TvlmForm;

// More entries than this in a record from another library are taken as garbage.
constexpr int kMaxContainerForms = 256;

struct TvlmContainerEntry {
  std::unique_ptr<FormParam> Param;
  std::unique_ptr<TvlmGPBitmap> Picture;  // null when the form gave none
};

class TvlmContainer {
 public:
  explicit TvlmContainer(TvlmForm* owner);
  ~TvlmContainer();
  TvlmContainer(const TvlmContainer&) = delete;
  TvlmContainer& operator=(const TvlmContainer&) = delete;

  // Waits at most 10 s. The changing operations lock themselves and do their work even
  // when the wait fails; readers of the entries lock around their reading. Unlock
  // releases only a lock the calling thread holds.
  bool Lock() noexcept;
  void Unlock() noexcept;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // The entry's FormParam copy and picture; null outside 0 .. Count - 1.
  const FormParam* Entry(int index) const noexcept;
  TvlmGPBitmap* Picture(int index) const noexcept;

  void AddForm(const FormParam& param);
  // Removes the first entry with param's form window.
  void DeleteForm(const FormParam& param);
  // Count records of forms, in order. A null array with records, or more than
  // kMaxContainerForms records, is refused and leaves the container as it was.
  void Assign(const FormParam* forms, uint16_t count);
  void Clear();
  // For every entry of the window, or of every window when it is null.
  void RefreshPictures(HWND window);
  // what 256: pictures, 512: captions; other values do nothing.
  void Refresh(uint32_t what, HWND window);
  // The first entry with param's form window takes its ItemType and Layout.
  void UpdateForm(const FormParam& param) noexcept;
  // Every entry of the window names proc as its link's procedure.
  void UpdateWindowProc(HWND window, WNDPROC proc) noexcept;
  int IndexOf(const FormParam& param) const noexcept;
  int IndexOfHandle(HWND window) const noexcept;

  void SetOwner(TvlmForm* form) noexcept { FOwner = form; }
  // Logs a warning when there is no owner.
  TvlmForm* GetOwner() const noexcept;

  static std::unique_ptr<TvlmGPBitmap> GetFormPicture(HWND window);
  static void GetFormCaption(HWND window, char (&buffer)[kRecordCaptionSize]) noexcept;

  // Questions to the member forms; a form that does not answer counts as not agreeing.
  bool ActivateServiceForm();
  bool HasServiceForm();
  bool AllHideHeader();
  bool IsRegionStateAllowed(int32_t state);
  // Hides every other form of the place, then the owner.
  void HideOtherForms();

 private:
  // The members' windows, so that forms reacting to a question may change the container.
  std::vector<HWND> FormWindows(HWND except = nullptr) const;
  std::vector<TvlmContainerEntry*> EntriesOf(HWND window) const;
  bool Holds(const TvlmContainerEntry* entry) const noexcept;
  void RefreshCaptions(HWND window);

  TvlmTimedMutex FMutex;
  TvlmForm* FOwner;
  std::vector<std::unique_ptr<TvlmContainerEntry>> FItems;
};

}  // namespace vlm
