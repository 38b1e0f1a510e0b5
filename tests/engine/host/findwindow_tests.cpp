#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/base/vlmCore.h"
#include "engine/vlmEngine.h"
#include "engine/base/vlmGlobals.h"
#include "engine/host/vlmFindWindow.h"
#include "xlhost/host.h"

#include "tests/engine/engine_environment.h"
#include "tests/engine/engine_test_support.h"

using namespace vlm;

namespace {

// A host window tree of our own: a visible popup root, children in creation order.
class Tree {
 public:
  Tree() { root_ = Create(nullptr, L"VlmFindTestRoot", L"root", 0, true, 400, 300); }
  // Destroying the root takes its descendants with it, so handles returned by Add need no release
  // of their own and are dead after this.
  ~Tree() { DestroyWindow(root_); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  HWND root() const { return root_; }
  // Each new window goes to the bottom of its siblings, so a walk from the top child meets them in
  // creation order. Cases that expect the first or the later of several matches rely on this.
  HWND Add(HWND parent, const wchar_t* className, const wchar_t* caption = L"", int id = 0, bool visible = true,
           int cx = 40, int cy = 40) {
    HWND w = Create(parent, className, caption, id, visible, cx, cy);
    SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return w;
  }
  HWND Hidden(HWND parent, const wchar_t* className) { return Add(parent, className, L"", 0, false); }

 private:
  // A failed creation is reported against the class name but does not stop the test; the null
  // handle is still returned. Without a parent the window becomes a popup, with one it becomes a
  // child.
  static HWND Create(HWND parent, const wchar_t* className, const wchar_t* caption, int id, bool visible, int cx,
                     int cy) {
    vlmtest::RegisterTestClass(className);
    const DWORD style = (parent ? WS_CHILD : WS_POPUP) | (visible ? WS_VISIBLE : 0);
    // The root sits at x -3000, left of the primary monitor's origin, yet keeps its visible style,
    // which the searches that prefer visible windows need. For a child the menu argument carries
    // the control id; the root passes 0 and so has no menu.
    HWND w = CreateWindowExW(0, className, caption, style, parent ? 0 : -3000, 0, cx, cy, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(w, nullptr) << className;
    return w;
  }
  HWND root_;
};

// The Outlook explorer's view host: "rctrl_renwnd32" with an MFC window inside.
HWND View(Tree& t, const wchar_t* mfcClass) { return t.Add(t.Add(t.root(), L"rctrl_renwnd32"), mfcClass); }

// One row of the table: the version and area to ask for, and the windows to ask about. A null
// answer from build means that the search must find nothing, although the tree may hold tempting
// windows.
struct HostCase {
  const char* name;
  int32_t version;
  int32_t area;
  std::function<HWND(Tree&)> build;  // builds below the root (the start) and returns the expected answer
};

// Many rows add a decoy before or after the right window, so that a search which merely takes the
// first match of a class would fail. Where two rows share a tree, only the version or the area
// accounts for the different answer.
const HostCase kHostCases[] = {
    {"1: explorer tree view", hvVersion9, 1,
     [](Tree& t) { return t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"SysTreeView32"); }},
    {"1: not listed for 11", hvVersion11, 1,
     [](Tree& t) {
       // The same tree as in the row above, where version 9 finds the tree view.
       t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"SysTreeView32");
       return HWND{};
     }},
    {"2: version 10", hvVersion10, 2, [](Tree& t) { return t.Add(t.Add(t.root(), L"AfxWndW"), L"rctrl_renwnd32"); }},
    {"2: version 9, grandparent of a deep list view", hvVersion9, 2,
     [](Tree& t) {
       // The list view only identifies the place: the answer is two levels above it, the outer
       // window, not its direct parent.
       HWND outer = t.Add(t.root(), L"rctrl_renwnd32");
       t.Add(t.Add(outer, L"AfxWnd42"), L"SysListView32");
       return outer;
     }},
    {"3: version 11", hvVersion11, 3,
     [](Tree& t) { return t.Add(t.Add(t.Add(t.root(), L"AfxWndW"), L"WUNDERBAR"), L"NetUINativeHWNDHost"); }},
    {"3: version 12, parent of the path", hvVersion12, 3,
     [](Tree& t) {
       t.Add(t.Add(t.root(), L"AfxWndW"), L"WUNDERBAR");  // a dead end first
       // The first AfxWndW and WUNDERBAR pair has nothing below it, so the search has to come back
       // up and try the next sibling branch instead of giving up.
       HWND host = t.Add(t.Add(t.Add(t.root(), L"AfxWndW"), L"WUNDERBAR"), L"NetUINativeHWNDHost");
       // This child completes the path; the window handed back is its parent.
       t.Add(host, L"NetUIHWND");
       return host;
     }},
    {"3: version 14, control id 103", hvVersion14, 3,
     [](Tree& t) {
       // Same class, wrong id, and first in order: the id must decide, not the position.
       t.Add(t.root(), L"NetUINativeHWNDHost", L"", 5);
       return t.Add(t.root(), L"NetUINativeHWNDHost", L"", 103);
     }},
    {"4: version 14, grid 4704", hvVersion14, 4,
     [](Tree& t) {
       t.Add(t.root(), L"SUPERGRID", L"", 1);
       return t.Add(t.root(), L"SUPERGRID", L"", 4704);
     }},
    {"4: version 14 has no fallback", hvVersion14, 4,
     [](Tree& t) {
       // The window with id 109 is what area 9 accepts in the next row; area 4 must not take it.
       t.Add(t.root(), L"rctrl_renwnd32", L"", 109);
       return HWND{};
     }},
    {"9: version 14 falls back to id 109", hvVersion14, 9,
     [](Tree& t) {
       t.Add(t.root(), L"rctrl_renwnd32", L"", 108);
       return t.Add(t.root(), L"rctrl_renwnd32", L"", 109);
     }},
    {"4: version 11, grid before reading pane", hvVersion11, 4,
     [](Tree& t) {
       // The reading pane comes first among the siblings, yet the grid is the answer, so the grid
       // is looked for before the pane and not in the same walk.
       HWND view = View(t, L"AfxWndW");
       t.Add(view, L"rctrl_renwnd32");
       return t.Add(view, L"SUPERGRID");
     }},
    {"9: version 12, else reading pane", hvVersion12, 9,
     [](Tree& t) { return t.Add(View(t, L"AfxWndW"), L"rctrl_renwnd32"); }},
    {"4: version 9, AfxWnd matches AfxWnd42", hvVersion9, 4,
     [](Tree& t) { return t.Add(View(t, L"AfxWnd42"), L"SUPERGRID"); }},
    {"5: version 12, parent of the path from the view", hvVersion12, 5,
     [](Tree& t) {
       // The path below the view is AfxWndW, AfxWndW, Static, and the answer is the first of
       // these. The Static window is needed for the path to match but is not returned.
       HWND outer = t.Add(View(t, L"AfxWndW"), L"AfxWndW");
       t.Add(t.Add(outer, L"AfxWndW"), L"Static");
       return outer;
     }},
    {"5: version 11, grid first", hvVersion11, 5,
     [](Tree& t) {
       HWND view = View(t, L"AfxWndW");
       // This full path would be a match by itself, as in the row for version 12; the grid beside
       // it has to win.
       t.Add(t.Add(t.Add(view, L"AfxWndW"), L"AfxWndW"), L"Static");
       return t.Add(view, L"SUPERGRID");
     }},
    {"5: version 10, inner AfxWnd first", hvVersion10, 5,
     [](Tree& t) {
       HWND view = View(t, L"AfxWndA");
       // The grid is added first and still loses to the inner AfxWndA, the reverse of the
       // preference in version 11.
       t.Add(view, L"SUPERGRID");
       return t.Add(view, L"AfxWndA");
     }},
    {"5: version 14 finds nothing", hvVersion14, 5,
     [](Tree& t) {
       // Areas 4 and 6 accept this very grid in version 14; area 5 has no answer there.
       t.Add(t.root(), L"SUPERGRID", L"", 4704);
       return HWND{};
     }},
    {"6: version 14, grid", hvVersion14, 6, [](Tree& t) { return t.Add(t.root(), L"SUPERGRID", L"", 4704); }},
    {"7: version 14, else id 109", hvVersion14, 7,
     [](Tree& t) { return t.Add(t.root(), L"rctrl_renwnd32", L"", 109); }},
    {"6: version 9, reading pane 109 before grid", hvVersion9, 6,
     [](Tree& t) {
       HWND view = View(t, L"AfxWnd");
       // Two decoys stand before the right window: one with its class but id 5, and the grid,
       // which counts only when no pane with id 109 exists.
       t.Add(view, L"rctrl_renwnd32", L"", 5);
       t.Add(view, L"SUPERGRID");
       return t.Add(view, L"rctrl_renwnd32", L"", 109);
     }},
    {"7: version 10, else grid", hvVersion10, 7,
     [](Tree& t) {
       HWND view = View(t, L"AfxWnd");
       // With id 5 this is not the reading pane, so the search falls through to the grid.
       t.Add(view, L"rctrl_renwnd32", L"", 5);
       return t.Add(view, L"SUPERGRID");
     }},
    {"7: version 12, grid", hvVersion12, 7, [](Tree& t) { return t.Add(View(t, L"AfxWndW"), L"SUPERGRID"); }},
    {"8: version 14, parent of the first visible list view", hvVersion14, 8,
     [](Tree& t) {
       t.Add(t.Hidden(t.root(), L"Panel"), L"SysListView32");  // skipped with its hidden parent
       HWND inner = t.Add(t.Add(t.root(), L"Panel"), L"Inner");
       t.Add(inner, L"SysListView32");
       return inner;
     }},
    {"8: version 14, else grid", hvVersion14, 8,
     [](Tree& t) {
       // The list view is itself hidden and therefore does not count, which leaves the grid.
       t.Hidden(t.root(), L"SysListView32");
       return t.Add(t.root(), L"SUPERGRID", L"", 4704);
     }},
    {"8: version 12, parent of a deep list view", hvVersion12, 8,
     [](Tree& t) {
       HWND panel = t.Add(View(t, L"AfxWndW"), L"Panel");
       t.Add(panel, L"SysListView32");
       return panel;
     }},
    {"8: version 11, deep grid", hvVersion11, 8,
     [](Tree& t) { return t.Add(t.Add(View(t, L"AfxWndW"), L"Panel"), L"SUPERGRID"); }},
    {"8: version 11, AfxWndW without an animation", hvVersion11, 8,
     [](Tree& t) {
       HWND view = View(t, L"AfxWndW");
       // An AfxWndW that holds an animation control is passed over, so the second, empty one is
       // the answer although it comes later.
       t.Add(t.Add(view, L"AfxWndW"), L"SysAnimate32");
       return t.Add(view, L"AfxWndW");
     }},
    {"8: version 9, inner AfxWnd", hvVersion9, 8, [](Tree& t) { return t.Add(View(t, L"AfxWnd"), L"AfxWnd"); }},
    {"10: version 14, a later match with children wins", hvVersion14, 10,
     [](Tree& t) {
       // A childless match comes first; it would be the answer only if no later match had
       // children, as the next row shows.
       t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"AfxWndW");
       HWND withChildren = t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"AfxWndW");
       t.Add(withChildren, L"Static");
       return withChildren;
     }},
    {"10: version 14, a childless match only", hvVersion14, 10,
     [](Tree& t) { return t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"AfxWndW"); }},
    {"10: version 12, parent of the path", hvVersion12, 10,
     [](Tree& t) {
       // The size matters here: the same layout with a 0 by 0 window in the next row gives no
       // answer.
       HWND inner = t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"rctrl_renwnd32", L"", 0, true, 100, 100);
       t.Add(t.Add(inner, L"AfxWndW"), L"Static");
       return inner;
     }},
    {"10: version 11, empty parent", hvVersion11, 10,
     [](Tree& t) {
       HWND inner = t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"rctrl_renwnd32", L"", 0, true, 0, 0);
       t.Add(t.Add(inner, L"AfxWndW"), L"Static");
       return HWND{};
     }},
    {"10: version 9, zero width is not empty", hvVersion9, 10,
     [](Tree& t) {
       // The width is 0 but the height is 10, and the window still counts. Only 0 by 0 is treated
       // as empty, which the row for version 10 shows.
       HWND inner = t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"rctrl_renwnd32", L"", 0, true, 0, 10);
       t.Add(inner, L"Static");
       return inner;
     }},
    {"10: version 10, empty", hvVersion10, 10,
     [](Tree& t) {
       t.Add(t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"rctrl_renwnd32", L"", 0, true, 0, 0), L"Static");
       return HWND{};
     }},
    {"18: version 9", hvVersion9, 18, [](Tree& t) { return t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"AfxWnd42"); }},
    {"18: version 10 wants AfxWndA", hvVersion10, 18,
     [](Tree& t) {
       HWND outer = t.Add(t.root(), L"rctrl_renwnd32");
       // Version 9 accepts this class in the row above; version 10 must skip it and go on to
       // AfxWndA.
       t.Add(outer, L"AfxWnd42");
       return t.Add(outer, L"AfxWndA");
     }},
    {"18: version 12", hvVersion12, 18, [](Tree& t) { return t.Add(View(t, L"AfxWndW"), L"Shell Embedding"); }},
    {"18: version 14", hvVersion14, 18, [](Tree& t) { return t.Add(t.root(), L"Shell Embedding"); }},
    {"20: the visible main window over a hidden one", hvVersion12, 20,
     [](Tree& t) {
       t.Hidden(t.root(), L"XLMAIN");
       return t.Add(t.root(), L"XLMAIN");
     }},
    {"20: both hidden, the later one", hvVersion9, 20,
     [](Tree& t) {
       // With no visible match the last hidden one is returned, not the first.
       t.Hidden(t.root(), L"XLMAIN");
       return t.Hidden(t.root(), L"XLMAIN");
     }},
    {"20: the class text may sit inside the class name", hvVersion14, 20,
     [](Tree& t) { return t.Add(t.root(), L"xXLMAIN2"); }},
    {"21: the workbook area", hvVersion12, 21,
     [](Tree& t) {
       t.Hidden(t.root(), L"XLDESK");
       return t.Add(t.root(), L"XLDESK");
     }},
    {"21: only among direct children", hvVersion12, 21,
     [](Tree& t) {
       // The window exists one level too deep, and this area does not search below the direct
       // children.
       t.Add(t.Add(t.root(), L"Panel"), L"XLDESK");
       return HWND{};
     }},
    {"22", hvVersion11, 22,
     [](Tree& t) { return t.Add(t.Add(t.root(), L"Outlook Express Message View"), L"Outlook Express Message List"); }},
    {"23: deep", hvVersion11, 23,
     [](Tree& t) {
       HWND pane = t.Add(t.root(), L"Outlook Express Navigation Pane");
       return t.Add(t.Add(pane, L"Panel"), L"Outlook Express Address Book Control");
     }},
    {"24: deep", hvVersion11, 24,
     [](Tree& t) {
       HWND pane = t.Add(t.root(), L"Outlook Express Navigation Pane");
       return t.Add(t.Add(pane, L"Panel"), L"ThorTreeViewWndClass");
     }},
    {"25: deep", hvVersion11, 25,
     [](Tree& t) {
       HWND view = t.Add(t.root(), L"Outlook Express Message View");
       return t.Add(t.Add(view, L"Panel"), L"ME_DocHost");
     }},
    {"27: deep", hvVersion11, 27, [](Tree& t) { return t.Add(t.Add(t.root(), L"Panel"), L"ME_DocHost"); }},
    {"30", hvVersion11, 30,
     [](Tree& t) {
       return t.Add(t.Add(t.root(), L"Outlook Express Outlook Bar"), L"Outlook Express Outlook Bar Frame");
     }},
    {"40", hvVersion11, 40, [](Tree& t) { return t.Add(t.root(), L"OpusApp"); }},
    {"41", hvVersion11, 41, [](Tree& t) { return t.Add(t.root(), L"_WwF"); }},
    {"50: version 11", hvVersion11, 50, [](Tree& t) { return t.Add(t.root(), L"PP11FrameClass"); }},
    {"50: version 14", hvVersion14, 50, [](Tree& t) { return t.Add(t.root(), L"PPTFrameClass"); }},
    {"50: an unknown version finds nothing", 5, 50,
     [](Tree& t) {
       // No frame class is known for version 5, so the search finds nothing. PowerPointWindowClass
       // raises for the same version, but that exception must not come out of FindHostWindow.
       t.Add(t.root(), L"PP11FrameClass");
       return HWND{};
     }},
    {"51", hvVersion14, 51, [](Tree& t) { return t.Add(t.root(), L"MDIClient"); }},
    {"101: by caption, deep", hvVersion14, 101,
     [](Tree& t) { return t.Add(t.Add(t.root(), L"Panel"), L"Static", L"x VLMOlDialogSubPane y"); }},
};

