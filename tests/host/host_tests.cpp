// The stand-in host's own behaviour that the add-in's tests rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "xlhost/host.h"
#include "sdk/addin_connection.h"

namespace {

// These tests run an xlhost::Host inside the test process and check its window tree, layout,
// input, late-bound Application object and add-in loading. Loading tests write entries through
// Registrations, start the host, then compare the call log of recorder_addin.dll, read through
// Recorder, with the expected lines. Get, Put and GetText reach the host's objects by member name
// through IDispatch. In the loading tests Recorder comes first, then Registrations, then the host.
// Destruction runs the other way, so the host goes while its registry entries and the DLL are
// still there.
constexpr wchar_t kAddInsKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins\\";
// Stops before the last two hex digits and the closing brace, which RecorderClsid adds. The digits
// must stay in step with the CLSIDs in recorder_addin.cpp.
constexpr wchar_t kRecorderClsidPrefix[] = L"{6A1E0C11-5C3B-4E0A-9C61-2D7E3F0000";

// Keeps the trailing backslash, so callers append a bare file name: C:\t\a.exe gives C:\t\.
std::wstring ExeDir() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.find_last_of(L'\\') + 1);
}

// RegSetKeyValueW creates a missing key on the way, and a null name writes the key's default
// value. The size is in bytes and counts the terminator: "ab" takes (2 + 1) * 2 = 6.
void SetText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(root, path.c_str(), name, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The recorder's classes: number 1 Good, 2 Second, 3 FailConnect, 4 FailStartup, 5 Throw;
// any other number is a class the DLL does not serve.
std::wstring RecorderClsid(int number) {
  // Two hex digits, the brace and the terminator: 1 gives "01}" and 9 gives "09}".
  wchar_t buf[8];
  swprintf(buf, 8, L"%02X}", number);
  return std::wstring(kRecorderClsidPrefix) + buf;
}

// Registry entries written by a test and removed by the fixture.
class Registrations {
 public:
  ~Registrations() {
    for (auto& [root, path] : keys_) RegDeleteTreeW(root, path.c_str());
  }
  // Class registration under HKCU (per user) or HKLM (machine).
  void Class(bool perUser, const std::wstring& progId, int number) {
    HKEY root = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring clsid = RecorderClsid(number);
    SetText(root, classes + progId + L"\\CLSID", nullptr, clsid);
    SetText(root, classes + L"CLSID\\" + clsid + L"\\InprocServer32", nullptr, ExeDir() + L"recorder_addin.dll");
    SetText(root, classes + L"CLSID\\" + clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    keys_.push_back({root, classes + progId});
    keys_.push_back({root, classes + L"CLSID\\" + clsid});
  }
  void AddIn(bool perUser, const std::wstring& progId, DWORD loadBehavior, const std::wstring& description) {
    HKEY root = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const std::wstring key = kAddInsKey + progId;
    RegSetKeyValueW(root, key.c_str(), L"LoadBehavior", REG_DWORD, &loadBehavior, sizeof(loadBehavior));
    SetText(root, key, L"FriendlyName", progId + L" name");
    SetText(root, key, L"Description", description);
    keys_.push_back({root, key});
  }
  // A key under the add-ins key that is no add-in: it has no load behaviour.
  void OtherKey(const std::wstring& name) {
    const std::wstring key = kAddInsKey + name;
    const DWORD size = 120;
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Top_Size", REG_DWORD, &size, sizeof(size));
    keys_.push_back({HKEY_CURRENT_USER, key});
  }

 private:
  std::vector<std::pair<HKEY, std::wstring>> keys_;
};

// The recorder stays loaded by the test so that its log outlives the host's release.
class Recorder {
 public:
  Recorder() : module_(LoadLibraryW((ExeDir() + L"recorder_addin.dll").c_str())) {
    if (module_) {
      log_ = Proc<decltype(log_)>("RecorderLog");
      reset_ = Proc<decltype(reset_)>("RecorderReset");
      unloadQueries_ = Proc<decltype(unloadQueries_)>("RecorderUnloadQueries");
      canUnload_ = Proc<decltype(canUnload_)>("DllCanUnloadNow");
    }
    if (reset_) reset_();
  }
  ~Recorder() {
    if (module_) FreeLibrary(module_);
  }
  bool Loaded() const { return log_ && reset_ && canUnload_ && unloadQueries_; }
  int UnloadQueries() const { return unloadQueries_(); }
  std::vector<std::wstring> Calls() const {
    std::vector<std::wstring> lines;
    std::wstring all = log_ ? log_() : L"";
    for (size_t start = 0, end; (end = all.find(L'\n', start)) != std::wstring::npos; start = end + 1)
      lines.push_back(all.substr(start, end - start));
    return lines;
  }
  HRESULT CanUnloadNow() const { return canUnload_(); }

 private:
  template <typename F>
  F Proc(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }
  HMODULE module_;
  const wchar_t* (*log_)() = nullptr;
  void (*reset_)() = nullptr;
  int (*unloadQueries_)() = nullptr;
  HRESULT(STDAPICALLTYPE* canUnload_)() = nullptr;
};

// Late-bound access, as add-ins read the host's objects.
HRESULT Get(IDispatch* object, const wchar_t* member, VARIANT* result, std::vector<VARIANT> args = {}) {
  DISPID id;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  VariantInit(result);
  // Both flags are passed so that one helper serves plain properties such as Version and members
  // with an argument such as Item(1).
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &params, result,
                        nullptr, nullptr);
}

HRESULT Put(IDispatch* object, const wchar_t* member, VARIANT value) {
  DISPID id;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // A property put must name its value argument DISPID_PROPERTYPUT; that is why one argument is
  // passed and counted as named.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// Turns a failed call or a result that is not a string into "<error>", so a comparison fails with
// readable text. The string is copied before VariantClear frees the BSTR.
std::wstring GetText(IDispatch* object, const wchar_t* member) {
  VARIANT v;
  if (FAILED(Get(object, member, &v)) || v.vt != VT_BSTR) return L"<error>";
  std::wstring s = v.bstrVal;
  VariantClear(&v);
  return s;
}

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// GetWindowRect answers in screen coordinates. A RECT is laid out as two POINTs, so mapping 2
// points from the screen (nullptr) converts both corners into the parent's client area.
RECT WindowRectIn(HWND window, HWND parent) {
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Options for tests that need no add-ins: with loading off, the registry entries of the machine
// should not affect the outcome.
xlhost::Options Bare(const wchar_t* version = L"12.0") {
  xlhost::Options o;
  o.version = version;
  o.loadAddIns = false;
  return o;
}

// --- window tree ---------------------------------------------------------------

struct TreeCase {
  const wchar_t* version;
  // True expects a ribbon pane and no menu, false a menu and no pane. It does not simply grow with
  // the version: 12.0 and 14.0 are true, 15.0 is false again.
  bool ribbon;
};

class HostTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(HostTree, HasTheClassesOfItsVersion) {
  xlhost::Host host(Bare(GetParam().version));
  host.Start();
  ASSERT_NE(host.MainWindow(), nullptr);
  EXPECT_EQ(ClassOf(host.MainWindow()), L"XLMAIN");
  EXPECT_EQ(GetParent(host.Desk()), host.MainWindow());
  EXPECT_EQ(ClassOf(host.Desk()), L"XLDESK");
  EXPECT_EQ(GetParent(host.Workbook()), host.Desk());
  EXPECT_EQ(ClassOf(host.Workbook()), L"EXCEL7");
  EXPECT_EQ(ClassOf(host.FormulaBarEdit()), L"EXCEL6");
  EXPECT_EQ(ClassOf(host.InCellEdit()), L"EXCEL<");
  // This check and the next make the two exclusive: a host shows either the ribbon pane or a menu,
  // never both or neither.
  EXPECT_EQ(host.RibbonPane() != nullptr, GetParam().ribbon);
  EXPECT_EQ(GetMenu(host.MainWindow()) != nullptr, !GetParam().ribbon);
  if (GetParam().ribbon) {
    EXPECT_EQ(ClassOf(host.RibbonPane()), L"NUIPane");
    EXPECT_EQ(GetParent(host.RibbonControl()), host.RibbonPane());
    EXPECT_EQ(ClassOf(host.RibbonControl()), L"NetUIHWND");
    // The control must be able to take the real keyboard focus, not just exist in the tree.
    host.Focus(host.RibbonControl());
    EXPECT_EQ(GetFocus(), host.RibbonControl());
  }
  // Nothing suppresses WM_PARENTNOTIFY.
  for (HWND w : {host.Desk(), host.Workbook(), host.FormulaBarEdit(), host.InCellEdit()})
    EXPECT_FALSE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY);
  // Shut down explicitly, rather than by the destructor, so that the cleared window handle can
  // still be checked.
  host.Shutdown();
  EXPECT_EQ(host.MainWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Versions, HostTree,
                         ::testing::Values(TreeCase{L"9.0", false}, TreeCase{L"11.0", false},
                                           TreeCase{L"12.0", true}, TreeCase{L"14.0", true},
                                           TreeCase{L"15.0", false}));

TEST(HostWindows, MainStartsHiddenWhenAsked) {
  xlhost::Options o = Bare(L"11.0");
  o.visible = false;
  xlhost::Host host(o);
  host.Start();
  EXPECT_FALSE(IsWindowVisible(host.MainWindow()));
}

// A subclasser of XLDESK that takes a strip off the top of every request.
WNDPROC g_deskOriginal = nullptr;
// Globals, since a window procedure gets no context of its own. The test sets the strip and zeroes
// the counter before it installs the procedure.
int g_deskStrip = 0;
int g_positionChanging = 0;

// WM_WINDOWPOSCHANGING comes before a move or size takes effect, and edits to its WINDOWPOS change
// the result. Raising y and lowering cy by the same strip keeps the bottom edge: y 150 and cy 400
// with a strip of 40 become 190 and 360, and both end at 550.
LRESULT CALLBACK ReducingDeskProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_WINDOWPOSCHANGING) {
    ++g_positionChanging;
    auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    // With either flag set, y or cy is ignored, and changing the other alone would shift the
    // bottom edge.
    if (!(pos->flags & SWP_NOSIZE) && !(pos->flags & SWP_NOMOVE)) {
      pos->y += g_deskStrip;
      pos->cy -= g_deskStrip;
    }
  }
  // Called after the edit, so the desk's own procedure already sees the reduced rectangle.
  return CallWindowProcW(g_deskOriginal, hwnd, msg, wParam, lParam);
}

TEST(HostWindows, DeskFollowsMainAndKeepsTheReducedRectangle) {
  xlhost::Host host(Bare(L"12.0"));
  host.Start();
  HWND main = host.MainWindow();
  host.Resize(900, 700);
  RECT client;
  GetClientRect(main, &client);
  const RECT full = WindowRectIn(host.Desk(), main);
  EXPECT_EQ(full.right, client.right);
  EXPECT_EQ(full.bottom, client.bottom);
  // Measured at 900 x 700 and compared again at 800 x 600, so the test relies on the bars above
  // the desk keeping their height across that change.
  const LONG top = full.top;
  EXPECT_GT(top, 0);  // below the ribbon and the formula bar

  g_deskStrip = 40;
  g_positionChanging = 0;
  g_deskOriginal = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(host.Desk(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ReducingDeskProc)));
  host.Resize(800, 600);
  // Proves that the resize reached the desk as a position request; without one the strip could not
  // have been applied.
  EXPECT_GT(g_positionChanging, 0);
  GetClientRect(main, &client);
  const RECT reduced = WindowRectIn(host.Desk(), main);
  EXPECT_EQ(reduced.top, top + 40);
  EXPECT_EQ(reduced.bottom, client.bottom);
  EXPECT_EQ(reduced.right, client.right);
  // The workbook fills what the desk kept.
  RECT desk;
  GetClientRect(host.Desk(), &desk);
  const RECT book = WindowRectIn(host.Workbook(), host.Desk());
  // A client rectangle starts at 0,0, so desk.right and desk.bottom are its width and height.
  EXPECT_EQ(book.right - book.left, desk.right);
  EXPECT_EQ(book.bottom - book.top, desk.bottom);
  // Gives the desk its own procedure back before the host is destroyed at the end of the scope.
  SetWindowLongPtrW(host.Desk(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_deskOriginal));
}

