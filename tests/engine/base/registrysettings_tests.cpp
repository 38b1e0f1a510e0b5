// The hook switches read from the add-in's "Settings" key.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "engine/base/vlmLog.h"
#include "engine/base/vlmRegistrySettings.h"

namespace {

// Runs the settings reader against a scratch key under HKEY_CURRENT_USER. Each table case writes
// values into the "Settings" subkey, calls InitializeSettings with the parent key, then compares
// the flag mask and the log text. The last test drives two reads on one object, so it shows what
// state survives between them.
constexpr wchar_t kKey[] = L"Software\\VlmSettingsTest";
// Five bits, 0x10000 + 0x100 + 0x10 + 0x4 + 0x2, one for each name in the "all off" case.
constexpr uint32_t kAll = 0x10116;

struct Value {
  const wchar_t* name;
  DWORD type;
  DWORD number;  // for REG_DWORD
};

struct Case {
  const char* what;
  std::vector<Value> values;
  uint32_t flags;
  bool exceptionEntry;
};

class Settings : public ::testing::TestWithParam<Case> {
 protected:
  // Also run before the test, so values left by an interrupted run cannot leak in; the "no key"
  // case needs the key absent.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
};

TEST_P(Settings, ZeroClearsItsSwitch) {
  const Case& c = GetParam();
  const std::wstring settings = std::wstring(kKey) + L"\\Settings";
  for (const Value& v : c.values) {
    if (v.type == REG_DWORD) {
      RegSetKeyValueW(HKEY_CURRENT_USER, settings.c_str(), v.name, REG_DWORD, &v.number, sizeof(v.number));
    } else {
      // The size is in bytes: one digit and its terminator, two bytes each.
      RegSetKeyValueW(HKEY_CURRENT_USER, settings.c_str(), v.name, REG_SZ, L"0", 4);
    }
  }
  // The log outlives a single case, so older entries would satisfy the searches below.
  vlm::Log()->Clear();
  vlm::TRegistrySettings s;
  EXPECT_EQ(s.GetHookFlags(), kAll);
  s.InitializeSettings(kKey);
  EXPECT_EQ(s.GetHookFlags(), c.flags) << c.what;
  const std::wstring log = vlm::Log()->GetText();
  EXPECT_NE(log.find(L"TRegistrySettings.InitializeSettings"), std::wstring::npos);
  // The leading bar and trailing space single out the error entry; the bare name above matches
  // either kind.
  EXPECT_EQ(log.find(L"|TRegistrySettings.InitializeSettings ") != std::wstring::npos, c.exceptionEntry) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Settings,
    ::testing::Values(Case{"no key", {}, kAll, false},
                      Case{"keyboard off", {{L"ehKeyboard", REG_DWORD, 0}}, kAll & ~0x2u, false},
                      Case{"names ignore case", {{L"EHCALLWNDPROC", REG_DWORD, 0}, {L"ehmouse", REG_DWORD, 0}},
                           kAll & ~0x14u, false},
                      Case{"other numbers keep the switch", {{L"ehKeyboard", REG_DWORD, 1}}, kAll, false},
                      Case{"unknown names are ignored", {{L"ehOther", REG_DWORD, 0}}, kAll, false},
                      Case{"all off", {{L"ehKeyboard", REG_DWORD, 0}, {L"ehMouse", REG_DWORD, 0},
                                       {L"ehCallWndProc", REG_DWORD, 0}, {L"ehRetWndProc", REG_DWORD, 0},
                                       {L"ehGetMessage", REG_DWORD, 0}},
                           0u, false},
                      Case{"a text value is an error entry", {{L"ehKeyboard", REG_SZ, 0}}, kAll, true}));

TEST(SettingsOnce, ASecondCallOnlyClearsFurther) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
  const std::wstring settings = std::wstring(kKey) + L"\\Settings";
  const DWORD zero = 0, one = 1;
  RegSetKeyValueW(HKEY_CURRENT_USER, settings.c_str(), L"ehKeyboard", REG_DWORD, &zero, sizeof(zero));
  vlm::TRegistrySettings s;
  s.InitializeSettings(kKey);
  RegSetKeyValueW(HKEY_CURRENT_USER, settings.c_str(), L"ehKeyboard", REG_DWORD, &one, sizeof(one));
  s.InitializeSettings(kKey);
  // The mask stays 0x10114: the stored 1 does not bring bit 0x2 back.
  EXPECT_EQ(s.GetHookFlags(), kAll & ~0x2u);
  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}

}  // namespace
