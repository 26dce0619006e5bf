// Objects and their components' lifecycle. Each step is written once: wake (Awake), enable
// (OnEnable, then Start queued for the next turn), disable (OnDisable) and destroy (routines
// stopped, OnDestroy); batches, activation, scene unloads and the destroy queue all use them.
#include <algorithm>
#include <functional>

#include "engine/core/engine.h"

namespace engine {

// ---- objects ----------------------------------------------------------------------------------

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
  Scene& scene = parent ? parent->GetGameObject().GetScene() : *active_;
  return scene.CreateObject(std::move(name), parent);
}

GameObject* Engine::Instantiate(const Template& prefab, Transform* parent) {
  BeginBatch();
  GameObject* root = CreateObject(prefab.Name());
  prefab.Build(*root);
  if (parent) root->GetTransform().SetParent(parent, false);
  EndBatch();
  return root;
}

GameObject* Engine::Instantiate(const Template& prefab, const Vec3& position, const Quat& rotation,
                                Transform* parent) {
  BeginBatch();
  GameObject* root = CreateObject(prefab.Name());
  prefab.Build(*root);
  if (parent) root->GetTransform().SetParent(parent, false);
  root->GetTransform().SetPositionAndRotation(position, rotation);
  EndBatch();
  return root;
}

void Engine::Destroy(GameObject* object, float delay) {
  if (!object || object->IsDoomed()) return;
  if (delay > 0) {
    delayedDestroys_.emplace_back(Ref<GameObject>(object), time_ + delay);
    return;
  }
  for (GameObject* go : Hierarchy(*object)) go->doomed_ = true;
  destroyQueue_.emplace_back(object);
}

void Engine::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  componentDestroyQueue_.push_back(component);
}

bool Engine::Reclaim(GameObject& object, Transform* parent) {
  if (!object.IsDoomed()) return false;
  // It stays in its own scene, one of this engine's.
  Scene& scene = object.GetScene();
  if ((&scene != active_ && &scene != &persistent_) || (parent && &parent->GetGameObject().GetScene() != &scene)) return false;
  for (const Transform* p = parent; p; p = p->Parent())
    if (p->GetGameObject().IsDoomed()) return false;
  const Transform& top = object.GetTransform();
  for (const Ref<GameObject>& queued : destroyQueue_)
    if (const GameObject* go = queued.Get(); go && go->GetTransform().IsChildOf(top)) return false;
  for (const auto& [queued, due] : delayedDestroys_)
    if (const GameObject* go = queued.Get(); go && go->GetTransform().IsChildOf(top)) return false;
  object.GetTransform().SetParent(parent, false);
  for (GameObject* go : Hierarchy(object)) go->doomed_ = false;
  return true;
}

std::vector<GameObject*> Engine::Hierarchy(GameObject& root) {
  // Parents before their children, children in order.
  std::vector<GameObject*> members;
  std::vector<GameObject*> pending{&root};
  while (!pending.empty()) {
    GameObject* go = pending.back();
    pending.pop_back();
    members.push_back(go);
    const std::vector<Transform*>& children = go->GetTransform().Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(&(*it)->GetGameObject());
  }
  return members;
}

void Engine::DestroyNow(GameObject& object) {
  // Everything below goes with the object: disable all, then destroy all, then free.
  const std::vector<GameObject*> members = Hierarchy(object);
  for (GameObject* go : members) go->doomed_ = true;
  DisableAll(members);
  DestroyAll(members);
  object.GetTransform().DetachFromParent();
  listsDirty_ = true;
}

void Engine::BeginBatch() { ++batchDepth_; }

void Engine::EndBatch() {
  if (--batchDepth_ > 0) return;
  std::vector<Component*> batch;
  batch.swap(batchPending_);
  // Awake on all of them first, then OnEnable on all: a component's OnEnable finds its siblings awake.
  for (Component* c : batch) {
    if (c->destroyed_ || !c->gameObject_->ActiveInHierarchy()) continue;
    Wake(*c);
  }
  for (Component* c : batch) {
    if (c->destroyed_ || !c->awoken_ || !c->enabled_ || c->enabledState_) continue;
    if (!c->gameObject_->ActiveInHierarchy()) continue;
    Enable(*c);
  }
}

// ---- the steps --------------------------------------------------------------------------------

void Engine::Wake(Component& c) {
  if (c.awoken_) return;
  c.awoken_ = true;
  c.Awake();
}

void Engine::Enable(Component& c) {
  c.enabledState_ = true;
  c.OnEnable();
  // The first enable queues Start, which runs at the frame's next turn for Starts.
  if (!c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    pendingStart_.push_back(&c);
  }
}

void Engine::Disable(Component& c) {
  if (!c.enabledState_) return;
  c.enabledState_ = false;
  c.OnDisable();
}

void Engine::DestroyComponent(Component& c) {
  StopRoutinesOf(&c);
  if (c.destroyed_) return;
  c.destroyed_ = true;
  if (c.awoken_) c.OnDestroy();
}

void Engine::DisableAll(const std::vector<GameObject*>& objects) {
  for (GameObject* go : objects)
    for (auto& c : go->components_) Disable(*c);
}

void Engine::DestroyAll(const std::vector<GameObject*>& objects) {
  for (GameObject* go : objects) {
    go->doomed_ = true;
    for (auto& c : go->components_) DestroyComponent(*c);
  }
}

// ---- how the objects reach the steps ----------------------------------------------------------

void Engine::OnComponentAttached(Component& c) {
  all_.push_back(&c);
  if (c.phases_ & kPhaseUpdate) updateList_.push_back(&c);
  if (c.phases_ & kPhaseFixedUpdate) fixedList_.push_back(&c);
  if (c.phases_ & kPhaseLateUpdate) lateList_.push_back(&c);
  if (batchDepth_ > 0) {
    batchPending_.push_back(&c);
    return;
  }
  if (c.gameObject_->ActiveInHierarchy()) Activate(c);
}

void Engine::Activate(Component& c) {
  if (c.destroyed_) return;
  if (batchDepth_ > 0 && !c.awoken_) return;  // the open batch wakes it
  Wake(c);
  if (c.enabled_ && !c.enabledState_ && !c.destroyed_ && c.gameObject_->ActiveInHierarchy()) Enable(c);
}

void Engine::Deactivate(Component& c) {
  Disable(c);
  StopRoutinesOf(&c);
}

void Engine::ComponentEnabledChanged(Component& c) {
  if (c.destroyed_ || !c.awoken_ || !c.gameObject_->ActiveInHierarchy()) return;
  if (c.enabled_ && !c.enabledState_) {
    Enable(c);
  } else if (!c.enabled_) {
    Disable(c);
  }
}

void Engine::RunPendingStarts() {
  // Starts may create components that want their own Start this frame too.
  std::vector<Component*> waiting;
  while (!pendingStart_.empty()) {
    std::vector<Component*> batch;
    batch.swap(pendingStart_);
    for (Component* c : batch) {
      if (Paused() && !c->UpdatesWhilePaused()) {
        waiting.push_back(c);  // starts once the application runs again
        continue;
      }
      c->startQueued_ = false;
      if (c->destroyed_ || c->started_ || !c->enabledState_) continue;
      c->started_ = true;
      c->Start();
    }
  }
  pendingStart_ = std::move(waiting);
}

void Engine::CompactLists() {
  if (!listsDirty_) return;
  auto dead = [](Component* c) { return c == nullptr || c->destroyed_; };
  for (auto* list : {&updateList_, &fixedList_, &lateList_, &all_, &pendingStart_})
    list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
  listsDirty_ = false;
}

}  // namespace engine
