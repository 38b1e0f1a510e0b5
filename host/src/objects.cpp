/*
 * Answers the calls by name that add-ins make on the application object, its add-in collection and
 * the collection's entries. Members ties each name to a DISPID and Call acts on that number, so a
 * new member needs both. From the application, COMAddIns leads to the collection and Item to one
 * entry. Values are read from the host's state at the time of the call. The one write, Connect,
 * goes to Host::Impl::SetConnected and so can load or unload an add-in during the call. Without a
 * host, Call answers RPC_E_DISCONNECTED.
 */
#include "objects.h"

namespace xlhost {
namespace {

// One numbering serves all three classes. It starts at 1 because DISPID_VALUE, used for Item, is
// 0.
enum : DISPID {
  kVersion = 1,
  kHwnd,
  kName,
  kCOMAddIns,
  kCount,
  kConnect,
  kProgID,
  kDescription,
};

HRESULT ReturnText(VARIANT* result, const std::wstring& text) {
  // A null result means the caller does not want the value, which is no error.
  if (!result) return S_OK;
  result->vt = VT_BSTR;
  result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return result->bstrVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnLong(VARIANT* result, LONG value) {
  if (result) {
    result->vt = VT_I4;
    result->lVal = value;
  }
  return S_OK;
}

HRESULT ReturnObject(VARIANT* result, IDispatch* object) {
  if (result) {
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    // The caller owns the reference in the VARIANT and drops it when clearing it. The object must
    // not be null.
    object->AddRef();
  }
  return S_OK;
}

// The value of a property put: the argument named DISPID_PROPERTYPUT (or the only one).
VARIANT* PutValue(DISPPARAMS& params) {
  if (params.cArgs != 1 || !params.rgvarg) return nullptr;
  return &params.rgvarg[0];
}

}  // namespace

std::span<const DispatchObject::Member> ApplicationObject::Members() const {
  static const Member members[] = {
      {L"Version", kVersion}, {L"Hwnd", kHwnd}, {L"Name", kName}, {L"COMAddIns", kCOMAddIns}};
  return members;
}

bool ApplicationObject::Answers(REFIID riid) const { return IsEqualIID(riid, IID_ExcelApplication); }

HRESULT ApplicationObject::Call(DISPID id, WORD flags, DISPPARAMS&, VARIANT* result) {
  if (!host_) return RPC_E_DISCONNECTED;
  if (!IsGet(flags)) return DISP_E_MEMBERNOTFOUND;
  switch (id) {
    case kVersion:
      return ReturnText(result, host_->options.version);
    case kHwnd:
      // A Long, as the host's object model has it; window handles fit in 32 bits.
      return ReturnLong(result, static_cast<LONG>(reinterpret_cast<LONG_PTR>(host_->main)));
    case kName:
      return ReturnText(result, L"Microsoft Excel");
    case kCOMAddIns:
      return ReturnObject(result, host_->addIns);
  }
  return DISP_E_MEMBERNOTFOUND;
}

std::span<const DispatchObject::Member> AddInsObject::Members() const {
  static const Member members[] = {{L"Count", kCount}, {L"Item", DISPID_VALUE}};
  return members;
}

HRESULT AddInsObject::Call(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result) {
  if (!host_) return RPC_E_DISCONNECTED;
  if (!IsGet(flags)) return DISP_E_MEMBERNOTFOUND;
  // Counts every add-in on record, connected or not.
  if (id == kCount) return ReturnLong(result, static_cast<LONG>(host_->records.size()));
  if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
  if (params.cArgs != 1 || !params.rgvarg) return DISP_E_BADPARAMCOUNT;
  // Item takes a 1-based index or a ProgID.
  VARIANT arg;
  VariantInit(&arg);
  AddInRecord* found = nullptr;
  // The type test keeps text out of this branch: the string "1" would convert to a number but is
  // meant as a ProgID. Number 1 picks records[0], while 0 or a number above the count leaves found
  // null and ends in DISP_E_BADINDEX.
  if (SUCCEEDED(VariantChangeType(&arg, &params.rgvarg[0], 0, VT_I4)) && params.rgvarg[0].vt != VT_BSTR) {
    const LONG index = arg.lVal;
    if (index >= 1 && static_cast<size_t>(index) <= host_->records.size())
      found = host_->records[index - 1].get();
  } else if (SUCCEEDED(VariantChangeType(&arg, &params.rgvarg[0], 0, VT_BSTR))) {
    // A null BSTR stands for an empty string, but a std::wstring cannot be built from a null
    // pointer.
    found = host_->Find(arg.bstrVal ? arg.bstrVal : L"");
  } else {
    VariantClear(&arg);
    return DISP_E_TYPEMISMATCH;
  }
  // Only now, since Find reads the string that arg owns.
  VariantClear(&arg);
  if (!found) return DISP_E_BADINDEX;
  return ReturnObject(result, found->entry);
}

std::span<const DispatchObject::Member> AddInEntryObject::Members() const {
  static const Member members[] = {{L"Connect", kConnect}, {L"ProgID", kProgID}, {L"Description", kDescription}};
  return members;
}

HRESULT AddInEntryObject::Call(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result) {
  if (!host_ || !record_) return RPC_E_DISCONNECTED;
  // The put comes first, because the test below turns away everything that is not a get.
  if (id == kConnect && IsPut(flags)) {
    VARIANT* value = PutValue(params);
    if (!value) return DISP_E_BADPARAMCOUNT;
    VARIANT b;
    VariantInit(&b);
    // Numbers are accepted too: 0 disconnects, any other value connects.
    if (FAILED(VariantChangeType(&b, value, 0, VT_BOOL))) return DISP_E_TYPEMISMATCH;
    // An add-in may disconnect itself from its own code: its library must outlive the call.
    return host_->SetConnected(*record_, b.boolVal != VARIANT_FALSE, true);
  }
  if (!IsGet(flags)) return DISP_E_MEMBERNOTFOUND;
  switch (id) {
    case kConnect:
      if (result) {
        result->vt = VT_BOOL;
        result->boolVal = record_->info.connected ? VARIANT_TRUE : VARIANT_FALSE;
      }
      return S_OK;
    case kProgID:
      return ReturnText(result, record_->info.progId);
    case kDescription:
      return ReturnText(result, record_->info.description);
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace xlhost
