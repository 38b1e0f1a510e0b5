// The add-in library as Windows, COM and the host see it: its four exports, its
// registration both ways, its class object and its COM object.
#include <gtest/gtest.h>

#include <windows.h>
#include <oaidl.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "addin/Marrowick_TLB.h"
#include "tests/addin/addin_support.h"
#include "sdk/addin_connection.h"
#include "xlhost/host.h"

namespace {

using addin_support::DialogWatcher;
using addin_support::ExeDir;
using addin_support::Proc;
using addin_support::ScratchLibrary;

// The registry names keys by the braced text form of an ID, so these strings stand beside the
// binary constants from the type library header. Both forms must change together.
constexpr wchar_t kClsid[] = L"{BF474FB1-B307-4233-B408-F84930CF3E0F}";
constexpr wchar_t kLibId[] = L"{65B867A4-73BC-491C-864E-4EC8E2D4A837}";
constexpr wchar_t kIid[] = L"{AF835566-D9BF-4540-94E5-C908866129A4}";
constexpr wchar_t kProgId[] = L"Marrowick.coMarrowick";
// The universal marshaler of OLE Automation. It marshals an interface from its type library, which
// is why the Interface key expected below also names a TypeLib.
constexpr wchar_t kAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";
constexpr wchar_t kAddInKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins\\Marrowick.coMarrowick";
// {00020430-0000-0000-C000-000000000046}
constexpr GUID kStdOleLib = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};


std::wstring ClassesKey(const std::wstring& sub) { return L"Software\\Classes\\" + sub; }

// Every key the library may write, relative to a root.
std::vector<std::wstring> OwnKeys() {
  // Clean-up and the "nothing left" checks both work from this list. A key that registration
  // starts to write must be added here, or it would stay behind unnoticed.
  return {ClassesKey(L"CLSID\\") + kClsid, ClassesKey(kProgId), ClassesKey(L"TypeLib\\") + kLibId,
          ClassesKey(L"Interface\\") + kIid, kAddInKey};
}

// Clears the keys under both roots, whichever one a test registered in. Results are ignored
// because a missing key is the normal case.
void RemoveOwnKeys() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    for (const auto& key : OwnKeys()) RegDeleteTreeW(root, key.c_str());
}

// A key's contents as sorted lines "subkey|value=data"; empty when the key is missing.
void DumpInto(HKEY key, const std::wstring& prefix, std::vector<std::wstring>& lines) {
  // Values come first, then subkeys. The index simply rises until the call fails, which is how the
  // enumeration reports its end.
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // The call overwrites both lengths with what it returned, so they must be set back to the full
    // buffer sizes on each pass.
    DWORD nameLength = 256;
    BYTE data[2048];
    DWORD dataLength = sizeof(data);
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
    std::wstring text;
    if (type == REG_SZ)
      text = reinterpret_cast<const wchar_t*>(data);
    else if (type == REG_DWORD)
      text = L"dword:" + std::to_wstring(*reinterpret_cast<const DWORD*>(data));
    else
      text = L"type:" + std::to_wstring(type);
    // A key's default value has an empty name, so at the top it reads "|=data". Under the prefix
    // InprocServer32, the value ThreadingModel reads "InprocServer32|ThreadingModel=Apartment".
    lines.push_back(prefix + L"|" + name + L"=" + text);
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    // The sort order of the lines is not settled here; Dump does that once at the end, so
    // recursion can append as it goes.
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    // The subkey gets a line of its own ending in a backslash, so that even one without values
    // shows up. Below "1.0", the subkey "409" gives "1.0\409\".
    lines.push_back((prefix.empty() ? L"" : prefix + L"\\") + name + L"\\");
    // The prefix handed down has no trailing backslash, because the lines made from it add their
    // own separator, either "|" or "\".
    DumpInto(sub, prefix.empty() ? name : prefix + L"\\" + name, lines);
    RegCloseKey(sub);
  }
}

// Opens the key, collects its lines and sorts them, so two dumps can be compared as plain vectors.
// A key that exists but holds neither values nor subkeys gives an empty result too.
std::vector<std::wstring> Dump(HKEY root, const std::wstring& path) {
  std::vector<std::wstring> lines;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return lines;
  DumpInto(key, L"", lines);
  RegCloseKey(key);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What a registration writes under one root for the library at the path.
struct ExpectedKeys {
  // Path relative to the root, so the same expectation serves the current user and the machine.
  std::wstring key;
  // Sorted the same way as the result of Dump, since the two are compared element by element.
  std::vector<std::wstring> lines;
};

// Builds the full expected contents from the library's path alone. For C:\T\a\Marrowick.dll the
// HELPDIR entry is C:\T\a, without a trailing backslash.
std::vector<ExpectedKeys> Expected(const std::wstring& dll) {
  const std::wstring dir = dll.substr(0, dll.find_last_of(L'\\'));
#ifdef _WIN64
  // The type library's path is stored under a subkey named for the bitness. The test program loads
  // the library into its own process, so its own bitness decides which name to expect.
  const std::wstring system = L"win64";
#else
  const std::wstring system = L"win32";
#endif
  // Each list passes through Sorted, so the entries may be written here in any readable order.
  // LoadBehavior is a number, hence the "dword:" mark that DumpInto puts before it.
  return {
      {ClassesKey(L"CLSID\\") + kClsid,
       Sorted({L"|=coMarrowick Object", L"InprocServer32\\", L"InprocServer32|=" + dll,
               L"InprocServer32|ThreadingModel=Apartment", L"ProgID\\", L"ProgID|=" + std::wstring(kProgId),
               L"TypeLib\\", L"TypeLib|=" + std::wstring(kLibId), L"Version\\", L"Version|=1.0"})},
      {ClassesKey(kProgId), Sorted({L"|=coMarrowick Object", L"CLSID\\", L"CLSID|=" + std::wstring(kClsid)})},
      {ClassesKey(L"TypeLib\\") + kLibId,
       Sorted({L"1.0\\", L"1.0|=Marrowick Library", L"1.0\\409\\", L"1.0\\409\\" + system + L"\\",
               L"1.0\\409\\" + system + L"|=" + dll, L"1.0\\FLAGS\\", L"1.0\\FLAGS|=0", L"1.0\\HELPDIR\\",
               L"1.0\\HELPDIR|=" + dir})},
      {ClassesKey(L"Interface\\") + kIid,
       Sorted({L"|=IcoMarrowick", L"ProxyStubClsid\\", L"ProxyStubClsid|=" + std::wstring(kAutomationProxy),
               L"ProxyStubClsid32\\", L"ProxyStubClsid32|=" + std::wstring(kAutomationProxy), L"TypeLib\\",
               L"TypeLib|=" + std::wstring(kLibId), L"TypeLib|Version=1.0"})},
      {kAddInKey, Sorted({L"|Description=coMarrowick Object", L"|FriendlyName=coMarrowick",
                          L"|LoadBehavior=dword:3"})},
  };
}

// The comparison is exact: an extra value or subkey fails just as a missing one does. The key is
// printed because five of them are checked in one loop.
void ExpectRegisteredUnder(HKEY root, const std::wstring& dll) {
  for (const auto& expected : Expected(dll)) EXPECT_EQ(Dump(root, expected.key), expected.lines) << expected.key;
}

void ExpectNothingUnder(HKEY root) {
  for (const auto& key : OwnKeys()) EXPECT_TRUE(Dump(root, key).empty()) << key;
}

// Gives each test a single-threaded COM apartment and a registry without the library's keys.
// Fixtures that override SetUp or TearDown must call these, with their own clean-up before the
// base TearDown.
class Apartment : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_FALSE, for a thread that is already initialized, passes as well. It also has to be
    // balanced by CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Done before the test as well as after it, so that keys left by an interrupted run cannot
    // influence the result.
    RemoveOwnKeys();
  }
  void TearDown() override {
    RemoveOwnKeys();
    CoUninitialize();
  }
};

