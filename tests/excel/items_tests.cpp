// Task-pane items: the rules their setters keep, the saved side, the placement record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/base/vlmDialogs.h"
#include "engine/base/vlmLog.h"
#include "excel/vlmxlFormsManager.h"
#include "framework/AddInModule.h"

namespace {

using vlmxl::TvlmExcelTaskPanesCollectionItem;
using Item = TvlmExcelTaskPanesCollectionItem;

constexpr wchar_t kAddInName[] = L"VlmItemsTest";
// The final 0 is the index of the first item, the one Owner adds. Tests that write or read the
// saved side directly depend on this path matching the one the item uses.
const std::wstring kItemKey = std::wstring(L"Software\\") + kAddInName + L"\\VLMXLForm\\TvlmExcelTaskPanesCollectionItem0";

// A manager on a module, not connected: the items' owner.
struct Owner {
  // The message box handler comes first, so a box raised while the objects are built is answered
  // with IDOK instead of waiting for a user. The manager is created with the module as its owner,
  // and one item is added, so each test starts with item 0 in its initial state.
  Owner() {
    vlm::SetMessageBoxHandler([](HWND, const std::wstring&, const std::wstring&, UINT) { return IDOK; });
    module = vcl::Create<vlmfw::TvlmCOMAddInModule>();
    module->SetAddInName(kAddInName);
    manager = vcl::Create<vlmxl::TvlmExcelTaskPanesManager>(module);
    item = manager->Items()->Add();
  }
  // Freeing the module also frees the manager and its items, so neither is freed here. The handler
  // is removed last, as it must still answer during the freeing.
  ~Owner() {
    vcl::Free(module);
    vlm::SetMessageBoxHandler(nullptr);
  }
  vlmfw::TvlmCOMAddInModule* module;
  vlmxl::TvlmExcelTaskPanesManager* manager;
  Item* item;
};

// Holds all the properties that the setters may change on each other's behalf. Since the defaulted
// comparison covers every field, a setter that alters a property it should leave alone fails the
// case too.
struct Snapshot {
  bool alwaysShowHeader, hidden, normal, minimized;
  vlm::TvlmRegionState defaultState;
  uint8_t drops;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const Item& i) {
  return {i.AlwaysShowHeader(),      i.IsHiddenStateAllowed(), i.IsNormalStateAllowed(), i.IsMinimizedStateAllowed(),
          i.GetDefaultRegionState(), i.AllowedDropPositions()};
}

// GoogleTest prints failed comparisons with this. The casts to int matter for drops: a uint8_t
// would be written as a character, not as a number.
std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  return os << "{header " << s.alwaysShowHeader << ", H" << s.hidden << " N" << s.normal << " M" << s.minimized
            << ", default " << int(s.defaultState) << ", drops " << int(s.drops) << "}";
}

// The steps run in order on one item, and only the state after the last step is compared. An empty
// list checks the initial values.
struct SequenceCase {
  const char* name;
  std::vector<std::function<void(Item&)>> steps;
  Snapshot expected;
};

class ItemRules : public ::testing::TestWithParam<SequenceCase> {};

// Each case gets its own Owner, so nothing carries over from one sequence to the next.
TEST_P(ItemRules, HoldAfterEverySequence) {
  Owner owner;
  for (const auto& step : GetParam().steps) step(*owner.item);
  EXPECT_EQ(Take(*owner.item), GetParam().expected) << GetParam().name;
}

using vlm::rsHidden;
using vlm::rsMinimized;
using vlm::rsNormal;
using vlmxl::DropSet;

