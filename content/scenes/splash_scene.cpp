#include "content/scenes/splash_scene.h"

#include "adlayer/Dawnline.h"
#include "adlayer/splash/SplashScreen.h"
#include "adlayer/splash/SplashScreenAnimationDelegate.h"
#include "game/services/MobileNatification.h"
#include "platform/tween.h"
#include "platform/ui.h"

using namespace engine;

namespace content {

namespace {

constexpr float kLogoGrowSeconds = 0.8f;
constexpr float kLogoHoldSeconds = 0.3f;

// The splash animation: the logo grows in, holds, and the end of the clip tells the delegate.
class SplashLogoAnimation : public Component {
 public:
  Ref<Transform> logo;
  Ref<Corvane::SplashScreenAnimationDelegate> delegate;

  void Start() override {
    Transform* target = logo.Get();
    if (!target) return;
    target->SetLocalScale(Vec3(0.6f));
    DOScale(*target, 1.0f, kLogoGrowSeconds).SetEase(Ease::OutBack).SetUpdate(true).OnComplete([this, self = Ref<Component>(this)] {
      if (self) Invoke("AnimationEnded", kLogoHoldSeconds);
    });
  }
  void AnimationEnded() {
    if (auto* d = delegate.Get()) d->OnAnimationComplete();
  }
  const MethodTable* InvokableMethods() const override {
    static const MethodTable table = MethodTable::Of<SplashLogoAnimation>({{"AnimationEnded", &SplashLogoAnimation::AnimationEnded}});
    return &table;
  }
};

}  // namespace

void BuildSplashScene(Scene& scene) {
  scene.CreateObject("Main Camera")->AddComponent<Camera>()->backgroundColor = Color::White();

  GameObject* canvas = scene.CreateObject("SplashCanvas");
  canvas->AddComponent<Canvas>();
  GameObject* background = ui::FullScreen(*canvas, "Background");
  background->AddComponent<Image>()->color = Color::White();

  GameObject* logo = ui::PinnedAt(*canvas, "CompanyLogo", {0.5f, 0.5f}, {0, 80}, {512, 512});
  logo->AddComponent<Image>()->preserveAspect = true;
  logo->AddComponent<Corvane::SplashScreen>()->_settings = Corvane::Dawnline::Settings();

  // The game's own name, under the studio's logo, from the first frame on.
  GameObject* title = ui::PinnedAt(*canvas, "GameTitle", {0.5f, 0.5f}, {0, -290}, {900, 160});
  auto* name = title->AddComponent<Text>();
  name->text = "JUNCTION";
  name->fontSize = 130;
  name->color = {0.13f, 0.18f, 0.33f, 1};
  name->outlineColor = Color::Clear();

  GameObject* loading = ui::PinnedAt(*canvas, "Loading", {0.5f, 0.5f}, {0, -440}, {800, 100});
  auto* text = loading->AddComponent<Text>();
  text->text = "Loading...";
  text->fontSize = 56;
  text->color = {0.3f, 0.3f, 0.3f, 1};
  loading->SetActive(false);

  auto* delegate = canvas->AddComponent<Corvane::SplashScreenAnimationDelegate>();
  delegate->_loading = loading;
  auto* animation = canvas->AddComponent<SplashLogoAnimation>();
  animation->logo = &logo->GetTransform();
  animation->delegate = delegate;

  // Once per launch, not per game-scene load: the reminder notification. The review prompt waits
  // for the map, so a new player's first tap always goes to their first level.
  scene.CreateObject("StoreServices")->AddComponent<game::MobileNatification>();
}

}  // namespace content
