#pragma once
// Storage for scene objects, components and their life records. A level is hundreds of objects
// made together and freed together; their blocks are kept per size and per thread and handed out
// again, so the next level is built without going through the general heap for each of them.

#include <cstddef>

namespace engine::object_pool {

// A block of at least `size` bytes, aligned as operator new aligns.
void* Allocate(std::size_t size);
// Gives back a block Allocate made for the same `size` (on any thread).
void Free(void* block, std::size_t size) noexcept;

// An allocator on the pool, for the life records std::allocate_shared makes.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { Free(block, n * sizeof(T)); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept { return true; }
};

}  // namespace engine::object_pool
