#pragma once
// Freed memory that cannot be read. While a GuardedHeap lives, every allocation of the
// program gets pages of its own, and a delete takes all access from them instead of
// giving them back: any later touch faults at once. A fault that a caller of a window
// procedure swallows is still counted. Include this in one source file of a program
// only: it replaces the program's operator new and delete.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vlmtest {
namespace guarded_heap {

constexpr size_t kRegion = sizeof(void*) == 8 ? (size_t{1} << 30) : (size_t{64} << 20);
constexpr size_t kPage = 4096;
constexpr size_t kHeader = 16;  // the block's size, and the object's alignment

inline std::atomic<bool> g_on{false};
inline std::atomic<char*> g_base{nullptr};
inline std::atomic<size_t> g_used{0};
inline std::atomic<long> g_faults{0};

inline bool Inside(const void* p) noexcept {
  const char* base = g_base.load();
  return base && p >= base && p < base + kRegion;
}

inline LONG CALLBACK Watch(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2 &&
      Inside(reinterpret_cast<const void*>(record->ExceptionInformation[1])))
    ++g_faults;
  return EXCEPTION_CONTINUE_SEARCH;
}

inline char* Base() noexcept {
  if (char* base = g_base.load()) return base;
  char* made = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
  char* expected = nullptr;
  if (!g_base.compare_exchange_strong(expected, made)) {
    if (made) VirtualFree(made, 0, MEM_RELEASE);
    return expected;
  }
  AddVectoredExceptionHandler(1, Watch);
  return made;
}

inline void* Allocate(size_t size) {
  if (g_on.load(std::memory_order_relaxed)) {
    const size_t bytes = (size + kHeader + kPage - 1) / kPage * kPage;
    if (char* base = Base()) {
      const size_t at = g_used.fetch_add(bytes);
      if (at + bytes <= kRegion) {
        if (auto* block = static_cast<char*>(VirtualAlloc(base + at, bytes, MEM_COMMIT, PAGE_READWRITE))) {
          *reinterpret_cast<size_t*>(block) = bytes;
          return block + kHeader;
        }
      }
    }
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

inline void Release(void* p) noexcept {
  if (!p) return;
  if (!Inside(p)) {
    std::free(p);
    return;
  }
  char* block = static_cast<char*>(p) - kHeader;
  DWORD old = 0;
  VirtualProtect(block, *reinterpret_cast<size_t*>(block), PAGE_NOACCESS, &old);
}

}  // namespace guarded_heap

// Allocations made while it lives stay unreadable once freed.
class GuardedHeap {
 public:
  GuardedHeap() {
    guarded_heap::Base();
    faultsBefore_ = guarded_heap::g_faults.load();
    guarded_heap::g_on = true;
  }
  ~GuardedHeap() { guarded_heap::g_on = false; }
  GuardedHeap(const GuardedHeap&) = delete;
  GuardedHeap& operator=(const GuardedHeap&) = delete;
  // Touches of freed guarded memory since it was made.
  long Faults() const noexcept { return guarded_heap::g_faults.load() - faultsBefore_; }
  static bool Works() noexcept { return guarded_heap::g_base.load() != nullptr; }

 private:
  long faultsBefore_ = 0;
};

}  // namespace vlmtest

void* operator new(size_t size) { return vlmtest::guarded_heap::Allocate(size); }
void* operator new[](size_t size) { return vlmtest::guarded_heap::Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return vlmtest::guarded_heap::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return vlmtest::guarded_heap::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { vlmtest::guarded_heap::Release(p); }
void operator delete[](void* p) noexcept { vlmtest::guarded_heap::Release(p); }
void operator delete(void* p, size_t) noexcept { vlmtest::guarded_heap::Release(p); }
void operator delete[](void* p, size_t) noexcept { vlmtest::guarded_heap::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { vlmtest::guarded_heap::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { vlmtest::guarded_heap::Release(p); }