TEST(HostActions, CellEditMovesTheFocusAndBack) {
  xlhost::Host host(Bare(L"11.0"));
  host.Start();
  // Sets the starting focus explicitly, because the end of each edit is checked by the focus
  // returning here.
  host.Focus(host.Workbook());
  ASSERT_EQ(GetFocus(), host.Workbook());
  // True edits in the cell, false in the formula bar. Running both on one host also shows that the
  // first edit leaves nothing behind that disturbs the second.
  for (bool inCell : {true, false}) {
    host.BeginCellEdit(inCell);
    EXPECT_EQ(GetFocus(), inCell ? host.InCellEdit() : host.FormulaBarEdit());
    host.EndCellEdit();
    EXPECT_EQ(GetFocus(), host.Workbook());
  }
}

TEST(HostActions, TypedKeysArriveAsQueuedInput) {
  xlhost::Host host(Bare(L"12.0"));
  host.Start();
  host.BeginCellEdit(true);
  // Cleared after the edit has begun, so the list holds no keys from before the typing.
  host.ClearReceivedKeys();
  host.TypeText(L"ab");
  // 'C' is a virtual-key code, the same for both cases; Shift makes it a capital. The text
  // therefore ends in "C", while WM_KEYDOWN would carry 'C' with or without Shift.
  host.PressKey('C', {VK_SHIFT});
  wchar_t text[16] = {};
  SendMessageW(host.InCellEdit(), WM_GETTEXT, 16, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"abC");
  bool sawKeyDown = false;
  for (const auto& k : host.ReceivedKeys())
    if (k.window == host.InCellEdit() && k.message == WM_KEYDOWN && k.wParam == 'C') sawKeyDown = true;
  EXPECT_TRUE(sawKeyDown);
}

