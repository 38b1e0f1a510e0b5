/*
 * Implements reference counting and IDispatch for COM objects, and the class factories that create
 * those objects and write their registry keys. A client's CreateInstance call runs through
 * CreateComObject, which binds the new object to its factory and initialises it, and then through
 * ObjQueryInterface. Automation objects go back through that factory pointer to fetch their type
 * information, so they can answer IDispatch calls only once they are bound. Object and lock counts
 * live in the shared ComServer(), which uses them to decide whether the module may unload.
 */
#include "ComObj.h"

#include <new>

#include "Exceptions.h"

namespace vcl {
namespace {

const wchar_t* ThreadingModelName(TThreadingModel model) {
  switch (model) {
    case tmApartment:
      return L"Apartment";
    case tmFree:
      return L"Free";
    case tmBoth:
      return L"Both";
    case tmNeutral:
      return L"Neutral";
    case tmSingle:
      break;
  }
  return nullptr;  // single-threaded classes name no model
}

// Nulls the caller's pointer as well, so a second call on the same field does nothing.
void ReleaseInfo(ITypeInfo*& info) {
  if (info) info->Release();
  info = nullptr;
}

}  // namespace

// --- objects -------------------------------------------------------------------------

TComObject::TComObject() { ComServer().CountObject(true); }

// Runs after the derived destructors, so a TAutoObject has already released its type information
// when the count drops and the server may let the type library go.
TComObject::~TComObject() { ComServer().CountObject(false); }

// The count starts at zero; CreateComObject takes the first reference.
ULONG TComObject::ObjAddRef() noexcept { return ++refCount_; }

ULONG TComObject::ObjRelease() noexcept {
  // The result is kept in a local because refCount_ no longer exists after the delete.
  const ULONG count = --refCount_;
  if (count == 0) delete this;
  return count;
}

HRESULT TComObject::ObjQueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // FindInterface is virtual and may throw; an exception leaving this noexcept method would end
  // the process.
  try {
    void* found = FindInterface(iid);
    if (!found) return E_NOINTERFACE;
    // FindInterface returns a plain pointer, so the client's reference is added here.
    ObjAddRef();
    *out = found;
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

void* TAutoObject::FindInterface(REFIID iid) {
  // Both identifiers give the same pointer, as COM requires one stable IUnknown per object for
  // identity comparisons.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) return DefaultDispatch();
  return nullptr;
}

TAutoObject::~TAutoObject() {
  ReleaseInfo(invokeInfo_);
  ReleaseInfo(dispatchInfo_);
}

// Success is cached in dispatchInfo_; a failure is not remembered, so the next call tries again.
// The cast gives null both for an unbound object and for a factory that is not a
// TAutoObjectFactory.
bool TAutoObject::HasTypeInfo() noexcept {
  if (dispatchInfo_) return true;
  const auto* factory = dynamic_cast<const TAutoObjectFactory*>(Factory());
  if (!factory) return false;
  try {
    factory->GetTypeInfos(&dispatchInfo_, &invokeInfo_);
  } catch (...) {
    ReleaseInfo(invokeInfo_);
    ReleaseInfo(dispatchInfo_);
  }
  return dispatchInfo_ != nullptr;
}

HRESULT TAutoObject::AutoGetTypeInfoCount(UINT* count) noexcept {
  if (!count) return E_POINTER;
  *count = HasTypeInfo() ? 1 : 0;
  return S_OK;
}

HRESULT TAutoObject::AutoGetTypeInfo(UINT index, LCID, ITypeInfo** info) noexcept {
  if (!info) return E_POINTER;
  *info = nullptr;
  // Index 0 is the one valid index, and even that is refused when no type information can be
  // loaded.
  if (index != 0 || !HasTypeInfo()) return DISP_E_BADINDEX;
  *info = dispatchInfo_;
  // The caller gets its own reference; the object keeps the cached one until its destructor.
  dispatchInfo_->AddRef();
  return S_OK;
}

HRESULT TAutoObject::AutoGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept {
  if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!HasTypeInfo()) return E_NOTIMPL;
  // Names are looked up in the same type information that AutoInvoke passes to DispInvoke, so the
  // identifiers returned here match there.
  return DispGetIDsOfNames(invokeInfo_, names, count, ids);
}

HRESULT TAutoObject::AutoInvoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excep, UINT* argErr) noexcept {
  if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!HasTypeInfo()) return E_NOTIMPL;
  try {
    // DispInvoke calls through the virtual table of the pointer it is given, so DefaultDispatch()
    // must return the interface that invokeInfo_ describes.
    return DispInvoke(DefaultDispatch(), invokeInfo_, id, flags, params, result, excep, argErr);
  } catch (...) {
    return E_FAIL;
  }
}

