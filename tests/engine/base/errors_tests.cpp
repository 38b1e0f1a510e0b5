/*
 * Checks where a caught error ends up and how a scope object surrounds an event handler with log
 * lines and lock counts. The Routing fixture starts from a fresh library log and replaces the
 * message box with a recorder, so a test reads its result from the recorded boxes or from the log
 * text. Error tests pass an exception to ProcessVLMXError with or without a manager installed;
 * event tests let a TvlmEventRaising go out of scope and then compare. The log, the manager
 * pointer, the box handler and the guards are shared by the process, so TearDown resets the first
 * three and the event tests measure locks against a starting count.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "engine/base/vlmDialogs.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmLog.h"

namespace {

using vlm::TvlmEventRaising;
using vlm::TvlmExceptionManager;

// The text after time, thread and indent of the library log's lines, oldest first.
std::vector<std::wstring> LogTextsOldestFirst() {
  const std::wstring text = vlm::Log()->GetText();
  const std::wstring head = L"\r\nLog:\r\n============\r\n";
  std::vector<std::wstring> texts;
  // Starting behind the Log heading skips the Exceptions and System Info sections that GetText
  // writes before it.
  for (size_t start = text.find(head) + head.size(), at; (at = text.find(L"\r\n", start)) != std::wstring::npos;
       start = at + 2) {
    const std::wstring line = text.substr(start, at - start);
    // The second tab ends the thread field: "time, tab, 42, tab, --raise X" yields "--raise X", so
    // indent dashes stay in the text.
    const size_t tab = line.find(L'\t', line.find(L'\t') + 1);
    // GetText lists the newest line first; inserting at the front turns that into the order of
    // writing.
    texts.insert(texts.begin(), line.substr(tab + 1));
  }
  return texts;
}

struct Box {
  HWND owner;
  std::wstring text, caption;
  UINT type;
};

class Routing : public testing::Test {
 protected:
  void SetUp() override {
    vlm::ReleaseLog();  // a fresh library log for every test
    // The handler captures this fixture, so it has to be removed in TearDown before the fixture is
    // destroyed. IDOK answers as a user pressing OK would.
    vlm::SetMessageBoxHandler([this](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
      boxes.push_back({owner, text, caption, type});
      return IDOK;
    });
  }
  void TearDown() override {
    vlm::SetMessageBoxHandler({});
    // A test may have installed a manager that lived on its own stack and is gone by now, so the
    // pointer must not reach the next test.
    vlm::ClearExceptionManagerInstance();
    vlm::ReleaseLog();
  }
  std::vector<Box> boxes;
};

// Keeps the address of the error instead of a copy, which lets a test check identity. The pointers
// are good only while the caller's exception lives.
class RecordingManager : public TvlmExceptionManager {
 public:
  void ProcessError(const std::exception& error, const std::wstring& location) override {
    // Throwing before the two pushes means a failed call leaves no record.
    if (fail) throw vcl::Exception(L"manager failed");
    errors.push_back(&error);
    locations.push_back(location);
  }
  bool fail = false;
  std::vector<const std::exception*> errors;
  std::vector<std::wstring> locations;
};

TEST_F(Routing, WithoutAManagerShowsTheErrorBox) {
  struct Case {
    std::function<void()> raise;
    std::wstring location, expected;
  };
  // The box text is the location, a colon with a space, and the message. EAbort gets a box like
  // the other exceptions; routing has no silent case for it.
  const Case cases[] = {
      {[] { throw vcl::Exception(L"Access denied"); }, L"TvlmForm.Show", L"TvlmForm.Show: Access denied"},
      {[] { throw std::runtime_error("disk full"); }, L"DoAddInInitialize", L"DoAddInInitialize: disk full"},
      {[] { throw vcl::EAbort(L""); }, L"TAppWindow.WndProc", L"TAppWindow.WndProc: "},
  };
  for (const Case& c : cases) {
    // One fixture serves the whole loop, so without this the count of one would hold for the first
    // case only.
    boxes.clear();
    try {
      c.raise();
    } catch (const std::exception& error) {
      TvlmExceptionManager::ProcessVLMXError(error, c.location);
    }
    ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(c.location);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, c.expected);
    EXPECT_EQ(boxes[0].caption, L"TVLMXExceptionManager.ProcessVLMXError");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR | MB_OK));
  }
}

TEST_F(Routing, AnInstalledManagerTakesTheErrorInstead) {
  RecordingManager manager;
  // The global now points at a local object, so it has to be cleared before that object is used
  // again by routing after its lifetime.
  vlm::ExceptionManagerInstance = &manager;
  const vcl::Exception error(L"Cannot subclass");
  TvlmExceptionManager::ProcessVLMXError(error, L"TAppWindow.Install");
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(manager.errors.size(), 1u);
  EXPECT_EQ(manager.errors[0], &error);  // the caller's own object, not a copy
  EXPECT_EQ(manager.locations[0], L"TAppWindow.Install");

  // The manager handles its own failures: routing catches nothing.
  manager.fail = true;
  EXPECT_THROW(TvlmExceptionManager::ProcessVLMXError(error, L"again"), vcl::Exception);
  EXPECT_TRUE(boxes.empty());

  // With the pointer cleared, the same error falls back to the message box.
  vlm::ClearExceptionManagerInstance();
  TvlmExceptionManager::ProcessVLMXError(error, L"after uninstall");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"after uninstall: Cannot subclass");
}

using EventRaising = Routing;

TEST_F(EventRaising, WritesLinesAndHoldsLocksByFlags) {
  struct Case {
    uint8_t flags;
    std::vector<std::wstring> lines;  // oldest first; "handler" is the handler's own line
    int regionLocks, tabLocks;        // held while the handler runs
  };
  // Bit 2 locks the region state and bit 8 the inspector tab; 4 takes neither, and 10 = 2 + 8
  // takes both. Locks are released in the order they were taken, not reversed, and after the
  // "after" line.
  const Case cases[] = {
      {0, {L"raise OnVLMBeforeCellEdit", L"handler", L"after OnVLMBeforeCellEdit raising"}, 0, 0},
      {2,
       {L"raise OnVLMBeforeCellEdit", L"RegionState Lock: OnVLMBeforeCellEdit", L"handler",
        L"after OnVLMBeforeCellEdit raising", L"RegionState UnLock: OnVLMBeforeCellEdit"},
       1,
       0},
      {4, {L"raise OnVLMBeforeCellEdit", L"handler", L"after OnVLMBeforeCellEdit raising"}, 0, 0},
      {8,
       {L"raise OnVLMBeforeCellEdit", L"RefreshInspectorTab Lock: OnVLMBeforeCellEdit", L"handler",
        L"after OnVLMBeforeCellEdit raising", L"RefreshInspectorTab UnLock: OnVLMBeforeCellEdit"},
       0,
       1},
      {10,
       {L"raise OnVLMBeforeCellEdit", L"RegionState Lock: OnVLMBeforeCellEdit",
        L"RefreshInspectorTab Lock: OnVLMBeforeCellEdit", L"handler", L"after OnVLMBeforeCellEdit raising",
        L"RegionState UnLock: OnVLMBeforeCellEdit", L"RefreshInspectorTab UnLock: OnVLMBeforeCellEdit"},
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int(c.flags));
    vlm::Log()->Clear();
    // The guards outlive a single case, so the counts are compared as differences from here.
    const int region = vlm::RegionStateGuard().LockCount();
    const int tab = vlm::RefreshInspectorTabStateGuard().LockCount();
    int regionInHandler = 0, tabInHandler = 0;
    {
      // The constructor writes the raise and lock lines and the destructor, at the closing brace,
      // the rest; the handler's line therefore falls between them.
      TvlmEventRaising raising(L"OnVLMBeforeCellEdit", c.flags);
      vlm::Log()->AddMessage(L"handler");
      regionInHandler = vlm::RegionStateGuard().LockCount() - region;
      tabInHandler = vlm::RefreshInspectorTabStateGuard().LockCount() - tab;
    }
    EXPECT_EQ(LogTextsOldestFirst(), c.lines);
    EXPECT_EQ(regionInHandler, c.regionLocks);
    EXPECT_EQ(tabInHandler, c.tabLocks);
    EXPECT_EQ(vlm::RegionStateGuard().LockCount(), region);
    EXPECT_EQ(vlm::RefreshInspectorTabStateGuard().LockCount(), tab);
  }
}

TEST_F(EventRaising, ARaisingHandlerStillUnlocksAndWritesItsAfterLines) {
  const int region = vlm::RegionStateGuard().LockCount();
  int nested = 0;
  try {
    TvlmEventRaising outer(L"OnVLMKeyFilter", 2);
    TvlmEventRaising inner(L"OnVlmEnter", 2);
    // Both scopes lock the same guard, and the lock counts, so two nested raisings give 2.
    nested = vlm::RegionStateGuard().LockCount() - region;
    throw vcl::Exception(L"handler failed");
  } catch (const vcl::Exception&) {
  }
  EXPECT_EQ(nested, 2);
  EXPECT_EQ(vlm::RegionStateGuard().LockCount(), region);
  // Unwinding destroys inner before outer, so the lines of OnVlmEnter close first.
  EXPECT_EQ(LogTextsOldestFirst(),
            (std::vector<std::wstring>{L"raise OnVLMKeyFilter", L"RegionState Lock: OnVLMKeyFilter",
                                       L"raise OnVlmEnter", L"RegionState Lock: OnVlmEnter",
                                       L"after OnVlmEnter raising", L"RegionState UnLock: OnVlmEnter",
                                       L"after OnVLMKeyFilter raising", L"RegionState UnLock: OnVLMKeyFilter"}));
}

TEST_F(EventRaising, LinesFollowTheIndentAndAreDroppedWhileDisabled) {
  // One indent step puts two dashes in front of the text.
  vlm::Log()->IncIndent();
  { TvlmEventRaising raising(L"Activate", 8); }
  vlm::Log()->DecIndent();
  EXPECT_EQ(LogTextsOldestFirst(),
            (std::vector<std::wstring>{L"--raise Activate", L"--RefreshInspectorTab Lock: Activate",
                                       L"--after Activate raising", L"--RefreshInspectorTab UnLock: Activate"}));

  vlm::Log()->Clear();
  vlm::Log()->Disable();
  // Disable writes a line of its own, which has to go before the log can be expected empty.
  vlm::Log()->Clear();
  const int region = vlm::RegionStateGuard().LockCount();
  int inHandler = 0;
  {
    TvlmEventRaising raising(L"OnVlmExit", 2);
    inHandler = vlm::RegionStateGuard().LockCount() - region;
  }
  EXPECT_TRUE(LogTextsOldestFirst().empty());
  EXPECT_EQ(inHandler, 1);  // the locks do not depend on the log
  EXPECT_EQ(vlm::RegionStateGuard().LockCount(), region);
}

// Works without the fixture and checks absolute counts, so tests run earlier must have left this
// guard unlocked.
TEST(RegionStateGuard, IsFreshAfterItIsFreed) {
  vlm::RegionStateGuard().Lock();
  EXPECT_EQ(vlm::RegionStateGuard().LockCount(), 1);
  // The guard is freed while still locked; the next access makes a new one that starts at zero.
  vlm::FreeRegionStateGuard();
  EXPECT_EQ(vlm::RegionStateGuard().LockCount(), 0);
  // The check above created a guard again, so it is freed once more.
  vlm::FreeRegionStateGuard();
}

}  // namespace