TEST(HostActions, DestroyingTheWorkbookAreaAndScreenshot) {
  xlhost::Host host(Bare(L"12.0"));
  host.Start();
  const std::wstring path = ExeDir() + L"host_test_shot.png";
  // Removes a picture left by an earlier run, which could otherwise pass for the new one.
  DeleteFileW(path.c_str());
  ASSERT_TRUE(host.SaveScreenshot(path));
  FILE* f = _wfopen(path.c_str(), L"rb");
  ASSERT_NE(f, nullptr);
  unsigned char header[8] = {};
  EXPECT_EQ(fread(header, 1, 8, f), 8u);
  fclose(f);
  // A PNG file begins with an eight-byte signature that has the letters PNG at positions 1 to 3.
  EXPECT_EQ(header[1], 'P');
  EXPECT_EQ(header[2], 'N');
  EXPECT_EQ(header[3], 'G');
  DeleteFileW(path.c_str());

  // The handle is kept because Desk() returns null after the destruction, while IsWindow needs the
  // old value.
  HWND desk = host.Desk();
  host.DestroyWorkbookArea();
  EXPECT_FALSE(IsWindow(desk));
  EXPECT_EQ(host.Desk(), nullptr);
  host.Resize(700, 500);  // layout goes on without a workbook area
}

