/*
 * Walks the address space of its own process with VirtualQuery and prints what each committed
 * region is used for. PrintMemoryMap first builds two lookup tables, one of heap allocations and
 * one of thread stacks, both keyed by allocation base, then classifies each region as it meets it.
 * Image regions are split further by the section headers of the loaded module. Private regions are
 * matched against the heaps first, then the known stacks, then the guard pages seen so far.
 */
#include "memory_map.h"

#include <windows.h>
// psapi.h and tlhelp32.h need the types of windows.h.
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace xlhost {

namespace {

struct HeapAllocation {
  void* base;
  int heap;  // index in the heap list
};

// Allocation bases of every heap's blocks. The walk allocates nothing (it would change the
// heap it walks), hence the fixed table; the rare overflow is reported as plain private memory.
class HeapTable {
 public:
  HeapTable() {
    const DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps_.size()), heaps_.data());
    heapCount_ = std::min<DWORD>(count, static_cast<DWORD>(heaps_.size()));
    for (DWORD i = 0; i < heapCount_; ++i) Walk(static_cast<int>(i));
  }

  // "process-heap" or "heap-N"; empty when the allocation belongs to no heap.
  std::wstring OwnerOf(void* allocationBase) const {
    // A linear search is enough because Add stores each base once, however many blocks the
    // allocation holds.
    for (size_t i = 0; i < used_; ++i) {
      if (table_[i].base != allocationBase) continue;
      if (heaps_[table_[i].heap] == GetProcessHeap()) return L"process-heap";
      return L"heap-" + std::to_wstring(table_[i].heap);
    }
    return {};
  }

 private:
  // Records the allocations behind one heap's blocks. The heap stays locked during the walk so
  // that other threads cannot change it; a heap that cannot be locked is left out, and its memory
  // then shows up as private.
  void Walk(int heap) {
    HANDLE handle = heaps_[heap];
    if (!HeapLock(handle)) return;
    // The zeroed entry tells HeapWalk to start at the heap's first element.
    PROCESS_HEAP_ENTRY entry{};
    uintptr_t low = 0, high = 0;  // the last region found, to spare a query per block
    while (HeapWalk(handle, &entry)) {
      const auto address = reinterpret_cast<uintptr_t>(entry.lpData);
      // Blocks in the region queried last need no new query: with low 0x10000 and high 0x20000, a
      // block at 0x10400 is skipped. The initial range 0 to 0 is empty, so the first block is
      // looked up.
      if (address >= low && address < high) continue;
      MEMORY_BASIC_INFORMATION info;
      if (!VirtualQuery(entry.lpData, &info, sizeof info)) continue;
      low = reinterpret_cast<uintptr_t>(info.BaseAddress);
      high = low + info.RegionSize;
      // The allocation base is stored, not the region's base, because one allocation can consist
      // of several regions and PrintMemoryMap looks up by allocation.
      Add(info.AllocationBase, heap);
    }
    HeapUnlock(handle);
  }
  void Add(void* base, int heap) {
    for (size_t i = 0; i < used_; ++i)
      if (table_[i].base == base) return;
    // Once the table is full, further bases are dropped without an error.
    if (used_ < table_.size()) table_[used_++] = {base, heap};
  }

  std::array<HANDLE, 64> heaps_{};
  DWORD heapCount_ = 0;
  std::array<HeapAllocation, 4096> table_{};
  size_t used_ = 0;
};