// For these areas the answer comes from the registered factory, and asking without one raises. The
// areas expected to give null without a factory further down must stay out of this list.
const int32_t kFactoryAreas[] = {11, 12, 13, 14, 15, 16, 17, 19, 28, 32, 33, 34, 35, 100};
// The closing 5 is a version with no entries of its own, so loops over this list also cover
// unknown versions.
const int32_t kVersions[] = {hvVersion9, hvVersion10, hvVersion11, hvVersion12, hvVersion14, 5};

// Gives the message of a vcl::Exception raised by the action. If nothing is raised, the fixed text
// makes the comparison fail with a readable reason; exceptions of other types pass through to the
// test framework.
std::wstring MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const vcl::Exception& e) {
    return e.Message();
  }
  return L"(no exception)";
}

}  // namespace

TEST(FindHostWindow, TableOfHostAreas) {
  for (const HostCase& c : kHostCases) {
    SCOPED_TRACE(c.name);
    // A new tree for each row keeps windows of earlier rows from being found.
    Tree tree;
    const HWND expected = c.build(tree);
    EXPECT_EQ(FindHostWindow(c.version, c.area, tree.root()), expected);
  }
}

TEST(FindHostWindow, NoStartOrUnlistedAreaFindsNothing) {
  // The range 0 to 120 includes the factory areas, which raise when no factory is registered.
  // Getting null for them shows that a null start ends the search before the factory is asked.
  ASSERT_EQ(FindWindowFactorySingleton, nullptr);
  for (int32_t area = 0; area <= 120; ++area)
    for (int32_t version : kVersions) EXPECT_EQ(FindHostWindow(version, area, nullptr), nullptr) << area;

  // These windows would answer other areas, so a null result comes from the area being unlisted
  // and not from an empty tree.
  Tree tree;
  for (const wchar_t* cls : {L"XLMAIN", L"XLDESK", L"SUPERGRID", L"rctrl_renwnd32", L"MDIClient"})
    tree.Add(tree.root(), cls);
  for (int32_t area : {0, 26, 29, 99, 110, 1000, -1})
    for (int32_t version : kVersions) EXPECT_EQ(FindHostWindow(version, area, tree.root()), nullptr) << area;
  EXPECT_EQ(GetHostWindowTag(hvVersion12, itExcelWorkbookArea), 0);
}

