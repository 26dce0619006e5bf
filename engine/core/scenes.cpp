// Scenes: the build's scene list, building and switching scenes (at once or prepared on a worker
// thread), unloading them with their objects' lifecycle, and the persistent scene.
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/render_settings.h"
#include "engine/core/trace.h"

namespace engine {

namespace {
// A build without threads (the browser's, built without them) prepares a scene's content in the
// frame of the switch: a worker there never starts, and a load waiting on it would wait for ever.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kWorkerThreads = false;
#else
constexpr bool kWorkerThreads = true;
#endif
}  // namespace

// ---- Scene ------------------------------------------------------------------------------------

Scene::~Scene() = default;

GameObject* Scene::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  GameObject* go = objects_.back().get();
  if (parent) go->GetTransform().SetParent(parent, false);
  return go;
}

GameObject* Scene::Find(std::string_view name, bool includeInactive) const {
  for (auto& go : objects_)
    if (go->Name() == name && !go->IsDoomed() && (includeInactive || go->ActiveInHierarchy())) return go.get();
  return nullptr;
}

std::vector<GameObject*> Scene::Roots() const {
  std::vector<GameObject*> roots;
  for (auto& go : objects_)
    if (!go->GetTransform().Parent()) roots.push_back(go.get());
  return roots;
}

// ---- scenes -----------------------------------------------------------------------------------

void Engine::RegisterScene(int buildIndex, std::string name, std::function<void(Scene&)> build,
                           std::function<void()> prepare) {
  sceneBuilders_[buildIndex] = {std::move(name), std::move(build), std::move(prepare)};
}

std::vector<std::pair<int, std::string>> Engine::SceneList() const {
  std::vector<std::pair<int, std::string>> list;
  for (const auto& [index, entry] : sceneBuilders_) list.emplace_back(index, entry.name);
  return list;
}

int Engine::SceneIndexByName(std::string_view name) const {
  for (auto& [index, entry] : sceneBuilders_)
    if (entry.name == name) return index;
  return -1;
}

void Engine::LoadScene(int buildIndex) {
  if (!sceneBuilders_.count(buildIndex)) {
    Debug::LogError(Format("Scene with build index {0} could not be loaded: it is not in the build", buildIndex));
    return;
  }
  pendingScene_ = buildIndex;
}

