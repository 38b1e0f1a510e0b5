#pragma once
// What the add-in library's tests and benchmarks share: the program's folder, exports by
// name, a scratch copy of the library to register and load, and a watcher that answers
// the process's dialog boxes.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace addin_support {

// Where every engine copy keeps the pane sizes it shares.
constexpr wchar_t kSharedSizeKey[] = L"Software\\Microsoft\\Office\\Excel\\AddIns\\VLMXLForm";

// A window's rectangle in its parent's client coordinates.
inline RECT RectInParent(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

inline std::wstring ExeDir() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.find_last_of(L'\\') + 1);
}

template <typename F>
inline F Proc(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A copy of a library in a scratch folder of its own, loaded; the folder goes with it.
class ScratchLibrary {
 public:
  explicit ScratchLibrary(const wchar_t* name = L"Marrowick.dll") {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    dir_ = std::wstring(temp) + L"vlm_addin_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(++counter);
    CreateDirectoryW(dir_.c_str(), nullptr);
    path_ = dir_ + L"\\" + name;
    CopyFileW((ExeDir() + name).c_str(), path_.c_str(), FALSE);
  }
  ~ScratchLibrary() {
    Unload();
    DeleteFileW(IniPath().c_str());
    DeleteFileW(path_.c_str());
    RemoveDirectoryW(dir_.c_str());
  }
  ScratchLibrary(const ScratchLibrary&) = delete;
  ScratchLibrary& operator=(const ScratchLibrary&) = delete;

  const std::wstring& Path() const { return path_; }
  std::wstring IniPath() const { return path_.substr(0, path_.size() - 4) + L".ini"; }
  void WriteIni(const char* content) {
    DeleteFileW(IniPath().c_str());
    if (!content) return;
    HANDLE file = CreateFileW(IniPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, content, static_cast<DWORD>(strlen(content)), &written, nullptr);
    CloseHandle(file);
  }
  HMODULE Load() {
    if (!module_) module_ = LoadLibraryW(path_.c_str());
    return module_;
  }
  void Unload() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  HRESULT Register() { return Call("DllRegisterServer"); }
  HRESULT Unregister() { return Call("DllUnregisterServer"); }

 private:
  HRESULT Call(const char* name) {
    auto proc = Proc<HRESULT(STDAPICALLTYPE*)()>(Load(), name);
    return proc ? proc() : E_NOTIMPL;
  }
  std::wstring dir_;
  std::wstring path_;
  HMODULE module_ = nullptr;
};

// Answers and records the dialog boxes of this process while it lives, so that an
// error box cannot stop a test.
class DialogWatcher {
 public:
  DialogWatcher() : thread_([this] { Watch(); }) {}
  ~DialogWatcher() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::wstring> Seen() {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
  }

 private:
  static BOOL CALLBACK Visit(HWND window, LPARAM self) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (process != GetCurrentProcessId() || wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    wchar_t caption[256] = {};
    wchar_t text[1024] = {};
    GetWindowTextW(window, caption, 256);
    GetDlgItemTextW(window, 0xFFFF, text, 1024);  // a message box's text
    auto* watcher = reinterpret_cast<DialogWatcher*>(self);
    {
      std::lock_guard<std::mutex> guard(watcher->lock_);
      watcher->seen_.push_back(std::wstring(caption) + L": " + text);
    }
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
  }
  void Watch() {
    while (!stop_) {
      EnumWindows(Visit, reinterpret_cast<LPARAM>(this));
      Sleep(100);
    }
  }

  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::wstring> seen_;
  std::thread thread_;
};

}  // namespace addin_support
