/*
 * Writes and removes registry keys for the type library and its interfaces, and holds the two
 * shared objects behind the module's COM exports: the server and the class factory list. A class
 * request looks up a factory by CLSID and queries it for the wanted interface, while registration
 * walks the type library and then the factories. The type library is loaded on demand and released
 * when no COM object is alive, so a pointer from TypeLib() is good only until then. Failures
 * travel as exceptions inside and become HRESULTs in the export methods.
 */
#include "ComServer.h"

#include "ComObj.h"
#include "Exceptions.h"

// The linker defines this symbol at the start of the module that contains this code.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace vcl {
namespace {

std::wstring ErrorText(const std::wstring& what, LONG code) {
  return what + L" failed (error " + std::to_wstring(code) + L")";
}

// An open registry key that closes itself.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  // Clears the source so that the handle is closed once when CreateKey returns a Key by value.
  Key(Key&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // For a Key that is still empty: a handle already held would be overwritten without being
  // closed.
  HKEY* Put() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

Key CreateKey(HKEY root, const std::wstring& path) {
  Key key;
  // RegCreateKeyExW opens an existing key and creates missing parents, so callers can write a deep
  // path without preparing the levels above it.
  const LONG rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                  key.Put(), nullptr);
  if (rc != ERROR_SUCCESS) throw Exception(ErrorText(L"Creating registry key " + path, rc));
  return key;
}

// Lower case without prefix or padding: 1033 gives "409" and 0 gives "0".
std::wstring Hex(unsigned long value) {
  wchar_t buffer[16];
  swprintf(buffer, 16, L"%lx", value);
  return buffer;
}

// "C:\Apps\lib.dll" gives "C:\Apps"; a path without a separator gives an empty string.
std::wstring Directory(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The automation marshaler: dual and automation interfaces need no proxy of their own.
constexpr wchar_t kOleAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";

// Borrows the ITypeInfo without a reference, so it must be destroyed before the caller releases
// that pointer. Test it as a bool before using the arrow, which returns null when the attributes
// could not be read.
class TypeAttr {
 public:
  explicit TypeAttr(ITypeInfo* info) : info_(info) {
    if (FAILED(info_->GetTypeAttr(&attr_))) attr_ = nullptr;
  }
  ~TypeAttr() {
    if (attr_) info_->ReleaseTypeAttr(attr_);
  }
  TypeAttr(const TypeAttr&) = delete;
  TypeAttr& operator=(const TypeAttr&) = delete;
  const TYPEATTR* operator->() const { return attr_; }
  explicit operator bool() const { return attr_ != nullptr; }

 private:
  ITypeInfo* info_;
  TYPEATTR* attr_ = nullptr;
};

std::wstring TypeName(ITypeInfo* info) {
  BSTR name = nullptr;
  std::wstring text;
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) && name) text = name;
  SysFreeString(name);
  return text;
}

}  // namespace

void RegWriteText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  Key key = CreateKey(root, path);
  // The size is in bytes and includes the terminator: "1.0" is stored as (3 + 1) * 2 = 8 bytes. A
  // null name writes the key's default value.
  const LONG rc = RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) throw Exception(ErrorText(L"Writing registry value " + path, rc));
}

void RegWriteDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
  Key key = CreateKey(root, path);
  const LONG rc = RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  if (rc != ERROR_SUCCESS) throw Exception(ErrorText(L"Writing registry value " + path, rc));
}

