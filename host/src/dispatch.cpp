/*
 * Implements the IDispatch plumbing once for derived automation objects. Names are resolved
 * through the derived class's Members table, and Invoke evens out its optional arguments before it
 * passes the id to Call. Lifetime follows the reference count.
 */
#include "dispatch.h"

namespace xlhost {

HRESULT STDMETHODCALLTYPE DispatchObject::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || Answers(riid)) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DispatchObject::AddRef() { return InterlockedIncrement(&refs_); }

ULONG STDMETHODCALLTYPE DispatchObject::Release() {
  // The local copy is returned because refs_ is gone once the object has deleted itself.
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return n;
}

// Answers that there is no type information, so callers have to bind by name.
HRESULT STDMETHODCALLTYPE DispatchObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT STDMETHODCALLTYPE DispatchObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                                        DISPID* ids) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids || count == 0) return E_INVALIDARG;
  HRESULT hr = S_OK;
  // Every id starts as unknown, so those not resolved below make the call fail. With two names and
  // a known member, ids[0] is valid, ids[1] stays DISPID_UNKNOWN and the result is
  // DISP_E_UNKNOWNNAME.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // Only the member name is looked up; argument names are not supported.
  if (names[0]) {
    for (const Member& m : Members()) {
      if (_wcsicmp(m.name, names[0]) == 0) {
        ids[0] = m.id;
        break;
      }
    }
  }
  for (UINT i = 0; i < count; ++i)
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  return hr;
}

HRESULT STDMETHODCALLTYPE DispatchObject::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                                 VARIANT* result, EXCEPINFO*, UINT* argError) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (argError) *argError = 0;
  DISPPARAMS none{};
  // The result is initialised, not cleared, so a previous value in it is not freed; Call starts
  // from VT_EMPTY.
  if (result) VariantInit(result);
  return Call(id, flags, params ? *params : none, result);
}

}  // namespace xlhost
