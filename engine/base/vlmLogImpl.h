#pragma once
// The log behind ILog. Private to the engine: everything else uses ILog through Log().
#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/vlmLog.h"

namespace vlm {

// Every line break (CR LF, a lone CR or a lone LF) becomes CR LF, as files and
// multi-line edits want them.
std::wstring WithCrLfBreaks(const std::wstring& text);

class TLog final : public ILog {
 public:
  explicit TLog(int maxLines);
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  void AddException(const std::wstring& text) noexcept override;
  void AddSystemInfo(const std::wstring& text) noexcept override;
  void AddMessage(const std::wstring& text) noexcept override;
  void AddWarning(const std::wstring& text) noexcept override;
  void SetPrefix(const std::wstring& prefix) override;
  std::wstring GetPrefix() override;
  void IncIndent() override;
  void DecIndent() override;
  void SetMaxLines(int maxLines) override;
  std::wstring GetText() override;
  void Show(const std::wstring& caption) override;
  void Clear() override;
  void SaveToFile(const std::wstring& fileName) override;
  void SetAutoSave(bool autoSave) override;
  bool GetAutoSave() override;
  void SetFileName(const std::wstring& fileName) override;
  std::wstring GetFileName() override;
  void Disable() override;

 private:
  void InternalAddMessage(const std::wstring& text) noexcept;
  void TrimLines();
  void SaveAsClick(const std::wstring& fileName);

  std::recursive_timed_mutex FMutex;  // an auto-save adds its line while a line holds it
  bool FDisabled = false;
  bool FAutoSave = false;
  bool FAutoSaving = false;  // the line an auto-save adds must not save again
  std::wstring FFileName = L"C:\\VLMXLog.txt";
  int FMaxLines;
  std::deque<std::wstring> FLines;  // newest first
  std::vector<std::wstring> FSystemInfo;
  std::vector<std::wstring> FExceptions;
  int FIndentLevel = 0;
  std::wstring FIndentUnit = L"--";
  std::wstring FPrefix;
};

}  // namespace vlm