void RegRemoveTree(HKEY root, const std::wstring& path) {
  const LONG rc = RegDeleteTreeW(root, path.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    throw Exception(ErrorText(L"Removing registry key " + path, rc));
}

void RegRemoveIfEmpty(HKEY root, const std::wstring& path) {
  Key key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return;
  DWORD subkeys = 0;
  DWORD values = 0;
  if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return;
  // The values must be checked as well, because RegDeleteKeyW refuses a key with subkeys but
  // deletes one that still holds values.
  if (subkeys == 0 && values == 0) {
    const LONG rc = RegDeleteKeyW(root, path.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
      throw Exception(ErrorText(L"Removing registry key " + path, rc));
  }
}

std::wstring GuidToString(const GUID& guid) {
  // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

void UpdateTypeLibRegistry(HKEY root, const std::wstring& classesPath, ITypeLib* typeLib,
                           const std::wstring& libraryPath, bool doRegister) {
  TLIBATTR* attr = nullptr;
  if (FAILED(typeLib->GetLibAttr(&attr)) || !attr) throw Exception(L"The type library has no attributes");
  // Copied by value because the attributes are used long after the library takes its structure
  // back.
  const TLIBATTR lib = *attr;
  typeLib->ReleaseTLibAttr(attr);

  const std::wstring libId = GuidToString(lib.guid);
  const std::wstring version = std::to_wstring(lib.wMajorVerNum) + L"." + std::to_wstring(lib.wMinorVerNum);
  const std::wstring libKey = classesPath + L"\\TypeLib\\" + libId;
  const std::wstring versionKey = libKey + L"\\" + version;

  // The interfaces that the automation marshaler serves.
  std::vector<std::pair<std::wstring, std::wstring>> interfaces;  // identifier, name
  // Collected before the branch below, since registration and removal both need the list.
  const UINT count = typeLib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(typeLib->GetTypeInfo(i, &info)) || !info) continue;
    {
      TypeAttr type(info);
      // Dispatch interfaces, which include duals, and interfaces marked oleautomation qualify;
      // coclasses, enumerations and records do not.
      if (type && (type->typekind == TKIND_DISPATCH ||
                   (type->typekind == TKIND_INTERFACE && (type->wTypeFlags & TYPEFLAG_FOLEAUTOMATION))))
        interfaces.emplace_back(GuidToString(type->guid), TypeName(info));
    }
    // The inner block has ended, so TypeAttr has already given its attributes back through this
    // pointer.
    info->Release();
  }

  if (!doRegister) {
    for (const auto& [iid, name] : interfaces) RegRemoveTree(root, classesPath + L"\\Interface\\" + iid);
    RegRemoveTree(root, versionKey);
    // Other versions share the library key: with 1.0 and 2.0 registered, removing 1.0 leaves the
    // key in place for 2.0.
    RegRemoveIfEmpty(root, libKey);
    return;
  }
  try {
    BSTR doc = nullptr;
    std::wstring help;
    if (SUCCEEDED(typeLib->GetDocumentation(-1, nullptr, &doc, nullptr, nullptr)) && doc) help = doc;
    SysFreeString(doc);
    RegWriteText(root, versionKey, nullptr, help);
    // The disk-image flag describes the loaded copy, not the library.
    RegWriteText(root, versionKey + L"\\FLAGS", nullptr, std::to_wstring(lib.wLibFlags & ~LIBFLAG_FHASDISKIMAGE));
    RegWriteText(root, versionKey + L"\\HELPDIR", nullptr, Directory(libraryPath));
    const wchar_t* system = lib.syskind == SYS_WIN64 ? L"win64" : L"win32";
    // The path is filed by locale and platform: locale 0 in a 64-bit library ends in "\0\win64".
    RegWriteText(root, versionKey + L"\\" + Hex(lib.lcid) + L"\\" + system, nullptr, libraryPath);
    for (const auto& [iid, name] : interfaces) {
      const std::wstring key = classesPath + L"\\Interface\\" + iid;
      RegWriteText(root, key, nullptr, name);
      RegWriteText(root, key + L"\\ProxyStubClsid", nullptr, kOleAutomationProxy);
      RegWriteText(root, key + L"\\ProxyStubClsid32", nullptr, kOleAutomationProxy);
      RegWriteText(root, key + L"\\TypeLib", nullptr, libId);
      RegWriteText(root, key + L"\\TypeLib", L"Version", version);
    }
  } catch (...) {
    try {
      // Called with false, the function returns before this try block, so the recursion goes one
      // level deep. Its own failure is swallowed to keep the original error for the rethrow.
      UpdateTypeLibRegistry(root, classesPath, typeLib, libraryPath, false);
    } catch (...) {
    }
    throw;
  }
}

// --- the server ------------------------------------------------------------------

TComServer::~TComServer() {
  if (typeLib_) typeLib_->Release();
}

// A module's handle is its base address. This gives the DLL when the code is linked into one,
// where GetModuleHandle(nullptr) would give the host program.
HMODULE TComServer::Module() { return reinterpret_cast<HMODULE>(&__ImageBase); }

std::wstring TComServer::ModuleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(Module(), path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw Exception(ErrorText(L"GetModuleFileName", static_cast<LONG>(GetLastError())));
    // A truncated result returns the full buffer size, so a length equal to the size means try
    // again with double the room: 260, 520, 1040 characters and so on.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// REGKIND_NONE loads without registering; the registry is written by UpdateTypeLibRegistry alone.
// A caller that keeps the pointer beyond the life of the COM objects needs a reference of its own.
ITypeLib* TComServer::TypeLib() {
  if (!typeLib_) {
    // Without a resource number the first TYPELIB resource, number 1, is loaded.
    const HRESULT hr = LoadTypeLibEx(ModuleFileName().c_str(), REGKIND_NONE, &typeLib_);
    if (FAILED(hr) || !typeLib_) {
      typeLib_ = nullptr;
      throw Exception(ErrorText(L"Loading the type library", hr));
    }
  }
  return typeLib_;
}

void TComServer::ReleaseTypeLibIfIdle() noexcept {
  if (typeLib_ && objects_ == 0) {
    // The field is cleared before Release, so nothing reached from that call can find the old
    // pointer.
    ITypeLib* lib = typeLib_;
    typeLib_ = nullptr;
    lib->Release();
  }
}

std::wstring TComServer::ServerName() {
  BSTR name = nullptr;
  std::wstring text;
  // A failed load raises from TypeLib(), whereas a library that gives no name yields an empty
  // string.
  if (SUCCEEDED(TypeLib()->GetDocumentation(-1, &name, nullptr, nullptr, nullptr)) && name) text = name;
  SysFreeString(name);
  return text;
}

// Removal runs in the reverse order of registration. An exception stops the walk at the factory
// that raised it, and UpdateClassRegistry cleans up for its own class alone.
void TComServer::UpdateRegistry(bool doRegister) {
  const std::wstring classes = L"Software\\Classes";
  const std::wstring path = ModuleFileName();
  if (doRegister) {
    UpdateTypeLibRegistry(HKEY_LOCAL_MACHINE, classes, TypeLib(), path, true);
    ComClassManager().ForEachFactory([](TComObjectFactory* factory) { factory->UpdateRegistry(true); });
  } else {
    ComClassManager().ForEachFactory([](TComObjectFactory* factory) { factory->UpdateRegistry(false); });
    UpdateTypeLibRegistry(HKEY_LOCAL_MACHINE, classes, TypeLib(), path, false);
  }
}

HRESULT TComServer::GetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    TComObjectFactory* factory = ComClassManager().GetFactoryFromClassID(clsid);
    const HRESULT hr = factory ? factory->QueryInterface(iid, out) : CLASS_E_CLASSNOTAVAILABLE;
    // Constructing automation factories loads the type library before any object exists; this lets
    // it go again if the request left no object alive.
    ReleaseTypeLibIfIdle();
    return hr;
  } catch (...) {
    ReleaseTypeLibIfIdle();
    return E_UNEXPECTED;
  }
}