// Each thread's stack allocation, named by the thread's description.
class ThreadStacks {
 public:
  ThreadStacks() {
    using QueryThread = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    using DescribeThread = HRESULT(WINAPI*)(HANDLE, wchar_t**);
    // Both functions are looked up at run time, so the program still starts where one is absent.
    // Without the query no stack is listed here, and PrintMemoryMap relies on guard pages alone;
    // without the description function threads are named by their ids.
    const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    const auto describe = reinterpret_cast<DescribeThread>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (!query) return;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is set.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
      // A thread snapshot covers the whole system whatever process id is passed, hence this
      // filter.
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) Add(entry.th32ThreadID, query, describe);
    }
    CloseHandle(snapshot);
  }

  // The thread's name when the allocation is a thread's stack, else empty.
  std::wstring OwnerOf(void* allocationBase) const {
    for (const auto& stack : stacks_)
      if (stack.first == allocationBase) return stack.second;
    return {};
  }

 private:
  // The query fills this structure byte for byte, so the order and the sizes of the fields must
  // stay as they are.
  struct BasicInformation {  // THREAD_BASIC_INFORMATION
    LONG exitStatus;
    const NT_TIB* teb;
    void* processId;
    void* threadId;
    ULONG_PTR affinityMask;
    LONG priority;
    LONG basePriority;
  };

  // Adds the stack of one thread. A thread that cannot be opened or queried, for example because
  // it has just ended, is skipped.
  template <typename Query, typename Describe>
  void Add(DWORD id, Query query, Describe describe) {
    const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (!thread) return;
    BasicInformation basic{};
    MEMORY_BASIC_INFORMATION info;
    // StackBase is the address just past the top of the stack, so one byte less lies inside it:
    // for 0x200000 the query is made at 0x1FFFFF. The TEB can be read directly because the thread
    // belongs to this process.
    if (query(thread, 0 /* ThreadBasicInformation */, &basic, sizeof basic, nullptr) == 0 && basic.teb &&
        VirtualQuery(static_cast<const char*>(basic.teb->StackBase) - 1, &info, sizeof info)) {
      // The calling thread is named "main" without asking for its description.
      std::wstring name = id == GetCurrentThreadId() ? L"main" : L"";
      wchar_t* description = nullptr;
      if (name.empty() && describe && SUCCEEDED(describe(thread, &description)) && description) {
        name = description;
        // GetThreadDescription allocates the text, and the caller has to free it with LocalFree.
        LocalFree(description);
      }
      // Reached also when the description is an empty string: thread 1234 becomes "thread-1234".
      if (name.empty()) name = L"thread-" + std::to_wstring(id);
      stacks_.emplace_back(info.AllocationBase, name);
    }
    CloseHandle(thread);
  }

  std::vector<std::pair<void*, std::wstring>> stacks_;
};

std::wstring BaseName(const wchar_t* path) {
  const wchar_t* slash = std::wcsrchr(path, L'\\');
  return slash ? slash + 1 : path;
}

// Base and size are written in hexadecimal without a prefix. An empty owner becomes "-", so that
// the field is present on every line.
void PrintRegion(FILE* out, uintptr_t base, uintptr_t size, const wchar_t* kind, const std::wstring& owner) {
  if (size == 0) return;
  fwprintf(out, L"xlhost: region %llx %llx %ls %ls\n", static_cast<unsigned long long>(base),
           static_cast<unsigned long long>(size), kind, owner.empty() ? L"-" : owner.c_str());
}

// Long section names ("/4") are offsets into the string table, which only the file holds.
std::wstring SectionName(const wchar_t* path, const IMAGE_FILE_HEADER& header,
                         const BYTE (&raw)[IMAGE_SIZEOF_SHORT_NAME]) {
  // A name of exactly eight characters has no terminator in the header; the extra zero byte
  // supplies it.
  char name[IMAGE_SIZEOF_SHORT_NAME + 1] = {};
  std::memcpy(name, raw, IMAGE_SIZEOF_SHORT_NAME);
  std::string text = name;
  if (name[0] == '/' && header.PointerToSymbolTable != 0) {
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER at;
      // The string table follows the symbol table, whose records take 18 bytes each. With the
      // symbols at 1000, 10 of them and the name "/4", the text is at 1000 + 180 + 4 = 1184. If
      // the file cannot be opened or read, the short form "/4" is kept.
      at.QuadPart = header.PointerToSymbolTable + header.NumberOfSymbols * 18LL + std::atoll(name + 1);
      char full[64] = {};
      DWORD read = 0;
      if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, full, sizeof full - 1, &read, nullptr))
        text.assign(full, strnlen(full, read));
      CloseHandle(file);
    }
  }
  return std::wstring(text.begin(), text.end());
}

