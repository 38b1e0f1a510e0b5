// Form resources: parsing, and reading a class chain into components through setters; a
// form read from its resource is placed once, with what was stored, and its label too.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/ClassRegistry.h"
#include "classlib/FormResources.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace {

using vcl::TComponent;

// Records every assignment, in order, so the tests see what was set and when.
std::vector<std::wstring> g_assigned;

// An item has no name of its own, so its log lines carry the fixed prefix "entry.". Answering
// false reports the property as unknown.
class Entry : public vcl::TPersistent {
 public:
  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override {
    if (name != L"Size") return false;
    g_assigned.push_back(L"entry.Size=" + value);
    return true;
  }
};

class TPart : public TComponent {
 public:
  using TComponent::TComponent;
  std::wstring ClassName() const override { return L"TPart"; }
  // Size is logged under the component's name. The expected "Part1.Size=3" therefore also shows
  // that the name was set before the properties were read.
  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override {
    if (name != L"Size") return TComponent::SetStoredProperty(name, value);
    g_assigned.push_back(Name() + L".Size=" + value);
    return true;
  }
  // The pointer leads into a vector that may reallocate on the next call, so the caller has to
  // finish one item before asking for another. A null answer means there is no such collection.
  vcl::TPersistent* AddStoredCollectionItem(const std::wstring& collection) override {
    if (collection != L"Entries") return nullptr;
    entries.emplace_back();
    return &entries.back();
  }
  std::vector<Entry> entries;
};

class TForm : public TComponent {
 public:
  using TComponent::TComponent;
  // Both properties are logged, but only Caption is kept, so a test can check the final value as
  // well as the sequence of assignments. Other names go on to TComponent.
  bool SetStoredProperty(const std::wstring& name, const std::wstring& value) override {
    if (name == L"Caption" || name == L"Size") {
      g_assigned.push_back(name + L"=" + value);
      if (name == L"Caption") caption = value;
      return true;
    }
    return TComponent::SetStoredProperty(name, value);
  }
  std::wstring caption;
};

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    g_assigned.clear();
    // Repeated before each test because another test in this program empties the registration of
    // TPart, and tests may run in any order.
    vcl::RegisterComponentClass(L"TPart", vcl::ComponentClass<TPart>());
  }
};

TEST_F(Resources, BaseFirstThenDerivedInStoredOrder) {
  auto* form = vcl::Create<TForm>(nullptr);
  // The names run from base to derived. TMissingForm adds no assignment and raises no error, so a
  // class in the chain may lack a resource.
  vcl::ReadFormResources(*form, vcl::ModuleInstance(), {L"TBaseForm", L"TMissingForm", L"TDerivedForm"});
  // Caption is assigned twice and the derived value wins, while Size=10 from the base stands
  // because the derived resource does not set it on the form. The two entries arrive in order,
  // after the part's own Size.
  const std::vector<std::wstring> expected = {L"Caption=Base caption", L"Size=10", L"Caption=It's derived",
                                              L"Part1.Size=3", L"entry.Size=1", L"entry.Size=2"};
  EXPECT_EQ(g_assigned, expected);
  EXPECT_EQ(form->caption, L"It's derived");
  auto* part = dynamic_cast<TPart*>(form->FindComponent(L"Part1"));
  ASSERT_NE(part, nullptr);  // created from the class registry, owned by the form
  EXPECT_EQ(part->Owner(), form);
  EXPECT_EQ(part->entries.size(), 2u);
  // The loading flag must be gone once reading has finished.
  EXPECT_EQ(form->State() & vcl::csLoading, 0u);
  vcl::Free(form);
}

struct BadCase {
  const wchar_t* text;
  const wchar_t* message;  // contained in the error's message
};

class BadResources : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadResources, AreReadErrors) {
  const BadCase& c = GetParam();
  // Stays empty if nothing is thrown; the search below then finds nothing and the test fails.
  std::wstring message;
  try {
    vcl::ParseFormResource(c.text);
  } catch (const vcl::EReadError& e) {
    message = e.Message();
  }
  // Each wide character is narrowed for printing, which keeps ASCII text readable.
  EXPECT_NE(message.find(c.message), std::wstring::npos) << "got: " << std::string(message.begin(), message.end());
}