// --- exports ---------------------------------------------------------------------

TEST(AddInExports, AreExactlyTheFour) {
  HMODULE module = LoadLibraryW((ExeDir() + L"Marrowick.dll").c_str());
  ASSERT_NE(module, nullptr);
  // A module handle from a normal load is the address of the mapped image. The header's relative
  // addresses therefore become pointers by adding them to this base.
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  // The name table is an array of 32-bit relative addresses, also in a 64-bit image, so each entry
  // needs the base added before it can be read as a string.
  auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::vector<std::string> found;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) found.emplace_back(reinterpret_cast<const char*>(base + names[i]));
  std::sort(found.begin(), found.end());
  // Comparing whole lists makes an additional export fail the test, for instance a test entry
  // point that found its way into the ordinary build.
  EXPECT_EQ(found, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                              "DllUnregisterServer"}));
  FreeLibrary(module);
}

// The test build must offer its additional entry points next to the COM ones. Later tests take
// their log, dialog and pane access from the same file.
TEST(AddInExports, TestBuildAnswersPing) {
  HMODULE module = LoadLibraryW((ExeDir() + L"MarrowickTest.dll").c_str());
  ASSERT_NE(module, nullptr);
  auto ping = Proc<int (*)()>(module, "VlmTestPing");
  ASSERT_NE(ping, nullptr);
  EXPECT_EQ(ping(), 1);
  EXPECT_NE(GetProcAddress(module, "DllGetClassObject"), nullptr);
  FreeLibrary(module);
}

// --- registration ------------------------------------------------------------------

struct SwitchCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* ini;  // null: no file
  // True when the keys are expected under HKEY_CURRENT_USER, false for HKEY_LOCAL_MACHINE.
  bool perUser;
};

// Joins the COM and registry set-up with the parameter, so each switch file is tried in a fresh
// apartment with the keys removed.
class Registration : public Apartment, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Registration, WritesWhereTheSwitchFileSaysAndRemovesIt) {
  ScratchLibrary library;
  // The file lies beside the scratch copy under the same base name, Marrowick.ini, and is written
  // before registration runs. A null content only makes sure that no such file exists.
  library.WriteIni(GetParam().ini);
  ASSERT_NE(library.Load(), nullptr);
  HKEY written = GetParam().perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  HKEY untouched = GetParam().perUser ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;

  ASSERT_EQ(library.Register(), S_OK);
  ExpectRegisteredUnder(written, library.Path());
  // A registration that wrote to both places would pass the check above, so the other root is
  // looked at separately.
  ExpectNothingUnder(untouched);

  ASSERT_EQ(library.Unregister(), S_OK);
  // Both roots are checked again after removal, not just the one that was written.
  ExpectNothingUnder(HKEY_CURRENT_USER);
  ExpectNothingUnder(HKEY_LOCAL_MACHINE);
}

// Only the word USER, in whatever case, for PRIVILEGES in the CONFIG section selects the current
// user. The near misses USERS, PRIVILEGE and a SETTINGS section must all lead to the machine-wide
// keys, as must an absent or empty file.
INSTANTIATE_TEST_SUITE_P(
    SwitchFile, Registration,
    ::testing::Values(SwitchCase{"NoFile", nullptr, false},
                      SwitchCase{"LowerCase", "[CONFIG]\r\nPRIVILEGES=user\r\n", true},
                      SwitchCase{"MixedCase", "[CONFIG]\r\nPRIVILEGES=User\r\n", true},
                      SwitchCase{"UpperCase", "[Other]\r\nX=1\r\n[CONFIG]\r\nPRIVILEGES=USER\r\n", true},
                      SwitchCase{"OtherSection", "[SETTINGS]\r\nPRIVILEGES=USER\r\n", false},
                      SwitchCase{"OtherWord", "[CONFIG]\r\nPRIVILEGES=ADMIN\r\n", false},
                      SwitchCase{"LongerWord", "[CONFIG]\r\nPRIVILEGES=USERS\r\n", false},
                      SwitchCase{"OtherValue", "[CONFIG]\r\nPRIVILEGE=USER\r\n", false},
                      SwitchCase{"EmptyFile", "", false}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// Goes through the system's own lookups instead of reading keys: the name to the class ID, the
// library ID to the type library, and the class ID to a live object.
TEST_F(Apartment, MachineRegistrationServesComAndTheTypeLibrary) {
  ScratchLibrary library;
  ASSERT_EQ(library.Register(), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_coMarrowick));
  ITypeLib* lib = nullptr;
  // Version 1.0 and language 0x409 correspond to the subkeys "1.0" and "409" that registration
  // writes under the library's ID.
  ASSERT_EQ(LoadRegTypeLib(LIBID_Marrowick, 1, 0, 0x409, &lib), S_OK);
  BSTR name = nullptr;
  // Index -1 asks for the documentation of the library itself and not of one of its types.
  lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
  EXPECT_STREQ(name, L"Marrowick");
  SysFreeString(name);
  lib->Release();
  IDispatch* object = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object)),
            S_OK);
  object->Release();
  // COM holds its own reference to the library after creating the object. A delay of zero lets
  // that go at once, while the scratch library's handle keeps the module loaded for the call
  // below.
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_EQ(library.Unregister(), S_OK);
  // The name no longer resolves, which shows the removal as COM sees it.
  EXPECT_EQ(CLSIDFromProgID(kProgId, &clsid), CO_E_CLASSSTRING);
}

TEST_F(Apartment, FailedPerUserPassFallsBackToMachineRegistration) {
  ScratchLibrary library;
  library.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
  // A per-user pass that worked earlier in this process leaves the flag set; the
  // fallback must still write machine-wide.
  ASSERT_EQ(library.Register(), S_OK);
  ASSERT_EQ(library.Unregister(), S_OK);
  // No lasting key can be made under a volatile one: the per-user pass fails there. Its
  // parent is made lasting first: a fresh prefix has none, and a volatile parent made
  // with the blocker would stop every later per-user registration.
  HKEY blocker = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &blocker, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(blocker);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ClassesKey(kProgId).c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &blocker, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(blocker);

  ASSERT_EQ(library.Register(), S_OK);
  ExpectRegisteredUnder(HKEY_LOCAL_MACHINE, library.Path());
  // The failed pass left nothing behind, and the standard pass wrote nothing per user.
  for (const auto& key : OwnKeys()) {
    if (key == ClassesKey(kProgId)) continue;
    EXPECT_TRUE(Dump(HKEY_CURRENT_USER, key).empty()) << key;
  }
  // Later tests must meet neither the blocker (it lives as long as the registry server)
  // nor the machine-wide registration.
  RegDeleteTreeW(HKEY_CURRENT_USER, ClassesKey(kProgId).c_str());
  EXPECT_EQ(library.Unregister(), S_OK);
}

// --- registration passes that fail ---------------------------------------------------