// One line per section that the image region covers; the rest is the headers.
void PrintImageRegion(FILE* out, const MEMORY_BASIC_INFORMATION& info) {
  const auto module = static_cast<HMODULE>(info.AllocationBase);
  wchar_t path[MAX_PATH] = L"?";
  GetModuleFileNameW(module, path, MAX_PATH);
  const std::wstring name = BaseName(path);
  const auto image = reinterpret_cast<uintptr_t>(info.AllocationBase);
  const auto start = reinterpret_cast<uintptr_t>(info.BaseAddress);
  const uintptr_t end = start + info.RegionSize;
  // The allocation base of an image is its load address, so the headers are read from memory
  // rather than from the file.
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  uintptr_t covered = 0;
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const uintptr_t first = image + uintptr_t{section->VirtualAddress};
    // Sections occupy whole pages in memory, so the size is rounded up to 4 KB: 0x1234 becomes
    // 0x2000.
    const uintptr_t size = (uintptr_t{section->Misc.VirtualSize} + 0xFFF) & ~uintptr_t{0xFFF};
    const uintptr_t low = std::max(start, first);
    const uintptr_t high = std::min(end, first + size);
    // Clipping to the region comes out empty when the section lies elsewhere. One region may span
    // several sections, and one section several regions with different protection.
    if (low >= high) continue;
    PrintRegion(out, low, high - low, L"image", name + L":" + SectionName(path, nt->FileHeader, section->Name));
    covered += high - low;
  }
  // Whatever no section claimed is reported as one piece from the region's start: a region of
  // 0x3000 bytes with 0x2000 covered prints 0x1000 as headers.
  if (covered < info.RegionSize) PrintRegion(out, start, info.RegionSize - covered, L"image", name + L":headers");
}

}  // namespace

void PrintMemoryMap(FILE* out) {
  // Both tables are filled before the walk, so a heap or thread created later is not recognised by
  // them.
  const HeapTable heaps;
  const ThreadStacks threads;
  MEMORY_BASIC_INFORMATION info;
  std::vector<void*> stacks;  // allocations with a guard page: stacks of threads not listed
  // Each step continues at the end of the region just described; VirtualQuery answers 0 beyond the
  // last address a process can use, which ends the loop.
  for (auto* address = static_cast<char*>(nullptr); VirtualQuery(address, &info, sizeof info);
       address = static_cast<char*>(info.BaseAddress) + info.RegionSize) {
    if (info.RegionSize == 0) break;
    // A guard page marks a thread's stack; it lies below the stack's committed part.
    if (info.Protect & PAGE_GUARD) stacks.push_back(info.AllocationBase);
    if (info.State != MEM_COMMIT) continue;
    const auto base = reinterpret_cast<uintptr_t>(info.BaseAddress);
    if (info.Type == MEM_IMAGE) {
      PrintImageRegion(out, info);
    } else if (info.Type == MEM_MAPPED) {
      wchar_t path[MAX_PATH] = L"";
      GetMappedFileNameW(GetCurrentProcess(), info.BaseAddress, path, MAX_PATH);
      PrintRegion(out, base, info.RegionSize, L"mapped", path[0] ? BaseName(path) : L"");
    } else {
      const std::wstring heap = heaps.OwnerOf(info.AllocationBase);
      const std::wstring thread = threads.OwnerOf(info.AllocationBase);
      const bool stack = std::find(stacks.begin(), stacks.end(), info.AllocationBase) != stacks.end();
      if (!heap.empty()) {
        PrintRegion(out, base, info.RegionSize, L"heap", heap);
      } else if (!thread.empty()) {
        PrintRegion(out, base, info.RegionSize, L"stack", thread);
      } else {
        PrintRegion(out, base, info.RegionSize, stack ? L"stack" : L"private", L"");
      }
    }
  }
  fwprintf(out, L"xlhost: region end\n");
  fflush(out);
}

}  // namespace xlhost
