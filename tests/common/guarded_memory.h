#pragma once
// Freed memory usually still reads the same, so a use after free passes unseen. Guarded
// objects get pages of their own inside one reserved region; their delete makes the pages
// inaccessible instead of freeing them, so every later touch faults, a second delete too.
// A vectored handler counts faults in the region before any handler of the caller sees
// them, so a touch that a hook or window procedure swallows still shows.
//
// What is guarded: every allocation while a GuardedObjects scope lives, and objects of the
// sizes named with Guard or a GuardedPages scope (cheap enough for a whole host session).
//
// The replaced global operators are defined once per test program:
//   VLMTEST_GUARDED_OPERATORS
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <new>

namespace vlmtest {
namespace guarded_memory {

constexpr size_t kPage = 4096;
constexpr size_t kHeader = 16;  // the block's size, before what new returns; keeps 16-byte alignment
// Reserved once; a 32-bit process has room for less (the i686 build only compiles and links).
constexpr size_t kRegion = sizeof(void*) == 8 ? size_t(8) << 30 : size_t(256) << 20;
constexpr int kMaxSizes = 32;

inline std::atomic<int> g_scopes{0};
inline std::atomic<char*> g_base{nullptr};
inline std::atomic<size_t> g_used{0};
inline std::atomic<long> g_count{0};
inline std::atomic<size_t> g_sizes[kMaxSizes];
inline std::atomic<int> g_sizeCount{0};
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

// One reservation for every guarded block: telling ours from the heap's is a range test.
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

inline bool Owns(const void* p) noexcept {
  const char* base = g_base.load();
  return base && p >= base && p < base + kRegion;
}

inline bool Wanted(size_t size) noexcept {
  if (g_scopes.load() > 0) return true;
  const int count = g_sizeCount.load();
  for (int i = 0; i < count; ++i)
    if (g_sizes[i].load() == size) return true;
  return false;
}

inline size_t Span(size_t size) noexcept { return (size + kHeader + kPage - 1) / kPage * kPage; }

// Not inlined into the operators, where the compiler would take the header for a bounds error.
[[gnu::noinline]] inline void* Allocate(size_t size) noexcept {
  if (Wanted(size)) {
    if (char* base = Region()) {
      const size_t span = Span(size);
      const size_t offset = g_used.fetch_add(span);
      if (offset + span <= kRegion && VirtualAlloc(base + offset, span, MEM_COMMIT, PAGE_READWRITE)) {
        *reinterpret_cast<size_t*>(base + offset) = size;
        ++g_count;
        return base + offset + kHeader;
      }
    }
  }
  return std::malloc(size ? size : 1);
}

[[gnu::noinline]] inline void Release(void* pointer) noexcept {
  if (!pointer) return;
  if (Owns(pointer)) {
    char* block = static_cast<char*>(pointer) - kHeader;
    DWORD old = 0;
    // Reading the size faults on a second delete.
    VirtualProtect(block, Span(*reinterpret_cast<size_t*>(block)), PAGE_NOACCESS, &old);
    return;
  }
  std::free(pointer);
}

// From now on, allocations of this size get pages of their own.
inline void Guard(size_t size) {
  Region();
  const int count = g_sizeCount.load();
  for (int i = 0; i < count; ++i)
    if (g_sizes[i].load() == size) return;
  if (count >= kMaxSizes) std::abort();
  g_sizes[count].store(size);
  g_sizeCount.store(count + 1);
}
// No more guarded sizes (what was guarded stays guarded).
inline void ClearSizes() noexcept { g_sizeCount.store(0); }
// The block was guarded and has been deleted: every touch of it faults.
inline bool IsFreedGuarded(const void* object) noexcept {
  if (!Owns(object)) return false;
  MEMORY_BASIC_INFORMATION info{};
  if (!VirtualQuery(object, &info, sizeof(info))) return false;
  return info.State == MEM_COMMIT && info.Protect == PAGE_NOACCESS;
}
// Allocations that got pages of their own so far.
inline size_t GuardedCount() noexcept { return size_t(g_count.load()); }
// Touches of freed guarded pages so far.
inline size_t FaultsSeen() noexcept { return size_t(g_faults.load()); }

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

// Objects of the given sizes made while it lives are guarded; at its end the sizes guarded
// before it are guarded again. One at a time.
class GuardedPages {
 public:
  explicit GuardedPages(std::initializer_list<size_t> sizes) {
    using namespace guarded_memory;
    savedCount_ = g_sizeCount.load();
    for (int i = 0; i < savedCount_; ++i) saved_[i] = g_sizes[i].load();
    for (size_t size : sizes) Guard(size);
    State() = {g_faults.load(), g_count.load()};
  }
  ~GuardedPages() {
    using namespace guarded_memory;
    ClearSizes();
    for (int i = 0; i < savedCount_; ++i) Guard(saved_[i]);
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  // Faults on freed guarded pages, and objects that got pages of their own, since arming.
  static int Faults() noexcept { return int(guarded_memory::g_faults.load() - State().faults); }
  static int Guarded() noexcept { return int(guarded_memory::g_count.load() - State().count); }

 private:
  struct Since {
    long faults;
    long count;
  };
  static Since& State() noexcept {
    static Since since{0, 0};
    return since;
  }
  size_t saved_[guarded_memory::kMaxSizes] = {};
  int savedCount_ = 0;
};

}  // namespace vlmtest

#define VLMTEST_GUARDED_OPERATORS                                                                                 \
  void* operator new(std::size_t size) {                                                                        \
    if (void* p = vlmtest::guarded_memory::Allocate(size)) return p;                                            \
    throw std::bad_alloc();                                                                                     \
  }                                                                                                             \
  void* operator new[](std::size_t size) { return operator new(size); }                                         \
  void* operator new(std::size_t size, const std::nothrow_t&) noexcept {                                        \
    return vlmtest::guarded_memory::Allocate(size);                                                             \
  }                                                                                                             \
  void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {                                      \
    return vlmtest::guarded_memory::Allocate(size);                                                             \
  }                                                                                                             \
  void operator delete(void* p) noexcept { vlmtest::guarded_memory::Release(p); }                               \
  void operator delete[](void* p) noexcept { vlmtest::guarded_memory::Release(p); }                             \
  void operator delete(void* p, std::size_t) noexcept { vlmtest::guarded_memory::Release(p); }                  \
  void operator delete[](void* p, std::size_t) noexcept { vlmtest::guarded_memory::Release(p); }                \
  void operator delete(void* p, const std::nothrow_t&) noexcept { vlmtest::guarded_memory::Release(p); }        \
  void operator delete[](void* p, const std::nothrow_t&) noexcept { vlmtest::guarded_memory::Release(p); }
