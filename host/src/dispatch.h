/*
 * Base class for late-bound objects: a derived class supplies Members and Call, and the base
 * answers COM's questions from them. GetIDsOfNames turns a name into an id of the table, and
 * Invoke brings that id to Call.
 */
#pragma once
// Minimal late-bound automation object: a name table and one call entry.
#include <windows.h>
#include <oaidl.h>

#include <span>

namespace xlhost {

class DispatchObject : public IDispatch {
 public:
  struct Member {
    const wchar_t* name;
    DISPID id;
  };

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT* argError) override;

 protected:
  // Protected because Release deletes the object; it must therefore be created with new.
  virtual ~DispatchObject() = default;
  virtual std::span<const Member> Members() const = 0;
  virtual HRESULT Call(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result) = 0;
  // Further interfaces answered with this same object.
  virtual bool Answers(REFIID) const { return false; }

  // A method call counts as a read, since automation callers often set both flags for a property
  // with a value.
  static bool IsGet(WORD flags) { return (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0; }
  static bool IsPut(WORD flags) { return (flags & DISPATCH_PROPERTYPUT) != 0; }

 private:
  // Starts at 1: the creator owns the first reference and has to release it.
  LONG refs_ = 1;
};

}  // namespace xlhost