// The keys of one shipped library, relative to a root.
struct LibraryKeys {
  const wchar_t* file;
  const wchar_t* clsid;
  const wchar_t* progId;
  const wchar_t* libId;
  const wchar_t* iid;

  std::wstring AddInKey() const { return std::wstring(L"Software\\Microsoft\\Office\\Excel\\Addins\\") + progId; }
  std::vector<std::wstring> All() const {
    return {ClassesKey(L"CLSID\\") + clsid, ClassesKey(progId), ClassesKey(L"TypeLib\\") + libId,
            ClassesKey(L"Interface\\") + iid, AddInKey()};
  }
  // Every key's contents under the root, in one list.
  std::vector<std::wstring> Snapshot(HKEY root) const {
    std::vector<std::wstring> lines;
    for (const auto& key : All())
      for (const auto& line : Dump(root, key)) lines.push_back(key + L">" + line);
    return lines;
  }
  void Remove() const {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      for (const auto& key : All()) RegDeleteTreeW(root, key.c_str());
  }
};

const LibraryKeys kMarrowick{L"Marrowick.dll", kClsid, kProgId, kLibId, kIid};
const LibraryKeys kAlderwick{L"Alderwick.dll", L"{AF9B4B69-49F5-4A51-8755-26A5C749096A}", L"Alderwick.coAlderwick",
                             L"{F595EE53-B0C1-46FE-A2CC-3418A3B14CC4}", L"{6B6E4B91-7556-47DC-AC6E-8B4309FB4BD8}"};

// The root's name in the native registry, where links point.
std::wstring NativeRoot(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return L"\\Registry\\Machine";
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  alignas(TOKEN_USER) BYTE buffer[256] = {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size);
  CloseHandle(token);
  wchar_t* sid = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid);
  std::wstring path = std::wstring(L"\\Registry\\User\\") + (sid ? sid : L"");
  LocalFree(sid);
  return path;
}

