#pragma once
// The library's single diagnostic log: lines newest first, system information and
// exception texts; shown in a window or saved on request.
#include <memory>
#include <string>

namespace vlm {

class ILog {
 public:
  virtual ~ILog() = default;
  virtual void AddException(const std::wstring& text) = 0;
  virtual void AddSystemInfo(const std::wstring& text) = 0;
  virtual void AddMessage(const std::wstring& text) = 0;
  virtual void AddWarning(const std::wstring& text) = 0;
  virtual void SetPrefix(const std::wstring& prefix) = 0;
  virtual std::wstring GetPrefix() = 0;
  virtual void IncIndent() = 0;
  virtual void DecIndent() = 0;
  virtual void SetMaxLines(int maxLines) = 0;
  virtual std::wstring GetText() = 0;
  virtual void Show(const std::wstring& caption) = 0;
  virtual void Clear() = 0;
  virtual void SaveToFile(const std::wstring& fileName) = 0;
  virtual void SetAutoSave(bool autoSave) = 0;
  virtual bool GetAutoSave() = 0;
  virtual void SetFileName(const std::wstring& fileName) = 0;
  virtual std::wstring GetFileName() = 0;
  virtual void Disable() = 0;
};

// The first call creates the log (limit 5000 lines); every call returns that same log.
std::shared_ptr<ILog> Log();
// Drops the library's own reference (engine unload); holders keep theirs alive.
void ReleaseLog();
// A new, separate log with the given limit (the library's uses 5000).
std::shared_ptr<ILog> CreateLog(int maxLines);

// One line to the library's log from places that must not throw (destructors, window
// procedures): even reaching the log can fail when memory runs out.
void LogMessage(const std::wstring& text) noexcept;
void LogWarning(const std::wstring& text) noexcept;
void LogException(const std::wstring& text) noexcept;

}  // namespace vlm
