#include "engine/base/vlmLog.h"

#include <mutex>

#include "classlib/DateTime.h"
#include "classlib/Exceptions.h"
#include "engine/base/vlmDialogs.h"
#include "engine/base/vlmErrors.h"
#include "engine/base/vlmLogImpl.h"
#include "engine/base/vlmTimedLock.h"

namespace vlm {
namespace {

constexpr DWORD kMutexWaitMs = 10000;

// Holds the log's mutex when it could be had. A line is written even after a failed
// or timed-out wait, but only a mutex that was obtained is released.
using MutexWait = TvlmTimedLock;

// Passes an error of an Add* operation to the trace sink and drops it.
void TraceCurrentError(const wchar_t* operation) noexcept {
  // Works only inside a catch block, because the text comes from the exception being handled. A
  // second failure is swallowed, since leaving a noexcept function would end the process.
  try {
    TDebug::Output(operation + vcl::CurrentExceptionMessage());
  } catch (...) {
  }
}

std::wstring SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The system allocates the buffer and LocalFree returns it. When no text exists for the code,
  // length is 0, the number is used instead, and freeing the null pointer does nothing.
  std::wstring text = length ? std::wstring(buffer, length) : L"System error " + std::to_wstring(code);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  return text;
}

// UTF-8 with a byte-order mark, so that no text of the log is lost to a code page.
void WriteTextFile(const std::wstring& fileName, const std::wstring& text) {
  std::string bytes = "\xEF\xBB\xBF";
  if (!text.empty()) {
    const int size = static_cast<int>(text.size());
    // The first call only measures, the second fills. The explicit size keeps a terminator out of
    // the count: a single "é" gives length 2, so bytes grows from 3 to 5.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    const size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data() + start, length, nullptr, nullptr);
  }
  HANDLE file = CreateFileW(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw vcl::Exception(L"Cannot create file \"" + fileName + L"\". " + SystemErrorText(GetLastError()));
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  // Read before CloseHandle, which could replace the thread's last error.
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok || written != bytes.size()) {
    throw vcl::Exception(L"Cannot write file \"" + fileName + L"\". " + SystemErrorText(error));
  }
}

void AppendSection(std::wstring& text, const wchar_t* title, const auto& entries) {
  text += L"\r\n";
  text += title;
  text += L"\r\n============\r\n";
  for (const std::wstring& entry : entries) {
    text += entry;
    text += L"\r\n";
  }
}

std::mutex g_logLock;
std::shared_ptr<ILog> g_log;

}  // namespace

// Turns a lone CR, a lone LF or a CR LF pair into one CR LF: "a\r\nb\nc\r" becomes
// "a\r\nb\r\nc\r\n". An LF followed by CR counts as two breaks.
std::wstring WithCrLfBreaks(const std::wstring& text) {
  std::wstring result;
  result.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      result += L"\r\n";
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      result += c;
    }
  }
  return result;
}

TLog::TLog(int maxLines) : FMaxLines(maxLines < 0 ? 0 : maxLines) {}

void TLog::InternalAddMessage(const std::wstring& text) noexcept {
  try {
    MutexWait wait(FMutex, kMutexWaitMs);
    if (FMaxLines <= 0) return;
    std::wstring indent;
    for (int i = 0; i < FIndentLevel; ++i) indent += FIndentUnit;
    const std::wstring thread = std::to_wstring(GetCurrentThreadId());
    FLines.push_front(vcl::NowText() + L'\t' + thread + L'\t' + indent + text);
    TDebug::Output(thread + L'\t' + FPrefix + L'\t' + indent + text);
    TrimLines();
    if (FAutoSave && !FAutoSaving) {
      FAutoSaving = true;
      struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{FAutoSaving};
      SaveToFile(FFileName);
    }
  } catch (...) {
    TraceCurrentError(L"InternalAddMessage: ");
  }
}

// Always keeps the list within its limit, also while disabled: lines added then
// (exception blocks, show and save times) must not grow the log without bound.
void TLog::TrimLines() {
  const size_t limit = static_cast<size_t>(FMaxLines < 0 ? 0 : FMaxLines);
  while (FLines.size() > limit) FLines.pop_back();
}

void TLog::AddException(const std::wstring& text) noexcept {
  try {
    // This copy is outside the line limit and Clear, so GetText still lists the exception after
    // its block has been trimmed from the lines.
    FExceptions.push_back(text);
    InternalAddMessage(L"|=========================");
    InternalAddMessage(L"|Exception time: " + vcl::NowText());
    InternalAddMessage(L"|" + text);
    InternalAddMessage(L"|-------------------------");
  } catch (...) {
    TraceCurrentError(L"Log.AddException: ");
  }
}

