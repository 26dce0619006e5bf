#pragma once
// Base of everything that lives in a scene, and the weak handle that points at it.

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "engine/core/object_pool.h"

namespace engine {

// Shared between an object and every handle to it; cleared when the object is destroyed.
struct Life {
  bool alive = true;
};

class Object {
 public:
  explicit Object(std::string name = {})
      : name_(std::move(name)), life_(std::allocate_shared<Life>(object_pool::Allocator<Life>())) {}
  virtual ~Object() { life_->alive = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Objects and components come from the pool; deleting one through its base gives back its own size.
  static void* operator new(std::size_t size) { return object_pool::Allocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { object_pool::Free(block, size); }
  static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
  static void operator delete(void* block, std::align_val_t align) noexcept { ::operator delete(block, align); }

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::shared_ptr<Life>& GetLife() const { return life_; }

 protected:
  std::string name_;

 private:
  std::shared_ptr<Life> life_;
};

// Weak handle to a scene object or component. Reads as null once its target is destroyed,
// so a callback that outlives its target finds nothing instead of a dangling pointer.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : ptr_(target) {
    if (target) life_ = target->GetLife();
  }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : ptr_(other.Get()) {
    if (ptr_) life_ = ptr_->GetLife();
  }

  T* Get() const { return life_ && life_->alive ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    ptr_ = nullptr;
    life_.reset();
  }

  // Two handles are equal when they name the same target (a dead target compares by address).
  friend bool operator==(const Ref& a, const Ref& b) { return a.ptr_ == b.ptr_; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<Life> life_;
};

}  // namespace engine
