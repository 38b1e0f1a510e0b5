#pragma once
// The forms menu of a pane: one owner-drawn item per form of the place, the shown form
// bold; choosing another form hands the place to it.
#include <windows.h>

#include <memory>

#include "classlib/Menus.h"

namespace vlm {

class TvlmContainer;
class TvlmContainerPane;
class TvlmForm;
class TvlmGPFont;

class TvlmContextMenu : public vcl::TPopupMenu {
 public:
  // No owner: the pane frees its menu itself.
  explicit TvlmContextMenu(TvlmContainerPane* pane);
  std::wstring ClassName() const override { return L"TvlmContextMenu"; }

  // The items anew from the container's entries, in order; the form's entry is the default.
  void Fill(TvlmContainer& container, TvlmForm& form);
  // The items' click: the chosen form takes the place.
  void ItemClick(vcl::TComponent* sender);

  TvlmContainerPane* Pane;
};

class TvlmMenuItem : public vcl::TMenuItem {
 public:
  TvlmMenuItem(TvlmContainerPane* pane, TvlmContextMenu* menu);
  std::wstring ClassName() const override { return L"TvlmMenuItem"; }

  void MeasureItem(HDC dc, int& width, int& height) override;
  void AdvancedDrawItem(HDC dc, const RECT& rect, UINT state) override;
  // The menu font, bold for the default item; the item's own font when GDI+ refuses it.
  std::unique_ptr<TvlmGPFont> MakeFont(HDC dc) const;

  TvlmContainerPane* Pane;
  LOGFONTW Font{};  // a copy of the pane's font
};

}  // namespace vlm
