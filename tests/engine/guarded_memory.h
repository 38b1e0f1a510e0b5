#pragma once
// Makes a use after free fault at once instead of reading what the freed memory still
// holds. While a GuardedObjects scope lives, every allocation gets pages of its own; its
// delete makes them inaccessible, so any later touch of the object faults.
//
// Replaces the program's operator new and delete: include it in one source file of a test
// program only.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vlmtest {
namespace guarded_memory {

constexpr size_t kPage = 4096;
constexpr size_t kHeader = 16;  // the size of the block, before what new returns
// Reserved once; a 32-bit process has room for less.
constexpr size_t kRegion = sizeof(void*) == 8 ? size_t(4096) << 20 : size_t(256) << 20;

inline std::atomic<int> g_scopes{0};
inline std::atomic<char*> g_base{nullptr};
inline std::atomic<size_t> g_used{0};
// Touches of guarded memory after its delete, counted even when the caller of a window
// procedure swallows the fault.
inline std::atomic<long> g_faults{0};

inline LONG CALLBACK CountFault(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  const char* base = g_base.load();
  const auto* at = reinterpret_cast<const char*>(record->NumberParameters >= 2 ? record->ExceptionInformation[1] : 0);
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && base && at >= base && at < base + kRegion) ++g_faults;
  return EXCEPTION_CONTINUE_SEARCH;
}

inline char* Region() noexcept {
  char* base = g_base.load();
  if (base) return base;
  auto* reserved = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
  if (!reserved) return nullptr;
  char* expected = nullptr;
  if (!g_base.compare_exchange_strong(expected, reserved)) {
    VirtualFree(reserved, 0, MEM_RELEASE);
    return expected;
  }
  AddVectoredExceptionHandler(1, CountFault);
  return reserved;
}

inline size_t Span(size_t size) noexcept { return (size + kHeader + kPage - 1) / kPage * kPage; }

inline void* Allocate(size_t size) noexcept {
  if (g_scopes.load() > 0) {
    if (char* base = Region()) {
      const size_t span = Span(size);
      const size_t offset = g_used.fetch_add(span);
      if (offset + span <= kRegion && VirtualAlloc(base + offset, span, MEM_COMMIT, PAGE_READWRITE)) {
        *reinterpret_cast<size_t*>(base + offset) = size;
        return base + offset + kHeader;
      }
    }
  }
  return std::malloc(size ? size : 1);
}

inline void Release(void* pointer) noexcept {
  if (!pointer) return;
  char* base = g_base.load();
  auto* p = static_cast<char*>(pointer);
  if (base && p >= base && p < base + kRegion) {
    char* block = p - kHeader;
    DWORD old = 0;
    VirtualProtect(block, Span(*reinterpret_cast<size_t*>(block)), PAGE_NOACCESS, &old);
    return;
  }
  std::free(pointer);
}

}  // namespace guarded_memory

// Objects made while it lives are guarded.
class GuardedObjects {
 public:
  GuardedObjects() : faultsBefore_(guarded_memory::g_faults.load()) {
    guarded_memory::Region();
    ++guarded_memory::g_scopes;
  }
  ~GuardedObjects() { --guarded_memory::g_scopes; }
  GuardedObjects(const GuardedObjects&) = delete;
  GuardedObjects& operator=(const GuardedObjects&) = delete;
  // Whether the region could be reserved, and the faults counted since the scope began.
  static bool Works() noexcept { return guarded_memory::g_base.load() != nullptr; }
  long Faults() const noexcept { return guarded_memory::g_faults.load() - faultsBefore_; }

 private:
  long faultsBefore_;
};

}  // namespace vlmtest

void* operator new(size_t size) {
  void* p = vlmtest::guarded_memory::Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) {
  void* p = vlmtest::guarded_memory::Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return vlmtest::guarded_memory::Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return vlmtest::guarded_memory::Allocate(size); }
void operator delete(void* p) noexcept { vlmtest::guarded_memory::Release(p); }
void operator delete[](void* p) noexcept { vlmtest::guarded_memory::Release(p); }
void operator delete(void* p, size_t) noexcept { vlmtest::guarded_memory::Release(p); }
void operator delete[](void* p, size_t) noexcept { vlmtest::guarded_memory::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { vlmtest::guarded_memory::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { vlmtest::guarded_memory::Release(p); }
