#include "content/builders/tutorial_hint.h"

#include <algorithm>
#include <cmath>

#include "content/loaders/level_piece.h"
#include "game/flow/GameManager.h"
#include "game/traffic/Car.h"
#include "game/traffic/CarEnemy.h"
#include "game/traffic/PlayerControllerManager.h"

namespace content {

using engine::GameObject;
using engine::Transform;
using engine::Vec3;

namespace {
constexpr float kOwnHalfWidth = 4.0f;   // half the own road's width
constexpr float kLookAhead = 2.2f;      // seconds ahead a cross car counts as coming
constexpr double kHoldWords = 0.35;     // a hint stays at least this long, so it never flickers

game::LevelData* Datas() {
  if (!game::GameManager::HasInstance()) return nullptr;
  return game::GameManager::Instance()->datas.Get();
}

// Every graphic of a panel with the alpha the scene gave it.
void CollectGraphics(GameObject& go, std::vector<std::pair<engine::Ref<engine::Graphic>, float>>& out) {
  for (const auto& c : go.Components())
    if (auto* g = dynamic_cast<engine::Graphic*>(c.get())) out.emplace_back(engine::Ref<engine::Graphic>(g), g->color.a);
  for (Transform* child : go.GetTransform().Children()) CollectGraphics(child->GetGameObject(), out);
}

// Every computer car and walker now on the road, wherever the level put it.
template <class F>
void ForEachEnemy(F&& visit) {
  if (!game::GameManager::HasInstance()) return;
  Transform* garbage = game::GameManager::Instance()->Garbage.Get();
  if (!garbage) return;
  for (Transform* child : garbage->Children()) {
    GameObject& go = child->GetGameObject();
    if (!go.ActiveInHierarchy() || go.IsDoomed()) continue;
    if (auto* enemy = go.GetComponent<game::CarEnemy>()) {
      visit(*enemy);
      continue;
    }
    for (Transform* part : child->Children())
      if (part->GetGameObject().ActiveInHierarchy())
        if (auto* enemy = part->GetGameObject().GetComponent<game::CarEnemy>()) visit(*enemy);
  }
}
}  // namespace

std::string TutorialHint::TimingWords(bool lightGreen, bool crossCarComing) {
  if (crossCarComing) return lightGreen ? "Tap to stop!" : "Wait for it...";
  return lightGreen ? "Keep going!" : "Tap to go!";
}

std::string TutorialHint::GoalWords(int winCount) {
  return "Get " + std::to_string(winCount) + (winCount == 1 ? " car across!" : " cars across!");
}

bool TutorialHint::CrossCarComing(float seconds) {
  bool coming = false;
  ForEachEnemy([&](game::CarEnemy& enemy) {
    const Transform& t = enemy.GetTransform();
    const Vec3 p = t.Position();
    if (std::abs(p.z) > Junction::kCrossHalfWidth + 2) return;  // not on a cross lane
    const float dir = t.Forward().x >= 0 ? 1.0f : -1.0f;
    const float halfLength = enemy.IsStickman ? 0.5f : 2.6f;
    const float front = p.x * dir + halfLength;  // how far its front is past the own lane's centre
    const float back = p.x * dir - halfLength;
    if (back > kOwnHalfWidth) return;                         // gone by
    if (front > -kOwnHalfWidth) { coming = true; return; }    // in the way now
    const engine::SplineFollower* follower = enemy.follow.Get();
    const float speed = follower && follower->follow ? std::max(follower->followSpeed, 5.0f) : 0.0f;
    if (speed > 0 && -kOwnHalfWidth - front < speed * seconds) coming = true;
  });
  return coming;
}

bool TutorialHint::AmbulanceComing() {
  if (!game::GameManager::HasInstance()) return false;
  Transform* garbage = game::GameManager::Instance()->Garbage.Get();
  if (!garbage) return false;
  // It is coming once it is the next car to reach the junction, not while it waits its turn.
  const game::Car* next = nullptr;
  float nextZ = -1e9f;
  for (Transform* child : garbage->Children()) {
    GameObject& go = child->GetGameObject();
    if (!go.ActiveInHierarchy() || go.IsDoomed()) continue;
    const auto* car = go.GetComponent<game::Car>();
    if (!car) continue;
    const float z = child->Position().z;
    if (z < Junction::kStarsZ && z > nextZ) {
      next = car;
      nextZ = z;
    }
  }
  return next && next->Ambulance;
}

void TutorialHint::SetHintAlpha(float alpha) {
  hintAlpha_ = alpha;
  if (hintGraphics_.empty())
    if (GameObject* image = tutorialImage.Get()) CollectGraphics(*image, hintGraphics_);
  for (auto& [graphic, rest] : hintGraphics_)
    if (engine::Graphic* g = graphic.Get()) g->color.a = rest * alpha;
}

void TutorialHint::Start() {
  if (game::LevelData* data = Datas()) SetHintAlpha(data->LevelNumber < hintLevels ? 1.0f : 0.0f);
}

void TutorialHint::Update() {
  game::LevelData* data = Datas();
  if (!data) return;
  const int level = data->LevelNumber;
  const bool playing = game::GameManager::Instance()->IsPlayGame;

  if (engine::Text* goal = goalText.Get())
    if (game::PlayerControllerManager::HasInstance()) {
      const std::string words = GoalWords(game::PlayerControllerManager::Instance()->LevelWinCount);
      if (goal->text != words) goal->text = words;
    }

  // The tap hint fades out for good once a few levels are won; a later start begins without it.
  const float target = level < hintLevels ? 1.0f : 0.0f;
  const float step = engine::Time::DeltaTime() / std::max(fadeSeconds, 0.01f);
  if (hintAlpha_ != target) SetHintAlpha(target > hintAlpha_ ? std::min(target, hintAlpha_ + step) : std::max(target, hintAlpha_ - step));
  // The hand goes for good once a few levels are won, and with the level it stands in as soon as
  // that level ends: it never floats over a result screen. The next level's piece brings its own.
  if (game::PlayerControllerManager::HasInstance())
    if (GameObject* hand = game::PlayerControllerManager::Instance()->handTutorial.Get()) {
      if (wasPlaying_ && !playing) endedHand_ = engine::Ref<GameObject>(hand);
      if ((level >= hintLevels || endedHand_.Get() == hand) && hand->ActiveSelf()) hand->SetActive(false);
    }
  wasPlaying_ = playing;

  if (GameObject* letThrough = ambulanceHint.Get()) {
    const bool show = playing && AmbulanceComing();
    if (letThrough->ActiveSelf() != show) letThrough->SetActive(show);
  }

  const double now = engine::Time::GameTime();
  const bool guided = playing && level < guidedLevels;
  GameObject* panel = timingHint.Get();
  if (panel && panel->ActiveSelf() != guided) panel->SetActive(guided);
  if (!guided) {
    shownWords_.clear();
    return;
  }
  const std::string words = TimingWords(data->IsTraficLightGreen, CrossCarComing(kLookAhead));
  if (words == shownWords_ || (!shownWords_.empty() && now - wordsSince_ < kHoldWords)) return;
  shownWords_ = words;
  wordsSince_ = now;
  if (engine::Text* text = timingText.Get()) text->text = words;
}

}  // namespace content