TEST(FindHostWindow, ExcelWindowsOfTheStandInHost) {
  xlhost::Host host(xlhost::Options{.loadAddIns = false});
  host.Start();
  EXPECT_EQ(FindHostWindow(hvVersion12, itExcelMainWindow, GetDesktopWindow()), host.MainWindow());
  EXPECT_EQ(FindHostWindow(hvVersion12, itExcelWorkbookArea, host.MainWindow()), host.Desk());
  // The search looks below the start window, so the workbook area is not found when it is the
  // start itself.
  EXPECT_EQ(FindHostWindow(hvVersion12, itExcelWorkbookArea, host.Desk()), nullptr);
}

TEST(FindHostWindow, MainWindowOfAnotherProcessIsNeverReturned) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so this has to be a modifiable array and not a
  // pointer to a literal.
  wchar_t command[] = L"notepad.exe";
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    GTEST_SKIP() << "no second process to own a window";
  HWND foreign = nullptr;
  // Waits up to 200 times 50 ms, about 10 seconds, for the new process to show its window. Other
  // windows of the same class may already be open, so all of them are walked and the process id
  // picks the right one.
  for (int i = 0; i < 200 && !foreign; ++i) {
    for (HWND w = FindWindowW(L"Notepad", nullptr); w; w = FindWindowExW(nullptr, w, L"Notepad", nullptr)) {
      DWORD process = 0;
      GetWindowThreadProcessId(w, &process);
      if (process == pi.dwProcessId) foreign = w;
    }
    if (!foreign) Sleep(50);
  }
  if (foreign) {
    EXPECT_EQ(FindOwnProcessChild(GetDesktopWindow(), L"", L"Notepad"), nullptr);
    // Empty texts set no condition, so any window could match. Null is accepted as well, because
    // this process may own no top-level window at that moment.
    const HWND any = FindOwnProcessChild(GetDesktopWindow(), L"", L"");
    DWORD process = 0;
    if (any) GetWindowThreadProcessId(any, &process);
    EXPECT_TRUE(!any || process == GetCurrentProcessId());
  }
  // The process is ended and its handles closed before the skip below, since GTEST_SKIP returns
  // from the test at once.
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (!foreign) GTEST_SKIP() << "the second process showed no window";
}

