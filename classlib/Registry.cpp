/*
 * Keeps a registry root and at most one open key below it. Value calls work on the open key, while
 * opening, testing and deleting keys take paths from the root. Opening closes the previous key
 * first, so a failed open leaves none; reads and writes then throw, while ValueExists, DeleteValue
 * and GetValueNames answer false or an empty list.
 */
#include "Registry.h"

namespace vcl {

// The registry functions want a subkey path without a leading backslash, so \Software\App becomes
// Software\App.
std::wstring TRegistry::Relative(const std::wstring& path) {
  size_t start = 0;
  while (start < path.size() && path[start] == L'\\') ++start;
  return path.substr(start);
}

bool TRegistry::OpenKey(const std::wstring& path, bool canCreate) {
  CloseKey();
  HKEY key = nullptr;
  LONG rc = canCreate ? RegCreateKeyExW(root_, Relative(path).c_str(), 0, nullptr, 0, access_, nullptr, &key, nullptr)
                      : RegOpenKeyExW(root_, Relative(path).c_str(), 0, access_, &key);
  if (rc != ERROR_SUCCESS) return false;
  key_ = key;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::wstring& path) {
  CloseKey();
  HKEY key = nullptr;
  // Asks for KEY_READ whatever access_ holds, so keys the user may not write can still be opened.
  if (RegOpenKeyExW(root_, Relative(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  key_ = key;
  return true;
}

void TRegistry::CloseKey() noexcept {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

bool TRegistry::KeyExists(const std::wstring& path) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root_, Relative(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool TRegistry::ValueExists(const std::wstring& name) const {
  return key_ && RegQueryValueExW(key_, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::vector<std::wstring> TRegistry::GetValueNames() const {
  std::vector<std::wstring> names;
  if (!key_) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    // Reset each round, because the call replaces the buffer size with the length of the name
    // found. 16384 characters hold the longest value name, 16383, and its terminator.
    DWORD length = 16384;
    if (RegEnumValueW(key_, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

int TRegistry::ReadInteger(const std::wstring& name) const {
  DWORD type = 0;
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  if (!key_ || RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
                   ERROR_SUCCESS ||
      type != REG_DWORD || bytes != sizeof(value))
    throw ERegistryException(L"Invalid data type for '" + name + L"'");
  return static_cast<int>(value);
}

std::wstring TRegistry::ReadString(const std::wstring& name) const {
  DWORD type = 0;
  DWORD bytes = 0;
  if (!key_ || RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    throw ERegistryException(L"Invalid data type for '" + name + L"'");
  // The first call gave only the size in bytes. The extra character keeps the text terminated even
  // when the stored data is not: 10 bytes make 5 + 1 characters.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
      ERROR_SUCCESS)
    throw ERegistryException(L"Invalid data type for '" + name + L"'");
  // Cuts at the first null, dropping the stored terminator and the padding. REG_EXPAND_SZ text is
  // returned with its variables unexpanded.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

void TRegistry::WriteInteger(const std::wstring& name, int value) {
  // Negative values survive the round trip: -1 is stored as 0xFFFFFFFF and ReadInteger casts it
  // back.
  const DWORD data = static_cast<DWORD>(value);
  if (!key_ || RegSetValueExW(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)) !=
                   ERROR_SUCCESS)
    throw ERegistryException(L"Failed to set data for '" + name + L"'");
}

void TRegistry::WriteString(const std::wstring& name, const std::wstring& value) {
  // The size is in bytes and includes the terminator, so "abc" is written as 8 bytes.
  if (!key_ || RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    throw ERegistryException(L"Failed to set data for '" + name + L"'");
}

bool TRegistry::DeleteValue(const std::wstring& name) {
  return key_ && RegDeleteValueW(key_, name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::DeleteKey(const std::wstring& path) {
  // Removes the key together with its subkeys and values.
  return RegDeleteTreeW(root_, Relative(path).c_str()) == ERROR_SUCCESS;
}

}  // namespace vcl
