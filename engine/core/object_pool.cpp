#include "engine/core/object_pool.h"

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A kept block is poisoned, so a handle that reaches into a freed object is still caught.
#define JUNCTION_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define JUNCTION_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define JUNCTION_POISON(block, size) ((void)(block), (void)(size))
#define JUNCTION_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace engine::object_pool {

namespace {

constexpr std::size_t kStep = 16;                   // sizes are kept in classes of 16 bytes
constexpr std::size_t kLargest = 1024;              // larger blocks go straight to the heap
constexpr std::size_t kClasses = kLargest / kStep;
constexpr std::uint32_t kKeptPerClass = 4096;       // beyond this a freed block goes back to the heap

struct FreeBlock {
  FreeBlock* next;
};

// Trivial, so it is there to the thread's very end: a block freed after the drain goes to the heap.
struct Cache {
  FreeBlock* heads[kClasses];
  std::uint32_t counts[kClasses];
  bool registered;  // the drain below is set to run when the thread ends
  bool closed;      // the drain has run
};
constinit thread_local Cache cache{};

std::size_t ClassOf(std::size_t size) { return (size + kStep - 1) / kStep - 1; }
std::size_t BlockSize(std::size_t sizeClass) { return (sizeClass + 1) * kStep; }

// Hands the thread's kept blocks back to the heap when the thread ends.
struct Drain {
  ~Drain() {
    cache.closed = true;
    for (std::size_t c = 0; c < kClasses; ++c) {
      while (FreeBlock* block = cache.heads[c]) {
        JUNCTION_UNPOISON(block, BlockSize(c));
        cache.heads[c] = block->next;
        ::operator delete(block);
      }
      cache.counts[c] = 0;
    }
  }
};

void RegisterDrain() {
  thread_local Drain drain;
  (void)drain;
  cache.registered = true;
}

}  // namespace

void* Allocate(std::size_t size) {
  if (size == 0 || size > kLargest) return ::operator new(size);
  const std::size_t c = ClassOf(size);
  if (FreeBlock* block = cache.heads[c]) {
    JUNCTION_UNPOISON(block, BlockSize(c));
    cache.heads[c] = block->next;
    --cache.counts[c];
    return block;
  }
  return ::operator new(BlockSize(c));
}

void Free(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (size == 0 || size > kLargest || cache.closed) {
    ::operator delete(block);
    return;
  }
  const std::size_t c = ClassOf(size);
  if (cache.counts[c] >= kKeptPerClass) {
    ::operator delete(block);
    return;
  }
  if (!cache.registered) {
    try {
      RegisterDrain();
    } catch (...) {
      ::operator delete(block);
      return;
    }
  }
  auto* kept = static_cast<FreeBlock*>(block);
  kept->next = cache.heads[c];
  cache.heads[c] = kept;
  ++cache.counts[c];
  JUNCTION_POISON(block, BlockSize(c));
}

}  // namespace engine::object_pool
