#pragma once
// Addresses that a message from another process may carry: none of them is a record
// that this process could read or write, or a procedure it could call.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace vlmtest {

struct BadAddress {
  const char* name;
  LPARAM value;
};

class BadAddresses {
 public:
  BadAddresses() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    // Taken from the top of the address space, where the ordinary allocations that
    // follow do not go, so that the address stays free.
    freed_ = VirtualAlloc(nullptr, page_, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
    VirtualFree(freed_, 0, MEM_RELEASE);
    readOnly_ = VirtualAlloc(nullptr, page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    // Looks like a record whose fields are all set, so that only the page's protection
    // keeps a handler from writing it.
    std::memset(readOnly_, 0x11, page_);
    DWORD old = 0;
    VirtualProtect(readOnly_, page_, PAGE_READONLY, &old);
    noAccess_ = VirtualAlloc(nullptr, page_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    guard_ = VirtualAlloc(nullptr, page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD);
    // A committed page followed by a reserved one: a record that starts near the end of
    // the first runs into the second.
    edge_ = VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE, PAGE_NOACCESS);
    VirtualAlloc(edge_, page_, MEM_COMMIT, PAGE_READWRITE);
  }
  ~BadAddresses() {
    for (void* block : {readOnly_, noAccess_, guard_, edge_})
      if (block) VirtualFree(block, 0, MEM_RELEASE);
  }
  BadAddresses(const BadAddresses&) = delete;
  BadAddresses& operator=(const BadAddresses&) = delete;

  LPARAM Freed() const { return reinterpret_cast<LPARAM>(freed_); }
  LPARAM ReadOnly() const { return reinterpret_cast<LPARAM>(readOnly_); }
  LPARAM NoAccess() const { return reinterpret_cast<LPARAM>(noAccess_); }
  LPARAM Guard() const { return reinterpret_cast<LPARAM>(guard_); }
  // The last four committed bytes, then the reserved page.
  LPARAM Straddling() const { return reinterpret_cast<LPARAM>(static_cast<char*>(edge_) + page_ - 4); }

  // Where no record of more than four bytes may be read from.
  std::vector<BadAddress> Unreadable() const {
    return {{"one", 1},
            {"freed page", Freed()},
            {"no-access page", NoAccess()},
            {"guard page", Guard()},
            {"record running into a reserved page", Straddling()}};
  }
  // Where no record may be written to: the unreadable ones and a read-only page.
  std::vector<BadAddress> Unwritable() const {
    std::vector<BadAddress> all = Unreadable();
    all.push_back({"read-only page", ReadOnly()});
    return all;
  }

 private:
  SIZE_T page_ = 4096;
  void* freed_ = nullptr;
  void* readOnly_ = nullptr;
  void* noAccess_ = nullptr;
  void* guard_ = nullptr;
  void* edge_ = nullptr;
};

// Data that is no procedure, for the variables a chain message points at.
inline WNDPROC DataAsProcedure() {
  static int data[16] = {};
  return reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(data));
}

}  // namespace vlmtest
