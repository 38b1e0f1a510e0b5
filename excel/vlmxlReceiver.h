#pragma once
// The manager's receiver window: shows nothing; registered messages that the engine
// posts to it are dispatched to message objects, one per message.
#include <windows.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "vlmxlLifetime.h"

namespace vlmxl {

class TvlmExcelTaskPanesManager;

struct GlobalsXl {
  static const wchar_t* ReceiverWindowCaption() { return L"VLMXlReceiverWindowCaption"; }
};

class TCustomWindowMessage {
 public:
  virtual ~TCustomWindowMessage() = default;
  virtual std::wstring GetMessageName() const = 0;
  virtual LRESULT ProcessMessage(WPARAM wParam, LPARAM lParam) = 0;
  virtual std::wstring ClassName() const = 0;

  // Two-phase: the name comes from the most derived class.
  void Initialize(HWND receiverHandle);
  void SetMessageName(const std::wstring& name);
  UINT GetMessageId() const { return FMessageId; }
  bool IsSynchronized() const;
  void DoProcessMessage(WPARAM wParam, LPARAM lParam);

  bool Synchronize = true;
  bool StopProcess = false;

 protected:
  // Processing may disconnect the add-in, which frees this object under its own call.
  TvlmLifeToken FLife;
  HWND FReceiverHandle = nullptr;
  std::wstring FMessageName;
  // Stays 0 until a number is stored; 0 is also WM_NULL, so it cannot identify a message of its
  // own.
  UINT FMessageId = 0;
};

class TRegionCloseButtonClickMessage : public TCustomWindowMessage {
 public:
  TRegionCloseButtonClickMessage(HWND receiverHandle, TvlmExcelTaskPanesManager* manager);
  ~TRegionCloseButtonClickMessage() override { FManager = nullptr; }
  std::wstring GetMessageName() const override { return L"WM_VLMCLOSEBUTTONCLICK"; }
  LRESULT ProcessMessage(WPARAM wParam, LPARAM lParam) override;
  std::wstring ClassName() const override { return L"TRegionCloseButtonClickMessage"; }

 private:
  // Borrowed: the destructor only clears the pointer and never deletes the manager.
  TvlmExcelTaskPanesManager* FManager;
};

class TvlmReceiverWindow {
 public:
  explicit TvlmReceiverWindow(const std::wstring& caption);  // CreateEx
  ~TvlmReceiverWindow();
  // A copy would share one window handle between two owners, and the unique_ptr list cannot be
  // copied either.
  TvlmReceiverWindow(const TvlmReceiverWindow&) = delete;
  TvlmReceiverWindow& operator=(const TvlmReceiverWindow&) = delete;

  HWND Handle() const { return FHandle; }
  void AddReceiverCustomMessage(std::unique_ptr<TCustomWindowMessage> message);
  // Some object is of exactly this class (a subclass does not count).
  bool HasCustomMessageClass(const std::type_info& type) const;
  bool IsCustomMessage(UINT message) const;
  int MessageCount() const { return FMessageCount; }

 private:
  // Static because Windows calls a window procedure without an object pointer.
  static LRESULT CALLBACK Trampoline(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
  void SetExecuting(bool value);

  TvlmLifeToken FLife;
  HWND FHandle = nullptr;
  std::vector<std::unique_ptr<TCustomWindowMessage>> FCustomMessages;
  bool FExecuting = false;
  int FMessageCount = 0;
};

}  // namespace vlmxl