INSTANTIATE_TEST_SUITE_P(Table, BadResources,
                         ::testing::Values(BadCase{L"", L"line 1: 'object' expected"},
                                           BadCase{L"object A: TA\n  X = 1\n", L"'end' expected"},
                                           BadCase{L"object A\nend\n", L"'name: class' expected"},
                                           BadCase{L"object A: TA\n  X\nend\n", L"line 2: 'name = value' expected"},
                                           BadCase{L"object A: TA\n  L = <\n  X = 1\nend\n", L"'item' expected"},
                                           BadCase{L"object A: TA\nend\nend\n", L"text after the last end"}));

TEST(ResourceParsing, KeepsOrderQuotesAndNesting) {
  // The quoted value holds an equals sign itself, so 'x = y' must come back whole and without its
  // quotes, while the unquoted True stays plain text. The comment line is skipped, and lines end
  // in CR LF here, unlike in the table above.
  const auto root = vcl::ParseFormResource(
      L"# comment\r\nobject M: TM\r\n  A = 'x = y'\r\n  B = True\r\n  L = <>\r\n  object C: TC\r\n  end\r\nend\r\n");
  EXPECT_EQ(root.name, L"M");
  EXPECT_EQ(root.className, L"TM");
  ASSERT_EQ(root.properties.size(), 2u);
  EXPECT_EQ(root.properties[0], std::make_pair(std::wstring(L"A"), std::wstring(L"x = y")));
  EXPECT_EQ(root.properties[1], std::make_pair(std::wstring(L"B"), std::wstring(L"True")));
  // "L = <>" is stored as a collection without items and not as a property, which is why only two
  // properties are counted.
  ASSERT_EQ(root.collections.size(), 1u);
  EXPECT_TRUE(root.collections[0].second.empty());
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].className, L"TC");
}

TEST(ResourceReading, UnknownPropertyOrClassStopsWithItsName) {
  g_assigned.clear();
  // The derived resource names TPart; without it registered the class is missing.
  vcl::RegisterComponentClass(L"TPart", {});
  auto* form = vcl::Create<TForm>(nullptr);
  std::wstring message;
  try {
    vcl::ReadFormResources(*form, vcl::ModuleInstance(), {L"TDerivedForm"});
  } catch (const vcl::EReadError& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, L"Class TPart not found");
  // A failed read leaves the form with the caller, who still has to free it.
  vcl::Free(form);

  // A plain TComponent does not accept Caption, and the error names the resource and the property
  // together.
  auto* plain = vcl::Create<TComponent>(nullptr);
  // Cleared so that the first error's text cannot stand in for a second one that never came.
  message.clear();
  try {
    vcl::ReadFormResources(*plain, vcl::ModuleInstance(), {L"TBaseForm"});
  } catch (const vcl::EReadError& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, L"Error reading TBaseForm.Caption: Property does not exist");
  vcl::Free(plain);
}

// Stored enumerations read by their names, in the order of their types; a name of
// another case or another type is an error.
TEST(StoredValues, NamesReadAsTheirValues) {
  EXPECT_TRUE(vcl::StoredBoolean(L"True"));
  EXPECT_FALSE(vcl::StoredBoolean(L"False"));
  EXPECT_EQ(vcl::StoredWindowState(L"wsNormal"), vcl::wsNormal);
  EXPECT_EQ(vcl::StoredWindowState(L"wsMaximized"), vcl::wsMaximized);
  EXPECT_EQ(vcl::StoredBorderStyle(L"bsNone"), vcl::bsNone);
  EXPECT_EQ(vcl::StoredBorderStyle(L"bsSizeToolWin"), vcl::bsSizeToolWin);
  // Wrong case, empty text and a number are all refused; there is no fallback to False.
  for (const wchar_t* bad : {L"true", L"", L"1"}) EXPECT_THROW(vcl::StoredBoolean(bad), vcl::Exception);
  // Each name is valid for the other type, so this shows that the two sets of names are kept
  // apart.
  EXPECT_THROW(vcl::StoredWindowState(L"bsNone"), vcl::Exception);
  EXPECT_THROW(vcl::StoredBorderStyle(L"wsNormal"), vcl::Exception);
}

