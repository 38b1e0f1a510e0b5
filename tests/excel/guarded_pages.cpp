#include "guarded_pages.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace guarded_pages {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHeader = 16;  // the block's size; keeps the object 16-byte aligned
#ifdef _WIN64
constexpr size_t kRegion = size_t(8) << 30;
#else
constexpr size_t kRegion = size_t(256) << 20;  // the i686 build only compiles and links
#endif
constexpr int kMaxSizes = 32;

std::atomic<char*> g_base{nullptr};
std::atomic<size_t> g_next{0};
std::atomic<size_t> g_count{0};
std::atomic<size_t> g_sizes[kMaxSizes];
std::atomic<int> g_sizeCount{0};
std::atomic<size_t> g_faults{0};

LONG CALLBACK CountFault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
    const char* address = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    const char* base = g_base.load();
    if (base && address >= base && address < base + kRegion) ++g_faults;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

char* Base() {
  char* base = g_base.load();
  if (base) return base;
  // One reservation for every guarded block: telling ours from the heap's is a range test.
  auto* reserved = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_NOACCESS));
  char* expected = nullptr;
  if (!g_base.compare_exchange_strong(expected, reserved)) {
    VirtualFree(reserved, 0, MEM_RELEASE);
    return expected;
  }
  AddVectoredExceptionHandler(1, CountFault);
  return reserved;
}

bool Wanted(size_t size) {
  const int count = g_sizeCount.load();
  for (int i = 0; i < count; ++i)
    if (g_sizes[i].load() == size) return true;
  return false;
}

bool Owns(const void* p) {
  const char* base = g_base.load();
  return base && p >= base && p < base + kRegion;
}

void* Allocate(size_t size) {
  char* base = Base();
  if (!base) return nullptr;
  const size_t total = (size + kHeader + kPage - 1) / kPage * kPage;
  const size_t offset = g_next.fetch_add(total);
  if (offset + total > kRegion) return nullptr;
  char* block = base + offset;
  if (!VirtualAlloc(block, total, MEM_COMMIT, PAGE_READWRITE)) return nullptr;
  *reinterpret_cast<size_t*>(block) = total;
  ++g_count;
  return block + kHeader;
}

void Release(void* p) {
  char* block = static_cast<char*>(p) - kHeader;
  const size_t total = *reinterpret_cast<size_t*>(block);  // faults on a second delete
  DWORD old = 0;
  VirtualProtect(block, total, PAGE_NOACCESS, &old);
}

}  // namespace

void Guard(size_t size) {
  if (Wanted(size)) return;
  const int at = g_sizeCount.load();
  if (at >= kMaxSizes) std::abort();
  g_sizes[at].store(size);
  g_sizeCount.store(at + 1);
}

void ClearSizes() { g_sizeCount.store(0); }

bool IsFreedGuarded(const void* object) {
  if (!Owns(object)) return false;
  MEMORY_BASIC_INFORMATION info{};
  if (!VirtualQuery(object, &info, sizeof(info))) return false;
  return info.State == MEM_COMMIT && info.Protect == PAGE_NOACCESS;
}

size_t GuardedCount() { return g_count.load(); }

size_t FaultsSeen() { return g_faults.load(); }

}  // namespace guarded_pages

void* operator new(size_t size) {
  if (guarded_pages::Wanted(size))
    if (void* p = guarded_pages::Allocate(size)) return p;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* operator new[](size_t size) { return operator new(size); }

void operator delete(void* p) noexcept {
  if (!p) return;
  if (guarded_pages::Owns(p))
    guarded_pages::Release(p);
  else
    std::free(p);
}

void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
