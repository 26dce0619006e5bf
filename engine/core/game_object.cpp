/*
 * Keeps the scene tree and its activation state, and hands component requests to the current
 * engine. Setters write local values, then mark the whole subtree dirty; world matrices are
 * rebuilt only when read, parents first. Reparenting and active-flag changes compare the effective
 * active state before and after, and only a flip walks down the tree into the engine's Activate
 * and Deactivate. Attaching a component, toggling it, timed calls and coroutines go through
 * Engine::Current().
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

namespace {
// One counter serves all transforms. The first stamp handed out is 2, above the initial
// changeStamp_ of 1, so a moved transform differs from an untouched one.
uint64_t NextStamp() {
  static uint64_t stamp = 1;
  return ++stamp;
}
}  // namespace

// ---- Transform --------------------------------------------------------------------------------

const std::shared_ptr<Life>& Transform::GetLife() const { return owner_.GetLife(); }

// Descendants cache matrices that include this one, so they must be marked too. The walk doesn't
// stop at transforms already dirty, because their stamps still have to rise.
void Transform::MarkDirty() {
  dirty_ = true;
  changeStamp_ = NextStamp();
  for (Transform* child : children_) child->MarkDirty();
}

// Leaves the cached matrix and the stamp alone; SetParent calls MarkDirty itself once the new link
// is in place.
void Transform::DetachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // A loop in the parent chain would keep every upward walk, such as ActiveInHierarchy, from
  // ending.
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) {
      Debug::LogError("Cannot make an object a child of itself or of its own descendant");
      return;
    }
  // These four reads follow parent_, so they must come before the detach.
  const bool wasActive = owner_.ActiveInHierarchy();
  const Vec3 worldPos = Position();
  const Quat worldRot = Rotation();
  const Vec3 worldScale = LossyScale();
  DetachFromParent();
  parent_ = parent;
  if (parent) parent->children_.push_back(this);
  if (worldPositionStays) {
    if (parent) {
      const Quat parentRot = parent->Rotation();
      localPosition_ = parent->InverseTransformPoint(worldPos);
      localRotation_ = glm::normalize(glm::inverse(parentRot) * worldRot);
      const Vec3 ps = parent->LossyScale();
      // World scale 2 under a parent scale of 4 gives local 0.5. An axis where the parent is 0
      // gets 0 instead of a division by zero.
      localScale_ = {ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0,
                     ps.z != 0 ? worldScale.z / ps.z : 0};
    } else {
      localPosition_ = worldPos;
      localRotation_ = worldRot;
      localScale_ = worldScale;
    }
  }
  MarkDirty();
  const bool nowActive = owner_.ActiveInHierarchy();
  // Runs last, so OnEnable and OnDisable hooks see the final parent and pose.
  if (wasActive != nowActive) owner_.PropagateActivation(nowActive);
}

// For "A/B" the first pass takes "A" and leaves "B". The first live match at each level is final:
// if two children are named "A" and only the second holds "B", the result is null. An empty path
// returns this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* child : current->children_)
      if (child->owner_.Name() == part && !child->owner_.IsDoomed()) {
        next = child;
        break;
      }
    if (!next) return nullptr;
    current = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(current);
}

int Transform::SiblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

// A transform counts as a child of itself; Engine::Reclaim relies on this to spot the object
// itself in a destroy queue.
bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* p = this; p; p = p->parent_)
    if (p == &ancestor) return true;
  return false;
}

void Transform::SetLocalPosition(const Vec3& p) {
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(const Quat& q) {
  localRotation_ = q;
  MarkDirty();
}
void Transform::SetLocalScale(const Vec3& s) {
  localScale_ = s;
  MarkDirty();
}

const Mat4& Transform::LocalToWorld() const {
  if (dirty_) {
    // Applied right to left: scale, then rotation, then translation.
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
    world_ = parent_ ? parent_->LocalToWorld() * local : local;
    dirty_ = false;
  }
  return world_;
}

Mat4 Transform::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

Vec3 Transform::Position() const {
  if (!parent_) return localPosition_;
  return Vec3(LocalToWorld()[3]);
}

// Multiplies quaternions up the chain instead of reading the matrix, so scale can't distort the
// result.
Quat Transform::Rotation() const {
  Quat q = localRotation_;
  for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
  return q;
}

// A per-axis product that ignores rotation, so it is only approximate below a rotated parent with
// uneven scale.
Vec3 Transform::LossyScale() const {
  Vec3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

void Transform::SetPosition(const Vec3& p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  MarkDirty();
}

void Transform::SetRotation(const Quat& q) {
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * q) : q;
  MarkDirty();
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
  // One pass over the children for both.
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * q) : q;
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  MarkDirty();
}

void Transform::LookAt(const Vec3& worldTarget, const Vec3& up) {
  const Vec3 dir = worldTarget - Position();
  // Compares squared length: closer than about 1e-6 units there is no usable direction, and the
  // rotation stays as it is.
  if (glm::dot(dir, dir) < 1e-12f) return;
  SetRotation(math::LookRotation(dir, up));
}

Vec3 Transform::TransformPoint(const Vec3& local) const { return Vec3(LocalToWorld() * Vec4(local, 1.0f)); }

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  return Vec3(glm::inverse(LocalToWorld()) * Vec4(world, 1.0f));
}

// ---- GameObject -------------------------------------------------------------------------------

GameObject::GameObject(Scene& scene, std::string name) : Object(std::move(name)), scene_(&scene), transform_(*this) {
  // Stays 0 when no engine is current.
  if (const Engine* engine = Engine::TryCurrent()) createdFrame_ = engine->FrameCount();
}

GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->Parent())
    if (!t->GetGameObject().activeSelf_) return false;
  return true;
}

namespace {
GameObject::ActivationObserver& TheActivationObserver() {
  static GameObject::ActivationObserver observer;
  return observer;
}
}  // namespace

void GameObject::SetActivationObserver(ActivationObserver observer) { TheActivationObserver() = std::move(observer); }

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  const bool was = ActiveInHierarchy();
  activeSelf_ = active;
  // Told even when an inactive ancestor means nothing changes in effect, and before any component
  // hook runs.
  if (const ActivationObserver& observer = TheActivationObserver()) observer(*this, active);
  const bool now = ActiveInHierarchy();
  if (was != now) PropagateActivation(now);
}

void GameObject::PropagateActivation(bool becameActive) {
  Engine& engine = Engine::Current();
  // Components may add or remove siblings while they run: walk by index over a stable count.
  const size_t count = components_.size();
  for (size_t i = 0; i < count && i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (c.destroyed_) continue;
    if (becameActive) {
      // Asked again for each component, since an earlier one's Awake or OnEnable may have switched
      // the object off.
      if (ActiveInHierarchy()) engine.Activate(c);
    } else {
      engine.Deactivate(c);
    }
  }
  // A copy, because hooks may reparent or add children during the walk.
  const std::vector<Transform*> children = transform_.Children();
  for (Transform* child : children) {
    GameObject& go = child->GetGameObject();
    // A child switched off by its own flag was inactive before and remains so, along with its
    // subtree.
    if (go.activeSelf_) go.PropagateActivation(becameActive);
  }
}

// The owner link and list entry must exist before the engine is told: outside a batch, on an
// active object, Awake and OnEnable run inside that call.
void GameObject::AttachComponent(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.gameObject_ = this;
  if (c.Name().empty()) c.SetName(Name());
  components_.push_back(std::move(component));
  Engine::Current().OnComponentAttached(c);
}

// ---- Component --------------------------------------------------------------------------------

Transform& Component::GetTransform() const { return gameObject_->GetTransform(); }

// The engine reads the new flag, so it is stored first. On an inactive object only the flag
// changes, and a later activation picks it up.
void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Engine::Current().ComponentEnabledChanged(*this);
}

// Already true inside OnEnable and already false inside OnDisable.
bool Component::IsActiveAndEnabled() const { return enabledState_; }

void Component::Invoke(std::string_view method, float delay) {
  Engine::Current().ScheduleInvoke(*this, method, delay, 0);
}
void Component::InvokeRepeating(std::string_view method, float delay, float repeatRate) {
  Engine::Current().ScheduleInvoke(*this, method, delay, repeatRate);
}
void Component::CancelInvoke() { Engine::Current().CancelInvokes(this, {}); }
void Component::CancelInvoke(std::string_view method) { Engine::Current().CancelInvokes(this, method); }
bool Component::IsInvoking(std::string_view method) const { return Engine::Current().IsInvoking(this, method); }

// Deactivating the object stops the routine, but SetEnabled(false) doesn't: that path only reaches
// Engine::Disable.
RoutineHandle Component::StartCoroutine(Routine routine) {
  return Engine::Current().StartRoutine(this, std::move(routine));
}
void Component::StopCoroutine(RoutineHandle handle) { Engine::Current().StopRoutine(handle); }
void Component::StopAllCoroutines() { Engine::Current().StopRoutinesOf(this); }

}  // namespace engine
