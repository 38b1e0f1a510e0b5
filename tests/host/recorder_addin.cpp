// Test add-in: records every connection call it gets, in one log for all its classes.
// Each class behaves differently so that the host's handling of failures shows.
#include <windows.h>
#include <oaidl.h>

#include <stdexcept>
#include <string>

#include "sdk/addin_connection.h"

namespace {

// Serves five COM add-in classes from one DLL, all implemented by AddIn and told apart by their
// ClassEntry. DllGetClassObject finds the entry for a CLSID and hands out a Factory bound to it,
// whose CreateInstance makes the AddIn. The connection callbacks and the final Release append
// lines to g_log, which the test reads through RecorderLog and empties through RecorderReset.
// FailConnect fails in OnConnection; FailStartup and Throw fail in OnStartupComplete. The log has
// no lock, so the calls must come from one thread.
enum class Kind { Good, Second, FailConnect, FailStartup, Throw };

struct ClassEntry {
  CLSID clsid;
  // Starts this class's log lines, so the expected texts in host_tests.cpp depend on it.
  const wchar_t* name;
  Kind kind;
};

// {6A1E0C11-5C3B-4E0A-9C61-2D7E3F000001} ... 05
const ClassEntry kClasses[] = {
    {{0x6A1E0C11, 0x5C3B, 0x4E0A, {0x9C, 0x61, 0x2D, 0x7E, 0x3F, 0x00, 0x00, 0x01}}, L"Good", Kind::Good},
    {{0x6A1E0C11, 0x5C3B, 0x4E0A, {0x9C, 0x61, 0x2D, 0x7E, 0x3F, 0x00, 0x00, 0x02}}, L"Second", Kind::Second},
    {{0x6A1E0C11, 0x5C3B, 0x4E0A, {0x9C, 0x61, 0x2D, 0x7E, 0x3F, 0x00, 0x00, 0x03}}, L"FailConnect", Kind::FailConnect},
    {{0x6A1E0C11, 0x5C3B, 0x4E0A, {0x9C, 0x61, 0x2D, 0x7E, 0x3F, 0x00, 0x00, 0x04}}, L"FailStartup", Kind::FailStartup},
    {{0x6A1E0C11, 0x5C3B, 0x4E0A, {0x9C, 0x61, 0x2D, 0x7E, 0x3F, 0x00, 0x00, 0x05}}, L"Throw", Kind::Throw},
};

std::wstring g_log;
// Counts AddIn objects from construction to their last Release. Together with g_locks it decides
// DllCanUnloadNow.
LONG g_objects = 0;
LONG g_locks = 0;

// The newline must end every line, the last one included, because the test's reader drops text
// that has none after it. A line must not contain one itself.
void Record(const std::wstring& line) { g_log += line + L"\n"; }

// Reads a text property late-bound, as an add-in does.
std::wstring GetText(IDispatch* object, const wchar_t* member) {
  if (!object) return L"<null>";
  DISPID id;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  if (FAILED(object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return L"<no member>";
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  if (FAILED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                            nullptr)))
    return L"<failed>";
  // Copied before VariantClear frees the BSTR. A null BSTR also counts as "<not text>".
  std::wstring text = result.vt == VT_BSTR && result.bstrVal ? result.bstrVal : L"<not text>";
  VariantClear(&result);
  return text;
}

class AddIn final : public IDTExtensibility2 {
 public:
  explicit AddIn(const ClassEntry& c) : class_(c) { InterlockedIncrement(&g_objects); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // IDTExtensibility2 derives from IDispatch, so one pointer serves all three interfaces.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IDTExtensibility2)) {
      *out = static_cast<IDTExtensibility2*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member is gone after delete. The log line is
    // written first, while class_ can still be read.
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) {
      Record(std::wstring(class_.name) + L":Release");
      if (app_) app_->Release();
      InterlockedDecrement(&g_objects);
      delete this;
    }
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Nothing can be called by name here, so the host has to call the connection methods through the
  // interface itself.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // Logs before deciding the result, so a failing connection is recorded too. A start-up
  // connection to version 11.0 gives "Good:OnConnection(1,11.0,Recorder.Good,custom)".
  HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, ext_ConnectMode mode, IDispatch* entry,
                                         SAFEARRAY** custom) override {
    Record(std::wstring(class_.name) + L":OnConnection(" + std::to_wstring(mode) + L"," +
           GetText(application, L"Version") + L"," + GetText(entry, L"ProgID") + L"," +
           (custom && *custom ? L"custom" : L"nocustom") + L")");
    // Returns before the application is stored, so app_ stays null and the last Release has
    // nothing to give back.
    if (class_.kind == Kind::FailConnect) return E_FAIL;
    if (application) {
      app_ = application;
      app_->AddRef();
    }
    return S_OK;
  }
  // Keeps app_; the reference to the application is held until the last Release.
  HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode mode, SAFEARRAY**) override {
    Record(std::wstring(class_.name) + L":OnDisconnection(" + std::to_wstring(mode) + L")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) override {
    Record(std::wstring(class_.name) + L":OnAddInsUpdate");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) override {
    Record(std::wstring(class_.name) + L":OnStartupComplete");
    if (class_.kind == Kind::FailStartup) return E_UNEXPECTED;
    // Lets a C++ exception leave a COM method on purpose: the test expects the host to catch and
    // report it. The line is already in the log by then.
    if (class_.kind == Kind::Throw) throw std::runtime_error("recorder throws");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) override {
    Record(std::wstring(class_.name) + L":OnBeginShutdown");
    return S_OK;
  }

 private:
  // Private, so the object cannot be put on the stack or deleted from outside; Release is the way
  // to end it.
  ~AddIn() = default;
  const ClassEntry& class_;
  IDispatch* app_ = nullptr;
  // Starts at 1, the creator's own reference, which CreateInstance gives back.
  LONG refs_ = 1;
};

class Factory final : public IClassFactory {
 public:
  explicit Factory(const ClassEntry& c) : class_(c) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The new object has count 1, and a successful query makes it 2, so Release leaves 1 for the
    // caller. If the query fails, Release takes it to 0 and destroys the object, which also logs a
    // Release line.
    AddIn* addIn = new AddIn(class_);
    const HRESULT hr = addIn->QueryInterface(riid, out);
    addIn->Release();
    return hr;
  }
  // A lock keeps DllCanUnloadNow at S_FALSE even with no add-in alive, so each TRUE needs a
  // matching FALSE.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&g_locks);
    else
      InterlockedDecrement(&g_locks);
    return S_OK;
  }

 private:
  const ClassEntry& class_;
  LONG refs_ = 1;
};

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A CLSID outside the table, such as the one the tests build from number 9, falls through to
  // CLASS_E_CLASSNOTAVAILABLE.
  for (const ClassEntry& c : kClasses) {
    if (IsEqualCLSID(clsid, c.clsid)) {
      Factory* f = new Factory(c);
      const HRESULT hr = f->QueryInterface(riid, out);
      f->Release();
      return hr;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

static int g_unloadQueries = 0;

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  ++g_unloadQueries;
  return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

extern "C" int RecorderUnloadQueries() { return g_unloadQueries; }

// Points into g_log itself, so it holds only until the next Record or RecorderReset; callers copy
// the text at once.
extern "C" const wchar_t* RecorderLog() { return g_log.c_str(); }

extern "C" void RecorderReset() {
  g_log.clear();
  g_unloadQueries = 0;
}
