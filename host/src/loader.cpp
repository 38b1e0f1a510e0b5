// Add-in loading as the real host does it: the registered add-ins of the current
// user and the machine, created from their ProgIDs and driven through the
// connection interface. Nothing an add-in does may stop the host.
#include <cstdio>
#include <exception>
#include <functional>

#include "impl.h"
#include "objects.h"

namespace xlhost {
namespace {

// Relative to a root key. ReadRegisteredAddIns opens it under HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, and each subkey's name is taken as a ProgID.
constexpr wchar_t kAddInsKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins";

// E_FAIL gives "0x80004005": ten characters and the terminator, so 16 are enough.
std::wstring Hex(HRESULT hr) {
  wchar_t buf[16];
  swprintf(buf, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// Reads in two passes, first the size, then the data. A null name reads the key's default value,
// and out stays untouched on failure.
bool ReadText(HKEY root, const std::wstring& path, const wchar_t* name, std::wstring& out) {
  DWORD bytes = 0;
  // REG_SZ alone also takes REG_EXPAND_SZ values, expanded.
  const DWORD flags = RRF_RT_REG_SZ;
  if (RegGetValueW(root, path.c_str(), name, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return false;
  // One character more than reported, so the text is terminated in any case: "abc" reports 8 bytes
  // and gets 5 characters. The resize below cuts the value at its first null.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(root, path.c_str(), name, flags, nullptr, value.data(), &bytes) != ERROR_SUCCESS) return false;
  value.resize(wcsnlen(value.c_str(), value.size()));
  out = value;
  return true;
}

// A missing value, or one of another type, reads as 0 just like a stored 0. Callers that must tell
// them apart have to test for the value first.
DWORD ReadDword(HKEY root, const std::wstring& path, const wchar_t* name) {
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS) return 0;
  return value;
}

// Runs one call into an add-in; an exception that comes out of it becomes a failure.
HRESULT Guarded(const std::function<HRESULT()>& call, std::wstring& what) {
  try {
    return call();
  } catch (const std::exception& e) {
    what = L"exception: ";
    // The detour through unsigned char keeps bytes above 127 from being sign-extended: 0xE9
    // becomes 0x00E9, not 0xFFE9.
    for (const char* p = e.what(); *p; ++p) what += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  } catch (...) {
    what = L"exception";
  }
  // Reached only after an exception. A call that returns normally passes its own HRESULT on and
  // leaves what as it was.
  return E_UNEXPECTED;
}

// The host passes an empty array as the custom argument of every call.
struct CustomArray {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  ~CustomArray() {
    // The add-in gets the address of the pointer, so this frees whatever array stands there after
    // the call, and nothing if it is null.
    if (array) SafeArrayDestroy(array);
  }
};

// Frees the library only when its DllCanUnloadNow answers S_OK. With any other answer, or without
// that export, the handle moves to retained and the code stays mapped. Servers created through COM
// leave module null, so nothing happens for them.
void ReleaseModule(AddInRecord& record, std::vector<HMODULE>& retained) {
  if (!record.module) return;
  using CanUnload = HRESULT(STDAPICALLTYPE*)();
  auto canUnload = ProcAddress<CanUnload>(record.module, "DllCanUnloadNow");
  if (canUnload && canUnload() == S_OK)
    FreeLibrary(record.module);
  else
    retained.push_back(record.module);
  record.module = nullptr;
}

// Resolves the ProgID as Windows does, the user's classes first. A per-user server
// is loaded here, since Wine does not merge the user's classes into the class root.
HRESULT CreateAddInObject(AddInRecord& record, IUnknown** out) {
  *out = nullptr;
  const std::wstring& progId = record.info.progId;
  std::wstring clsidText;
  std::wstring server;
  CLSID clsid{};
  // All three steps must succeed, otherwise the lookup falls through to COM below. Once a server
  // path is found there is no way back: a library that fails to load ends the creation with its
  // error.
  if (ReadText(HKEY_CURRENT_USER, L"Software\\Classes\\" + progId + L"\\CLSID", nullptr, clsidText) &&
      SUCCEEDED(CLSIDFromString(clsidText.c_str(), &clsid)) &&
      ReadText(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + clsidText + L"\\InprocServer32", nullptr,
               server)) {
    HMODULE module = LoadLibraryW(server.c_str());
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = ProcAddress<GetClassObject>(module, "DllGetClassObject");
    IClassFactory* factory = nullptr;
    HRESULT hr = get ? get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) : CO_E_ERRORINDLL;
    // A success code with a null pointer counts as a failure here and after CreateInstance, so the
    // caller may use the object whenever the result is a success.
    if (SUCCEEDED(hr) && !factory) hr = E_POINTER;
    if (SUCCEEDED(hr)) {
      hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(out));
      factory->Release();
    }
    if (SUCCEEDED(hr) && !*out) hr = E_POINTER;
    record.module = module;  // released through DllCanUnloadNow, also after a failure
    return hr;
  }
  HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(out));
}

}  // namespace

void Host::Impl::ReadRegisteredAddIns() {
  // The order matters: Find skips a ProgID that is already recorded, so the root read first takes
  // precedence.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kAddInsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      // Must be set again in each pass, because RegEnumKeyExW overwrites it with the length of the
      // name it returned.
      DWORD length = 256;
      // Any error ends the enumeration, the normal one being that no subkeys are left. Key names
      // have at most 255 characters, so the buffer holds them with the terminator.
      if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (Find(name)) continue;  // the user's registration wins
      const std::wstring path = std::wstring(kAddInsKey) + L"\\" + name;
      // Other keys live here too (the engine's shared pane sizes): an add-in has a load behaviour.
      if (RegGetValueW(root, path.c_str(), L"LoadBehavior", RRF_RT_REG_DWORD, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        continue;
      auto record = std::make_unique<AddInRecord>();
      record->info.progId = name;
      record->info.loadBehavior = ReadDword(root, path, L"LoadBehavior");
      ReadText(root, path, L"FriendlyName", record->info.friendlyName);
      ReadText(root, path, L"Description", record->info.description);
      // The entry keeps a plain pointer to the record. Records are held by unique_ptr, so that
      // address stays valid when the vector grows.
      record->entry = new AddInEntryObject(this, record.get());
      records.push_back(std::move(record));
    }
    RegCloseKey(key);
  }
}

void Host::Impl::CreateComObjects() {
  app = new ApplicationObject(this);
  addIns = new AddInsObject(this);
}

void Host::Impl::ReleaseComObjects() {
  for (auto& r : records) {
    if (r->entry) {
      // Detach comes before Release because an add-in may still hold a reference, and the object
      // then outlives this one.
      r->entry->Detach();
      r->entry->Release();
      r->entry = nullptr;
    }
  }
  if (addIns) {
    addIns->Detach();
    addIns->Release();
    addIns = nullptr;
  }
  if (app) {
    app->Detach();
    app->Release();
    app = nullptr;
  }
}

AddInRecord* Host::Impl::Find(const std::wstring& progId) {
  // Ignores case, as registry key names do, so "My.Addin" and "my.addin" are the same add-in.
  for (auto& r : records)
    if (_wcsicmp(r->info.progId.c_str(), progId.c_str()) == 0) return r.get();
  return nullptr;
}

// Creates the object, asks it for the connection interface and calls OnConnection. Only when all
// of that succeeds does the record take over the reference and count as connected. An add-in that
// is already connected is left alone with S_OK, and each failure is kept in info.error and
// reported.
HRESULT Host::Impl::Connect(AddInRecord& record, ext_ConnectMode mode) {
  if (record.object) return S_OK;
  const std::wstring& name = record.info.progId;
  IUnknown* unknown = nullptr;
  std::wstring what;
  HRESULT hr = Guarded([&] { return CreateAddInObject(record, &unknown); }, what);
  IDTExtensibility2* addIn = nullptr;
  if (SUCCEEDED(hr)) {
    hr = unknown->QueryInterface(IID_IDTExtensibility2, reinterpret_cast<void**>(&addIn));
    // The first reference is dropped whether or not the query succeeded. If it failed, nothing of
    // the object is held any more when the module is released below.
    unknown->Release();
    if (SUCCEEDED(hr) && !addIn) hr = E_NOINTERFACE;
    if (FAILED(hr)) what = L"no connection interface";
  }
  if (FAILED(hr)) {
    record.info.error = L"creation failed (" + Hex(hr) + (what.empty() ? L"" : L", " + what) + L")";
    Report(L"add-in " + name + L": " + record.info.error);
    ReleaseModule(record, retainedModules);
    return hr;
  }
  CustomArray custom;
  // record.object is still null during this call, so notifications sent meanwhile pass this add-in
  // by.
  hr = Guarded([&] { return addIn->OnConnection(app, mode, record.entry, &custom.array); }, what);
  if (FAILED(hr)) {
    record.info.error = L"OnConnection failed (" + Hex(hr) + (what.empty() ? L"" : L", " + what) + L")";
    Report(L"add-in " + name + L": " + record.info.error);
    // Release runs code of the add-in's library, so it must come before ReleaseModule. The error
    // text is already built, so a new exception text in what does no harm.
    Guarded([&] { return static_cast<HRESULT>(addIn->Release()); }, what);
    ReleaseModule(record, retainedModules);
    return hr;
  }
  record.object = addIn;
  record.info.connected = true;
  record.info.error.clear();
  return S_OK;
}

void Host::Impl::Disconnect(AddInRecord& record, ext_DisconnectMode mode, bool unloadLater) {
  if (!record.object) return;
  IDTExtensibility2* addIn = record.object;
  // Cleared before the add-in is called, so a nested Disconnect returns at once and notifications
  // skip the record.
  record.object = nullptr;
  record.info.connected = false;
  std::wstring what;
  CustomArray custom;
  HRESULT hr = Guarded([&] { return addIn->OnDisconnection(mode, &custom.array); }, what);
  if (FAILED(hr)) {
    record.info.error = L"OnDisconnection failed (" + Hex(hr) + (what.empty() ? L"" : L", " + what) + L")";
    Report(L"add-in " + record.info.progId + L": " + record.info.error);
  }
  // The reference is given up even when OnDisconnection failed, so the record ends up disconnected
  // either way.
  Guarded([&] { return static_cast<HRESULT>(addIn->Release()); }, what);
  // DllCanUnloadNow is not asked here: the caller's code may lie in this library, and freeing it
  // would pull the code away under the running call.
  if (unloadLater && record.module) {
    retainedModules.push_back(record.module);
    record.module = nullptr;
    return;
  }
  ReleaseModule(record, retainedModules);
}

namespace {

// Calls one notification method on each connected add-in but except. A failure is recorded and
// reported, and the loop goes on with the next add-in.
void CallEach(Host::Impl& host, const AddInRecord* except, const wchar_t* what,
              HRESULT (STDMETHODCALLTYPE IDTExtensibility2::*method)(SAFEARRAY**)) {
  // An add-in may connect or disconnect others from inside a call: index, don't iterate.
  for (size_t i = 0; i < host.records.size(); ++i) {
    AddInRecord& record = *host.records[i];
    if (!record.object || &record == except) continue;
    IDTExtensibility2* addIn = record.object;
    CustomArray custom;
    std::wstring detail;
    HRESULT hr = Guarded([&] { return (addIn->*method)(&custom.array); }, detail);
    if (FAILED(hr)) {
      record.info.error = std::wstring(what) + L" failed (" + Hex(hr) + (detail.empty() ? L"" : L", " + detail) + L")";
      host.Report(L"add-in " + record.info.progId + L": " + record.info.error);
    }
  }
}

}  // namespace

void Host::Impl::NotifyAddInsUpdate(const AddInRecord* except) {
  CallEach(*this, except, L"OnAddInsUpdate", &IDTExtensibility2::OnAddInsUpdate);
}

void Host::Impl::NotifyStartupComplete() {
  CallEach(*this, nullptr, L"OnStartupComplete", &IDTExtensibility2::OnStartupComplete);
}

void Host::Impl::NotifyBeginShutdown() {
  CallEach(*this, nullptr, L"OnBeginShutdown", &IDTExtensibility2::OnBeginShutdown);
}

HRESULT Host::Impl::SetConnected(AddInRecord& record, bool connect, bool unloadLater) {
  // Asking for the state the add-in is already in succeeds without any call or notification.
  if (connect == (record.object != nullptr)) return S_OK;
  if (connect) {
    // Before start-up is complete the add-in joins the start-up sequence instead.
    const HRESULT hr = Connect(record, startupComplete ? ext_cm_AfterStartup : ext_cm_Startup);
    // The new add-in is left out, since OnConnection has just told it. After a disconnection no
    // exception is needed, because its object is already null.
    if (SUCCEEDED(hr)) NotifyAddInsUpdate(&record);
    return hr;
  }
  Disconnect(record, ext_dm_UserClosed, unloadLater);
  NotifyAddInsUpdate(nullptr);
  return S_OK;
}

}  // namespace xlhost
