#pragma once
// Stand-in spreadsheet host: the window tree, Application object and add-in loading
// of the real host, as far as add-ins see them. Used in-process by tests and by the
// xlhost program of the demo.
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace xlhost {

struct Options {
  std::wstring version = L"12.0";  // Application.Version; 12.0 and 14.0 have a ribbon
  bool visible = true;             // XLMAIN shown at start-up
  RECT bounds{40, 40, 1040, 760};  // XLMAIN's screen rectangle
  bool loadAddIns = true;          // read and connect the registered add-ins
};

struct AddInInfo {
  std::wstring progId;
  std::wstring friendlyName;
  std::wstring description;
  DWORD loadBehavior = 0;
  bool connected = false;
  std::wstring error;  // last failure, empty when none
};

// A key or character that reached one of the host's own windows.
struct ReceivedKey {
  HWND window;
  UINT message;  // WM_KEYDOWN, WM_SYSKEYDOWN or WM_CHAR
  WPARAM wParam;
};

class Host {
 public:
  explicit Host(Options options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Creates the windows, loads and connects the add-ins registered for the host and
  // reports start-up complete to them.
  void Start();
  bool IsStartupComplete() const;
  // Begin shut-down and disconnection of every add-in, release, then the windows.
  void Shutdown();

  HWND MainWindow() const;     // "XLMAIN"
  HWND Desk() const;           // "XLDESK", child of XLMAIN
  HWND Workbook() const;       // the active "EXCEL7" inside XLDESK
  HWND FormulaBarEdit() const; // "EXCEL6"
  HWND InCellEdit() const;     // "EXCEL<", inside the workbook window
  HWND RibbonPane() const;     // "NUIPane" (12.0 and 14.0), else 0
  HWND RibbonControl() const;  // its focusable "NetUIHWND", else 0
  IDispatch* Application() const;  // not add-ref'd
  const std::wstring& Version() const;

  std::vector<AddInInfo> AddIns() const;
  // As COMAddIn.Connect = value: connects with the after-start-up mode, or disconnects.
  HRESULT SetConnected(const std::wstring& progId, bool connect);

  // Actions.
  void Resize(int width, int height);
  void Move(int x, int y);
  void BeginCellEdit(bool inCell);  // focus EXCEL7, then the in-cell or formula-bar edit
  void EndCellEdit();               // focus back to EXCEL7
  void Focus(HWND window);
  // Real queued input: the modifiers go down, the key is pressed and released, then
  // the modifiers go up; returns when the thread has processed it.
  void PressKey(WORD vk, std::vector<WORD> modifiers = {});
  void TypeText(const std::wstring& text);
  void DestroyWorkbookArea();
  bool SaveScreenshot(const std::wstring& pngPath);

  const std::vector<ReceivedKey>& ReceivedKeys() const;
  void ClearReceivedKeys();

  // Where failures of add-ins are reported; the default writes to stderr.
  std::function<void(const std::wstring&)> report;
  const std::vector<std::wstring>& Reports() const;

  // Processes this thread's messages for at least the given time. Exceptions that
  // escape a window procedure are reported and do not end the loop.
  static void Pump(DWORD milliseconds = 0);
  // The program's message loop, until WM_QUIT.
  static int Run();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace xlhost
