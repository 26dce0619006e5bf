#pragma once
// Scene objects, their transforms and the components that give them behaviour.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class Collider;
struct Collision;
class Component;
class GameObject;
class Scene;

// ---------------------------------------------------------------------------------------------
// Transform: local position, rotation and scale, a parent and children, cached world matrix.
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  GameObject& GetGameObject() const { return owner_; }
  // A transform lives and dies with its object, so handles to it share the object's life.
  const std::shared_ptr<Life>& GetLife() const;
  Transform* Parent() const { return parent_; }
  // Keeps the world pose when `worldPositionStays`, as when a spawned object is put under a container.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  const std::vector<Transform*>& Children() const { return children_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const { return children_.at(static_cast<size_t>(index)); }
  // Child by name, or a path of names separated by '/'.
  Transform* Find(std::string_view path) const;
  int SiblingIndex() const;
  bool IsChildOf(const Transform& ancestor) const;

  const Vec3& LocalPosition() const { return localPosition_; }
  const Quat& LocalRotation() const { return localRotation_; }
  const Vec3& LocalScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& q);
  void SetLocalScale(const Vec3& s);
  Vec3 LocalEulerAngles() const { return math::ToEuler(localRotation_); }
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(math::Euler(degrees)); }

  Vec3 Position() const;
  Quat Rotation() const;
  Vec3 LossyScale() const;
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& q);
  Vec3 EulerAngles() const { return math::ToEuler(Rotation()); }
  void SetEulerAngles(const Vec3& degrees) { SetRotation(math::Euler(degrees)); }
  void SetPositionAndRotation(const Vec3& p, const Quat& q);

  Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
  Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }
  Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }
  void LookAt(const Vec3& worldTarget, const Vec3& up = {0, 1, 0});
  void Translate(const Vec3& worldDelta) { SetPosition(Position() + worldDelta); }

  const Mat4& LocalToWorld() const;
  Mat4 WorldToLocal() const;
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 TransformDirection(const Vec3& local) const { return Rotation() * local; }

  // Rises whenever this transform or an ancestor moves; the physics world syncs on it.
  uint64_t ChangeStamp() const { return changeStamp_; }

 private:
  friend class GameObject;
  friend class Engine;
  void MarkDirty();
  void DetachFromParent();

  GameObject& owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1.0f};
  mutable Mat4 world_{1.0f};
  mutable bool dirty_ = true;
  uint64_t changeStamp_ = 1;
};

// ---------------------------------------------------------------------------------------------
// Methods a component makes callable by name after a delay (`Invoke("FailedUIOpen", 1.0f)`).
class MethodTable {
 public:
  using Method = std::function<void(Component&)>;
  template <class T>
  static MethodTable Of(std::initializer_list<std::pair<const char*, void (T::*)()>> methods) {
    MethodTable table;
    for (auto& [name, fn] : methods) {
      auto member = fn;
      table.methods_.emplace(name, [member](Component& c) { (static_cast<T&>(c).*member)(); });
    }
    return table;
  }
  const Method* Find(std::string_view name) const {
    auto it = methods_.find(std::string(name));
    return it == methods_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<std::string, Method> methods_;
};

// ---------------------------------------------------------------------------------------------
// Component: behaviour attached to a scene object; the engine calls its lifecycle in a fixed order.
class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  // Lifecycle, in the order the engine calls them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  // True for the few components that belong to what covers a paused application (an advert's own
  // countdown): they start and update while it is paused. Everything else waits.
  virtual bool UpdatesWhilePaused() const { return false; }

  // Contacts, delivered after each physics step.
  virtual void OnTriggerEnter(Collider* /*other*/) {}
  virtual void OnTriggerStay(Collider* /*other*/) {}
  virtual void OnTriggerExit(Collider* /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}

  // Methods callable by name; a class lists them by overriding this.
  virtual const MethodTable* InvokableMethods() const { return nullptr; }

  GameObject& GetGameObject() const { return *gameObject_; }
  Transform& GetTransform() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  // Calls the named method after `delay` seconds of game time (never in the same frame).
  void Invoke(std::string_view method, float delay);
  void InvokeRepeating(std::string_view method, float delay, float repeatRate);
  void CancelInvoke();
  void CancelInvoke(std::string_view method);
  bool IsInvoking(std::string_view method) const;

  // Runs the routine now until its first wait; it stops when this object is deactivated or destroyed.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();

 private:
  friend class GameObject;
  friend class Scene;
  friend class Engine;
  template <class T>
  friend T* ComponentCast(Component* c);
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enabledState_ = false;  // OnEnable called and OnDisable not yet
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  uint8_t phases_ = 0;  // which per-frame calls the class overrides
  const void* classTag_ = nullptr;  // the class it was made as: its kComponentTag
};