// A volatile key that links to itself: it cannot be opened, so a pass fails that writes
// through it or removes the tree that holds it (under Wine a key's access rights do not
// stop the prefix's user). The key goes with the object.
class SelfLink {
 public:
  SelfLink(HKEY root, std::wstring path) : root_(root), path_(std::move(path)) {
    // The parents are made plain keys first, or they would be made links too.
    const size_t slash = path_.find_last_of(L'\\');
    HKEY parent = nullptr;
    if (RegCreateKeyExW(root_, path_.substr(0, slash).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent,
                        nullptr) != ERROR_SUCCESS)
      return;
    HKEY key = nullptr;
    const LONG rc = RegCreateKeyExW(parent, path_.substr(slash + 1).c_str(), 0, nullptr,
                                    REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_CREATE_LINK,
                                    nullptr, &key, nullptr);
    RegCloseKey(parent);
    if (rc != ERROR_SUCCESS) return;
    const std::wstring target = NativeRoot(root_) + L"\\" + path_;
    made_ = RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                           static_cast<DWORD>(target.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~SelfLink() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_, path_.c_str(), REG_OPTION_OPEN_LINK, DELETE, &key) != ERROR_SUCCESS) return;
    using DeleteKey = LONG(NTAPI*)(HANDLE);
    if (auto remove = Proc<DeleteKey>(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")) remove(key);
    RegCloseKey(key);
  }
  SelfLink(const SelfLink&) = delete;
  SelfLink& operator=(const SelfLink&) = delete;
  // True when the link stands and really cannot be opened.
  bool Blocks() const {
    HKEY key = nullptr;
    const bool opened = RegOpenKeyExW(root_, path_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (opened) RegCloseKey(key);
    return made_ && !opened;
  }

 private:
  HKEY root_;
  std::wstring path_;
  bool made_ = false;
};

struct FailedPassCase {
  const char* name;
  const LibraryKeys* library;
  bool perUser;                // the switch file asks for a per-user pass
  bool doRegister;             // else the library is registered first and then removed
  bool blockUser, blockMachine;
  bool adminCopy;              // another copy is registered machine-wide beforehand
};

class FailedPass : public Apartment, public ::testing::WithParamInterface<FailedPassCase> {
 protected:
  void SetUp() override {
    Apartment::SetUp();
    GetParam().library->Remove();
  }
  void TearDown() override {
    GetParam().library->Remove();
    Apartment::TearDown();
  }
};

// A pass that cannot write or remove its keys answers E_FAIL, and what it leaves tells
// the truth: a removal that failed leaves the keys it could not take, and a per-user
// removal never touches the machine-wide ones (an administrator's registration stays).
TEST_P(FailedPass, AnswersFailureAndLeavesWhatItCouldNotChange) {
  const FailedPassCase& c = GetParam();
  const LibraryKeys& keys = *c.library;
  std::unique_ptr<ScratchLibrary> admin;
  if (c.adminCopy) {
    admin = std::make_unique<ScratchLibrary>(keys.file);
    ASSERT_EQ(admin->Register(), S_OK);
    admin->Unload();
  }
  ScratchLibrary library(keys.file);
  library.WriteIni(c.perUser ? "[CONFIG]\r\nPRIVILEGES=USER\r\n" : nullptr);
  ASSERT_NE(library.Load(), nullptr);
  if (!c.doRegister) {
    ASSERT_EQ(library.Register(), S_OK);
    library.Unload();  // removed later, as by another run of the registration tool
    ASSERT_NE(library.Load(), nullptr);
  }
  // A registration is stopped at its add-in key, a removal at a key inside it, which
  // every pass takes away before anything else.
  const std::wstring blocked = c.doRegister ? keys.AddInKey() : keys.AddInKey() + L"\\Blocker";
  std::unique_ptr<SelfLink> userBlock, machineBlock;
  if (c.blockUser) userBlock = std::make_unique<SelfLink>(HKEY_CURRENT_USER, blocked);
  if (c.blockMachine) machineBlock = std::make_unique<SelfLink>(HKEY_LOCAL_MACHINE, blocked);
  ASSERT_TRUE(!userBlock || userBlock->Blocks());
  ASSERT_TRUE(!machineBlock || machineBlock->Blocks());
  const auto userBefore = keys.Snapshot(HKEY_CURRENT_USER);
  const auto machineBefore = keys.Snapshot(HKEY_LOCAL_MACHINE);
  if (!c.doRegister) {
    ASSERT_FALSE(c.perUser ? userBefore.empty() : machineBefore.empty());
    ASSERT_EQ(machineBefore.empty(), !c.adminCopy && c.perUser);
  }

  EXPECT_EQ(c.doRegister ? library.Register() : library.Unregister(), E_FAIL);
  // A removal takes nothing, and a machine-wide registration writes nothing per user.
  if (!c.doRegister || !c.perUser) {
    EXPECT_EQ(keys.Snapshot(HKEY_CURRENT_USER), userBefore);
  }
  if (!c.doRegister) {
    EXPECT_EQ(keys.Snapshot(HKEY_LOCAL_MACHINE), machineBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocked, FailedPass,
    ::testing::Values(FailedPassCase{"MachineRegistration", &kMarrowick, false, true, false, true, false},
                      FailedPassCase{"PerUserRegistrationAndItsFallback", &kMarrowick, true, true, true, true, false},
                      FailedPassCase{"MachineUnregistration", &kMarrowick, false, false, false, true, false},
                      FailedPassCase{"PerUserUnregistration", &kMarrowick, true, false, true, false, false},
                      FailedPassCase{"PerUserUnregistrationBesideAnAdministrators", &kMarrowick, true, false, true,
                                     false, true},
                      FailedPassCase{"SecondAddInPerUserUnregistrationBesideAnAdministrators", &kAlderwick, true,
                                     false, true, false, true}),
    [](const ::testing::TestParamInfo<FailedPassCase>& info) { return std::string(info.param.name); });

// --- the host ------------------------------------------------------------------------

// The whole connection path, with a host whose main window stays hidden, so that no
// pane is shown.
TEST_F(Apartment, HostConnectsAndReleasesAPerUserRegistration) {
  ScratchLibrary library;
  library.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
  ASSERT_EQ(library.Register(), S_OK);
  library.Unload();  // the host loads it itself
  // Created before the host, so that a box shown during start-up is answered by its thread and
  // cannot block the test.
  DialogWatcher dialogs;
  {
    xlhost::Options options;
    options.version = L"11.0";
    options.visible = false;
    xlhost::Host host(options);
    std::vector<std::wstring> reports;
    // Messages from the host are collected here and looked at after Shutdown, so that those of the
    // shut-down count too.
    host.report = [&reports](const std::wstring& text) { reports.push_back(text); };
    host.Start();
    ASSERT_TRUE(host.IsStartupComplete());
    bool found = false;
    for (const auto& addIn : host.AddIns()) {
      // Entries for other add-ins are passed over, so the result does not depend on what else is
      // registered on the machine.
      if (addIn.progId != kProgId) continue;
      found = true;
      EXPECT_TRUE(addIn.connected) << addIn.error;
      // These three must match the FriendlyName, Description and LoadBehavior values that
      // registration wrote; see Expected.
      EXPECT_EQ(addIn.friendlyName, L"coMarrowick");
      EXPECT_EQ(addIn.description, L"coMarrowick Object");
      EXPECT_EQ(addIn.loadBehavior, 3u);
    }
    EXPECT_TRUE(found);
    host.Shutdown();
    EXPECT_TRUE(reports.empty()) << (reports.empty() ? std::wstring() : reports.front());
  }
  // Released by the host through DllCanUnloadNow.
  EXPECT_EQ(GetModuleHandleW(library.Path().c_str()), nullptr);
  // The scratch library loads its copy again for this call, since it was unloaded above.
  EXPECT_EQ(library.Unregister(), S_OK);
  ExpectNothingUnder(HKEY_CURRENT_USER);
  // What the task-pane manager does on start-up is its own tests' business; an error
  // box from it is reported here rather than failed.
  const auto seen = dialogs.Seen();
  EXPECT_TRUE(seen.empty()) << "error box during start-up: " << testing::PrintToString(seen.front());
}

// The test build of the library, registered per user and loaded by a host of the given
// version with its main window shown: start-up runs once and writes its lines.
class HostStartup : public Apartment, public ::testing::WithParamInterface<const wchar_t*> {};

// One run per version in the list near the end of this section. Two are known to the add-in and
// one is not, and the expected receiver window, dialog count and error block follow from that.
TEST_P(HostStartup, RunsOnceAndLeavesNothingBehind) {
  const std::wstring version = GetParam();
  ScratchLibrary library(L"MarrowickTest.dll");
  library.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
  ASSERT_EQ(library.Register(), S_OK);
  HMODULE module = library.Load();  // kept loaded so the log can be read after release
  auto answerDialogs = Proc<void (*)(int)>(module, "VlmTestAnswerDialogs");
  auto dialogCount = Proc<int (*)()>(module, "VlmTestDialogCount");
  auto logText = Proc<int (*)(wchar_t*, int)>(module, "VlmTestLogText");
  auto keepLog = Proc<void (*)(int)>(module, "VlmTestKeepLog");
  // Proc gives null for a name the library does not export. Checking all four here keeps a wrong
  // build from ending in a call through a null pointer.
  ASSERT_TRUE(answerDialogs && dialogCount && logText && keepLog);
  // Set before the host starts, because the unknown version brings up its dialog during start-up.
  answerDialogs(IDNO);
  keepLog(1);  // the host's release finalizes the library, which lets its log go
  // Calls twice: without a buffer to learn the length, then with room for it and a terminator. For
  // a length of 10 the buffer has 11 characters, and the last resize cuts it to the number
  // returned.
  auto log = [&] {
    std::wstring text(static_cast<size_t>(logText(nullptr, 0)) + 1, L'\0');
    text.resize(static_cast<size_t>(logText(text.data(), static_cast<int>(text.size()))));
    return text;
  };
  // Moves on by one character after each match, so overlapping matches count separately: "aa"
  // occurs twice in "aaa".
  auto count = [](const std::wstring& all, const std::wstring& what) {
    size_t n = 0;
    for (size_t at = all.find(what); at != std::wstring::npos; at = all.find(what, at + 1)) ++n;
    return n;
  };
  // For 11.0 and 14.0 this is true: a receiver window, no dialog and no error block. For 19.0 it
  // is false: no window, one dialog and one block.
  const bool known = version != L"19.0";
  {
    xlhost::Options options;
    options.version = version;
    xlhost::Host host(options);
    host.Start();
    const std::wstring text = log();
    // An exact count is used instead of a mere search, so a start-up that ran twice would fail.
    EXPECT_EQ(count(text, L"TvlmExcelTaskPanesManager.DoAddInInitialize"), 1u);
    EXPECT_EQ(count(text, L"Excel version: " + version), 1u);
    // Listed once as connected; the pane's shared size key sits among the host's add-in
    // keys too, so the count of entries is not ours to know.
    EXPECT_EQ(count(text, L" Marrowick.coMarrowick, coMarrowick Object"), 1u);
    EXPECT_EQ(count(text, L"* Addin 1:"), 1u);
    EXPECT_EQ(count(text, L"VLM Version:7.0.1210"), 1u);
    HWND receiver = FindWindowW(L"TvlmReceiverWindow", L"VLMXlReceiverWindowCaption");
    EXPECT_EQ(receiver != nullptr, known);
    // An unknown version is reported once, with the start-up's location.
    EXPECT_EQ(dialogCount(), known ? 0 : 1);
    EXPECT_EQ(count(text, L"|VLM Extensions error (DoAddInInitialize)"), known ? 0u : 1u);  // its log block
    host.Shutdown();
  }
  // Without a caption the search matches any window of that class, which makes this check wider
  // than the one during the run.
  EXPECT_EQ(FindWindowW(L"TvlmReceiverWindow", nullptr), nullptr);
  // Reads the log anew after the host is gone. This works only because the module is still loaded
  // and keepLog(1) was called.
  const std::wstring text = log();
  EXPECT_EQ(count(text, L"TvlmExcelTaskPanesManager.DoAddInBeginShutdown"), 1u);
  EXPECT_EQ(count(text, L"TvlmExcelTaskPanesManager.DoAddInFinalize"), 1u);
  // Ends the hold on the log before asking for the unload, so the finalization behind the S_OK can
  // let it go.
  keepLog(0);
  auto canUnload = Proc<HRESULT(STDAPICALLTYPE*)()>(module, "DllCanUnloadNow");
  EXPECT_EQ(canUnload(), S_OK);
  EXPECT_EQ(library.Unregister(), S_OK);
  // The run creates these two keys, but OwnKeys does not list them, so the fixture would leave
  // them for the next test.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel\\AddIns\\VLMXLForm");
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\coMarrowick");
}

namespace {

// Filled by FindPaneForm. A handle stays null when its window was not found.
struct FoundPane {
  HWND form = nullptr;
  HWND label = nullptr;
};

// Recognizes the two windows by their captions. It returns TRUE even after a match, because the
// enumeration has to go on until both have been seen.
BOOL CALLBACK FindPaneForm(HWND window, LPARAM found) {
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  auto* f = reinterpret_cast<FoundPane*>(found);
  if (wcscmp(text, L"vlmExcelTaskPane1") == 0) f->form = window;
  if (wcscmp(text, L"Label1") == 0) f->label = window;
  return TRUE;
}

using addin_support::RectInParent;

// Returns 0xFFFFFFFF when the value is missing or is not a DWORD, so a comparison with a small
// expected number then fails.
DWORD ReadDword(const wchar_t* key, const wchar_t* name) {
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS)
    return 0xFFFFFFFF;
  return value;
}

using addin_support::kSharedSizeKey;
constexpr wchar_t kOwnPaneKey[] = L"Software\\coMarrowick\\VLMXLForm";

}  // namespace

// The add-in's own pane in a 12.0 host: one pane with its label at the top of the
// workbook area; its size and state are stored per user and come back after a restart.
TEST_F(Apartment, PaneDocksAtTheTopAndComesBackAsItWasLeft) {
  // Stored size and state would otherwise carry over from an earlier run, and the first start is
  // meant to show the defaults.
  RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\coMarrowick");
  ScratchLibrary library(L"MarrowickTest.dll");
  library.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
  ASSERT_EQ(library.Register(), S_OK);
  HMODULE module = library.Load();
  auto answerDialogs = Proc<void (*)(int)>(module, "VlmTestAnswerDialogs");
  auto dialogCount = Proc<int (*)()>(module, "VlmTestDialogCount");
  auto paneRegion = Proc<int (*)(int*, int*, int*)>(module, "VlmTestPaneRegion");
  auto setPaneRegion = Proc<int (*)(int, int)>(module, "VlmTestSetPaneRegion");
  ASSERT_TRUE(answerDialogs && dialogCount && paneRegion && setPaneRegion);
  answerDialogs(IDNO);
  // Declared outside the host's block because the values read in the first run are compared with
  // the registry and with the second run.
  int extent = 0, size = 0, state = 0;
  {
    xlhost::Options options;
    options.version = L"12.0";
    xlhost::Host host(options);
    host.Start();
    FoundPane found;
    // The enumeration reaches all descendants, not just direct children, so it finds the form
    // inside the pane and the label inside the form.
    EnumChildWindows(host.MainWindow(), FindPaneForm, reinterpret_cast<LPARAM>(&found));
    ASSERT_NE(found.form, nullptr);
    ASSERT_NE(found.label, nullptr);
    EXPECT_EQ(GetParent(found.label), found.form);
    const RECT label = RectInParent(found.label);
    EXPECT_EQ(label.left, 32);
    EXPECT_EQ(label.top, 32);
    EXPECT_EQ(label.right - label.left, 129);
    EXPECT_EQ(label.bottom - label.top, 25);
    // The form does not sit in the main window directly: its parent is the pane, and the pane is
    // the main window's child.
    HWND pane = GetParent(found.form);
    EXPECT_EQ(GetParent(pane), host.MainWindow());
    EXPECT_TRUE(IsWindowVisible(found.form));
    const RECT paneRect = RectInParent(pane);
    const RECT desk = RectInParent(host.Desk());
    EXPECT_GT(paneRect.bottom - paneRect.top, 0);
    // The pane has to end where the workbook area begins, give or take a few pixels. With a height
    // of 100 and the area starting at 150, its bottom may be at most 151 and its top at least 46.
    EXPECT_LE(paneRect.bottom, desk.top + 1);
    EXPECT_GE(paneRect.top, desk.top - (paneRect.bottom - paneRect.top) - 4);
    ASSERT_EQ(paneRegion(&extent, &size, &state), 1);
    EXPECT_EQ(state, 1);

    ASSERT_EQ(setPaneRegion(120, 3), 1);
    // Read back after the change, so later checks compare with the extent the pane really took and
    // not with the 120 passed in.
    ASSERT_EQ(paneRegion(&extent, &size, &state), 1);
    EXPECT_EQ(state, 3);
    // The values are read from the registry only after this, once the host has taken the add-in
    // through its shut-down.
    host.Shutdown();
  }
  // Size under the key all add-ins of the layer share, state under the add-in's own.
  EXPECT_EQ(ReadDword(kSharedSizeKey, L"Top_Size"), static_cast<DWORD>(extent));
  EXPECT_EQ(ReadDword(kOwnPaneKey, L"Top_State"), 3u);
  {
    xlhost::Options options;
    options.version = L"12.0";
    // A second host in the same process stands for the restart. The library stays loaded through
    // the test's handle, so what returns here must survive its disconnection.
    xlhost::Host host(options);
    host.Start();
    int extent2 = 0, size2 = 0, state2 = 0;
    ASSERT_EQ(paneRegion(&extent2, &size2, &state2), 1);
    EXPECT_EQ(state2, 3);
    EXPECT_EQ(extent2, extent);
    // The restored size is checked against the extent of the first run too, so both numbers have
    // to agree after the restart.
    EXPECT_EQ(size2, extent);
    host.Shutdown();
  }
  EXPECT_EQ(dialogCount(), 0);
  EXPECT_EQ(library.Unregister(), S_OK);
  RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\coMarrowick");
}

// Registering the library again while the host runs it builds a module only to read its
// settings: the running add-in keeps its manager.
TEST_F(Apartment, RegisteringWhileRunningKeepsTheRunningManager) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\coMarrowick");
  ScratchLibrary library(L"MarrowickTest.dll");
  library.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
  ASSERT_EQ(library.Register(), S_OK);
  HMODULE module = library.Load();
  auto answerDialogs = Proc<void (*)(int)>(module, "VlmTestAnswerDialogs");
  auto dialogCount = Proc<int (*)()>(module, "VlmTestDialogCount");
  auto paneRegion = Proc<int (*)(int*, int*, int*)>(module, "VlmTestPaneRegion");
  ASSERT_TRUE(answerDialogs && dialogCount && paneRegion);
  answerDialogs(IDNO);
  {
    xlhost::Options options;
    options.version = L"12.0";
    xlhost::Host host(options);
    host.Start();
    int extent = 0, size = 0, state = 0;
    ASSERT_EQ(paneRegion(&extent, &size, &state), 1);
    EXPECT_EQ(library.Register(), S_OK);
    EXPECT_EQ(paneRegion(&extent, &size, &state), 1) << "the library's manager is still the running one";
    host.Shutdown();
  }
  EXPECT_EQ(dialogCount(), 0);
  EXPECT_EQ(library.Unregister(), S_OK);
  RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\coMarrowick");
}

// The module is built from its stored settings: one manager with one top item.
TEST(AddInModule, ComesFromItsStoredSettings) {
  // Needs neither COM nor a registration: the library is loaded from the program's folder and
  // asked through its test export.
  HMODULE module = LoadLibraryW((ExeDir() + L"MarrowickTest.dll").c_str());
  ASSERT_NE(module, nullptr);
  auto settings = Proc<int (*)(wchar_t*, int)>(module, "VlmTestModuleSettings");
  ASSERT_NE(settings, nullptr);
  wchar_t text[256] = {};
  settings(text, 256);
  EXPECT_STREQ(text, L"coMarrowick;vlmExcelTaskPanesManager1;1;1,TvlmExcelTaskPane1,1");
  FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(Versions, HostStartup, ::testing::Values(L"11.0", L"14.0", L"19.0"));

// --- unloading ---------------------------------------------------------------------------

namespace {

// The unload checks see only the classes named here, so a window class added to the library
// belongs in this list as well.
constexpr const wchar_t* kOwnWindowClasses[] = {L"TvlmTheme",          L"TvlmThemeChanged", L"TvlmReceiverWindow",
                                                L"TvlmContainerPane",  L"TvlmXLContainerPane", L"TVclForm",
                                                L"TVclLabel"};

// The library's window classes registered under the module handle (also after an unload).
std::vector<std::wstring> WindowClassesOf(HMODULE module) {
  std::vector<std::wstring> found;
  for (const wchar_t* name : kOwnWindowClasses) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    // The handle serves only as a value to match against registered classes, which is why it can
    // still be asked about after the module is gone.
    if (GetClassInfoExW(module, name, &info)) found.emplace_back(name);
  }
  return found;
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Counts a window of this process together with all its descendants. A top-level window with three
// windows below it adds 4; windows of other processes add nothing.
BOOL CALLBACK CountOwnWindowTree(HWND window, LPARAM count) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  ++*reinterpret_cast<int*>(count);
  EnumChildWindows(window, CountWindow, count);
  return TRUE;
}

// What an add-in could leave behind in the process.
struct Footprint {
  int windows = 0;           // every window of the process: top level, children, message-only
  int executableBlocks = 0;  // committed private regions that may be executed

  static Footprint Now() {
    Footprint f;
    EnumWindows(CountOwnWindowTree, reinterpret_cast<LPARAM>(&f.windows));
    // EnumWindows does not deliver message-only windows, so they are walked separately from
    // HWND_MESSAGE, each step continuing after the last window found.
    for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr))
      CountOwnWindowTree(w, reinterpret_cast<LPARAM>(&f.windows));
    MEMORY_BASIC_INFORMATION info{};
    // Compared as a mask, because the protection value can carry modifier bits such as PAGE_GUARD
    // next to the access itself.
    const DWORD executable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    // Walks the address space region by region from zero. The next address is the end of the
    // current region, and the loop ends when the query fails beyond the last one.
    for (const BYTE* at = nullptr; VirtualQuery(at, &info, sizeof(info)) == sizeof(info);
         at = static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize) {
      // Private memory leaves out mapped images, so the code of loaded modules does not count,
      // while blocks allocated for generated code do.
      if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE && (info.Protect & executable)) ++f.executableBlocks;
      // A region of size zero would never move the address forward, so the walk stops there.
      if (info.RegionSize == 0) break;
    }
    return f;
  }
};