// A form of the class library whose stored settings place it and its label.
class TPlacedForm : public vcl::TForm {
 public:
  using vcl::TForm::TForm;
  std::wstring ClassName() const override { return L"TPlacedForm"; }

 protected:
  std::vector<std::wstring> FormResourceChain() const override { return {L"TPLACEDFORM"}; }
};

// The position messages each window class of this thread receives while counted.
std::map<std::wstring, int> g_moves;
LRESULT CALLBACK CountMoves(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code >= 0 && message->message == WM_WINDOWPOSCHANGING) {
    wchar_t name[64] = {};
    GetClassNameW(message->hwnd, name, 64);
    ++g_moves[name];
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(ResourceReading, AStoredFormIsPlacedOnceWithItsBoundsAndItsLabelWithItsOwn) {
  vcl::RegisterComponentClass(L"TLabel", vcl::ComponentClass<vcl::TLabel>());
  g_moves.clear();
  const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &CountMoves, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  TPlacedForm* form = vcl::Create<TPlacedForm>(nullptr);
  UnhookWindowsHookEx(hook);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(g_moves[L"TVclForm"], 1) << "moved once, when the settings are read";
  EXPECT_EQ(g_moves[L"TVclLabel"], 0) << "made at its stored bounds, never moved";
  const HWND window = form->Handle();
  RECT rect{}, client{};
  GetWindowRect(window, &rect);
  GetClientRect(window, &client);
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 200);
  EXPECT_EQ(form->ClientWidth(), 300);
  auto* label = dynamic_cast<vcl::TLabel*>(form->FindComponent(L"Label1"));
  ASSERT_NE(label, nullptr);
  ASSERT_NE(label->Handle(), nullptr);
  EXPECT_EQ(GetParent(label->Handle()), window);
  RECT placed{};
  GetWindowRect(label->Handle(), &placed);
  MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 5);
  EXPECT_EQ(placed.top, 6);
  EXPECT_EQ(placed.right - placed.left, 70);
  EXPECT_EQ(placed.bottom - placed.top, 20);
  wchar_t text[32] = {};
  GetWindowTextW(label->Handle(), text, 32);
  EXPECT_STREQ(text, L"Stored");
  vcl::Free(form);
}

// A form whose derived settings give it another caption than its base's.
class TRetitledForm : public TPlacedForm {
 public:
  using TPlacedForm::TPlacedForm;
  std::wstring ClassName() const override { return L"TRetitledForm"; }

 protected:
  std::vector<std::wstring> FormResourceChain() const override { return {L"TPLACEDFORM", L"TRETITLEDFORM"}; }
};

int g_titles = 0;
LRESULT CALLBACK CountTitles(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code >= 0 && message->message == WM_SETTEXT) {
    wchar_t name[64] = {};
    GetClassNameW(message->hwnd, name, 64);
    if (wcscmp(name, L"TVclForm") == 0) ++g_titles;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(ResourceReading, TheLastStoredCaptionIsTheOnlyTitleTheWindowGets) {
  vcl::RegisterComponentClass(L"TLabel", vcl::ComponentClass<vcl::TLabel>());
  g_titles = 0;
  const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &CountTitles, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  TRetitledForm* form = vcl::Create<TRetitledForm>(nullptr);
  UnhookWindowsHookEx(hook);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(g_titles, 1);
  wchar_t text[32] = {};
  GetWindowTextW(form->Handle(), text, 32);
  EXPECT_STREQ(text, L"Retitled");
  EXPECT_EQ(form->GetText(), L"Retitled");
  // Once loaded, a caption goes to the window at once.
  form->SetText(L"Later");
  GetWindowTextW(form->Handle(), text, 32);
  EXPECT_STREQ(text, L"Later");
  EXPECT_EQ(form->GetText(), L"Later");
  vcl::Free(form);
}

}  // namespace
