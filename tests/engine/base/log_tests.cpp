/*
 * Checks the library log: how lines are built, limited, dropped while disabled, saved, shown and
 * written from several threads. Most tests create a private log and read it back through GetText,
 * which the helpers cut into sections, lines and fields; file tests compare the saved bytes with
 * that same text in UTF-8. The window handler and the shared log belong to the process, so tests
 * that change them put them back. The tests of the real window block their own thread in a modal
 * loop, so a helper thread has to be started first to inspect the window and close it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "classlib/DateTime.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmDialogs.h"
#include "engine/base/vlmLog.h"
#include "tests/engine/engine_test_support.h"

namespace {

using vlm::CreateLog;

// Text that ends in a line break gives an empty last element: "a", CRLF, "b", CRLF becomes "a",
// "b" and "". A lone CR or LF does not split.
std::vector<std::wstring> SplitCrLf(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(L"\r\n", start)) != std::wstring::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The entries of one section of GetText, as text lines.
std::vector<std::wstring> Section(const std::wstring& text, const std::wstring& title) {
  const std::vector<std::wstring> lines = SplitCrLf(text);
  std::vector<std::wstring> entries;
  size_t i = 0;
  while (i < lines.size() && lines[i] != title) ++i;
  // A missing title comes back as a marker entry, so the caller's comparison fails with a readable
  // message.
  if (i + 1 >= lines.size() || lines[i + 1] != L"============") return {L"<no section " + title + L">"};
  // Skips the title and its underline, and stops before the last element, which is the empty piece
  // behind the final line break.
  for (i += 2; i + 1 < lines.size(); ++i) {
    const std::wstring& next = lines[i + 1];
    // An empty line ends the section only when a known title follows; otherwise it belongs to an
    // entry and is kept.
    if (lines[i].empty() && (next == L"Exceptions:" || next == L"System Info:" || next == L"Log:")) break;
    entries.push_back(lines[i]);
  }
  return entries;
}

std::vector<std::wstring> LogLines(vlm::ILog& log) { return Section(log.GetText(), L"Log:"); }

struct LineFields {
  std::wstring time, thread, rest;
};

// Splits at the first two tabs. If the first is missing, second becomes npos too, so one check
// covers both cases.
LineFields Fields(const std::wstring& line) {
  const size_t first = line.find(L'\t');
  const size_t second = first == std::wstring::npos ? first : line.find(L'\t', first + 1);
  if (second == std::wstring::npos) return {L"", L"", L"<not a log line: " + line + L">"};
  // The rest keeps the indent dashes and any further tabs, so a line indented twice reads
  // "----nested".
  return {line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)};
}

// What follows the time, thread and indent of every line, newest first.
std::vector<std::wstring> Texts(vlm::ILog& log) {
  std::vector<std::wstring> texts;
  for (const std::wstring& line : LogLines(log)) texts.push_back(Fields(line).rest);
  return texts;
}

// Searching backwards from position 0 tries a match at the start only, without scanning the text.
bool StartsWith(const std::wstring& text, const std::wstring& head) { return text.rfind(head, 0) == 0; }

std::wstring TempFileName() {
  wchar_t folder[MAX_PATH];
  wchar_t name[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // With the number 0 Windows picks a unique name and also creates the empty file, so whoever asks
  // for a name has a file to delete.
  GetTempFileNameW(folder, L"vlg", 0, name);
  return name;
}

std::string ReadFile(const std::wstring& fileName) {
  // Binary mode keeps the byte order mark and line ends as written. A file that cannot be opened
  // reads as an empty string.
  std::ifstream in(std::filesystem::path(fileName), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Utf8WithBom(const std::wstring& text) {
  // The first call measures and the second fills. Passing the length explicitly keeps a
  // terminating zero out of the count; "ü", for example, takes two bytes.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr, nullptr);
  return "\xEF\xBB\xBF" + bytes;
}

// Deletes the file in the destructor, so it also goes away when a failed ASSERT leaves the test
// early.
class TempFile {
 public:
  TempFile() : name_(TempFileName()) {}
  ~TempFile() { DeleteFileW(name_.c_str()); }
  const std::wstring& name() const { return name_; }

 private:
  std::wstring name_;
};

// Saving here has to fail because the folder does not exist, which the failure tests depend on.
const std::wstring kUnwritable = L"C:\\no-such-folder-for-the-log\\log.txt";

TEST(LogLine, HoldsTimeThreadIndentAndText) {
  struct Case {
    const wchar_t* indentSteps;  // '+' IncIndent, '-' DecIndent
    bool warning;
    std::wstring text, expected;
  };
  // Two dashes stand for one indent level, so "++" gives four. In "-+" the decrement at zero has
  // no effect and the increment then gives two. The warning mark comes after the indent.
  const Case cases[] = {
      {L"", false, L"plain", L"plain"},
      {L"++", false, L"nested", L"----nested"},
      {L"++-", false, L"back one", L"--back one"},
      {L"-+", false, L"floor at zero", L"--floor at zero"},
      {L"+", true, L"careful", L"--*!* careful"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "steps '" << testing::PrintToString(std::wstring(c.indentSteps)) << "'");
    auto log = CreateLog(5000);
    log->SetPrefix(L"PFX");  // goes to the trace copy only
    EXPECT_EQ(log->GetPrefix(), L"PFX");
    for (const wchar_t* step = c.indentSteps; *step; ++step) *step == L'+' ? log->IncIndent() : log->DecIndent();
    // The clock may tick while the line is written, so the time is taken on both sides and either
    // value is accepted.
    const std::wstring before = vcl::NowText();
    c.warning ? log->AddWarning(c.text) : log->AddMessage(c.text);
    const std::wstring after = vcl::NowText();

    const auto lines = LogLines(*log);
    ASSERT_EQ(lines.size(), 1u);
    const LineFields fields = Fields(lines[0]);
    EXPECT_TRUE(fields.time == before || fields.time == after) << testing::PrintToString(fields.time);
    EXPECT_EQ(fields.thread, std::to_wstring(GetCurrentThreadId()));
    EXPECT_EQ(fields.rest, c.expected);
  }
}

TEST(LogLine, CarriesTheWritingThreadsIdentifier) {
  auto log = CreateLog(5000);
  DWORD writer = 0;
  // Joining at once makes the worker's line the older one, so it is found at index 1, and writer
  // can be read without a lock.
  std::thread([&] {
    writer = GetCurrentThreadId();
    log->AddMessage(L"from a worker");
  }).join();
  log->AddMessage(L"from the test");
  const auto lines = LogLines(*log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Fields(lines[0]).thread, std::to_wstring(GetCurrentThreadId()));
  EXPECT_EQ(Fields(lines[1]).thread, std::to_wstring(writer));
  EXPECT_NE(writer, GetCurrentThreadId());
}

TEST(LogLimit, KeepsTheNewestLinesNewestFirst) {
  auto log = CreateLog(5000);
  for (int i = 1; i <= 5001; ++i) log->AddMessage(L"line " + std::to_wstring(i));
  const auto texts = Texts(*log);
  ASSERT_EQ(texts.size(), 5000u);
  EXPECT_EQ(texts.front(), L"line 5001");
  EXPECT_EQ(texts[1], L"line 5000");
  EXPECT_EQ(texts.back(), L"line 2");
}

TEST(LogLimit, SetMaxLinesTrimsAndZeroKeepsNothing) {
  auto log = CreateLog(5000);
  for (int i = 1; i <= 5; ++i) log->AddMessage(L"line " + std::to_wstring(i));
  // Lowering the limit trims at once: of five lines the newest three stay.
  log->SetMaxLines(3);
  EXPECT_EQ(Texts(*log), (std::vector<std::wstring>{L"line 5", L"line 4", L"line 3"}));

  log->SetMaxLines(0);
  EXPECT_TRUE(Texts(*log).empty());
  log->AddMessage(L"not kept");
  // The limit covers the Log section only, so at zero the exception is still kept under
  // Exceptions.
  log->AddException(L"not kept either");
  EXPECT_TRUE(Texts(*log).empty());
  EXPECT_EQ(Section(log->GetText(), L"Exceptions:"), (std::vector<std::wstring>{L"not kept either"}));

  // Raising the limit brings nothing back; only lines added from now on appear.
  log->SetMaxLines(2);
  log->AddMessage(L"kept again");
  EXPECT_EQ(Texts(*log), (std::vector<std::wstring>{L"kept again"}));
}

TEST(LogLimit, ClearRemovesLinesOnly) {
  auto log = CreateLog(5000);
  log->AddSystemInfo(L"Windows");
  log->AddException(L"failure");
  log->AddMessage(L"line");
  log->Clear();
  EXPECT_TRUE(Texts(*log).empty());
  EXPECT_EQ(Section(log->GetText(), L"System Info:"), (std::vector<std::wstring>{L"Windows"}));
  EXPECT_EQ(Section(log->GetText(), L"Exceptions:"), (std::vector<std::wstring>{L"failure"}));
}

TEST(LogText, EmptyLogIsThreeEmptySections) {
  EXPECT_EQ(CreateLog(5000)->GetText(),
            L"\r\nExceptions:\r\n============\r\n"
            L"\r\nSystem Info:\r\n============\r\n"
            L"\r\nLog:\r\n============\r\n");
}

TEST(LogText, SystemInfoIsKeptOnceAsFirstWrittenIgnoringCase) {
  auto log = CreateLog(5000);
  // The comparison ignores case beyond ASCII, as "Öl" and "öL" show, and takes the whole text:
  // "Excel 12" is not a repeat of "Excel 12.0". The first spelling and the order of arrival are
  // kept.
  for (const wchar_t* info :
       {L"Windows 6.1", L"Excel 12.0", L"WINDOWS 6.1", L"excel 12.0", L"Öl", L"öL", L"Excel 12"}) {
    log->AddSystemInfo(info);
  }
  EXPECT_EQ(log->GetText(),
            L"\r\nExceptions:\r\n============\r\n"
            L"\r\nSystem Info:\r\n============\r\nWindows 6.1\r\nExcel 12.0\r\nÖl\r\nExcel 12\r\n"
            L"\r\nLog:\r\n============\r\n");
}

TEST(LogText, ExceptionBlockStandsReversedInTheLogAndOnceInExceptions) {
  auto log = CreateLog(5000);
  log->AddMessage(L"before");
  const std::wstring before = vcl::NowText();
  log->AddException(L"EOleError: boom\r\nat TvlmForm.Show");
  const std::wstring after = vcl::NowText();
  log->AddException(L"second");

  // This section runs oldest first and has no bars, unlike the Log section.
  EXPECT_EQ(Section(log->GetText(), L"Exceptions:"),
            (std::vector<std::wstring>{L"EOleError: boom", L"at TvlmForm.Show", L"second"}));

  const auto lines = LogLines(*log);
  // One message, five lines for the two-line exception and four for the second make 10. Blocks
  // read bottom up, from the "=" rule to the "-" rule, but a text of several lines is one entry
  // and keeps its own order, at indexes 5 and 6.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(Fields(lines[0]).rest, L"|-------------------------");
  EXPECT_EQ(Fields(lines[1]).rest, L"|second");
  EXPECT_EQ(Fields(lines[4]).rest, L"|-------------------------");
  EXPECT_EQ(Fields(lines[5]).rest, L"|EOleError: boom");
  EXPECT_EQ(lines[6], L"at TvlmForm.Show");  // the text's second line has no time, thread or bar
  const std::wstring timeLine = Fields(lines[7]).rest;
  EXPECT_TRUE(timeLine == L"|Exception time: " + before || timeLine == L"|Exception time: " + after)
      << testing::PrintToString(timeLine);
  EXPECT_EQ(Fields(lines[8]).rest, L"|=========================");
  EXPECT_EQ(Fields(lines[9]).rest, L"before");
}

TEST(LogDisable, DropsMessagesButKeepsExceptionsInfoAndOwnLines) {
  auto log = CreateLog(5000);
  vlm::SetLogWindowHandler([](const std::wstring&, const std::wstring&) {});
  TempFile file;
  log->AddMessage(L"kept");
  log->Disable();
  log->AddMessage(L"dropped");
  log->AddWarning(L"dropped");
  log->AddException(L"late failure");
  log->AddSystemInfo(L"late info");
  log->Show(L"caption");
  log->SaveToFile(file.name());
  vlm::SetLogWindowHandler({});

  const auto texts = Texts(*log);
  // Eight lines: "kept", the line Disable writes, four of the exception block, and one each for
  // Show and SaveToFile. The message and the warning in between are missing.
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_TRUE(StartsWith(texts[0], L"Save time: "));
  EXPECT_TRUE(StartsWith(texts[1], L"Show time: "));
  EXPECT_EQ(texts[2], L"|-------------------------");
  EXPECT_EQ(texts[3], L"|late failure");
  EXPECT_TRUE(StartsWith(texts[4], L"|Exception time: "));
  EXPECT_EQ(texts[5], L"|=========================");
  EXPECT_TRUE(StartsWith(texts[6], L"Disable Log ")) << testing::PrintToString(texts[6]);
  // Only checks that some text follows the words, not what it is.
  EXPECT_GT(texts[6].size(), std::wstring(L"Disable Log ").size());
  EXPECT_EQ(texts[7], L"kept");
  EXPECT_EQ(Section(log->GetText(), L"System Info:"), (std::vector<std::wstring>{L"late info"}));
}

TEST(LogDisable, LinesAddedWhileDisabledStayWithinTheLimit) {
  // Disable writes one line and the exception block four, five in total; with a limit of 3 the
  // Disable line and the "=" rule drop out.
  auto log = CreateLog(3);
  log->Disable();
  log->AddException(L"failure");
  const auto texts = Texts(*log);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], L"|-------------------------");
  EXPECT_EQ(texts[1], L"|failure");
  EXPECT_TRUE(StartsWith(texts[2], L"|Exception time: "));
}

TEST(LogFile, SaveToFileReplacesTheFileWithCrLfLines) {
  auto log = CreateLog(5000);
  TempFile file;
  // A save that wrote over the old content without shortening the file would leave a tail of x
  // behind. The stream is a temporary, so it is closed before the log saves.
  std::ofstream(std::filesystem::path(file.name()), std::ios::binary)
      << std::string(100000, 'x');  // longer than the log
  log->AddMessage(L"one");
  log->AddException(L"two\nthree");  // a lone line feed
  log->AddMessage(L"über\rcarriage");
  log->SaveToFile(file.name());

  EXPECT_TRUE(StartsWith(Texts(*log)[0], L"Save time: "));
  const std::string bytes = ReadFile(file.name());
  // Taken after the save, so the text holds the "Save time" line; the match below shows that this
  // line also reaches the file.
  std::wstring expected = log->GetText();
  // The exception text stands in two sections, hence the loop. It ends because the replacement no
  // longer contains the text searched for. In memory the lone breaks stay; only the file gets
  // CRLF.
  for (size_t at; (at = expected.find(L"two\nthree")) != std::wstring::npos;) expected.replace(at, 9, L"two\r\nthree");
  for (size_t at; (at = expected.find(L"über\rcarriage")) != std::wstring::npos;) {
    expected.replace(at, 13, L"über\r\ncarriage");
  }
  EXPECT_EQ(bytes, Utf8WithBom(expected));
  // Looks at the raw bytes as well, without relying on the expected text built above.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_EQ(bytes[i - 1], '\r') << "at byte " << i;
    }
    if (bytes[i] == '\r') {
      ASSERT_EQ(bytes[i + 1], '\n') << "at byte " << i;
    }
  }
}

TEST(LogFile, SaveToFilePassesAFailureToTheCaller) {
  auto log = CreateLog(5000);
  try {
    log->SaveToFile(kUnwritable);
    FAIL() << "no error for an unwritable file";
  } catch (const vcl::Exception& e) {
    // The message has to name the file, so that a user can tell which save failed.
    EXPECT_NE(e.Message().find(kUnwritable), std::wstring::npos) << testing::PrintToString(e.Message());
  }
}

TEST(LogFile, AutoSaveWritesAfterEveryLineWithoutSavingItsOwnLine) {
  auto log = CreateLog(5000);
  EXPECT_FALSE(log->GetAutoSave());
  EXPECT_EQ(log->GetFileName(), L"C:\\VLMXLog.txt");
  TempFile file;
  log->SetFileName(file.name());
  log->SetAutoSave(true);

  // The line triggers a save, and the save adds its own line without triggering another, or it
  // would never end. That makes two lines.
  log->AddMessage(L"one");
  auto texts = Texts(*log);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(StartsWith(texts[0], L"Save time: "));
  EXPECT_EQ(texts[1], L"one");
  EXPECT_EQ(ReadFile(file.name()), Utf8WithBom(log->GetText()));

  log->AddMessage(L"two");
  texts = Texts(*log);
  // The second message adds itself and another save line, so the list is save, "two", save, "one".
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1], L"two");
  EXPECT_TRUE(StartsWith(texts[2], L"Save time: "));
  EXPECT_EQ(ReadFile(file.name()), Utf8WithBom(log->GetText()));

  log->SetAutoSave(false);
  log->AddMessage(L"three");
  // Four lines from before plus this message; with automatic saving off no save line joins it.
  EXPECT_EQ(Texts(*log).size(), 5u);
}

TEST(LogFile, AutoSaveFailureNeitherRaisesNorLosesTheLine) {
  auto log = CreateLog(5000);
  log->SetFileName(kUnwritable);
  log->SetAutoSave(true);
  // An automatic save keeps its error to itself, whereas a direct SaveToFile call passes it on.
  EXPECT_NO_THROW(log->AddMessage(L"still here"));
  EXPECT_NO_THROW(log->AddException(L"and this"));
  const auto texts = Texts(*log);
  ASSERT_FALSE(texts.empty());
  // Searches for the text instead of using an index, which leaves open what else a failed save
  // writes to the log.
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"still here"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"|and this"), texts.end());
}

TEST(LogShow, GoesThroughTheWindowSeamWithTheLogText) {
  auto log = CreateLog(5000);
  log->AddMessage(L"first");
  std::vector<std::pair<std::wstring, std::wstring>> shown;
  std::wstring textWhileShown;
  vlm::SetLogWindowHandler([&](const std::wstring& caption, const std::wstring& text) {
    shown.emplace_back(caption, text);
    // Reads the log while Show is still running, so Show must leave it readable during the call.
    textWhileShown = log->GetText();
  });
  const std::wstring before = vcl::NowText();
  log->Show(L"VLM Extensions Log");
  const std::wstring after = vcl::NowText();
  vlm::SetLogWindowHandler({});

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, L"VLM Extensions Log");
  // The "Show time" line is already part of the text handed over, so the window's text and the log
  // agree.
  EXPECT_EQ(shown[0].second, textWhileShown);
  EXPECT_EQ(shown[0].second, log->GetText());
  const auto texts = Texts(*log);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0] == L"Show time: " + before || texts[0] == L"Show time: " + after)
      << testing::PrintToString(texts[0]);
  EXPECT_EQ(texts[1], L"first");
}

TEST(LogSingleton, OneLogWithTheStandardLimitUntilReleased) {
  vlm::ReleaseLog();
  // This shared pointer keeps the log alive through the release below.
  std::shared_ptr<vlm::ILog> held = vlm::Log();
  EXPECT_EQ(vlm::Log().get(), held.get());
  for (int i = 1; i <= 5001; ++i) vlm::Log()->AddMessage(L"line " + std::to_wstring(i));
  const auto texts = Texts(*held);
  ASSERT_EQ(texts.size(), 5000u);
  EXPECT_EQ(texts.back(), L"line 2");

  // A weak pointer does not keep the log alive, so it can show when the last owner lets go.
  std::weak_ptr<vlm::ILog> watch = held;
  vlm::ReleaseLog();
  EXPECT_FALSE(watch.expired());  // a holder keeps the released log alive
  held->AddMessage(L"after release");
  EXPECT_EQ(Texts(*held)[0], L"after release");
  // The old log still exists here, so the new one cannot reuse its address and the comparison is
  // reliable.
  EXPECT_NE(vlm::Log().get(), held.get());
  EXPECT_TRUE(Texts(*vlm::Log()).empty());
  held.reset();
  // Dropping held destroys the log, which shows that ReleaseLog had given up the library's own
  // reference.
  EXPECT_TRUE(watch.expired());
  vlm::ReleaseLog();
}

TEST(LogConcurrency, LinesOfManyThreadsAreAllKept) {
  auto log = CreateLog(5000);
  // 4 × 1000 lines stay below the limit of 5000, so a missing line cannot be blamed on trimming.
  constexpr int kThreads = 4, kLines = 1000;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log->AddMessage(std::to_wstring(t) + L":" + std::to_wstring(i));
    });
  }
  for (auto& writer : writers) writer.join();

  std::map<std::wstring, std::vector<int>> byThread;  // thread id -> line numbers, newest first
  for (const std::wstring& line : LogLines(*log)) {
    const LineFields fields = Fields(line);
    // A text such as "2:17" gives 17, the writer's running number.
    byThread[fields.thread].push_back(std::stoi(fields.rest.substr(fields.rest.find(L':') + 1)));
  }
  ASSERT_EQ(byThread.size(), static_cast<size_t>(kThreads));
  for (const auto& [thread, numbers] : byThread) {
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kLines)) << "thread " << testing::PrintToString(thread);
    // Newest first means index 0 holds 999 and index 999 holds 0. This checks for loss and for
    // order within a thread; how the threads interleave is left open.
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(numbers[static_cast<size_t>(i)], kLines - 1 - i);
  }
}

// --- the real log window, answered from a helper thread ---

HWND WaitForWindow(const std::function<HWND()>& find, int seconds = 5) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (HWND window = find()) return window;
    Sleep(10);
  }
  return nullptr;
}

using vlmtest::WindowText;

// Filled by the helper thread and read by the test after the join, so it needs no lock. The
// defaults are chosen such that a window never found does not pass the checks.
struct WindowFacts {
  bool found = false;
  HWND owner = nullptr;
  LONG_PTR style = 0;
  int menuItems = 0;
  std::wstring menuText;
  LONG_PTR editStyle = 0;
  std::wstring editText;
  RECT client = {}, editRect = {}, windowRect = {};
  BOOL otherEnabled = TRUE;
};

TEST(LogWindow, IsModalCentredAndShowsTheTextReadOnly) {
  // A second top-level window of the same thread shows whether the log window disables the others
  // while open and enables them afterwards.
  HWND other = CreateWindowExW(0, L"STATIC", L"another window of the thread", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  std::wstring text = L"\r\nLog:\r\n============\r\n";
  // 3000 lines of at least 40 characters pass 100,000 characters, so a text cut short by a size
  // limit would be noticed.
  for (int i = 0; i < 3000; ++i) text += L"a fairly long line of the log number " + std::to_wstring(i) + L"\r\n";
  const std::wstring caption = L"Log window under test";

  WindowFacts facts;
  std::atomic<bool> closeSent{false};
  std::thread answer([&] {
    HWND window = WaitForWindow([&] {
      HWND found = FindWindowW(nullptr, caption.c_str());
      // Waiting until the window is visible avoids reading the menu, the text or the position
      // while it is still being built.
      return found && IsWindowVisible(found) ? found : nullptr;
    });
    if (!window) return;
    facts.found = true;
    facts.owner = GetWindow(window, GW_OWNER);
    facts.style = GetWindowLongPtrW(window, GWL_STYLE);
    HMENU menu = GetMenu(window);
    facts.menuItems = GetMenuItemCount(menu);
    wchar_t item[64] = {};
    GetMenuStringW(menu, 0, item, 64, MF_BYPOSITION);
    facts.menuText = item;
    HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
    facts.editStyle = GetWindowLongPtrW(edit, GWL_STYLE);
    facts.editText = WindowText(edit);
    GetClientRect(window, &facts.client);
    GetWindowRect(edit, &facts.editRect);
    // GetWindowRect answers in screen coordinates; mapping both corners into the window's client
    // area makes the rectangle comparable with GetClientRect.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&facts.editRect), 2);
    GetWindowRect(window, &facts.windowRect);
    facts.otherEnabled = IsWindowEnabled(other);
    // Set before the close message is posted, so a ShowLogWindow that returned early would find it
    // still false.
    closeSent = true;
    PostMessageW(window, WM_CLOSE, 0, 0);
  });
  // Blocks until the window is closed, which is why the helper thread is already running.
  vlm::ShowLogWindow(caption, text, [](const std::wstring&) {});
  const bool returnedAfterClose = closeSent;
  answer.join();

  ASSERT_TRUE(facts.found);
  EXPECT_TRUE(returnedAfterClose);
  EXPECT_EQ(facts.owner, nullptr);
  EXPECT_TRUE(facts.style & WS_SYSMENU);
  EXPECT_FALSE(facts.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(facts.menuItems, 1);
  EXPECT_EQ(facts.menuText, L"Save as ...");
  // Comparing the masked bits with the full set requires all four styles, where a plain test for
  // nonzero would accept a single one.
  EXPECT_EQ(facts.editStyle & (ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL),
            ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL);
  EXPECT_EQ(facts.editText, text);
  EXPECT_TRUE(EqualRect(&facts.client, &facts.editRect));
  const int centreX = (facts.windowRect.left + facts.windowRect.right) / 2;
  const int centreY = (facts.windowRect.top + facts.windowRect.bottom) / 2;
  // One pixel of tolerance allows for the rounding of the integer halves.
  EXPECT_NEAR(centreX, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR(centreY, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_FALSE(facts.otherEnabled);
  EXPECT_TRUE(IsWindowEnabled(other));
  EXPECT_EQ(FindWindowW(nullptr, caption.c_str()), nullptr);
  DestroyWindow(other);
}

// Enumeration callbacks are stdcall on i686, which lambdas cannot convert to.
BOOL CALLBACK MatchFileDialog(HWND window, LPARAM found) {
  // TRUE lets the enumeration go on and FALSE ends it, so the first match wins.
  if (vlmtest::WindowClass(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

BOOL CALLBACK MatchFileNameEdit(HWND window, LPARAM found) {
  if (vlmtest::WindowClass(window) != L"Edit" || GetDlgCtrlID(window) != 0x47c) return TRUE;  // cmb13's edit
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The first visible save-file dialog of the thread (the classic dialog class).
HWND FindFileDialog(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(thread, &MatchFileDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND FindFileNameEdit(HWND dialog) {
  HWND found = nullptr;
  // EnumChildWindows also visits children of children, so the edit is found although it sits
  // inside a combo box.
  EnumChildWindows(dialog, &MatchFileNameEdit, reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST(LogWindow, SaveAsSavesTheLogUnderTheChosenNameWithTheDefaultExtension) {
  auto log = CreateLog(5000);
  log->AddMessage(L"worth saving");
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // The process identifier keeps parallel runs apart. The name has no extension, so finding the
  // file under ".txt" shows that the dialog added it.
  const std::wstring chosen = std::wstring(folder) + L"vlm-saved-log-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring saved = chosen + L".txt";
  // A file left from an earlier run could bring up an overwrite question or be mistaken for the
  // new one.
  DeleteFileW(saved.c_str());
  // Taken here because the dialog runs on the test's thread; inside the helper the call would give
  // the helper's own identifier.
  const DWORD testThread = GetCurrentThreadId();

  std::wstring filter, owner;
  std::thread answer([&] {
    HWND window = WaitForWindow([] {
      HWND found = FindWindowW(nullptr, L"Log to save");
      return found && IsWindowVisible(found) ? found : nullptr;  // created, with its menu
    });
    if (!window) return;
    // Posted, not sent: the command opens a modal dialog, and a sent message would hold the helper
    // until that dialog closed.
    PostMessageW(window, WM_COMMAND, GetMenuItemID(GetMenu(window), 0), 0);
    // The first file dialog of a fresh prefix takes a while to start the shell.
    HWND dialog = WaitForWindow([&] { return FindFileDialog(testThread); }, 60);
    if (dialog) {
      owner = GetWindow(dialog, GW_OWNER) == window ? L"log window" : L"other";
      filter = WindowText(GetDlgItem(dialog, 0x470));  // cmb1, the file type list
      if (HWND edit = FindFileNameEdit(dialog))
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()));
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      // The condition is turned round: it gives null while the dialog exists and the log window
      // once it is gone, so this waits for the dialog to close before the log window is told to.
      WaitForWindow([&] { return IsWindow(dialog) ? nullptr : window; });
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
  });
  // With no handler set, Show opens the real window.
  vlm::SetLogWindowHandler({});
  log->Show(L"Log to save");
  answer.join();

  EXPECT_EQ(owner, L"log window");
  EXPECT_EQ(filter, L"Text files (*.txt)");
  const auto texts = Texts(*log);
  // The message, the line from Show and the line from the save. The file equals the log's text, so
  // the save line was added before writing.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(StartsWith(texts[0], L"Save time: "));
  EXPECT_TRUE(StartsWith(texts[1], L"Show time: "));
  EXPECT_EQ(ReadFile(saved), Utf8WithBom(log->GetText()));
  DeleteFileW(saved.c_str());
}

}  // namespace