void TLog::AddSystemInfo(const std::wstring& text) noexcept {
  try {
    for (const std::wstring& known : FSystemInfo) {
      // Ordinal comparison that ignores case: after "Theme on", a later "THEME ON" is dropped and
      // the first spelling stays.
      if (CompareStringOrdinal(known.data(), static_cast<int>(known.size()), text.data(), static_cast<int>(text.size()),
                               TRUE) == CSTR_EQUAL) {
        return;
      }
    }
    FSystemInfo.push_back(text);
  } catch (...) {
    TraceCurrentError(L"Log.AddSystemInfo: ");
  }
}

void TLog::AddMessage(const std::wstring& text) noexcept {
  try {
    if (!FDisabled) InternalAddMessage(text);
  } catch (...) {
    TraceCurrentError(L"Log.AddMessage: ");
  }
}

void TLog::AddWarning(const std::wstring& text) noexcept {
  try {
    if (!FDisabled) InternalAddMessage(L"*!* " + text);
  } catch (...) {
    TraceCurrentError(L"Log.AddWarning: ");
  }
}

void TLog::SetPrefix(const std::wstring& prefix) { FPrefix = prefix; }

std::wstring TLog::GetPrefix() { return FPrefix; }

void TLog::IncIndent() { ++FIndentLevel; }

void TLog::DecIndent() {
  // An unmatched call stays at 0; a negative level would swallow the next IncIndent.
  if (FIndentLevel > 0) --FIndentLevel;
}

void TLog::SetMaxLines(int maxLines) {
  MutexWait wait(FMutex, kMutexWaitMs);
  FMaxLines = maxLines < 0 ? 0 : maxLines;
  TrimLines();
}

std::wstring TLog::GetText() {
  MutexWait wait(FMutex, kMutexWaitMs);
  std::wstring text;
  AppendSection(text, L"Exceptions:", FExceptions);
  AppendSection(text, L"System Info:", FSystemInfo);
  AppendSection(text, L"Log:", FLines);
  return text;
}

void TLog::Show(const std::wstring& caption) {
  InternalAddMessage(L"Show time: " + vcl::NowText());
  // The window gets a snapshot that already holds the "Show time" line, while its save callback
  // writes the text as it is at that later moment. The callback holds a bare this, so the log must
  // outlive it.
  ShowLogWindow(caption, GetText(), [this](const std::wstring& fileName) { SaveAsClick(fileName); });
}

void TLog::SaveAsClick(const std::wstring& fileName) { SaveToFile(fileName); }

void TLog::Clear() {
  MutexWait wait(FMutex, kMutexWaitMs);
  FLines.clear();
}

void TLog::SaveToFile(const std::wstring& fileName) {
  // Added before GetText so that the file contains its own save time. A write failure is thrown to
  // a direct caller, whereas InternalAddMessage catches it during auto-save.
  InternalAddMessage(L"Save time: " + vcl::NowText());
  WriteTextFile(fileName, WithCrLfBreaks(GetText()));
}

void TLog::SetAutoSave(bool autoSave) { FAutoSave = autoSave; }

bool TLog::GetAutoSave() { return FAutoSave; }

void TLog::SetFileName(const std::wstring& fileName) { FFileName = fileName; }

std::wstring TLog::GetFileName() { return FFileName; }

void TLog::Disable() {
  InternalAddMessage(L"Disable Log " + vcl::NowText());
  // Only AddMessage and AddWarning test this flag.
  FDisabled = true;
}

std::shared_ptr<ILog> Log() {
  std::lock_guard<std::mutex> lock(g_logLock);
  if (!g_log) g_log = std::make_shared<TLog>(5000);
  return g_log;
}

void ReleaseLog() {
  // Declared outside the locked block so that the log, if this was its last reference, is
  // destroyed after g_logLock is released. Callers still holding a pointer keep the old log alive,
  // and the next Log() call creates an empty one.
  std::shared_ptr<ILog> released;
  {
    std::lock_guard<std::mutex> lock(g_logLock);
    released.swap(g_log);
  }
}

std::shared_ptr<ILog> CreateLog(int maxLines) { return std::make_shared<TLog>(maxLines); }

void LogMessage(const std::wstring& text) noexcept {
  try {
    Log()->AddMessage(text);
  } catch (...) {
  }
}

void LogWarning(const std::wstring& text) noexcept {
  try {
    Log()->AddWarning(text);
  } catch (...) {
  }
}

void LogException(const std::wstring& text) noexcept {
  try {
    Log()->AddException(text);
  } catch (...) {
  }
}

}  // namespace vlm