// GoogleTest finds this by argument lookup and prints both counts when two footprints differ,
// instead of raw bytes.
void PrintTo(const Footprint& f, std::ostream* os) {
  *os << f.windows << " windows, " << f.executableBlocks << " executable blocks";
}

// Needed by ASSERT_EQ, which compares the footprint after a cycle with the one taken before.
bool operator==(const Footprint& a, const Footprint& b) {
  return a.windows == b.windows && a.executableBlocks == b.executableBlocks;
}

// The add-in library registered per user, for a host to load itself.
class PerUserAddIn : public Apartment {
 protected:
  void SetUp() override {
    Apartment::SetUp();
    RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\coMarrowick");
    library_.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
    ASSERT_EQ(library_.Register(), S_OK);
    // From here on the host holds the only reference, so Loaded tells whether the host has let the
    // library go.
    library_.Unload();
  }
  void TearDown() override {
    // Unregistering loads the scratch copy again if needed, so it is unloaded once more
    // afterwards. The keys go before the base class closes the apartment.
    library_.Unregister();
    library_.Unload();
    RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\coMarrowick");
    Apartment::TearDown();
  }
  // Looks the module up by its full path and takes no reference, so asking does not keep it
  // loaded.
  HMODULE Loaded() const { return GetModuleHandleW(library_.Path().c_str()); }
  // Being found is not enough: the form must also be visible, which includes its parents being
  // visible.
  bool PaneShown(const xlhost::Host& host) const {
    FoundPane found;
    EnumChildWindows(host.MainWindow(), FindPaneForm, reinterpret_cast<LPARAM>(&found));
    return found.form && IsWindowVisible(found.form);
  }