// One address per component class: a lookup of a final class is a comparison, not a dynamic_cast
// (the UI asks for canvases and rects of every element every frame).
template <class T>
inline constexpr char kComponentTag = 0;

// The component as a T, or null: a final class is only ever made as itself.
template <class T>
T* ComponentCast(Component* c) {
  if constexpr (std::is_final_v<T>) return c->classTag_ == &kComponentTag<std::remove_const_t<T>> ? static_cast<T*>(c) : nullptr;
  else return dynamic_cast<T*>(c);
}

// Flags of the per-frame calls a component class overrides, so the engine skips the rest.
enum ComponentPhase : uint8_t { kPhaseUpdate = 1, kPhaseFixedUpdate = 2, kPhaseLateUpdate = 4 };

template <class T>
constexpr uint8_t PhasesOf() {
  uint8_t p = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) p |= kPhaseUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) p |= kPhaseFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) p |= kPhaseLateUpdate;
  return p;
}

// ---------------------------------------------------------------------------------------------
// The components of an object, kept in order; the first two inside the object itself, since most
// objects carry one or two, so building an object makes no list of its own on the heap.
class ComponentList {
 public:
  using value_type = std::unique_ptr<Component>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  ComponentList() = default;
  ~ComponentList() { erase(begin(), end()); }
  ComponentList(const ComponentList&) = delete;
  ComponentList& operator=(const ComponentList&) = delete;

  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  value_type& operator[](size_t index) { return data()[index]; }
  const value_type& operator[](size_t index) const { return data()[index]; }

  void push_back(value_type component) {
    if (size_ == capacity_) Grow();
    data()[size_++] = std::move(component);
  }
  // Drops [first, end()): the tail std::remove_if leaves. Components go first to last.
  void erase(iterator first, iterator last) {
    for (iterator it = first; it != last; ++it) it->reset();
    size_ = static_cast<size_t>(first - data());
  }

 private:
  static constexpr size_t kInline = 2;
  value_type* data() { return heap_ ? heap_.get() : inline_; }
  const value_type* data() const { return heap_ ? heap_.get() : inline_; }
  void Grow() {
    auto larger = std::make_unique<value_type[]>(capacity_ * 2);
    std::move(begin(), end(), larger.get());
    heap_ = std::move(larger);
    capacity_ *= 2;
  }

  value_type inline_[kInline];
  std::unique_ptr<value_type[]> heap_;
  size_t size_ = 0;
  size_t capacity_ = kInline;
};

// ---------------------------------------------------------------------------------------------
// GameObject: a named, layered scene object with a transform and components. The scene owns it.
class GameObject final : public Object {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject() override;

  Transform& GetTransform() { return transform_; }
  const Transform& GetTransform() const { return transform_; }
  Scene& GetScene() const { return *scene_; }

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);
  // Told of every change of an object's own active flag (the UI traces its objects this way).
  using ActivationObserver = std::function<void(GameObject& object, bool active)>;
  static void SetActivationObserver(ActivationObserver observer);
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  // Marked for destruction at the end of this frame: still findable until then.
  bool IsDoomed() const { return doomed_; }
  // The frame the object was made in: what is done to it then is how it starts, not a change.
  uint64_t CreatedFrame() const { return createdFrame_; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    raw->phases_ = PhasesOf<T>();
    raw->classTag_ = &kComponentTag<T>;
    AttachComponent(std::move(owned));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_) {
      if (c->destroyed_) continue;
      if (auto* t = ComponentCast<T>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = ComponentCast<T>(c.get()); t && !c->destroyed_) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.Children())
      if (auto* t = child->GetGameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* go = this; go; go = go->transform_.Parent() ? &go->transform_.Parent()->GetGameObject() : nullptr)
      if (auto* t = go->GetComponent<T>()) return t;
    return nullptr;
  }
  const ComponentList& Components() const { return components_; }

 private:
  friend class Scene;
  friend class Engine;
  friend class Component;
  friend class Transform;
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return;
    for (auto& c : components_)
      if (auto* t = ComponentCast<T>(c.get()); t && !c->destroyed_) out.push_back(t);
    for (Transform* child : transform_.Children()) child->GetGameObject().CollectInChildren<T>(out, includeInactive);
  }
  void AttachComponent(std::unique_ptr<Component> component);
  void PropagateActivation(bool becameActive);

  Scene* scene_;
  Transform transform_;
  ComponentList components_;
  bool activeSelf_ = true;
  bool doomed_ = false;
  int layer_ = 0;
  uint64_t createdFrame_ = 0;
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return gameObject_->GetComponentInParent<T>();
}

}  // namespace engine
