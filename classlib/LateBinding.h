#pragma once
// Late-bound calls on automation objects by member name.
#include <windows.h>
#include <oaidl.h>

namespace vcl {

// Looks the member up by name and invokes it with the user-default locale; result is
// initialised first, so the caller may always VariantClear it.
HRESULT DispatchInvoke(IDispatch* object, const wchar_t* member, WORD flags, VARIANT* result,
                       VARIANT* args = nullptr, UINT argCount = 0);

}  // namespace vcl
