#include "WindowClasses.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vcl {
namespace {

struct Registered {
  HINSTANCE module;
  std::wstring name;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::vector<Registered>& Classes() {
  static std::vector<Registered> classes;
  return classes;
}

}  // namespace

bool RegisterModuleWindowClass(const WNDCLASSEXW& windowClass) noexcept {
  try {
    std::lock_guard<std::mutex> guard(Lock());
    auto& classes = Classes();
    for (const Registered& c : classes)
      if (c.module == windowClass.hInstance && c.name == windowClass.lpszClassName) return true;
    // Registered under our handle but not by us: an earlier library loaded at this address
    // went without taking it back, and what it registered is not ours. One that still has
    // windows cannot be replaced.
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(windowClass.hInstance, windowClass.lpszClassName, &existing) &&
        !UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance))
      return false;
    if (!RegisterClassExW(&windowClass)) return false;
    classes.push_back({windowClass.hInstance, windowClass.lpszClassName});
    return true;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

bool UnregisterModuleWindowClasses() noexcept {
  std::lock_guard<std::mutex> guard(Lock());
  auto& classes = Classes();
  bool all = true;
  // Newest first; one that is still in use is kept for the next attempt.
  for (size_t i = classes.size(); i-- > 0;) {
    const Registered& c = classes[i];
    if (UnregisterClassW(c.name.c_str(), c.module) || GetLastError() == ERROR_CLASS_DOES_NOT_EXIST)
      classes.erase(classes.begin() + static_cast<std::ptrdiff_t>(i));
    else
      all = false;
  }
  return all;
}

}  // namespace vcl
