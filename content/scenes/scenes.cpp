#include "content/scenes/game_scene.h"
#include "content/scenes/map_scene.h"
#include "content/scenes/scenes.h"
#include "content/scenes/splash_scene.h"

#include <cmath>
#include <string>

#include "engine/core/scene_parts.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace content {

namespace {

// ---- the engine's sandbox scene ---------------------------------------------------------------
// A small working scene for trying the run loop, scripts and the trace.

// Slides its object back and forth along x, from a seeded random phase.
class SandboxMover : public Component {
 public:
  float range = 3;
  float speed = 1;

  void Start() override {
    origin_ = GetTransform().Position();
    phase_ = Random::Range(0.0f, 2 * math::kPi);
  }
  void Update() override {
    phase_ += speed * Time::DeltaTime();
    GetTransform().SetPosition(origin_ + Vec3(range * std::sin(phase_), 0, 0));
  }

 private:
  Vec3 origin_{0.0f};
  float phase_ = 0;
};

// Logs its first landing, so the physics shows in the log.
class SandboxCrate : public Component {
 public:
  void OnCollisionEnter(const Collision& collision) override {
    if (landed_) return;
    landed_ = true;
    Debug::Log("Crate landed on " + collision.gameObject->Name());
  }

 private:
  bool landed_ = false;
};

// Logs every key that goes down, so keyboard and script keys show in the log.
class SandboxKeyLogger : public Component {
 public:
  void Update() override {
    for (const InputEvent& event : Engine::Current().GetInput().FrameEvents())
      if (event.type == InputEvent::Type::KeyDown) Debug::Log("Sandbox key " + std::string(KeyName(event.key)));
  }
};

void BuildSandbox(Scene& scene) {
  GameObject* camera = scene.CreateObject("Main Camera");
  camera->AddComponent<Camera>();
  camera->GetTransform().SetPosition({0, 8, -12});
  camera->GetTransform().LookAt({0, 0, 0});

  GameObject* ground = scene.CreateObject("Ground");
  ground->GetTransform().SetPosition({0, -0.5f, 0});
  ground->GetTransform().SetLocalScale({20, 1, 20});
  ground->AddComponent<BoxCollider>();

  for (int i = 0; i < 3; ++i) {
    GameObject* mover = scene.CreateObject("Mover " + std::to_string(i + 1));
    mover->GetTransform().SetPosition({0, 0.5f, -3.0f + 3.0f * static_cast<float>(i)});
    mover->AddComponent<BoxCollider>();
    mover->AddComponent<Rigidbody>()->isKinematic = true;
    mover->AddComponent<SandboxMover>()->speed = 0.8f + 0.4f * static_cast<float>(i);
  }

  GameObject* crate = scene.CreateObject("Crate");
  crate->GetTransform().SetPosition({6, 3, 0});
  crate->AddComponent<BoxCollider>();
  crate->AddComponent<Rigidbody>();
  crate->AddComponent<SandboxCrate>();

  scene.CreateObject("Keys")->AddComponent<SandboxKeyLogger>();

  GameObject* canvas = scene.CreateObject("SandboxCanvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();

  GameObject* button = scene.CreateObject("SandboxButton", &canvas->GetTransform());
  auto* rect = button->AddComponent<RectTransform>();
  rect->anchorMin = rect->anchorMax = {0.5f, 0.2f};
  rect->sizeDelta = {480, 160};
  auto* image = button->AddComponent<Image>();
  image->color = Color(0.2f, 0.6f, 0.3f);
  auto* clickable = button->AddComponent<Button>();
  clickable->targetGraphic = image;
  clickable->onClick.AddListener([] {
    Debug::Log("SandboxButton clicked");
    KeyValueStore& store = Engine::Current().Store();
    store.SetInt("sandbox.clicks", store.GetInt("sandbox.clicks") + 1);
  });

  GameObject* label = scene.CreateObject("SandboxButtonLabel", &button->GetTransform());
  auto* labelRect = label->AddComponent<RectTransform>();
  labelRect->anchorMin = {0, 0};
  labelRect->anchorMax = {1, 1};
  labelRect->sizeDelta = {0, 0};
  label->AddComponent<Text>()->text = "Tap me";
}

}  // namespace

void RegisterScenes(Engine& engine) {
  engine.RegisterScene(0, "Splash", BuildSplashScene);
  // The game and the map are built from the level pieces and the car catalogue, read and
  // checked before the scene they make replaces the current one.
  auto prepare = [contentDir = engine.ContentDir()] { LoadGameContent(contentDir); };
  engine.RegisterScene(1, "Game", BuildGameScene, prepare);
  engine.RegisterScene(2, "Map", BuildMapScene, prepare);
  engine.RegisterScene(3, "Sandbox", BuildSandbox);
}

}  // namespace content