HRESULT TComServer::CanUnloadNow() noexcept {
  // Done before answering, because the library's hold on the module has to end before an unload
  // can take effect.
  ReleaseTypeLibIfIdle();
  return objects_ == 0 && locks_ == 0 ? S_OK : S_FALSE;
}

HRESULT TComServer::RegisterServer() noexcept {
  HRESULT hr = E_FAIL;
  try {
    UpdateRegistry(true);
    hr = S_OK;
  } catch (...) {
  }
  // Runs after success and failure alike, since UpdateRegistry loads the library in either case.
  ReleaseTypeLibIfIdle();
  return hr;
}

HRESULT TComServer::UnregisterServer() noexcept {
  HRESULT hr = E_FAIL;
  try {
    UpdateRegistry(false);
    hr = S_OK;
  } catch (...) {
  }
  ReleaseTypeLibIfIdle();
  return hr;
}

// Called from the constructor and destructor of TComObject; the last object to go also releases
// the type library.
void TComServer::CountObject(bool created) noexcept {
  if (created)
    ++objects_;
  else if (--objects_ == 0)
    ReleaseTypeLibIfIdle();
}

// Locks keep CanUnloadNow at S_FALSE but do not hold the type library, which depends on the object
// count alone.
void TComServer::CountLock(bool lock) noexcept {
  if (lock)
    ++locks_;
  else
    --locks_;
}

TComServer& ComServer() {
  static TComServer server;
  return server;
}

// --- the factory registry -----------------------------------------------------------

void TComClassManager::AddObjectFactory(std::unique_ptr<TComObjectFactory> factory) {
  // A null factory is ignored. A repeated CLSID is accepted, but GetFactoryFromClassID returns the
  // first match, so the later factory is reached through ForEachFactory only.
  if (factory) factories_.push_back(std::move(factory));
}

TComObjectFactory* TComClassManager::GetFactoryFromClassID(const CLSID& clsid) const {
  for (const auto& factory : factories_)
    if (IsEqualCLSID(factory->ClassID(), clsid)) return factory.get();
  return nullptr;
}

void TComClassManager::ForEachFactory(const std::function<void(TComObjectFactory*)>& proc) const {
  // The procedure must not add factories: push_back may reallocate the vector while this loop
  // walks it.
  for (const auto& factory : factories_) proc(factory.get());
}

TComClassManager& ComClassManager() {
  static TComClassManager manager;
  return manager;
}

}  // namespace vcl
