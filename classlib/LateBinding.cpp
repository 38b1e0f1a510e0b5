/*
 * Resolves a member name to its dispatch id, then invokes it, handing back the first failing
 * HRESULT.
 */
#include "LateBinding.h"

namespace vcl {

HRESULT DispatchInvoke(IDispatch* object, const wchar_t* member, WORD flags, VARIANT* result, VARIANT* args,
                       UINT argCount) {
  VariantInit(result);
  if (!object) return E_POINTER;
  DISPID id;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // IDispatch takes arguments last first, so f(a, b) needs args to hold b, then a.
  DISPPARAMS params{args, nullptr, argCount, 0};
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

}  // namespace vcl