namespace {

// Lives outside the finder and the factory, so the counts can still be read after the finder has
// been destroyed.
struct FinderLog {
  int created = 0;
  int destroyed = 0;
  int32_t area = 0;
  HWND start = nullptr;
  bool flag = false;
};

class TestFinder : public TFindWindowObject {
 public:
  TestFinder(FinderLog& log, HWND answer, bool throws) : log_(log), answer_(answer), throws_(throws) {}
  ~TestFinder() override { ++log_.destroyed; }
  HWND Find(HWND startWindow, bool flag) override {
    // The arguments are recorded before the possible exception, so the log is filled in for a
    // failing finder too.
    log_.start = startWindow;
    log_.flag = flag;
    if (throws_) throw vcl::Exception(L"finder failed");
    return answer_;
  }

 private:
  FinderLog& log_;
  HWND answer_;
  bool throws_;
};

class TestFactory : public TFindWindowFactory {
 public:
  TestFactory(FinderLog& log, HWND answer, bool throws) : log_(log), answer_(answer), throws_(throws) {}
  // The log entry is made here and the finder goes to the caller, whose ownership the destroyed
  // count then checks.
  std::unique_ptr<TFindWindowObject> CreateFindWindowObject(int32_t itemType) override {
    log_.area = itemType;
    ++log_.created;
    return std::make_unique<TestFinder>(log_, answer_, throws_);
  }

