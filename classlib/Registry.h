#pragma once
// The class library's registry class: one open key at a time under a root.
#include <windows.h>

#include <string>
#include <vector>

#include "Exceptions.h"

namespace vcl {

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

class TRegistry {
 public:
  explicit TRegistry(HKEY root = HKEY_CURRENT_USER, REGSAM access = KEY_ALL_ACCESS) : root_(root), access_(access) {}
  ~TRegistry() { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  HKEY CurrentKey() const { return key_; }
  // Paths may begin with a backslash; they are taken from the root either way.
  bool OpenKey(const std::wstring& path, bool canCreate);
  bool OpenKeyReadOnly(const std::wstring& path);
  void CloseKey() noexcept;
  bool KeyExists(const std::wstring& path) const;
  bool ValueExists(const std::wstring& name) const;
  std::vector<std::wstring> GetValueNames() const;

  // Reads throw ERegistryException for a missing value or one of another type.
  int ReadInteger(const std::wstring& name) const;
  std::wstring ReadString(const std::wstring& name) const;
  void WriteInteger(const std::wstring& name, int value);
  void WriteString(const std::wstring& name, const std::wstring& value);
  bool DeleteValue(const std::wstring& name);
  bool DeleteKey(const std::wstring& path);

 private:
  static std::wstring Relative(const std::wstring& path);

  HKEY root_;
  REGSAM access_;
  HKEY key_ = nullptr;
};

}  // namespace vcl