  ScratchLibrary library_;
};

}  // namespace

// The host lets the library go when it answers S_OK: by then its window classes, whose
// procedures are inside it, are unregistered.
TEST_F(PerUserAddIn, UnloadLeavesNoWindowClassBehind) {
  DialogWatcher dialogs;
  // Kept outside the block because its value is still needed to look for window classes after the
  // module is unloaded.
  HMODULE loadedAt = nullptr;
  {
    xlhost::Host host;
    host.Start();
    loadedAt = Loaded();
    ASSERT_NE(loadedAt, nullptr);
    ASSERT_TRUE(PaneShown(host));
    // Shows that the lookup does find classes while the library is loaded; without this, the empty
    // result after the unload would prove little.
    const auto registered = WindowClassesOf(loadedAt);
    for (const wchar_t* name : {L"TvlmReceiverWindow", L"TvlmXLContainerPane", L"TVclForm", L"TVclLabel"})
      EXPECT_NE(std::find(registered.begin(), registered.end(), name), registered.end()) << name;
    host.Shutdown();
  }
  EXPECT_EQ(Loaded(), nullptr);
  EXPECT_EQ(WindowClassesOf(loadedAt), std::vector<std::wstring>{});
  EXPECT_TRUE(dialogs.Seen().empty());
}

