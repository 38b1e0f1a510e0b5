#pragma once
// COM objects of the class library: the counted object base, the automation object
// that answers IDispatch from the type library, and the class factories.
#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <functional>
#include <string>

#include "classlib/ComServer.h"

namespace vcl {

class TComObjectFactory;

// A reference-counted COM object; counted as alive in the COM server from
// construction to destruction.
class TComObject {
 public:
  TComObject();
  virtual ~TComObject();
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;

  ULONG ObjAddRef() noexcept;
  ULONG ObjRelease() noexcept;  // frees the object at zero
  HRESULT ObjQueryInterface(REFIID iid, void** out) noexcept;

  TComObjectFactory* Factory() const { return factory_; }
  // Run by the factory after construction, so that virtual calls reach overrides.
  virtual void Initialize() {}

 protected:
  // The interface pointer for an interface identifier, or null; derived classes add
  // theirs and fall back on the base. IID_IUnknown must give the identity.
  virtual void* FindInterface(REFIID iid) = 0;

 private:
  friend class TComObjectFactory;
  std::atomic<ULONG> refCount_{0};
  TComObjectFactory* factory_ = nullptr;
};

// An automation object: IDispatch is answered from the type information of the
// factory's default interface.
class TAutoObject : public TComObject {
 public:
  ~TAutoObject() override;
  HRESULT AutoGetTypeInfoCount(UINT* count) noexcept;
  HRESULT AutoGetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) noexcept;
  HRESULT AutoGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) noexcept;
  HRESULT AutoInvoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* excep, UINT* argErr) noexcept;

 protected:
  // The interface whose type information IDispatch answers with; also the identity.
  virtual IDispatch* DefaultDispatch() = 0;
  void* FindInterface(REFIID iid) override;

 private:
  // Loads the default interface's type information on first use; false without it.
  bool HasTypeInfo() noexcept;

  ITypeInfo* dispatchInfo_ = nullptr;
  ITypeInfo* invokeInfo_ = nullptr;
};

// Adds a dual interface to an automation object class and makes it the default:
// its seven operations are the automation object's.
template <class Base, class Intf, const IID& IntfId>
class TAutoInterface : public Base, public Intf {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return this->ObjQueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return this->ObjAddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return this->ObjRelease(); }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return this->AutoGetTypeInfoCount(count); }
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return this->AutoGetTypeInfo(index, lcid, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return this->AutoGetIDsOfNames(iid, names, count, lcid, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) override {
    return this->AutoInvoke(id, iid, lcid, flags, params, result, excep, argErr);
  }

 protected:
  IDispatch* DefaultDispatch() override { return static_cast<Intf*>(this); }
  void* FindInterface(REFIID iid) override {
    if (IsEqualIID(iid, IntfId)) return static_cast<Intf*>(this);
    return Base::FindInterface(iid);
  }
};

using TComClassCreator = std::function<TComObject*()>;

// The creator of a COM class.
template <class T>
TComClassCreator ComClass() {
  return []() -> TComObject* { return new T(); };
}

enum TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };
enum TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth, tmNeutral };

// The class factory of one COM class. Owned by the class manager; references held
// by clients do not keep it alive, LockServer keeps the server loaded.
class TComObjectFactory : public IClassFactory {
 public:
  TComObjectFactory(TComServer& server, TComClassCreator creator, const CLSID& clsid, std::wstring className,
                    std::wstring description, TClassInstancing instancing, TThreadingModel threadingModel);
  virtual ~TComObjectFactory();
  TComObjectFactory(const TComObjectFactory&) = delete;
  TComObjectFactory& operator=(const TComObjectFactory&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;

  TComServer& Server() const { return server_; }
  const CLSID& ClassID() const { return clsid_; }
  const std::wstring& ClassName() const { return className_; }
  const std::wstring& Description() const { return description_; }
  TClassInstancing Instancing() const { return instancing_; }
  TThreadingModel ThreadingModel() const { return threadingModel_; }
  // The server name, a point and the class name; empty for an internal class.
  std::wstring ProgID() const;

  // Machine-wide registration of the class (HKEY_LOCAL_MACHINE\Software\Classes); raises.
  virtual void UpdateRegistry(bool doRegister);
  // The class and ProgID keys under the given classes root; raises, and on a failed
  // registration removes what it wrote.
  virtual void UpdateClassRegistry(HKEY root, const std::wstring& classesPath, bool doRegister);

  // Creates an object without a client reference: constructed, bound, initialised.
  TComObject* CreateComObject();

 protected:
  std::wstring className_;
  std::wstring description_;

 private:
  TComServer& server_;
  TComClassCreator creator_;
  CLSID clsid_;
  TClassInstancing instancing_;
  TThreadingModel threadingModel_;
};

// The factory of an automation class described by the server's type library: its name
// and description are the coclass's, its objects answer from the default interface.
class TAutoObjectFactory : public TComObjectFactory {
 public:
  TAutoObjectFactory(TComServer& server, TComClassCreator creator, const CLSID& clsid,
                     TClassInstancing instancing, TThreadingModel threadingModel);

  const IID& DispIntfID() const { return dispIntfId_; }
  // The default interface as clients see it (the dispatch view of a dual interface)
  // and the view used to invoke members (its virtual table); both add-ref'd; raises.
  void GetTypeInfos(ITypeInfo** dispatch, ITypeInfo** invoke) const;

  void UpdateClassRegistry(HKEY root, const std::wstring& classesPath, bool doRegister) override;

 private:
  IID dispIntfId_{};
};

}  // namespace vcl