 private:
  FinderLog& log_;
  HWND answer_;
  bool throws_;
};

// Registers a factory for the test's duration.
class FactoryScope {
 public:
  // The global holds a plain pointer and owns nothing, so the factory must outlive the scope. The
  // destructor sets null and does not restore an earlier factory, so scopes must not be nested.
  explicit FactoryScope(TFindWindowFactory* factory) { FindWindowFactorySingleton = factory; }
  ~FactoryScope() { FindWindowFactorySingleton = nullptr; }
};

}  // namespace

TEST(FindWindowFactory, AreasOfTheFactoryNeedARegisteredFactory) {
  Tree tree;
  for (int32_t area : kFactoryAreas) {
    EXPECT_EQ(MessageOf([&] { FindHostWindow(hvVersion11, area, tree.root()); }),
              L"FindWindowFactory.GetFindWindowObject: Singleton is null.")
        << area;
  }
  EXPECT_EQ(MessageOf([] { TFindWindowFactory::GetFindWindowObject(11); }),
            L"FindWindowFactory.GetFindWindowObject: Singleton is null.");
}

TEST(FindWindowFactory, TheFinderAnswersAndIsFreedAfterwards) {
  Tree tree;
  const HWND answer = tree.Add(tree.root(), L"Static");
  for (int32_t area : kFactoryAreas) {
    FinderLog log;
    TestFactory factory(log, answer, false);
    // Declared after the factory, so it is destroyed first and the global never points to a dead
    // factory. This happens on every pass of the loop.
    FactoryScope scope(&factory);
    EXPECT_EQ(FindHostWindow(hvVersion14, area, tree.root()), answer) << area;
    EXPECT_EQ(log.area, area);
    EXPECT_EQ(log.start, tree.root());
    EXPECT_TRUE(log.flag);
    // One search creates exactly one finder and destroys it before returning; the log is new for
    // each area, so the counts start at 0.
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.destroyed, 1);
  }

  FinderLog log;
  TestFactory failing(log, answer, true);
  FactoryScope scope(&failing);
  EXPECT_EQ(MessageOf([&] { FindHostWindow(hvVersion14, 12, tree.root()); }), L"finder failed");
  EXPECT_EQ(log.destroyed, 1) << "freed also when the finder raises";
}