// --- factories -----------------------------------------------------------------------

TComObjectFactory::TComObjectFactory(TComServer& server, TComClassCreator creator, const CLSID& clsid,
                                     std::wstring className, std::wstring description,
                                     TClassInstancing instancing, TThreadingModel threadingModel)
    : className_(std::move(className)),
      description_(std::move(description)),
      server_(server),
      creator_(std::move(creator)),
      clsid_(clsid),
      instancing_(instancing),
      threadingModel_(threadingModel) {}

TComObjectFactory::~TComObjectFactory() = default;

STDMETHODIMP TComObjectFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
  *out = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

// The class manager owns the factory for the module's life.
STDMETHODIMP_(ULONG) TComObjectFactory::AddRef() { return 2; }
// The fixed counts never reach zero and nothing is deleted here, because a unique_ptr in
// TComClassManager owns the factory.
STDMETHODIMP_(ULONG) TComObjectFactory::Release() { return 1; }

// Returns the object with a count of 1, which the caller must release, as CreateInstance does. The
// factory is bound before Initialize so that overrides can use Factory(). The reference is taken
// first too: otherwise a balanced AddRef and Release inside Initialize would bring the count back
// to 0 and delete the object.
TComObject* TComObjectFactory::CreateComObject() {
  if (!creator_) throw Exception(L"The class " + className_ + L" has no creator");
  TComObject* object = creator_();
  if (!object) throw Exception(L"The class " + className_ + L" created no object");
  object->factory_ = this;
  object->ObjAddRef();
  try {
    object->Initialize();
  } catch (...) {
    object->ObjRelease();
    throw;
  }
  return object;
}

STDMETHODIMP TComObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  try {
    TComObject* object = CreateComObject();
    const HRESULT hr = object->ObjQueryInterface(iid, out);
    // Drops the creation reference. After a successful query the count goes from 2 to 1 and the
    // client holds the rest; after a failed one it goes from 1 to 0 and the object is freed.
    object->ObjRelease();
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

STDMETHODIMP TComObjectFactory::LockServer(BOOL lock) {
  server_.CountLock(lock != FALSE);
  return S_OK;
}

// A library named Lib and a class named Cls give "Lib.Cls". ServerName() may have to load the type
// library, so this can raise.
std::wstring TComObjectFactory::ProgID() const {
  if (instancing_ == ciInternal || className_.empty()) return {};
  return server_.ServerName() + L"." + className_;
}

void TComObjectFactory::UpdateRegistry(bool doRegister) {
  // The call is virtual, so an automation class adds its type library keys here as well.
  UpdateClassRegistry(HKEY_LOCAL_MACHINE, L"Software\\Classes", doRegister);
}

void TComObjectFactory::UpdateClassRegistry(HKEY root, const std::wstring& classesPath, bool doRegister) {
  if (instancing_ == ciInternal) return;
  const std::wstring clsid = GuidToString(clsid_);
  const std::wstring classKey = classesPath + L"\\CLSID\\" + clsid;
  // Computed before the first write: if it raises, there is nothing to undo.
  const std::wstring progId = ProgID();
  if (!doRegister) {
    RegRemoveTree(root, classKey);
    if (!progId.empty()) RegRemoveTree(root, classesPath + L"\\" + progId);
    return;
  }
  try {
    RegWriteText(root, classKey, nullptr, description_);
    RegWriteText(root, classKey + L"\\InprocServer32", nullptr, server_.ModuleFileName());
    if (const wchar_t* model = ThreadingModelName(threadingModel_))
      RegWriteText(root, classKey + L"\\InprocServer32", L"ThreadingModel", model);
    if (!progId.empty()) {
      RegWriteText(root, classKey + L"\\ProgID", nullptr, progId);
      RegWriteText(root, classesPath + L"\\" + progId, nullptr, description_);
      RegWriteText(root, classesPath + L"\\" + progId + L"\\CLSID", nullptr, clsid);
    }
  } catch (...) {
    try {
      // The qualified name bypasses overrides and runs the plain removal. A failure in it is
      // swallowed so that the throw below passes on the original error.
      TComObjectFactory::UpdateClassRegistry(root, classesPath, false);
    } catch (...) {
    }
    throw;
  }
}

namespace {

// The class's default interface (not a source interface), add-ref'd; raises.
ITypeInfo* DefaultInterface(ITypeInfo* classInfo, const std::wstring& className) {
  TYPEATTR* attr = nullptr;
  if (FAILED(classInfo->GetTypeAttr(&attr)) || !attr) throw Exception(L"The class has no type attributes");
  // Copied out because attr is invalid after ReleaseTypeAttr.
  const WORD implemented = attr->cImplTypes;
  classInfo->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < implemented; ++i) {
    INT flags = 0;
    HREFTYPE ref = 0;
    ITypeInfo* info = nullptr;
    // The tests run in order, each using what the one before obtained. With implemented types
    // flagged 0, 3 (default and source) and 1 (default), the third is returned.
    if (SUCCEEDED(classInfo->GetImplTypeFlags(i, &flags)) && (flags & IMPLTYPEFLAG_FDEFAULT) &&
        !(flags & IMPLTYPEFLAG_FSOURCE) && SUCCEEDED(classInfo->GetRefTypeOfImplType(i, &ref)) &&
        SUCCEEDED(classInfo->GetRefTypeInfo(ref, &info)) && info)
      return info;
  }
  throw Exception(L"The class " + className + L" has no default interface");
}

}  // namespace

