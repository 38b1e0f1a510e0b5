#pragma once
// Freed memory usually still reads the same, so a use after free passes unseen. While
// armed, objects of the chosen sizes get pages of their own, which their delete makes
// inaccessible instead of freeing; a vectored handler counts the access violations, also
// those that the system would swallow inside a hook or window procedure. Unlike
// guarded_memory.h, which guards every allocation of a scope, only objects of the chosen
// sizes get pages, so a scene as long as a whole host session stays cheap.
//
// A test program that uses it defines the replaced global operators once:
//   VLMTEST_GUARDED_OPERATORS
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <new>

namespace vlmtest {

class GuardedPages {
 public:
  // Arms for the given object sizes; counts faults from now on.
  explicit GuardedPages(std::initializer_list<size_t> sizes) noexcept {
    size_t i = 0;
    for (size_t size : sizes)
      if (i < kSizes) State().sizes[i++] = size;
    State().faults = 0;
    State().since = State().count;
    State().handler = AddVectoredExceptionHandler(1, &Count);
    State().armed = true;
  }
  ~GuardedPages() {
    State().armed = false;
    for (size_t& size : State().sizes) size = 0;
    if (State().handler) RemoveVectoredExceptionHandler(State().handler);
    State().handler = nullptr;
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  // Access violations seen since arming.
  static int Faults() noexcept { return State().faults; }
  // Objects that went to pages of their own since arming.
  static int Guarded() noexcept { return State().count - State().since; }

  static void* New(size_t size) noexcept {
    if (!State().armed || State().count >= kBlocks) return nullptr;
    bool wanted = false;
    for (size_t s : State().sizes) wanted = wanted || (s != 0 && s == size);
    if (!wanted) return nullptr;
    void* block = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) return nullptr;
    State().blocks[State().count] = {block, size};
    ++State().count;
    return block;
  }
  // True when the block was one of ours: it stays reserved and can no longer be touched.
  static bool Delete(void* block) noexcept {
    for (int i = 0; i < State().count; ++i) {
      if (State().blocks[i].address != block) continue;
      DWORD old = 0;
      VirtualProtect(block, State().blocks[i].size, PAGE_NOACCESS, &old);
      return true;
    }
    return false;
  }

 private:
  static constexpr size_t kSizes = 4;
  static constexpr int kBlocks = 256;
  struct Block {
    void* address;
    size_t size;
  };
  struct Data {
    bool armed = false;
    size_t sizes[kSizes] = {};
    Block blocks[kBlocks] = {};
    int count = 0;
    int since = 0;
    volatile int faults = 0;
    void* handler = nullptr;
  };
  static Data& State() noexcept {
    static Data data;
    return data;
  }
  static LONG CALLBACK Count(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) ++State().faults;
    return EXCEPTION_CONTINUE_SEARCH;
  }
};

}  // namespace vlmtest

#define VLMTEST_GUARDED_OPERATORS                                                     \
  void* operator new(std::size_t size) {                                              \
    if (void* block = vlmtest::GuardedPages::New(size)) return block;                 \
    if (void* memory = std::malloc(size ? size : 1)) return memory;                   \
    throw std::bad_alloc();                                                           \
  }                                                                                   \
  void operator delete(void* memory) noexcept {                                       \
    if (memory && !vlmtest::GuardedPages::Delete(memory)) std::free(memory);          \
  }                                                                                   \
  void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