TEST(FindWindowFactory, TheBaseFactoryHasNoFinders) {
  Tree tree;
  TFindWindowFactory base;
  // The base class returns no finder object for area 100, and FindHostWindow must turn that into a
  // null window instead of calling through it.
  FactoryScope scope(&base);
  EXPECT_EQ(GetFindWindowFactory(), &base);
  EXPECT_EQ(TFindWindowFactory::GetFindWindowObject(100), nullptr);
  EXPECT_EQ(FindHostWindow(hvVersion12, 100, tree.root()), nullptr);
}

TEST(FindWindowByClassPath, MatchesWithAndWithoutChildren) {
  // Three branches match the same path: childless, with a child, childless. Without the flag the
  // first is the answer; with it the search passes the first and stops at the second.
  Tree t;
  const HWND first = t.Add(t.root(), L"rctrl_renwnd32");
  const HWND childless = t.Add(first, L"AfxWndW");
  const HWND second = t.Add(t.root(), L"rctrl_renwnd32");
  const HWND withChildren = t.Add(second, L"AfxWndW");
  t.Add(withChildren, L"Static");
  t.Add(t.Add(t.root(), L"rctrl_renwnd32"), L"AfxWndW");  // a later childless match changes nothing

  // Every class in a path ends with a backslash, the last one too: the final row leaves it out and
  // finds nothing. Classes are compared with case, and each level of the path is one level of the
  // tree, counted from the children of the start window.
  const struct {
    const wchar_t* path;
    bool mustHaveChildren;
    HWND expected;
  } cases[] = {
      {L"rctrl_renwnd32\\AfxWndW\\", false, childless},
      {L"rctrl_renwnd32\\AfxWndW\\", true, withChildren},
      {L"rctrl_renwnd32\\", true, first},
      // With no match that has children, the childless one is the answer after all.
      {L"rctrl_renwnd32\\AfxWndW\\Static\\", true, GetWindow(withChildren, GW_CHILD)},
      {L"AfxWndW\\", false, nullptr},  // one class per level from the start window
      {L"rctrl_renwnd32\\afxwndw\\", false, nullptr},
      {L"rctrl_renwnd32\\AfxWndW", false, nullptr},
  };
  for (const auto& c : cases) {
    // A new accumulator for each call keeps text gathered by one row out of the next.
    std::wstring accumulator;
    EXPECT_EQ(FindWindowByClassPath(t.root(), c.path, accumulator, c.mustHaveChildren), c.expected)
        << c.path << " " << c.mustHaveChildren;
  }
}