// The S_OK finalizes the library; a host that keeps it loaded and comes back finds it
// loading its modules again.
TEST_F(Apartment, LibraryFinalizedOnItsLastReleaseStartsAgain) {
  ScratchLibrary library(L"MarrowickTest.dll");
  library.WriteIni("[CONFIG]\r\nPRIVILEGES=USER\r\n");
  ASSERT_EQ(library.Register(), S_OK);
  HMODULE module = library.Load();  // the test's own reference keeps it loaded
  auto answerDialogs = Proc<void (*)(int)>(module, "VlmTestAnswerDialogs");
  auto dialogCount = Proc<int (*)()>(module, "VlmTestDialogCount");
  auto logText = Proc<int (*)(wchar_t*, int)>(module, "VlmTestLogText");
  ASSERT_TRUE(answerDialogs && dialogCount && logText);
  answerDialogs(IDNO);
  auto log = [&] {
    std::wstring text(static_cast<size_t>(logText(nullptr, 0)) + 1, L'\0');
    text.resize(static_cast<size_t>(logText(text.data(), static_cast<int>(text.size()))));
    return text;
  };
  // The second round is the real test: it starts from a library that was finalized at the end of
  // the first without ever being unloaded.
  for (int round = 0; round < 2; ++round) {
    {
      xlhost::Host host;
      host.Start();
      EXPECT_NE(log().find(L"TvlmExcelTaskPanesManager.DoAddInInitialize"), std::wstring::npos) << round;
      EXPECT_NE(FindWindowW(L"TvlmReceiverWindow", L"VLMXlReceiverWindowCaption"), nullptr) << round;
      host.Shutdown();
    }
    // The engine's finalization let its log go: a new one knows nothing of the start-up.
    EXPECT_EQ(log().find(L"TvlmExcelTaskPanesManager.DoAddInInitialize"), std::wstring::npos) << round;
    EXPECT_EQ(WindowClassesOf(module), std::vector<std::wstring>{}) << round;
  }
  EXPECT_EQ(dialogCount(), 0);
  EXPECT_EQ(library.Unregister(), S_OK);
  RegDeleteTreeW(HKEY_CURRENT_USER, kSharedSizeKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\coMarrowick");
}

// Connecting and disconnecting again and again, each time loaded and unloaded by the
// host, leaves no window, executable block or window class behind: in one host through
// its add-ins dialog, or in a new host each time through its start-up and shut-down.
class ConnectionCycles : public PerUserAddIn, public ::testing::WithParamInterface<bool> {};

TEST_P(ConnectionCycles, LeaveNothingBehind) {
  const bool newHostEachTime = GetParam();
  DialogWatcher dialogs;
  std::unique_ptr<xlhost::Host> host;
  std::vector<std::wstring> errors;
  // Reads the errors from a living host, so it has to run before the host is destroyed.
  auto collectErrors = [&] {
    for (const auto& addIn : host->AddIns())
      if (!addIn.error.empty()) errors.push_back(addIn.error);
  };
  Footprint connected;
  // One connection with its start-up, then the disconnection; the library's handle while
  // it was loaded, null when the pane did not come.
  auto cycle = [&]() -> HMODULE {
    // A new host connects the add-in during Start. Only a host that already exists has to be told,
    // through SetConnected.
    if (!host) {
      host = std::make_unique<xlhost::Host>();
      host->Start();
    } else if (host->SetConnected(kProgId, true) != S_OK) {
      return nullptr;
    }
    const HMODULE loadedAt = PaneShown(*host) ? Loaded() : nullptr;
    // Taken while the add-in is connected, as the counterpart to the measurements made after it is
    // gone.
    connected = Footprint::Now();
    // Either way the cycle ends as it began: without a host in one mode, with the same idle host
    // in the other. Only so can the footprints of different cycles be compared.
    if (newHostEachTime) {
      host->Shutdown();
      collectErrors();
      host.reset();
    } else {
      host->SetConnected(kProgId, false);
    }
    return loadedAt;
  };
  // Measured after one whole cycle: the platform's own lazy parts are made by then.
  ASSERT_NE(cycle(), nullptr);
  // The baseline is valid only when the library is unloaded, or its own leavings would be counted
  // as normal.
  ASSERT_EQ(Loaded(), nullptr);
  const Footprint before = Footprint::Now();
  // Each cycle is compared with the same baseline, so even a single window or block left behind
  // fails at once, and the message gives the cycle's number.
  for (int i = 0; i < 30; ++i) {
    const HMODULE loadedAt = cycle();
    ASSERT_NE(loadedAt, nullptr) << i;
    // The count sees the pane's windows and its link's block.
    ASSERT_GT(connected.windows, before.windows) << i;
    ASSERT_GT(connected.executableBlocks, before.executableBlocks) << i;
    ASSERT_EQ(Loaded(), nullptr) << i;
    ASSERT_EQ(Footprint::Now(), before) << i;
    ASSERT_EQ(WindowClassesOf(loadedAt), std::vector<std::wstring>{}) << i;
  }
  // Only the mode with one host still has it at this point. With a new host each time, the last
  // was shut down within its cycle.
  if (host) {
    host->Shutdown();
    collectErrors();
  }
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::wstring() : errors.front());
  EXPECT_TRUE(dialogs.Seen().empty());
}

INSTANTIATE_TEST_SUITE_P(Hosts, ConnectionCycles, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "NewHostEachTime" : "OneHost");
                         });

namespace {

// A subclasser of another add-in that stays above the library's link on the workbook area.
WNDPROC g_belowForeign = nullptr;

LRESULT CALLBACK ForeignProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A procedure obtained from SetWindowLongPtrW may be a special handle and not a plain address,
  // so it has to be called through CallWindowProcW.
  return CallWindowProcW(g_belowForeign, window, msg, wParam, lParam);
}

}  // namespace

// A link that leaves below a foreign procedure parks its block as a pass-through, which the
// foreign procedure still calls: the library must not be unloaded under it.
TEST_F(PerUserAddIn, StaysLoadedWhileAParkedBlockCanBeCalled) {
  DialogWatcher dialogs;
  std::wstring path = library_.Path();
  {
    xlhost::Host host;
    host.Start();
    ASSERT_TRUE(PaneShown(host));
    // Installed after the add-in has connected, so it lies above the library's link, which then
    // cannot simply put the old procedure back.
    g_belowForeign =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(host.Desk(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForeignProc)));
    ASSERT_EQ(host.SetConnected(kProgId, false), S_OK);
    HMODULE module = Loaded();
    ASSERT_NE(module, nullptr);  // the host asked, and kept it
    auto canUnload = Proc<HRESULT(STDAPICALLTYPE*)()>(module, "DllCanUnloadNow");
    EXPECT_EQ(canUnload(), S_FALSE);
    // Messages still run through the foreign procedure and the parked block.
    host.Resize(900, 700);
    EXPECT_EQ(SendMessageW(host.Desk(), WM_NULL, 0, 0), 0);
    // Takes the foreign procedure out again. Messages then go straight to the procedure it had
    // found, so that one still has to be callable.
    SetWindowLongPtrW(host.Desk(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_belowForeign));
    host.Resize(1000, 720);
    host.Shutdown();
  }
  // Blocks are parked for the life of the process, and so the library stays.
  EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);
  EXPECT_TRUE(dialogs.Seen().empty());
}

// --- class object and COM object -------------------------------------------------------

class LoadedLibrary : public Apartment {
 protected:
  // Calls the library's entry points directly, without a registration or a host, so failures point
  // to the class object or the COM object itself.
  void SetUp() override {
    Apartment::SetUp();
    module_ = LoadLibraryW((ExeDir() + L"Marrowick.dll").c_str());
    ASSERT_NE(module_, nullptr);
    getClassObject_ = Proc<decltype(getClassObject_)>(module_, "DllGetClassObject");
    canUnloadNow_ = Proc<decltype(canUnloadNow_)>(module_, "DllCanUnloadNow");
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped at a failed assertion, so the handle can still be
    // null.
    if (module_) FreeLibrary(module_);
    Apartment::TearDown();
  }
  // The caller owns the returned reference and must release it. On failure the result stays null,
  // so callers check it.
  IClassFactory* Factory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject_(CLSID_coMarrowick, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }
  IUnknown* NewObject() {
    IClassFactory* factory = Factory();
    if (!factory) return nullptr;
    IUnknown* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    // The object lives on its own reference, so the class object can go first. The caller releases
    // the object.
    factory->Release();
    return object;
  }

  HMODULE module_ = nullptr;
  HRESULT(STDAPICALLTYPE* getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* canUnloadNow_)() = nullptr;
};