// The expected values read header, hidden, normal, minimized, default state, drop sides. The
// header turns true not only with the close button but also once the default becomes minimized or
// drag and drop is allowed, and it stays true. In the third case hidden and minimized are both off
// when the hidden default is assigned: the default becomes minimized although that state is not
// allowed. Turning normal off prefers minimized as the new default and takes hidden when minimized
// is off. Clearing the drop set with pTop as the item's side leaves dpTop in it.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ItemRules,
    ::testing::Values(
        SequenceCase{"new item", {}, {false, true, true, true, rsNormal, 0}},
        SequenceCase{"close button forces the header, and it stays",
                     {[](Item& i) { i.SetCloseButton(true); }, [](Item& i) { i.SetAlwaysShowHeader(false); },
                      [](Item& i) { i.SetCloseButton(false); }},
                     {true, true, true, true, rsNormal, 0}},
        SequenceCase{"hidden default without the hidden state becomes minimized",
                     {[](Item& i) { i.SetIsHiddenStateAllowed(false); }, [](Item& i) { i.SetIsMinimizedStateAllowed(false); },
                      [](Item& i) { i.SetDefaultRegionState(rsHidden); }},
                     {true, false, true, false, rsMinimized, 0}},
        SequenceCase{"normal default without the normal state is kept",
                     {[](Item& i) { i.SetIsNormalStateAllowed(false); }, [](Item& i) { i.SetDefaultRegionState(rsHidden); },
                      [](Item& i) { i.SetDefaultRegionState(rsNormal); }},
                     {true, true, false, true, rsNormal, 0}},
        SequenceCase{"the last switch cannot be turned off",
                     {[](Item& i) { i.SetIsHiddenStateAllowed(false); }, [](Item& i) { i.SetIsMinimizedStateAllowed(false); },
                      [](Item& i) { i.SetIsNormalStateAllowed(false); }},
                     {false, false, true, false, rsNormal, 0}},
        SequenceCase{"normal off moves the default to minimized",
                     {[](Item& i) { i.SetIsNormalStateAllowed(false); }},
                     {true, true, false, true, rsMinimized, 0}},
        SequenceCase{"normal off with only hidden left moves it to hidden",
                     {[](Item& i) { i.SetIsMinimizedStateAllowed(false); }, [](Item& i) { i.SetIsNormalStateAllowed(false); }},
                     {false, true, false, false, rsHidden, 0}},
        SequenceCase{"drag and drop adds the own side, also after clearing the set",
                     {[](Item& i) { i.SetPosition(vlmxl::pTop); }, [](Item& i) { i.SetIsDragDropAllowed(true); },
                      [](Item& i) { i.SetAllowedDropPositions(0); }},
                     {true, true, true, true, rsNormal, DropSet(vlmxl::dpTop)}},
        SequenceCase{"without a side the set stays as assigned",
                     {[](Item& i) { i.SetIsDragDropAllowed(true); },
                      [](Item& i) { i.SetAllowedDropPositions(DropSet(vlmxl::dpLeft)); }},
                     {true, true, true, true, rsNormal, DropSet(vlmxl::dpLeft)}}));

// Layout numbers are not the position numbers that get saved. Left has layout 1 but is stored as
// 4, and top has layout 4 but is stored as 1, as the table for SavedSide shows, so the two must
// not be exchanged.
TEST(Item, LayoutAndIdentOfEachSide) {
  Owner owner;
  const struct {
    vlmxl::TvlmExcelTaskPanePosition position;
    int32_t layout;
    const wchar_t* ident;
  } sides[] = {{vlmxl::pTop, 4, L"pTop"}, {vlmxl::pBottom, 8, L"pBottom"}, {vlmxl::pRight, 2, L"pRight"},
               {vlmxl::pLeft, 1, L"pLeft"}};
  for (const auto& s : sides) {
    owner.item->SetPosition(s.position);
    EXPECT_EQ(owner.item->GetVlmLayout(), s.layout);
    EXPECT_EQ(Item::PositionToIdent(s.position), s.ident);
  }
  owner.item->SetPosition(vlmxl::pUnknown);
  // An item without a side has no layout and throws, while a position outside the enumeration
  // merely gives an empty ident.
  EXPECT_THROW(owner.item->GetVlmLayout(), vcl::Exception);
  EXPECT_EQ(Item::PositionToIdent(static_cast<vlmxl::TvlmExcelTaskPanePosition>(9)), L"");
}

// Owner's item and the two added here make three, so the configured one has index 2. GetItemAttr
// takes the column first and the item second: (2, 0) is the position of the first item, still
// pUnknown. A column past the last gives empty text instead of an exception.
TEST(Collection, EditorColumns) {
  Owner owner;
  auto* items = owner.manager->Items();
  items->Add();
  auto* third = items->Add();
  third->SetPosition(vlmxl::pLeft);
  third->SetTaskPaneClassName(L"TMyPane");
  EXPECT_EQ(items->GetAttrCount(), 3);
  EXPECT_EQ(items->GetAttr(0), L"Name");
  EXPECT_EQ(items->GetAttr(1), L"TaskPaneClassName");
  EXPECT_EQ(items->GetAttr(2), L"Position");
  EXPECT_EQ(items->GetAttr(3), L"");
  // The name column is made from the item's index and its class name, not from the pane class
  // assigned above.
  EXPECT_EQ(items->GetItemAttr(0, 2), L"2 - TvlmExcelTaskPanesCollectionItem");
  EXPECT_EQ(items->GetItemAttr(1, 2), L"TMyPane");
  EXPECT_EQ(items->GetItemAttr(2, 2), L"pLeft");
  EXPECT_EQ(items->GetItemAttr(2, 0), L"pUnknown");
  EXPECT_EQ(items->GetItemAttr(3, 2), L"");
}