bool Engine::LoadScene(std::string_view name) {
  const int index = SceneIndexByName(name);
  if (index < 0) {
    Debug::LogError(Format("Scene '{0}' could not be loaded: it is not in the build", name));
    return false;
  }
  LoadScene(index);
  return true;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(int buildIndex) {
  auto op = std::make_shared<AsyncOperation>();
  if (!sceneBuilders_.count(buildIndex)) {
    Debug::LogError(Format("Scene with build index {0} could not be loaded: it is not in the build", buildIndex));
    op->done_ = true;
    return op;
  }
  op->sceneIndex = buildIndex;
  op->requestedFrame = frame_;
  if (const std::function<void()>& prepare = sceneBuilders_.at(buildIndex).prepare) {
    if constexpr (!kWorkerThreads) {
      op->preparation = std::async(std::launch::deferred, prepare);
    } else {
      try {
        op->preparation = std::async(std::launch::async, prepare);
      } catch (const std::system_error&) {
        // No thread to be had just now: the content is prepared at the switch.
        op->preparation = std::async(std::launch::deferred, prepare);
      }
    }
  }
  asyncLoads_.push_back(op);
  return op;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string_view name) {
  const int index = SceneIndexByName(name);
  if (index < 0) {
    Debug::LogError(Format("Scene '{0}' could not be loaded: it is not in the build", name));
    auto op = std::make_shared<AsyncOperation>();
    op->done_ = true;
    return op;
  }
  return LoadSceneAsync(index);
}

void Engine::BuildScene(int index) {
  const SceneEntry& entry = sceneBuilders_.at(index);
  activeOwned_ = std::make_unique<Scene>(index, entry.name);
  active_ = activeOwned_.get();
  RenderSettings::Reset();
  Trace::Write("scene", {{"index", index}, {"name", entry.name}});
  BeginBatch();
  entry.build(*active_);
  EndBatch();
}

bool Engine::PrepareScene(int index) {
  const SceneEntry& entry = sceneBuilders_.at(index);
  if (!entry.prepare) return true;
  try {
    entry.prepare();
    return true;
  } catch (const std::exception& e) {
    Debug::LogError(Format("Scene '{0}' could not be loaded: {1}", entry.name, e.what()));
    return false;
  }
}

void Engine::SwitchScene(int index) {
  // Scheduled calls of the leaving scene go with it.
  invocations_.erase(std::remove_if(invocations_.begin(), invocations_.end(),
                                    [this](auto& i) { return !i.target.Get() || &i.target->GetGameObject().GetScene() == active_; }),
                     invocations_.end());
  UnloadScene(*active_);
  BuildScene(index);
}

void Engine::AdvanceAsyncLoads() {
  for (auto it = asyncLoads_.begin(); it != asyncLoads_.end();) {
    AsyncOperation& op = **it;
    // The frame of the request is drawn as it is; the switch comes at a later frame's end.
    if (frame_ <= op.requestedFrame) {
      ++it;
      continue;
    }
    if (op.preparation.valid()) {
      // A window keeps drawing while the worker prepares; a headless run waits, to stay repeatable.
      if (!headless_ && !repeatableLoads_ && op.preparation.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
        ++it;
        continue;
      }
      try {
        op.preparation.get();
      } catch (const std::exception& e) {
        Debug::LogError(Format("Scene '{0}' could not be loaded: {1}", sceneBuilders_.at(op.sceneIndex).name, e.what()));
        op.done_ = true;
        it = asyncLoads_.erase(it);
        continue;
      }
    }
    op.progress_ = 0.9f;
    if (!op.allowSceneActivation) {
      ++it;
      continue;
    }
    std::shared_ptr<AsyncOperation> finished = *it;
    asyncLoads_.erase(it);
    SwitchScene(finished->sceneIndex);
    finished->progress_ = 1;
    finished->done_ = true;
    if (finished->completed) finished->completed();
    return;
  }
}

void Engine::UnloadScene(Scene& scene) {
  for (Subsystem* s : subsystems_) s->SceneUnloading(scene);
  // Disable everything first, then destroy, as a scene teardown does.
  // (Objects an OnDisable creates here go with the rest.)
  auto objects = [&scene] {
    std::vector<GameObject*> list;
    list.reserve(scene.objects_.size());
    for (auto& go : scene.objects_) list.push_back(go.get());
    return list;
  };
  DisableAll(objects());
  DestroyAll(objects());
  listsDirty_ = true;
  CompactLists();
  for (auto& go : scene.objects_) go->transform_.children_.clear();
  scene.objects_.clear();
}

void Engine::DontDestroyOnLoad(GameObject& root) {
  Transform* top = &root.GetTransform();
  while (top->Parent()) top = top->Parent();
  Scene& from = top->GetGameObject().GetScene();
  if (&from == &persistent_) return;
  // Move the whole hierarchy's ownership into the persistent scene.
  const std::vector<GameObject*> members = Hierarchy(top->GetGameObject());
  for (GameObject* go : members) {
    auto it = std::find_if(from.objects_.begin(), from.objects_.end(), [&](auto& p) { return p.get() == go; });
    if (it == from.objects_.end()) continue;
    persistent_.objects_.push_back(std::move(*it));
    from.objects_.erase(it);
    go->scene_ = &persistent_;
  }
}

GameObject* Engine::Find(std::string_view name, bool includeInactive) const {
  if (GameObject* go = active_->Find(name, includeInactive)) return go;
  return persistent_.Find(name, includeInactive);
}

}  // namespace engine
