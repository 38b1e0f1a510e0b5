/*
 * Keeps class names and their creators in one mutex-guarded list, searched linearly with case
 * ignored; registration fills it and lookup returns a copy.
 */
#include "ClassRegistry.h"

#include <windows.h>

#include <mutex>
#include <utility>
#include <vector>

namespace vcl {
namespace {

struct Registry {
  std::mutex lock;
  std::vector<std::pair<std::wstring, TComponentClass>> classes;
};

Registry& Classes() {
  static Registry registry;
  return registry;
}

bool SameName(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

void RegisterComponentClass(const std::wstring& name, TComponentClass creator) {
  Registry& registry = Classes();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (auto& entry : registry.classes)
    if (SameName(entry.first, name)) {
      // A repeated name replaces its creator, so load steps run again after a finalization add no
      // duplicates.
      entry.second = std::move(creator);
      return;
    }
  registry.classes.emplace_back(name, std::move(creator));
}

TComponentClass FindClass(const std::wstring& name) {
  Registry& registry = Classes();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (const auto& entry : registry.classes)
    if (SameName(entry.first, name)) return entry.second;
  // An unknown name yields a default-constructed creator, not an exception.
  return {};
}

}  // namespace vcl