TEST(FindChildWindow, PreferVisibleConditionsAndDepth) {
  Tree t;
  const HWND hiddenFirst = t.Hidden(t.root(), L"Match");
  const HWND hiddenLast = t.Hidden(t.root(), L"Match");
  EXPECT_EQ(FindChildWindow(t.root(), L"", L"Match", L"", false, true), hiddenLast) << "else the last match";
  EXPECT_EQ(FindChildWindow(t.root(), L"", L"Match", L"", false, false), hiddenFirst);
  // Two visible matches follow the hidden ones, so the expected handle tells the first visible
  // match from both the first and the last match overall.
  const HWND visible = t.Add(t.root(), L"Match");
  t.Add(t.root(), L"Match");
  EXPECT_EQ(FindChildWindow(t.root(), L"", L"Match", L"", false, true), visible) << "the first visible match";

  Tree c;
  const HWND plain = c.Add(c.root(), L"Holder");
  const HWND holding = c.Add(c.root(), L"Holder");
  c.Add(holding, L"SysAnimate32");
  const HWND plainLast = c.Add(c.root(), L"Holder");
  // A text after '#' asks for a match that has a child whose class contains it: SysAnimate32
  // contains Animate, so the second Holder is taken. No Holder has a Static child, so the next
  // call falls back to the last match. Without the '#' the answer is the first Holder, which has
  // no animation child.
  EXPECT_EQ(FindChildWindow(c.root(), L"", L"Holder", L"#Animate", false, true), holding);
  EXPECT_EQ(FindChildWindow(c.root(), L"", L"Holder", L"#Static", false, true), plainLast) << "fallback";
  EXPECT_EQ(FindChildWindow(c.root(), L"", L"Holder", L"SysAnimate32", false, true), plain);

  Tree d;
  const HWND outer = d.Hidden(d.root(), L"Match");
  // This window has the visible style, but its parent is hidden, so Windows does not count it as
  // visible.
  d.Add(outer, L"Match");
  const HWND panel = d.Add(d.root(), L"Panel");
  const HWND deep = d.Add(d.Add(panel, L"Panel"), L"Match");
  EXPECT_EQ(FindChildWindow(d.root(), L"", L"Match", L"", true, true), deep) << "a match is not searched inside";
  EXPECT_EQ(FindChildWindow(d.root(), L"", L"Match", L"", true, false), outer);
  // The match lies two levels below this start, out of reach for a search that is not deep.
  EXPECT_EQ(FindChildWindow(panel, L"", L"Match", L"", false, true), nullptr) << "not deep";
  EXPECT_EQ(FindChildWindow(nullptr, L"", L"", L"", true, true), nullptr);
}

TEST(FindChildWindow, CaptionsClassesAndIds) {
  Tree t;
  // Captions and class texts match as parts and with case: "Pane" is in "Some Pane", "PANE" in
  // neither caption. An id of 0 sets no condition, since "pane" with 0 still finds the window with
  // id 7. The conditions must hold together: id 3 belongs to the AfxWndW window, so Static with 3
  // finds nothing.
  const HWND upper = t.Add(t.root(), L"Static", L"Some Pane");
  const HWND lower = t.Add(t.root(), L"Static", L"pane", 7);
  const HWND wide = t.Add(t.root(), L"AfxWndW", L"", 3);
  const struct {
    const wchar_t* text;
    const wchar_t* classText;
    int id;
    HWND expected;
  } cases[] = {
      {L"Pane", L"", 0, upper},     {L"pane", L"", 0, lower}, {L"PANE", L"", 0, nullptr},   {L"", L"AfxWnd", 0, wide},
      {L"", L"afxwnd", 0, nullptr}, {L"", L"", 7, lower},     {L"", L"Static", 3, nullptr}, {L"", L"", 0, upper},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindChildWindowById(t.root(), c.text, c.classText, L"", false, true, c.id), c.expected)
        << "'" << c.text << "' '" << c.classText << "' " << c.id;
}

TEST(FindVisibleChildWindow, InvisibleSubtreesAreSkipped) {
  Tree t;
  const HWND hidden = t.Hidden(t.root(), L"Panel");
  // It has the visible style, but only a search that enters hidden parents can reach it. With the
  // last argument true the whole branch is skipped and the other Static is found.
  const HWND insideHidden = t.Add(hidden, L"Static");
  const HWND insideVisible = t.Add(t.Add(t.root(), L"Panel"), L"Static");
  EXPECT_EQ(FindVisibleChildWindow(t.root(), L"", L"Static", true, true), insideVisible);
  EXPECT_EQ(FindVisibleChildWindow(t.root(), L"", L"Static", true, false), insideHidden);
  // Both Static windows are grandchildren of the root, so a search of direct children finds
  // neither.
  EXPECT_EQ(FindVisibleChildWindow(t.root(), L"", L"Static", false, false), nullptr);
  EXPECT_EQ(FindVisibleChildWindow(t.root(), L"", L"Panel", false, false), hidden);
}

TEST(WindowTexts, ClassNameAndCaption) {
  Tree t;
  const HWND w = t.Add(t.root(), L"Outlook Express Message View", L"Inbox");
  EXPECT_EQ(GetWindowClassName(w), L"Outlook Express Message View");
  EXPECT_EQ(GetWindowCaption(w), L"Inbox");
  // Windows can vanish between finding a handle and reading it; for a destroyed one both functions
  // return an empty text.
  DestroyWindow(w);
  EXPECT_EQ(GetWindowClassName(w), L"");
  EXPECT_EQ(GetWindowCaption(w), L"");
}

