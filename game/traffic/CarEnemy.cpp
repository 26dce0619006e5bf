#include "game/traffic/CarEnemy.h"

#include "platform/physics.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/traffic/TraficLambAI.h"

namespace game {

namespace {
constexpr float kCarSpeed = 13;
constexpr float kStickmanSpeed = 5;
constexpr float kSpeedUpSpeed = 30;
constexpr float kAcceleration = 40;   // path units per second per second
constexpr float kWheelSpin = 400;     // degrees per second
constexpr float kCoinDropInterval = 0.3f;

bool IsPlayGame() {
  GameManager* gm = GameManager::Instance();
  return gm && gm->IsPlayGame;
}
}  // namespace

const MethodTable* CarEnemy::InvokableMethods() const {
  static const MethodTable table = MethodTable::Of<CarEnemy>({{"OpenRay", &CarEnemy::OpenRay}});
  return &table;
}

void CarEnemy::OnEnable() {
  // Listens to the enemy light's event, not the player's; the level events are the same ones Car
  // uses.
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnEnemyLightChanged(this, &CarEnemy::LightChanged);
    bus->AddLevelFailed(this, &CarEnemy::FailLevel);
    bus->AddLevelCompleted(this, &CarEnemy::Completed);
    bus->AddOnPrepareLevel(this, &CarEnemy::Prepare);
  }
}

void CarEnemy::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnEnemyLightChanged(this, &CarEnemy::LightChanged);
    bus->RemoveLevelFailed(this, &CarEnemy::FailLevel);
    bus->RemoveLevelCompleted(this, &CarEnemy::Completed);
    bus->RemoveOnPrepareLevel(this, &CarEnemy::Prepare);
  }
}

void CarEnemy::Completed() { levelOver_ = true; }

void CarEnemy::Start() {
  nLayerLight = LayerMask::NameToLayer(strTagLight);
  nLayerEnemyCar = LayerMask::NameToLayer(strTagEnemyCar);
  nLayerClear = LayerMask::NameToLayer(strTagClear);
  nLayerSpeedUp = LayerMask::NameToLayer(strTagSpeedUp);
  // The first second counts as past the stop line, so a car created at its line drives on.
  IsLightDetected = true;
  Invoke("OpenRay", 1.0f);
  // Taken from CruiseSpeed so that a stickman starts at 5 and a car at 13.
  speed = CruiseSpeed();
  if (SplineFollower* f = follow.Get()) f->followSpeed = speed;
  if (IsCoinCar) StartCoroutine(CoinDrop());
}

void CarEnemy::OpenRay() {
  IsLightDetected = false;
  GameManager* gm = GameManager::Instance();
  // A missing manager or missing level data counts as day.
  const bool night = gm && gm->datas && gm->datas->IsNight;
  if (GameObject* lights = headLight.Get()) lights->SetActive(night);
}

void CarEnemy::Update() {
  SplineFollower* f = follow.Get();
  if (!f) return;
  // Before the first tap the lane flows as in play: a car halted behind a slower one would
  // otherwise stand for good, and every later wave would queue behind it.
  if (IsPlayGame() || !levelOver_) {
    if (f->followSpeed < speed) f->followSpeed += kAcceleration * Time::DeltaTime();
    if (EnemyLightGreen()) Drive(CruiseSpeed(), true);
  }
  if (!f->follow) return;
  const Quat spin = math::AngleAxis(kWheelSpin * Time::DeltaTime(), Vec3(1, 0, 0));
  for (size_t i = 0; i < whells.size() && i < 4; ++i)
    if (Transform* wheel = whells[i].Get()) wheel->SetLocalRotation(wheel->LocalRotation() * spin);
}

void CarEnemy::LightChanged(bool light) {
  // Only a car already marked at its line is restarted here.
  if (light && IsLightDetected) Drive(CruiseSpeed(), true);
}

void CarEnemy::OnTriggerEnter(Collider* other) {
  if (!other) return;
  const int layer = other->GetGameObject().Layer();
  if (layer == nLayerSpeedUp) Drive(kSpeedUpSpeed, true);
  if (layer == nLayerLight && !IsLightDetected && !EnemyLightGreen()) {
    Drive(0, false);
    IsLightDetected = true;
  }
  if (layer == nLayerEnemyCar && !IsLightDetected) Drive(0, false);
  // Off the road for good: gone, so the cars of a long wait do not pile up in the scene.
  if (layer == nLayerClear) Destroy(&GetGameObject());
}

void CarEnemy::OnTriggerExit(Collider* other) {
  if (!other) return;
  const int layer = other->GetGameObject().Layer();
  if (layer == nLayerEnemyCar && EnemyLightGreen()) {
    // The follower keeps its speed; during play the per-frame rule brings it back to cruise.
    speed = kCarSpeed;
    if (SplineFollower* f = follow.Get()) f->follow = true;
  }
  if (layer == nLayerLight)
    if (Collider* box = colBox.Get()) box->SetEnabled(false);
}

Routine CarEnemy::CoinDrop() {
  while (true) {
    // The wait comes first in the loop, so each continue below still suspends the routine instead
    // of spinning. Dropping resumes by itself once play is on again.
    co_await WaitForSeconds(kCoinDropInterval);
    GameManager* gm = GameManager::Instance();
    Transform* spawnPos = CoinSpawnPos.Get();
    if (!gm || !gm->IsPlayGame || !Coin || !spawnPos) continue;
    GameObject* coin = Instantiate(*Coin);
    coin->GetTransform().SetPosition(spawnPos->Position());
    // Parented to Garbage and not to the car, so the coin stays where it was dropped.
    if (Transform* garbage = gm->Garbage.Get()) coin->GetTransform().SetParent(garbage);
  }
}

void CarEnemy::FailLevel() {
  levelOver_ = true;
  if (IsLightDetected)
    if (GameObject* smoke = smokeParticle.Get()) smoke->SetActive(true);
  if (SplineFollower* f = follow.Get()) f->follow = false;
}

void CarEnemy::Prepare() { GetGameObject().SetActive(false); }

float CarEnemy::CruiseSpeed() const { return IsStickman ? kStickmanSpeed : kCarSpeed; }

// A lane without a light flows as if its light were green.
bool CarEnemy::EnemyLightGreen() const {
  const TraficLambAI* light = AITraficLamb.Get();
  return !light || light->IsEnemyTraficLightGreen;
}

void CarEnemy::Drive(float newSpeed, bool following) {
  speed = newSpeed;
  if (SplineFollower* f = follow.Get()) {
    // Writing the actual speed too makes the change immediate, with no ramp in Update.
    f->followSpeed = newSpeed;
    f->follow = following;
  }
}

}  // namespace game
