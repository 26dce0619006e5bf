#pragma once
// The handler list behind every event the game and the SDKs raise (the level bus's events, the
// SDKs' events).
//
// The list is replaced as a whole on every add or remove, so a raise in progress keeps walking the
// list it started with. Handlers are told apart by a key (target and method, a free function, or an
// address the caller owns), so "remove, then add" subscribes a handler exactly once and removing a
// fresh value of the pair drops it. A handler whose target is a scene object or component is skipped
// once that target is destroyed, never called.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/object.h"

namespace platform {

template <class... Args>
class HandlerList {
 public:
  using Fn = std::function<void(Args...)>;

  template <class T>
  void Add(T* target, void (T::*method)(Args...)) {
    Insert(KeyOf(target, method), [target, method](Args... args) { (target->*method)(args...); }, LifeOf(target));
  }
  // Drops the most recently added equal handler; nothing if there is none.
  template <class T>
  void Remove(T* target, void (T::*method)(Args...)) {
    Erase(KeyOf(target, method));
  }
  void Add(void (*function)(Args...)) { Insert(KeyOf(function), function, nullptr); }
  void Remove(void (*function)(Args...)) { Erase(KeyOf(function)); }
  // A handler named by any address the caller owns; `owner` (optional) ends it with its object.
  void Add(const void* key, Fn fn, const engine::Object* owner = nullptr) {
    Insert(KeyOf(key), std::move(fn), owner ? owner->GetLife() : nullptr);
  }
  void Remove(const void* key) { Erase(KeyOf(key)); }

  // Calls the handlers in the order they were added, here and now.
  void Raise(Args... args) const { RaiseHere(args...); }
  size_t Count() const { return list_->size(); }
  // Handlers whose target (or key) is this address.
  size_t CountOf(const void* target) const {
    return static_cast<size_t>(
        std::count_if(list_->begin(), list_->end(), [target](const Handler& h) { return h.key.target == target; }));
  }
  void Clear() { list_ = std::make_shared<List>(); }

 protected:
  template <class... Given>
  void RaiseHere(const Given&... args) const {
    const std::shared_ptr<const List> snapshot = list_;
    for (const Handler& h : *snapshot)
      if (!h.tracked || (h.life && h.life->alive)) h.call(args...);
  }

 private:
  struct Key {
    const void* target = nullptr;
    std::type_index type = typeid(void);
    unsigned char method[2 * sizeof(void*)] = {};
    bool operator==(const Key& o) const {
      return target == o.target && type == o.type && std::memcmp(method, o.method, sizeof method) == 0;
    }
  };
  struct Handler {
    Key key;
    Fn call;
    bool tracked = false;
    std::shared_ptr<engine::Life> life;
  };
  using List = std::vector<Handler>;

  template <class T, class M>
  static Key KeyOf(T* target, M method) {
    static_assert(sizeof(method) <= sizeof(Key::method));
    Key k;
    k.target = target;
    k.type = typeid(T);
    std::memcpy(k.method, &method, sizeof(method));
    return k;
  }
  static Key KeyOf(void (*function)(Args...)) {
    Key k;
    std::memcpy(k.method, &function, sizeof(function));
    return k;
  }
  static Key KeyOf(const void* key) {
    Key k;
    k.target = key;
    return k;
  }
  template <class T>
  static std::shared_ptr<engine::Life> LifeOf(T* target) {
    if constexpr (std::is_base_of_v<engine::Object, T>) return target->GetLife();
    return nullptr;
  }
  void Insert(Key key, Fn fn, std::shared_ptr<engine::Life> life) {
    auto next = std::make_shared<List>(*list_);
    const bool tracked = life != nullptr;
    next->push_back({key, std::move(fn), tracked, std::move(life)});
    list_ = std::move(next);
  }
  void Erase(const Key& key) {
    for (size_t i = list_->size(); i-- > 0;) {
      if ((*list_)[i].key == key) {
        auto next = std::make_shared<List>(*list_);
        next->erase(next->begin() + static_cast<long>(i));
        list_ = std::move(next);
        return;
      }
    }
  }

  std::shared_ptr<const List> list_ = std::make_shared<List>();
};

}  // namespace platform