// The search begins at the parent and not at the window itself: the inner form reports the outer
// one, and the outer form reports none.
TEST(IsVlmFormHandle, FindsTheNearestMarkedAncestor) {
  Tree t;
  const HWND outerForm = t.Add(t.root(), L"TvlmForm");
  SetWindowLongPtrW(outerForm, GWLP_USERDATA, VlmFormWindowMark);
  const HWND panel = t.Add(outerForm, L"Panel");
  const HWND edit = t.Add(panel, L"Edit");
  const HWND innerForm = t.Add(panel, L"TvlmForm");
  SetWindowLongPtrW(innerForm, GWLP_USERDATA, VlmFormWindowMark);
  const HWND innerEdit = t.Add(innerForm, L"Edit");
  const HWND other = t.Add(t.root(), L"Panel");
  // The value in the user data must equal the mark exactly; one more is just data of some other
  // window.
  SetWindowLongPtrW(other, GWLP_USERDATA, VlmFormWindowMark + 1);
  const HWND otherEdit = t.Add(other, L"Edit");

  const struct {
    HWND window;
    HWND form;
  } cases[] = {
      {edit, outerForm},    {panel, outerForm},   {innerForm, outerForm}, {innerEdit, innerForm},
      {outerForm, nullptr}, {otherEdit, nullptr}, {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // A made-up handle shows that the output argument stays as it was when no form is found.
    const HWND sentinel = reinterpret_cast<HWND>(0x1234);
    HWND form = sentinel;
    EXPECT_EQ(IsVlmFormHandle(c.window, form), c.form != nullptr) << c.window;
    EXPECT_EQ(form, c.form ? c.form : sentinel) << c.window;
  }
}

TEST(IsWindowRectEmpty, GoneOrWithoutExtent) {
  Tree t;
  const HWND gone = t.Add(t.root(), L"Static");
  DestroyWindow(gone);
  // A null or destroyed handle counts as empty. For a live window both extents must be 0: 0 by 10
  // and 10 by 0 are not empty, and being hidden makes no difference.
  const struct {
    HWND window;
    bool empty;
  } cases[] = {
      {nullptr, true},
      {gone, true},
      {t.Add(t.root(), L"Static", L"", 0, true, 0, 0), true},
      {t.Add(t.root(), L"Static", L"", 0, true, 0, 10), false},
      {t.Add(t.root(), L"Static", L"", 0, false, 10, 0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWindowRectEmpty(c.window), c.empty) << c.window;
}

TEST(PowerPointWindowClass, ByVersion) {
  EXPECT_EQ(PowerPointWindowClass(hvVersion9), L"PP9FrameClass");
  EXPECT_EQ(PowerPointWindowClass(hvVersion10), L"PP10FrameClass");
  EXPECT_EQ(PowerPointWindowClass(hvVersion11), L"PP11FrameClass");
  EXPECT_EQ(PowerPointWindowClass(hvVersion12), L"PP12FrameClass");
  EXPECT_EQ(PowerPointWindowClass(hvVersion14), L"PPTFrameClass");
  // Versions outside the five above raise instead of returning an empty class text, which a search
  // would take as no condition at all.
  for (int32_t version : {0, 5, 13, -1})
    EXPECT_EQ(MessageOf([&] { PowerPointWindowClass(version); }), L"PowerPointWindowClass: Unknown FHostVersion")
        << version;
}

namespace {

struct RegionAnswer {
  LRESULT answer = 0;
  int32_t size = 0;
  LPARAM layout = 0;
};
// Shared with the window procedure, which cannot reach a test's local variables: the test sets the
// answer and size, and the procedure stores the layout it was sent.
RegionAnswer g_region;

LRESULT CALLBACK RegionProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_VLMGETREGIONSIZE) {
    // The first message parameter carries the address of the record to fill. The size is written
    // whatever the answer will be, so a result of 0 can only come from the answer being refused.
    reinterpret_cast<RegionStatePair*>(wParam)->Size = g_region.size;
    g_region.layout = lParam;
    return g_region.answer;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace

TEST(GetRegionSize, OnlyAnAcknowledgedSizeCounts) {
  const HWND link = vlmtest::CreateTestWindow(L"VlmRegionSizeProbe", RegionProc, WS_POPUP, 0, 0, 10, 10);
  ASSERT_NE(link, nullptr);

  // An acknowledged size is passed on unchanged, even -4. With the answers 1, 0 and 777 the 150 in
  // the record is ignored and the result is 0.
  const struct {
    LRESULT answer;
    int32_t size;
    int32_t expected;
  } cases[] = {{VlmMessageAck, 150, 150}, {VlmMessageAck, -4, -4}, {1, 150, 0}, {0, 150, 0}, {777, 150, 0}};
  for (const auto& c : cases) {
    // Also sets the layout back to 0, so the check below reads what this call sent and not what an
    // earlier row left.
    g_region = {c.answer, c.size, 0};
    EXPECT_EQ(GetRegionSize(link, wlRight), c.expected) << c.answer;
    EXPECT_EQ(g_region.layout, wlRight);
  }
  DestroyWindow(link);
}