// The engine keeps its shared pane sizes beside the add-ins; the host lists no add-in there.
TEST(HostAddIns, KeyWithoutLoadBehaviourIsNoAddIn) {
  Registrations reg;
  reg.OtherKey(L"VLMXLForm");
  reg.AddIn(true, L"Recorder.Listed", 0, L"Listed, not loaded");
  xlhost::Options o = Bare(L"12.0");
  o.loadAddIns = true;
  xlhost::Host host(o);
  host.Start();
  ASSERT_EQ(host.AddIns().size(), 1u);
  EXPECT_EQ(host.AddIns()[0].progId, L"Recorder.Listed");
  EXPECT_FALSE(host.AddIns()[0].connected);
}

// --- Application object ----------------------------------------------------------

TEST(HostApplication, AnswersLateBoundMembers) {
  // Both entries have load behaviour 0 and no class, so they can be listed but have nothing to
  // load. One is per user and one machine-wide, to show the order of the list.
  Registrations reg;
  reg.AddIn(true, L"Recorder.Listed", 0, L"Listed, not loaded");
  reg.AddIn(false, L"Recorder.Machine", 0, L"Machine-wide");
  xlhost::Options o = Bare(L"14.0");
  // Bare turns loading off; it goes back on here so that the host takes up the registered entries.
  o.loadAddIns = true;
  xlhost::Host loaded(o);
  loaded.Start();
  IDispatch* app = loaded.Application();
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(loaded.AddIns().size(), 2u);
  EXPECT_EQ(loaded.AddIns()[0].friendlyName, L"Recorder.Listed name");
  EXPECT_EQ(loaded.AddIns()[0].description, L"Listed, not loaded");

  IUnknown* excel = nullptr;
  ASSERT_EQ(app->QueryInterface(IID_ExcelApplication, reinterpret_cast<void**>(&excel)), S_OK);
  // The answer to the query is all that matters, so the reference it added is given back at once.
  excel->Release();
  EXPECT_EQ(GetText(app, L"Version"), L"14.0");
  VARIANT hwnd;
  ASSERT_EQ(Get(app, L"Hwnd", &hwnd), S_OK);
  EXPECT_EQ(hwnd.vt, VT_I4);
  // Hwnd is a 32-bit VT_I4 even in a 64-bit process. Window handles have 32 significant bits, so
  // the sign-extended value can be compared with the whole handle.
  EXPECT_EQ(static_cast<LONG_PTR>(hwnd.lVal), reinterpret_cast<LONG_PTR>(loaded.MainWindow()));

  VARIANT addIns;
  ASSERT_EQ(Get(app, L"COMAddIns", &addIns), S_OK);
  ASSERT_EQ(addIns.vt, VT_DISPATCH);
  VARIANT count;
  ASSERT_EQ(Get(addIns.pdispVal, L"Count", &count), S_OK);
  EXPECT_EQ(count.lVal, 2);  // the user's first, then the machine's
  const wchar_t* expected[][2] = {{L"Recorder.Listed", L"Listed, not loaded"}, {L"Recorder.Machine", L"Machine-wide"}};
  // Item counts from 1, the expected array from 0, hence i - 1.
  for (LONG i = 1; i <= 2; ++i) {
    VARIANT item;
    ASSERT_EQ(Get(addIns.pdispVal, L"Item", &item, {Long(i)}), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    EXPECT_EQ(GetText(item.pdispVal, L"ProgID"), expected[i - 1][0]);
    EXPECT_EQ(GetText(item.pdispVal, L"Description"), expected[i - 1][1]);
    VARIANT connected;
    ASSERT_EQ(Get(item.pdispVal, L"Connect", &connected), S_OK);
    EXPECT_EQ(connected.vt, VT_BOOL);
    EXPECT_EQ(connected.boolVal, VARIANT_FALSE);
    VariantClear(&item);
  }
  // With two entries, 0 and 3 lie just outside the valid range 1 to 2, and -1 checks that a
  // negative index is refused too.
  for (LONG bad : {0, 3, -1}) {
    VARIANT item;
    EXPECT_EQ(Get(addIns.pdispVal, L"Item", &item, {Long(bad)}), DISP_E_BADINDEX) << bad;
  }
  VARIANT unknown;
  EXPECT_EQ(Get(app, L"NoSuchMember", &unknown), DISP_E_UNKNOWNNAME);
  // Releases the collection before shut-down, leaving app as the one object the test holds past
  // it.
  VariantClear(&addIns);

  app->AddRef();  // as an add-in that keeps the object past shut-down
  loaded.Shutdown();
  VARIANT version;
  // The extra reference keeps the object alive, but cut off from the host: it answers with an
  // error instead of reaching into a host that has gone.
  EXPECT_EQ(Get(app, L"Version", &version), RPC_E_DISCONNECTED);
  app->Release();
}

// --- loading ---------------------------------------------------------------------

TEST(HostLoading, DrivesTheConnectionSequenceInOrder) {
  Recorder recorder;
  ASSERT_TRUE(recorder.Loaded());
  Registrations reg;
  reg.Class(true, L"Recorder.Good", 1);  // per user: the host loads the server itself
  reg.AddIn(true, L"Recorder.Good", 3, L"Good one");
  reg.Class(false, L"Recorder.Second", 2);  // machine-wide: through CoCreateInstance
  reg.AddIn(false, L"Recorder.Second", 3, L"Second one");
  reg.AddIn(true, L"Recorder.Idle", 0, L"Not loaded");

  xlhost::Options o;
  o.version = L"11.0";
  xlhost::Host host(o);
  host.Start();
  EXPECT_TRUE(host.IsStartupComplete());
  EXPECT_TRUE(host.Reports().empty());
  // The phases run across the add-ins: both are connected before either gets OnAddInsUpdate, and
  // both get that before either OnStartupComplete. The 1 is the connect mode for start-up.
  // Recorder.Idle leaves no line, as its load behaviour is 0.
  const std::vector<std::wstring> startup = {
      L"Good:OnConnection(1,11.0,Recorder.Good,custom)",
      L"Second:OnConnection(1,11.0,Recorder.Second,custom)",
      L"Good:OnAddInsUpdate",
      L"Second:OnAddInsUpdate",
      L"Good:OnStartupComplete",
      L"Second:OnStartupComplete",
  };
  EXPECT_EQ(recorder.Calls(), startup);
  EXPECT_EQ(recorder.CanUnloadNow(), S_FALSE);

  host.Shutdown();
  std::vector<std::wstring> all = startup;
  // OnBeginShutdown goes to both first. After that each add-in is disconnected and released before
  // the next one's turn. The 0 is the disconnect mode for a host shut-down.
  for (const wchar_t* line : {L"Good:OnBeginShutdown", L"Second:OnBeginShutdown", L"Good:OnDisconnection(0)",
                              L"Good:Release", L"Second:OnDisconnection(0)", L"Second:Release"})
    all.push_back(line);
  EXPECT_EQ(recorder.Calls(), all);
  // S_OK needs both counters of the DLL at zero, so it shows that the host leaked neither an
  // add-in nor a server lock.
  EXPECT_EQ(recorder.CanUnloadNow(), S_OK);
}

TEST(HostLoading, ConnectLaterThroughTheEntryObject) {
  Recorder recorder;
  ASSERT_TRUE(recorder.Loaded());
  Registrations reg;
  reg.Class(true, L"Recorder.Good", 1);
  reg.AddIn(true, L"Recorder.Good", 0, L"Connected later");
  reg.Class(true, L"Recorder.Second", 2);
  reg.AddIn(true, L"Recorder.Second", 3, L"At start-up");

  xlhost::Host host;
  host.Start();
  ASSERT_EQ(recorder.Calls().size(), 3u);  // Second: connection, update, start-up complete

  VARIANT addIns, item;
  ASSERT_EQ(Get(host.Application(), L"COMAddIns", &addIns), S_OK);
  VARIANT progId;
  progId.vt = VT_BSTR;
  progId.bstrVal = SysAllocString(L"recorder.good");  // ProgIDs compare without case
  // The vector holds a plain copy of the VARIANT that shares the BSTR, so progId alone is cleared,
  // once.
  ASSERT_EQ(Get(addIns.pdispVal, L"Item", &item, {progId}), S_OK);
  VariantClear(&progId);
  VARIANT on;
  on.vt = VT_BOOL;
  on.boolVal = VARIANT_TRUE;
  ASSERT_EQ(Put(item.pdispVal, L"Connect", on), S_OK);
  // Recorder.Good is at index 0, and its state must follow both Connect writes.
  EXPECT_TRUE(host.AddIns()[0].connected);
  on.boolVal = VARIANT_FALSE;
  ASSERT_EQ(Put(item.pdispVal, L"Connect", on), S_OK);
  EXPECT_FALSE(host.AddIns()[0].connected);
  VariantClear(&item);
  VariantClear(&addIns);

  // After a later connect or disconnect, OnAddInsUpdate goes to the other connected add-in and not
  // to the one that changed. Good gets no OnStartupComplete, as start-up was over when it
  // connected. The log is read while the host still runs, so no shut-down lines are in it.
  const std::vector<std::wstring> expected = {
      L"Second:OnConnection(1,12.0,Recorder.Second,custom)",
      L"Second:OnAddInsUpdate",
      L"Second:OnStartupComplete",
      L"Good:OnConnection(0,12.0,Recorder.Good,custom)",  // after start-up
      L"Second:OnAddInsUpdate",
      L"Good:OnDisconnection(1)",  // closed by the user
      L"Good:Release",
      L"Second:OnAddInsUpdate",
  };
  EXPECT_EQ(recorder.Calls(), expected);
}

// An add-in that disconnects itself through its entry object still runs its own code when
// the call returns: the host asks its library to unload only when the host goes, while a
// disconnection from the host's own side lets it go at once.
TEST(HostLoading, ADisconnectionThroughTheEntryObjectKeepsTheLibraryUntilTheHostGoes) {
  Recorder recorder;
  ASSERT_TRUE(recorder.Loaded());
  Registrations reg;
  reg.Class(true, L"Recorder.Good", 1);
  reg.AddIn(true, L"Recorder.Good", 3, L"At start-up");
  {
    xlhost::Host host;
    host.Start();
    ASSERT_TRUE(host.AddIns()[0].connected);
    VARIANT addIns, item;
    ASSERT_EQ(Get(host.Application(), L"COMAddIns", &addIns), S_OK);
    VARIANT progId;
    progId.vt = VT_BSTR;
    progId.bstrVal = SysAllocString(L"Recorder.Good");
    ASSERT_EQ(Get(addIns.pdispVal, L"Item", &item, {progId}), S_OK);
    VariantClear(&progId);
    VARIANT off;
    off.vt = VT_BOOL;
    off.boolVal = VARIANT_FALSE;
    const int before = recorder.UnloadQueries();
    ASSERT_EQ(Put(item.pdispVal, L"Connect", off), S_OK);
    EXPECT_FALSE(host.AddIns()[0].connected);
    EXPECT_EQ(recorder.UnloadQueries(), before) << "asked to unload under the add-in's own call";
    VariantClear(&item);
    VariantClear(&addIns);
    host.Shutdown();
  }
  EXPECT_GT(recorder.UnloadQueries(), 0) << "the host went without letting the library go";

  xlhost::Host host;
  host.Start();
  const int before = recorder.UnloadQueries();
  ASSERT_EQ(host.SetConnected(L"Recorder.Good", false), S_OK);
  EXPECT_EQ(recorder.UnloadQueries(), before + 1) << "the host's own disconnection lets it go at once";
}

// Covers a failure at each stage: no class, no factory, OnConnection, and OnStartupComplete by
// return value and by exception. Good is registered last, to show that the failures before it do
// not stop the loading.
TEST(HostLoading, FailingAddInsAreReportedAndTheHostGoesOn) {
  Recorder recorder;
  ASSERT_TRUE(recorder.Loaded());
  Registrations reg;
  reg.AddIn(true, L"Recorder.Unregistered", 3, L"No class");
  reg.Class(true, L"Recorder.Missing", 9);  // a class the server does not have
  reg.AddIn(true, L"Recorder.Missing", 3, L"Factory fails");
  reg.Class(true, L"Recorder.FailConnect", 3);
  reg.AddIn(true, L"Recorder.FailConnect", 3, L"OnConnection fails");
  reg.Class(true, L"Recorder.FailStartup", 4);
  reg.AddIn(true, L"Recorder.FailStartup", 3, L"OnStartupComplete fails");
  reg.Class(true, L"Recorder.Throw", 5);
  reg.AddIn(true, L"Recorder.Throw", 3, L"OnStartupComplete throws");
  reg.Class(true, L"Recorder.Good", 1);
  reg.AddIn(true, L"Recorder.Good", 3, L"Good one");

  xlhost::Host host;
  std::vector<std::wstring> reported;
  // Set before Start, because the failures happen during it.
  host.report = [&](const std::wstring& text) { reported.push_back(text); };
  host.Start();
  EXPECT_TRUE(host.IsStartupComplete());
  ASSERT_NE(host.MainWindow(), nullptr);

  // An unlisted ProgID adds a failure of its own, so it cannot pass for an add-in that is listed
  // but not connected.
  auto connected = [&](const std::wstring& progId) {
    for (const auto& a : host.AddIns())
      if (a.progId == progId) return a.connected;
    ADD_FAILURE() << "not listed";
    return false;
  };
  EXPECT_FALSE(connected(L"Recorder.Unregistered"));
  EXPECT_FALSE(connected(L"Recorder.Missing"));
  EXPECT_FALSE(connected(L"Recorder.FailConnect"));
  // This one and Throw did connect; a failure in the later OnStartupComplete is reported but does
  // not undo the connection.
  EXPECT_TRUE(connected(L"Recorder.FailStartup"));
  EXPECT_TRUE(connected(L"Recorder.Throw"));
  EXPECT_TRUE(connected(L"Recorder.Good"));
  auto reportedFor = [&](const std::wstring& progId) {
    for (const auto& r : reported)
      if (r.find(L"add-in " + progId + L":") == 0) return true;
    return false;
  };
  for (const wchar_t* p :
       {L"Recorder.Unregistered", L"Recorder.Missing", L"Recorder.FailConnect", L"Recorder.FailStartup",
        L"Recorder.Throw"})
    EXPECT_TRUE(reportedFor(p)) << p;
  EXPECT_FALSE(reportedFor(L"Recorder.Good"));

  // The host still runs its loop and shuts down every connected add-in.
  host.Resize(640, 480);
  xlhost::Host::Pump(20);
  host.Shutdown();
  const auto calls = recorder.Calls();
  // Presence is checked, not order. FailConnect:Release shows that an object whose OnConnection
  // failed is still let go, and Throw:OnDisconnection(0) that an add-in which threw still gets a
  // normal shut-down.
  for (const wchar_t* line : {L"FailConnect:Release", L"Good:OnStartupComplete", L"Good:OnDisconnection(0)",
                              L"Throw:OnDisconnection(0)", L"FailStartup:Release"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), line), calls.end()) << line;
  EXPECT_EQ(recorder.CanUnloadNow(), S_OK);
}

}  // namespace