// --- the saved side -----------------------------------------------------------------

struct StoredCase {
  // The type decides what is written before loading: REG_DWORD writes value, REG_SZ writes a fixed
  // text and ignores value, and REG_NONE writes nothing.
  const char* name;
  DWORD type;
  DWORD value;
  vlmxl::TvlmExcelTaskPanePosition expected;
  bool warning;
};

class SavedSide : public ::testing::TestWithParam<StoredCase> {
 protected:
  // The key is removed so that the row without a stored value really finds none, and the log is
  // emptied because the test searches all of it for the warning.
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\") + kAddInName).c_str());
    vlm::Log()->Clear();
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\") + kAddInName).c_str()); }
};

TEST_P(SavedSide, LoadsOnlyASide) {
  const StoredCase& c = GetParam();
  if (c.type == REG_DWORD) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kItemKey.c_str(), L"Position", REG_DWORD, &c.value, sizeof(c.value));
  } else if (c.type == REG_SZ) {
    // The size is in bytes: one digit and the terminator, two bytes each. The text would read as a
    // number, yet its type must make the load refuse it.
    RegSetKeyValueW(HKEY_CURRENT_USER, kItemKey.c_str(), L"Position", REG_SZ, L"2", 4);
  }
  Owner owner;
  // Bottom is set before loading and is not stored by any row as a valid side, so ending at
  // pBottom means that the stored value was not taken.
  owner.item->SetPosition(vlmxl::pBottom);
  owner.item->SetIsDragDropAllowed(true);
  owner.item->LoadPosition();
  EXPECT_EQ(owner.item->Position(), c.expected) << c.name;
  // Compares two truth values, so a warning that appears without being expected fails as well as a
  // missing one. A value that is simply absent must not warn.
  EXPECT_EQ(vlm::Log()->GetText().find(L"*!* TvlmXlFormsCollectionItem.LoadPosition") != std::wstring::npos, c.warning)
      << c.name;
}

// 257 is 0x101, whose low byte is 1, the number of pTop. Narrowing the value to a byte before
// checking its range would wrongly load the top side; the whole DWORD has to be checked.
INSTANTIATE_TEST_SUITE_P(Table, SavedSide,
                         ::testing::Values(StoredCase{"none", REG_NONE, 0, vlmxl::pBottom, false},
                                           StoredCase{"left", REG_DWORD, 4, vlmxl::pLeft, false},
                                           StoredCase{"top", REG_DWORD, 1, vlmxl::pTop, false},
                                           StoredCase{"no side", REG_DWORD, 0, vlmxl::pBottom, true},
                                           StoredCase{"beyond the sides", REG_DWORD, 7, vlmxl::pBottom, true},
                                           StoredCase{"low byte of a side", REG_DWORD, 257, vlmxl::pBottom, true},
                                           StoredCase{"not a number", REG_SZ, 0, vlmxl::pBottom, true}));

TEST(Item, SavesItsSideOnlyWhenDraggable) {
  const std::wstring root = std::wstring(L"Software\\") + kAddInName;
  RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
  Owner owner;
  owner.item->SetPosition(vlmxl::pTop);
  owner.item->SavePosition();
  HKEY key = nullptr;
  // Without drag and drop, saving must leave no trace: not even the key may exist, so opening it
  // has to fail.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kItemKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  owner.item->SetIsDragDropAllowed(true);
  owner.item->SetPosition(vlmxl::pRight);
  owner.item->SavePosition();
  DWORD value = 0, bytes = sizeof(value);
  // RRF_RT_REG_DWORD makes the read fail for other types, so this also proves that the side is
  // stored as the kind of value that LoadPosition accepts.
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kItemKey.c_str(), L"Position", RRF_RT_REG_DWORD, nullptr, &value, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(value, static_cast<DWORD>(vlmxl::pRight));
  RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
}

TEST(Item, FillsThePlacementRecord) {
  Owner owner;
  Item& item = *owner.item;
  item.SetPosition(vlmxl::pLeft);
  item.SetCloseButton(true);
  item.SetIsHiddenStateAllowed(false);
  item.SetSplitter(vlmxl::sbNone);
  vlm::AppWindowProperty prop;
  // The record gets its initial values before the item fills in its own.
  vlm::InitAppWindowProperty(prop);
  // The context is built on a null pointer and the manager is not connected, so the target window
  // must come out null without an exception.
  vlmxl::TExcelContextArgs context(nullptr);
  item.SetAppWindowProperty(context, prop);
  EXPECT_EQ(prop.ItemType, 21);
  EXPECT_EQ(prop.Layout, 1);
  EXPECT_EQ(prop.TargetWindow, nullptr);  // no main window, no workbook area
  // Never set directly here: the close button turned on above forces the header, and the record
  // must show the item's resulting state.
  EXPECT_TRUE(prop.AlwaysShowHeader);
  EXPECT_TRUE(prop.CloseButton);
  EXPECT_FALSE(prop.IsHiddenStateAllowed);
  EXPECT_EQ(prop.RegionBorder, vlm::rbsSingle);
  EXPECT_EQ(prop.Splitter, 0);
  EXPECT_EQ(prop.Tag, 0);
}

