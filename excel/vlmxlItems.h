#pragma once
// Task-pane items: one item describes one pane of the manager: the pane form's class,
// its side of the workbook area, header options, allowed states and drop sides.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Component.h"
#include "engine/base/vlmCore.h"
#include "vlmxlLifetime.h"

namespace vlmxl {

enum TvlmExcelTaskPanePosition : uint8_t { pUnknown, pTop, pBottom, pRight, pLeft };
enum TvlmExcelSplitter : uint8_t { sbNone, sbStandard };

// The sides a pane may be dragged to, as a set of bits.
enum TvlmDropPosition : uint8_t { dpTop, dpBottom, dpRight, dpLeft };
using TvlmAllowedDropPositions = uint8_t;
constexpr TvlmAllowedDropPositions DropSet(TvlmDropPosition p) { return static_cast<uint8_t>(1u << p); }

class TvlmExcelTaskPanesManager;
class TExcelContextArgs;
class TvlmExcelTaskPane;
class TvlmExcelTaskPanesCollectionItem;

// The pane instances of one item. It owns them; a pane that is freed empties its own
// entry, which stays until the list is cleared or the item deletes its forms.
class TvlmExcelTaskPanesManagerList {
 public:
  explicit TvlmExcelTaskPanesManagerList(TvlmExcelTaskPanesCollectionItem* item) : FItem(item) {}
  ~TvlmExcelTaskPanesManagerList();
  TvlmExcelTaskPanesManagerList(const TvlmExcelTaskPanesManagerList&) = delete;
  TvlmExcelTaskPanesManagerList& operator=(const TvlmExcelTaskPanesManagerList&) = delete;

  int Count() const noexcept { return static_cast<int>(FPanes.size()); }
  TvlmExcelTaskPane* Get(int index) const { return FPanes.at(static_cast<size_t>(index)); }
  // A new pane takes the first empty entry: the item's first instance is entry 0, and a
  // pane freed from outside must not make every later show create another one.
  void Add(TvlmExcelTaskPane* pane);
  void Delete(int index) { FPanes.erase(FPanes.begin() + index); }
  // Empties the pane's entry, when it has one.
  void Forget(TvlmExcelTaskPane* pane) noexcept;
  // Empties the list, then frees its panes in index order.
  void Clear() noexcept;
  TvlmExcelTaskPanesCollectionItem* Item() const noexcept { return FItem; }

 private:
  TvlmExcelTaskPanesCollectionItem* FItem;
  std::vector<TvlmExcelTaskPane*> FPanes;
};

class TvlmExcelTaskPanesCollectionItem : public vcl::TPersistent {
 public:
  TvlmExcelTaskPanesCollectionItem(TvlmExcelTaskPanesManager* manager, int index);
  ~TvlmExcelTaskPanesCollectionItem() override;

  int Index() const { return FIndex; }
  TvlmExcelTaskPanesManager* FormsManager() const;

  // Published properties, in their stored order.
  TvlmExcelTaskPanePosition Position() const { return FPosition; }
  void SetPosition(TvlmExcelTaskPanePosition value);
  TvlmAllowedDropPositions AllowedDropPositions() const { return FAllowedDropPositions; }
  void SetAllowedDropPositions(TvlmAllowedDropPositions value);
  const std::wstring& TaskPaneClassName() const { return FTaskPaneClassName; }
  void SetFormClassName(const std::wstring& value);
  void SetTaskPaneClassName(const std::wstring& value) { SetFormClassName(value); }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TvlmExcelSplitter Splitter() const { return FSplitter; }
  void SetSplitter(TvlmExcelSplitter value) { FSplitter = value; }
  int32_t Tag = 0;
  bool AlwaysShowHeader() const { return FAlwaysShowHeader; }
  void SetAlwaysShowHeader(bool value);
  bool CloseButton() const { return FCloseButton; }
  void SetCloseButton(bool value);
  bool IsHiddenStateAllowed() const { return FIsHiddenStateAllowed; }
  void SetIsHiddenStateAllowed(bool value);
  bool IsNormalStateAllowed() const { return FIsNormalStateAllowed; }
  void SetIsNormalStateAllowed(bool value);
  bool IsMinimizedStateAllowed() const { return FIsMinimizedStateAllowed; }
  void SetIsMinimizedStateAllowed(bool value);
  vlm::TvlmRegionState GetDefaultRegionState() const { return FDefaultRegionState; }
  void SetDefaultRegionState(vlm::TvlmRegionState value);
  bool RestoreFromMinimizedState = false;
  bool IsDragDropAllowed() const { return FIsDragDropAllowed; }
  void SetIsDragDropAllowed(bool value);
  vlm::TvlmRegionBorderStyle RegionBorder = vlm::rbsSingle;
  bool UseOfficeThemeForBackground() const { return FUseOfficeThemeForBackground; }
  void SetUseOfficeThemeForBackground(bool value);

  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override;