TEST_F(LoadedLibrary, ClassObjectOnlyForItsClass) {
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  if (unknown) unknown->Release();
  IUnknown* aggregated = nullptr;
  // Any outer object will do, so the class object itself is passed. IID_IUnknown is the one
  // interface aggregation permits, so the refusal cannot be due to the interface asked for.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IUnknown,
                                    reinterpret_cast<void**>(&aggregated)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(aggregated, nullptr);
  factory->Release();

  // Starts out as a value other than null, so the check below proves that the failing call cleared
  // it.
  void* other = reinterpret_cast<void*>(1);
  // An interface ID serves as a class ID the library does not know, while the requested interface
  // is a valid one.
  EXPECT_EQ(getClassObject_(IID_IcoMarrowick, IID_IClassFactory, &other), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(other, nullptr);
}

TEST_F(LoadedLibrary, ObjectAnswersItsInterfacesWithOneIdentity) {
  IUnknown* object = NewObject();
  ASSERT_NE(object, nullptr);
  // Whichever interface is asked, IUnknown must come back as the same pointer. COM compares
  // objects by that pointer.
  for (const IID* iid : {&IID_IDispatch, &IID_IcoMarrowick, &IID_IDTExtensibility2}) {
    IUnknown* face = nullptr;
    ASSERT_EQ(object->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK);
    IUnknown* identity = nullptr;
    ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, object);
    identity->Release();
    face->Release();
  }
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryInterface(IID_IPersist, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // Zero remains only if each reference taken above was given back, so this also checks the
  // reference counting of the three interfaces.
  EXPECT_EQ(object->Release(), 0u);
}

TEST_F(LoadedLibrary, DispatchAnswersFromTheEmbeddedTypeLibrary) {
  IUnknown* object = NewObject();
  ASSERT_NE(object, nullptr);
  IcoMarrowick* dual = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IcoMarrowick, reinterpret_cast<void**>(&dual)), S_OK);
  // The interface pointer now holds the only reference, and its release at the end of the test
  // destroys the object.
  object->Release();

  UINT count = 0;
  EXPECT_EQ(dual->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  // With a count of 1 the only valid index is 0, so 1 is the first one out of range.
  EXPECT_EQ(dual->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  ASSERT_EQ(dual->GetTypeInfo(0, 0, &info), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualIID(attr->guid, IID_IcoMarrowick));
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDISPATCHABLE);
  // The attributes belong to the type info and must go back to it before the variable is used for
  // the next type.
  info->ReleaseTypeAttr(attr);
  BSTR name = nullptr;
  BSTR doc = nullptr;
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"IcoMarrowick");
  EXPECT_STREQ(doc, L"Dispatch interface for coMarrowick Object");
  SysFreeString(name);
  SysFreeString(doc);

  // Its virtual table is IDispatch's and nothing more; IDispatch comes from stdole.
  HREFTYPE ref = 0;
  ITypeInfo* vtable = nullptr;
  // For a dual interface the index -1 leads from its dispatch half to its virtual table half,
  // which is described as a separate type.
  ASSERT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
  ASSERT_EQ(info->GetRefTypeInfo(ref, &vtable), S_OK);
  ASSERT_EQ(vtable->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_EQ(attr->cFuncs, 0);
  // Three slots of IUnknown and four of IDispatch make 7: 56 bytes with 64-bit pointers, 28 with
  // 32-bit ones.
  EXPECT_EQ(attr->cbSizeVft, 7 * sizeof(void*));
  vtable->ReleaseTypeAttr(attr);
  ITypeInfo* base = nullptr;
  // On an ordinary interface, index 0 is the interface it derives from.
  ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &ref), S_OK);
  ASSERT_EQ(vtable->GetRefTypeInfo(ref, &base), S_OK);
  ITypeLib* baseLib = nullptr;
  UINT index = 0;
  ASSERT_EQ(base->GetContainingTypeLib(&baseLib, &index), S_OK);
  TLIBATTR* baseAttr = nullptr;
  ASSERT_EQ(baseLib->GetLibAttr(&baseAttr), S_OK);
  EXPECT_TRUE(IsEqualGUID(baseAttr->guid, kStdOleLib));
  baseLib->ReleaseTLibAttr(baseAttr);
  baseLib->Release();
  base->Release();
  vtable->Release();

  // The library and its class.
  ITypeLib* lib = nullptr;
  ASSERT_EQ(info->GetContainingTypeLib(&lib, &index), S_OK);
  TLIBATTR* libAttr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&libAttr), S_OK);
  EXPECT_TRUE(IsEqualGUID(libAttr->guid, LIBID_Marrowick));
  EXPECT_EQ(libAttr->wMajorVerNum, 1);
  EXPECT_EQ(libAttr->wMinorVerNum, 0);
  EXPECT_EQ(libAttr->lcid, 0x409u);
  // The disk image flag is masked out of the comparison; all others must be clear.
  EXPECT_EQ(libAttr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE, 0);
  lib->ReleaseTLibAttr(libAttr);
  ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"Marrowick");
  EXPECT_STREQ(doc, L"Marrowick Library");
  SysFreeString(name);
  SysFreeString(doc);
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_coMarrowick, &coclass), S_OK);
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
  // The class lists just one interface, its default one. IDTExtensibility2 is answered by the
  // object, as the identity test shows, but is not listed here.
  EXPECT_EQ(attr->cImplTypes, 1);
  coclass->ReleaseTypeAttr(attr);
  INT flags = 0;
  EXPECT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  ASSERT_EQ(coclass->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"coMarrowick");
  EXPECT_STREQ(doc, L"coMarrowick Object");
  SysFreeString(name);
  SysFreeString(doc);
  coclass->Release();
  lib->Release();
  info->Release();

  // No members of its own.
  LPOLESTR member = const_cast<LPOLESTR>(L"Anything");
  DISPID id = 0;
  EXPECT_EQ(dual->GetIDsOfNames(IID_NULL, &member, 1, 0x409, &id), DISP_E_UNKNOWNNAME);
  DISPPARAMS none{};
  // Even the lowest positive ID must be refused, since the interface declares no members that
  // could carry one.
  EXPECT_EQ(dual->Invoke(1, IID_NULL, 0x409, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  dual->Release();
}

TEST_F(LoadedLibrary, CanUnloadOnlyWithoutObjectsAndLocks) {
  EXPECT_EQ(canUnloadNow_(), S_OK);
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(canUnloadNow_(), S_OK);  // a class object is no object
  // A lock counts like a living object: the library must stay until the matching
  // LockServer(FALSE).
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(canUnloadNow_(), S_OK);

  IUnknown* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  factory->Release();
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  IDispatch* second = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&second)), S_OK);
  // Drops one of two references, so the object is still alive. Only the last release below may
  // turn the answer to S_OK.
  object->Release();
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  second->Release();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

// The library carries the drag overlay's sprite bitmap and its two cursors.
TEST(AddInResources, DragButtonsAndCursors) {
  // Loaded as data only, so none of the library's code runs and the handle is good just for
  // reading resources.
  HMODULE module = LoadLibraryExW((ExeDir() + L"Marrowick.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC bitmap = FindResourceW(module, L"VLMDRAGBUTTONS", MAKEINTRESOURCEW(2));  // RT_BITMAP
  ASSERT_NE(bitmap, nullptr);
  // A bitmap resource starts directly with the info header, without the file header of a .bmp
  // file. The pointer needs no freeing but is valid only while the module is loaded.
  const auto* info = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, bitmap)));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->biWidth, 177);
  EXPECT_EQ(info->biHeight, 90);
  EXPECT_EQ(info->biBitCount, 24);
  // Cursors are found by name through their group entry, as the single images are stored under a
  // type of their own.
  for (const wchar_t* name : {L"VLMDRAGVALID", L"VLMDRAGINVALID"})
    EXPECT_NE(FindResourceW(module, name, MAKEINTRESOURCEW(12)), nullptr) << name;  // RT_GROUP_CURSOR
  FreeLibrary(module);
}

}  // namespace
