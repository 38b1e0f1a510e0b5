#pragma once
// The library's COM server: its type library, the registry of its class factories,
// the count of live objects and locks, and the four exports' standard behaviour.
#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TComObjectFactory;

class TComServer {
 public:
  TComServer() = default;
  ~TComServer();
  TComServer(const TComServer&) = delete;
  TComServer& operator=(const TComServer&) = delete;

  // The module (DLL or program) that this copy of the class library is linked into.
  static HMODULE Module();
  static std::wstring ModuleFileName();

  // The type library of the module's own TYPELIB resource 1; loaded on first use,
  // raises when there is none. Not add-ref'd.
  ITypeLib* TypeLib();
  // Lets the type library go while no object needs it: a type library loaded from the
  // module holds a reference to the module, which would otherwise never unload.
  void ReleaseTypeLibIfIdle() noexcept;
  // The type library's name ("Marrowick"): the first part of every ProgID.
  std::wstring ServerName();

  // Standard registration: the type library and every factory, machine-wide; raises.
  void UpdateRegistry(bool doRegister);

  // The exports' standard behaviour; never throw.
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept;
  HRESULT CanUnloadNow() noexcept;
  HRESULT RegisterServer() noexcept;
  HRESULT UnregisterServer() noexcept;

  // Live COM objects and server locks; the factories themselves count as neither.
  void CountObject(bool created) noexcept;
  void CountLock(bool lock) noexcept;
  long ObjectCount() const noexcept { return objects_; }
  long LockCount() const noexcept { return locks_; }

 private:
  ITypeLib* typeLib_ = nullptr;
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

TComServer& ComServer();

// The registered class factories; owns them.
class TComClassManager {
 public:
  void AddObjectFactory(std::unique_ptr<TComObjectFactory> factory);
  TComObjectFactory* GetFactoryFromClassID(const CLSID& clsid) const;
  // Calls the procedure once for every factory, in registration order.
  void ForEachFactory(const std::function<void(TComObjectFactory*)>& proc) const;
  size_t Count() const { return factories_.size(); }

 private:
  std::vector<std::unique_ptr<TComObjectFactory>> factories_;
};

TComClassManager& ComClassManager();

// Registry helpers for registration code; all raise vcl::Exception on failure.
void RegWriteText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value);
void RegWriteDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value);
// Removes a key with everything below it; a missing key is no failure.
void RegRemoveTree(HKEY root, const std::wstring& path);
// Removes a key only when it has neither subkeys nor values left.
void RegRemoveIfEmpty(HKEY root, const std::wstring& path);

std::wstring GuidToString(const GUID& guid);

// Writes or removes the keys of the type library and its interfaces under a classes
// root (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER "Software\Classes"), as RegisterTypeLib
// would under the class root; raises.
void UpdateTypeLibRegistry(HKEY root, const std::wstring& classesPath, ITypeLib* typeLib,
                           const std::wstring& libraryPath, bool doRegister);

}  // namespace vcl