// --- the manager's lookups -------------------------------------------------------------

TEST(Lookups, PositionsLayoutsAndDropSides) {
  Owner owner;
  const auto& m = *owner.manager;
  const struct {
    int32_t layout;
    vlmxl::TvlmExcelTaskPanePosition position;
  } layouts[] = {{1, vlmxl::pLeft}, {2, vlmxl::pRight}, {4, vlmxl::pTop}, {8, vlmxl::pBottom}, {16, vlmxl::pUnknown}};
  // Layout 16 belongs to no side and gives pUnknown rather than an exception. A first argument of
  // 21 throws even with layout 4, which is top when the argument is 20.
  for (const auto& l : layouts) EXPECT_EQ(m.GetPosition(20, l.layout), l.position) << l.layout;
  EXPECT_THROW(m.GetPosition(21, 4), vcl::Exception);
  EXPECT_THROW(m.ConvertPositionToAllowedDropPosition(vlmxl::pUnknown), vcl::Exception);
  // Only real sides go through this round trip, since pUnknown has no drop side and throws. For
  // pTop it runs from dpTop to layout 4, the value GetVlmLayout gives.
  for (auto p : {vlmxl::pTop, vlmxl::pBottom, vlmxl::pRight, vlmxl::pLeft}) {
    owner.item->SetPosition(p);
    // Side to drop side to layout comes back to the item's own layout.
    EXPECT_EQ(m.GetVLMWindowLayout(m.ConvertPositionToAllowedDropPosition(p)), owner.item->GetVlmLayout());
  }
  owner.item->SetAllowedDropPositions(DropSet(vlmxl::dpLeft));
  // With dpLeft alone in the set, only layout 1 may be accepted. The loop above ended on pLeft, so
  // the item's own side is left here as well.
  for (int32_t layout : {1, 2, 4, 8, 16}) EXPECT_EQ(m.IsDropAllowed(*owner.item, layout), layout == 1) << layout;
  // These names lack the p prefix that PositionToIdent gives, and a value outside the enumeration
  // again yields empty text.
  const std::pair<vlmxl::TvlmExcelTaskPanePosition, const wchar_t*> names[] = {
      {vlmxl::pUnknown, L"Unknown"}, {vlmxl::pTop, L"Top"}, {vlmxl::pBottom, L"Bottom"},
      {vlmxl::pRight, L"Right"},     {vlmxl::pLeft, L"Left"}, {static_cast<vlmxl::TvlmExcelTaskPanePosition>(9), L""}};
  for (const auto& [p, name] : names) EXPECT_EQ(vlmxl::PositionToString(p), name);
}

// This key is shared and does not lie under the add-in's name, so the test has to remove it
// itself, before and after.
TEST(Lookups, SavedRegionSizeFromTheSharedKey) {
  const wchar_t* key = L"Software\\Microsoft\\Office\\Excel\\AddIns\\VLMXLForm";
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
  Owner owner;
  // With no key there is no size, and 0 is the answer for that. The call also creates the key,
  // which the open below confirms.
  EXPECT_EQ(owner.manager->GetSavedRegionSize(vlmxl::pTop), 0);
  HKEY made = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &made), ERROR_SUCCESS);  // made by the first call
  if (made) RegCloseKey(made);
  const DWORD size = 140;
  RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Top_Size", REG_DWORD, &size, sizeof(size));
  // Six bytes are two digits and the terminator. As with the saved side, a text that looks like a
  // number is not converted.
  RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Left_Size", REG_SZ, L"90", 6);
  // Emptied after the first lookup, so the warning searched for below must come from the three
  // calls that follow.
  vlm::Log()->Clear();
  EXPECT_EQ(owner.manager->GetSavedRegionSize(vlmxl::pTop), 140);
  EXPECT_EQ(owner.manager->GetSavedRegionSize(vlmxl::pBottom), 0);
  EXPECT_EQ(owner.manager->GetSavedRegionSize(vlmxl::pLeft), 0);  // not a number: warned, no size
  EXPECT_NE(vlm::Log()->GetText().find(L"*!* GetSavedRegionSize: "), std::wstring::npos);
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

}  // namespace