  int32_t GetVlmLayout() const;
  void SetAppWindowProperty(const TExcelContextArgs& context, vlm::AppWindowProperty& prop) const;
  void AddPositionToAllowedDropPositions();
  std::wstring GetRegistryKey() const;
  void LoadPosition();
  void SavePosition() const;
  static std::wstring PositionToIdent(TvlmExcelTaskPanePosition position);

  // The pane instances.
  TvlmExcelTaskPane* CreateForm();
  TvlmExcelTaskPane* GetForm(bool cancel);
  // Entry 0 (possibly empty); null when the list has no entries.
  TvlmExcelTaskPane* FirstInstance() const;
  void DeleteAllForms();
  void HideAllForms();
  void HideAllNotActiveForms();
  void FormsHideShow();
  TvlmExcelTaskPanesManagerList& Forms() noexcept { return *FForms; }
  // Ends when the item starts to go.
  TvlmLifeWatch Watch() const noexcept { return FLife.Watch(); }

 private:
  void SetStateSwitch(bool& field, bool value, vlm::TvlmRegionState state, vlm::TvlmRegionState first,
                      vlm::TvlmRegionState second);
  bool StateAllowed(vlm::TvlmRegionState state) const;

  TvlmLifeToken FLife;
  TvlmExcelTaskPanesManager* FManager;
  int FIndex;
  TvlmExcelTaskPanePosition FPosition = pUnknown;
  TvlmAllowedDropPositions FAllowedDropPositions = 0;
  std::wstring FTaskPaneClassName;
  bool FEnabled = true;
  TvlmExcelSplitter FSplitter = sbStandard;
  bool FAlwaysShowHeader = false;
  bool FCloseButton = false;
  bool FIsHiddenStateAllowed = true;
  bool FIsNormalStateAllowed = true;
  bool FIsMinimizedStateAllowed = true;
  vlm::TvlmRegionState FDefaultRegionState = vlm::rsNormal;
  bool FIsDragDropAllowed = false;
  bool FUseOfficeThemeForBackground = false;
  std::unique_ptr<TvlmExcelTaskPanesManagerList> FForms;
};

class TvlmExcelTaskPanesCollection {
 public:
  explicit TvlmExcelTaskPanesCollection(TvlmExcelTaskPanesManager* manager) : FManager(manager) {}
  ~TvlmExcelTaskPanesCollection();
  TvlmExcelTaskPanesCollection(const TvlmExcelTaskPanesCollection&) = delete;
  TvlmExcelTaskPanesCollection& operator=(const TvlmExcelTaskPanesCollection&) = delete;
  TvlmExcelTaskPanesManager* Owner() const noexcept { return FManager; }
  TvlmExcelTaskPanesCollectionItem* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TvlmExcelTaskPanesCollectionItem* Item(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  // Frees every item, and with it its panes.
  void Clear() noexcept;

  // The collection editor's columns: "Name", "TaskPaneClassName", "Position".
  static int GetAttrCount() { return 3; }
  static std::wstring GetAttr(int index);
  std::wstring GetItemAttr(int index, int itemIndex) const;

 private:
  TvlmExcelTaskPanesManager* FManager;
  std::vector<std::unique_ptr<TvlmExcelTaskPanesCollectionItem>> FItems;
};

}  // namespace vlmxl
