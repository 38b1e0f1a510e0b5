#pragma once
// Pictures of forms that may belong to another add-in: the form keeps its image, the
// asker works on a copy of its own.
#include <windows.h>

#include <memory>

#include "engine/drawing/vlmGdiPAPIObjects.h"

namespace vlm {

class PictureHelper {
 public:
  PictureHelper() = delete;

  // The registered number of WM_VLMGETPICTURE.
  static UINT GetPictureMessage() noexcept;
  // A copy of the bitmap the form window delivers, owned by the caller; null when the
  // form does not answer 77, delivers no image or one that is not a bitmap, or the copy
  // fails.
  static std::unique_ptr<TvlmGPBitmap> GetPicture(HWND window);
  // What a form answering WM_VLMGETPICTURE writes into the asker's slot; null for none.
  static Gdiplus::GpImage* GetItemFlag(const TvlmGPImage* image) noexcept;
};

}  // namespace vlm