// The base gets empty names, which are then filled from the type library. The server's type
// library must therefore load and describe the class, or construction raises.
TAutoObjectFactory::TAutoObjectFactory(TComServer& server, TComClassCreator creator, const CLSID& clsid,
                                       TClassInstancing instancing, TThreadingModel threadingModel)
    : TComObjectFactory(server, std::move(creator), clsid, L"", L"", instancing, threadingModel) {
  ITypeInfo* classInfo = nullptr;
  if (FAILED(server.TypeLib()->GetTypeInfoOfGuid(clsid, &classInfo)) || !classInfo)
    throw Exception(L"The type library does not describe the class " + GuidToString(clsid));
  try {
    BSTR name = nullptr;
    BSTR doc = nullptr;
    if (SUCCEEDED(classInfo->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr))) {
      // Set before DefaultInterface runs, since its error message names the class.
      if (name) className_ = name;
      if (doc) description_ = doc;
    }
    SysFreeString(name);
    SysFreeString(doc);
    ITypeInfo* intf = DefaultInterface(classInfo, className_);
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(intf->GetTypeAttr(&attr)) && attr) {
      // Keeping the identifier instead of the ITypeInfo means this long-lived factory does not
      // hold the type library in memory.
      dispIntfId_ = attr->guid;
      intf->ReleaseTypeAttr(attr);
    }
    intf->Release();
  } catch (...) {
    classInfo->Release();
    throw;
  }
  classInfo->Release();
}

void TAutoObjectFactory::GetTypeInfos(ITypeInfo** dispatch, ITypeInfo** invoke) const {
  *dispatch = nullptr;
  *invoke = nullptr;
  ITypeInfo* info = nullptr;
  if (FAILED(Server().TypeLib()->GetTypeInfoOfGuid(dispIntfId_, &info)) || !info)
    throw Exception(L"The type library does not describe the interface " + GuidToString(dispIntfId_));
  TYPEATTR* attr = nullptr;
  bool dual = false;
  if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
    dual = attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attr);
  }
  // A dual interface is invoked through its virtual table, which index -1 describes.
  HREFTYPE vtable = 0;
  if (dual && SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable)))
    info->GetRefTypeInfo(vtable, invoke);
  // Without a separate virtual table view both results are the same object. It needs a second
  // reference because TAutoObject releases the two pointers separately.
  if (!*invoke) {
    *invoke = info;
    info->AddRef();
  }
  *dispatch = info;
}

void TAutoObjectFactory::UpdateClassRegistry(HKEY root, const std::wstring& classesPath, bool doRegister) {
  TComObjectFactory::UpdateClassRegistry(root, classesPath, doRegister);
  // Removal is complete at this point: the base deleted the whole class key, including the TypeLib
  // and Version subkeys written below.
  if (!doRegister || Instancing() == ciInternal) return;
  try {
    TLIBATTR* attr = nullptr;
    ITypeLib* lib = Server().TypeLib();
    if (FAILED(lib->GetLibAttr(&attr)) || !attr) throw Exception(L"The type library has no attributes");
    const TLIBATTR libAttr = *attr;
    lib->ReleaseTLibAttr(attr);
    const std::wstring classKey = classesPath + L"\\CLSID\\" + GuidToString(ClassID());
    RegWriteText(root, classKey + L"\\TypeLib", nullptr, GuidToString(libAttr.guid));
    RegWriteText(root, classKey + L"\\Version", nullptr,
                 std::to_wstring(libAttr.wMajorVerNum) + L"." + std::to_wstring(libAttr.wMinorVerNum));
  } catch (...) {
    try {
      // Also takes back the keys that the base call above wrote successfully.
      TComObjectFactory::UpdateClassRegistry(root, classesPath, false);
    } catch (...) {
    }
    throw;
  }
}

}  // namespace vcl
