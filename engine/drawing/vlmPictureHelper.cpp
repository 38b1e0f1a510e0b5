#include "engine/drawing/vlmPictureHelper.h"

#include "engine/base/vlmGlobals.h"
#include "engine/base/vlmLog.h"

namespace vlm {
namespace {

namespace flat = Gdiplus::DllExports;

// Looks at an image that another form owns; the handle is let go before the base
// destructor could dispose of it.
class TvlmGPImageView : public TvlmGPImage {
 public:
  explicit TvlmGPImageView(Gdiplus::GpImage* image) noexcept : TvlmGPImage(image, Gdiplus::Ok) {}
  ~TvlmGPImageView() override { FNativeHandle = nullptr; }
};

}  // namespace

UINT PictureHelper::GetPictureMessage() noexcept { return WM_VLMGETPICTURE; }

std::unique_ptr<TvlmGPBitmap> PictureHelper::GetPicture(HWND window) {
  if (!window) return nullptr;
  // An image handle of another process means nothing here and must not be touched.
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId != GetCurrentProcessId()) {
    if (processId != 0) LogWarning(L"PictureHelper.GetPicture: window of another process ignored");
    return nullptr;
  }
  // The slot holds a handle, so it is pointer-sized (4 bytes on 32-bit Windows).
  Gdiplus::GpImage* slot = nullptr;
  if (SendMessageW(window, GetPictureMessage(), 0, reinterpret_cast<LPARAM>(&slot)) != VlmMessageAck || !slot)
    return nullptr;
  TvlmGPImageView view(slot);
  if (view.GetType() != Gdiplus::ImageTypeBitmap) return nullptr;
  Gdiplus::GpImage* clone = nullptr;
  if (flat::GdipCloneImage(slot, &clone) != Gdiplus::Ok || !clone) return nullptr;
  try {
    return std::make_unique<TvlmGPBitmap>(static_cast<Gdiplus::GpBitmap*>(clone), Gdiplus::Ok);
  } catch (...) {
    flat::GdipDisposeImage(clone);
    throw;
  }
}

Gdiplus::GpImage* PictureHelper::GetItemFlag(const TvlmGPImage* image) noexcept {
  return image ? image->NativeHandle() : nullptr;
}

}  // namespace vlm
