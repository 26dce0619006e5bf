/*
 * Moves the car through three linked values: speed is the target, the follower's followSpeed is
 * the actual speed that Update ramps up towards it, and the follower's follow flag switches motion
 * on or off. Bus events, a forward ray in FixedUpdate and trigger contacts all change these,
 * mostly through Go and Halt. IsLightDetected ties them together: it decides whether a red light
 * can still stop the car, whether it queues, and whether touching a computer car is a crash. Start
 * has to resolve the layer numbers before contacts can be told apart.
 */
#include "game/traffic/Car.h"

#include <string>

#include "platform/physics.h"
#include "game/camera_sound/PlayerCameraController.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/SavedValues.h"
#include "game/traffic/CarEnemy.h"
#include "game/traffic/CarSpawnManager.h"
#include "game/traffic/PlayerControllerManager.h"
#include "platform/haptics.h"
#include "platform/tween.h"

namespace game {

namespace {
constexpr float kCruiseSpeed = 13;
constexpr float kSpeedUpSpeed = 30;
// Pulling away from 0 to the cruise speed of 13 takes 13 / 40 = 0.325 s.
constexpr float kAcceleration = 40;  // path units per second per second
constexpr float kProbeLength = 4;
// All bits but bit 8 are set, so the probe ray passes through objects on layer 8.
constexpr int kProbeMask = ~(1 << 8);

LevelData* Datas() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->datas.Get() : nullptr;
}

bool IsPlayGame() {
  GameManager* gm = GameManager::Instance();
  return gm && gm->IsPlayGame;
}

// The player's light as the game state holds it.
bool IsGreen() {
  // Without a game manager or level data the light counts as red.
  LevelData* datas = Datas();
  return datas && datas->IsTraficLightGreen;
}

int LayerOf(const Collider& collider) { return collider.GetGameObject().Layer(); }
}  // namespace

const MethodTable* Car::InvokableMethods() const {
  // The names must match the strings given to Invoke in Start. The table is built on the first
  // call and shared by all cars.
  static const MethodTable table = MethodTable::Of<Car>(
      {{"OpenRay", &Car::OpenRay}, {"OpenCrash", &Car::OpenCrash}, {"OpenDetected", &Car::OpenDetected}});
  return &table;
}

void Car::OnEnable() {
  // Each subscription needs its counterpart in OnDisable, so a new event has to be added in both
  // places.
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnLightChanged(this, &Car::LightChanged);
    bus->AddLevelFailed(this, &Car::FailLevel);
    bus->AddLevelCompleted(this, &Car::Completed);
    bus->AddOnPrepareLevel(this, &Car::Prepare);
  }
}

void Car::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnLightChanged(this, &Car::LightChanged);
    bus->RemoveLevelFailed(this, &Car::FailLevel);
    bus->RemoveLevelCompleted(this, &Car::Completed);
    bus->RemoveOnPrepareLevel(this, &Car::Prepare);
  }
}

void Car::Start() {
  nLayerGoAmbulance = LayerMask::NameToLayer(strTagAmbulance);
  nLayerGadget = LayerMask::NameToLayer(strTagGadget);
  nLayerCoin = LayerMask::NameToLayer(strTagCoin);
  nLayerStar = LayerMask::NameToLayer(strTagStar);
  nLayerLight = LayerMask::NameToLayer(strTagLight);
  nLayerEnemyCar = LayerMask::NameToLayer(strTagEnemyCar);
  nLayerMyCar = LayerMask::NameToLayer(strTagMyCar);
  nLayerClear = LayerMask::NameToLayer(strTagClear);
  nLayerSpeedUp = LayerMask::NameToLayer(strTagSpeedUp);

  // A new car counts as already at the line, so one released at the line does not halt there.
  IsLightDetected = true;
  Invoke("OpenRay", 0.4f);
  // Until this fires, touching a computer car has no effect, so a freshly released car cannot fail
  // the level in its first second.
  Invoke("OpenCrash", 1.0f);
  // OnTriggerEnter ignores contacts until this has run.
  Invoke("OpenDetected", 0.0f);
  if (SplineFollower* f = follow.Get()) f->followSpeed = kCruiseSpeed;
  speed = kCruiseSpeed;
}

void Car::OpenRay() {
  IsLightDetected = false;
  LevelData* datas = Datas();
  // Missing level data counts as day, which leaves the headlights off.
  if (GameObject* lights = headLight.Get()) lights->SetActive(datas && datas->IsNight);
}

void Car::OpenCrash() { crashActive = true; }

void Car::OpenDetected() { checkedCarDetected = true; }

void Car::Update() {
  if (GameObject* label = textPlusEffect.Get())
    if (Camera* cam = Camera::Main()) label->GetTransform().LookAt(cam->GetTransform().Position());
  SplineFollower* f = follow.Get();
  // The label above keeps facing the camera even after this return. This class never clears
  // gameIsFalse, so a failed or turned-off car gets no more ramping or green-light starts from
  // Update.
  if (gameIsFalse || !f) return;
  // Only raises the follower's speed, so a speed-up survives the green-light rule below.
  if (f->followSpeed < speed) f->followSpeed += kAcceleration * Time::DeltaTime();
  // Go resets the target to 13 on each green frame. After a speed-up zone followSpeed is 30, and
  // since 30 < 13 is false the ramp leaves it alone.
  if (IsGreen()) Go();
  // A queued car stops without setting CarStoped itself, so this line is what lets the stop pass
  // on to the next car behind it.
  CarStoped = !f->follow;
}

void Car::FixedUpdate() {
  if (!IsPlayGame()) return;
  const Transform& t = GetTransform();
  RaycastHit hit;
  if (!Physics::Raycast(t.Position(), t.Forward(), kProbeLength, &hit, kProbeMask) || !hit.collider) return;
  const int layer = LayerOf(*hit.collider);
  const bool green = IsGreen();
  // An own car ahead does not trigger a start here, even on green; any other object the ray hits
  // does.
  if (layer != nLayerMyCar && green) {
    Go();
    CarStoped = false;
  }
  // The ray sees the stop-line zone up to 4 units ahead, so a red light can halt the car before
  // its collider enters the zone. Setting the flag marks it as waiting there, which LightChanged
  // needs to restart it.
  if (layer == nLayerLight && !IsLightDetected && !green) {
    Halt();
    IsLightDetected = true;
  }
}

void Car::LightChanged(bool light) {
  if (!IsPlayGame()) return;
  if (Collider* box = colBox.Get()) {
    // The tween may finish after the car is gone, so the callback holds a Ref and checks it
    // instead of keeping a bare pointer.
    Ref<Transform> handle(&box->GetGameObject().GetTransform());
    DOScaleZ(box->GetGameObject().GetTransform(), 2.2f, 1.0f).OnComplete([handle] {
      if (Transform* t = handle.Get()) DOScaleZ(*t, 2.4f, 0.1f);
    });
  }
  // Starts only cars at the line; those queued behind have the flag cleared and rely on the green
  // check in Update.
  if (light && IsLightDetected) Go();
}

void Car::OnTriggerEnter(Collider* other) {
  if (!other || !checkedCarDetected) return;
  const int layer = LayerOf(*other);
  SplineFollower* f = follow.Get();

  if (layer == nLayerSpeedUp) {
    if (f) {
      f->follow = true;
      // The actual speed jumps to 30 at once instead of climbing through the ramp.
      f->followSpeed = kSpeedUpSpeed;
    }
    speed = kSpeedUpSpeed;
  }
  if (layer == nLayerGadget && IsPlayGame()) {
    GameObject* legs = carGadgetFoot.Get();
    // The legs are activated before their tween, then stretch over the same second in which the
    // body rises.
    if (legs) legs->SetActive(true);
    if (GameObject* body = carBody.Get()) DOLocalMoveY(body->GetTransform(), 8.0f, 1.0f).SetEase(Ease::OutBack);
    if (legs) DOScaleY(legs->GetTransform(), 1.0f, 1.0f).SetEase(Ease::OutBack);
  }
  if (layer == nLayerCoin && IsPlayGame()) {
    if (LevelData* datas = Datas()) {
      datas->Coin = AddSaturating(datas->Coin, 10, 0, kMaxCoin);
      if (Text* text = datas->CoinText.Get()) text->text = std::to_string(datas->Coin);
    }
  }
  if (layer == nLayerLight) {
    // The flag is tested before it is set, so only the first contact can halt the car. A car that
    // enters on green is marked too and drives on if the light turns red behind it.
    if (!IsLightDetected && !IsGreen()) Halt();
    IsLightDetected = true;
  }
  // Once FailLevel has cleared IsPlayGame, further contacts no longer count as crashes.
  if (layer == nLayerEnemyCar && IsPlayGame() && IsLightDetected && crashActive) Crash(*other);
  if (layer == nLayerClear) GetGameObject().SetActive(false);
  if (layer == nLayerStar) ScoreEffect();
  if (layer == nLayerGoAmbulance && Ambulance) GoAmbulance();
}

void Car::OnTriggerStay(Collider* other) {
  // The queue: halt behind an own car that stands, until the light turns green.
  if (!other || LayerOf(*other) != nLayerMyCar || IsLightDetected || IsGreen()) return;
  // Checked on every stay rather than on entry, because the car ahead may stop only after the two
  // have touched. Zeroing followSpeed as well makes this car accelerate from rest later, unlike
  // one stopped by Halt.
  const Car* ahead = other->GetGameObject().GetComponentInParent<Car>();
  if (!ahead || !ahead->CarStoped) return;
  speed = 0;
  if (SplineFollower* f = follow.Get()) {
    f->followSpeed = 0;
    f->follow = false;
  }
}

void Car::OnTriggerExit(Collider* other) {
  if (!other) return;
  const int layer = LayerOf(*other);
  if (layer == nLayerMyCar && IsGreen() && IsPlayGame()) Go();
  if (layer == nLayerLight)
    if (Collider* box = colBox.Get()) box->SetEnabled(false);
}

void Car::Crash(Collider& enemy) {
  if (auto* cam = PlayerCameraController::Instance()) cam->StartCoroutine(cam->Shake(0, 1, 2, 10, 90, true));

  CarSpawnManager* spawner = CarSpawnManager::Instance();
  // The two models are thrown to opposite sides in their local space. With x = 1 and CarIsLeft
  // set, the own model lands at 1 + 3 = 4 and the other at 1 - 3 = -2.
  const float side = spawner && spawner->CarIsLeft ? 3.0f : -3.0f;
  GameObject* own = model.Get();
  const float x = own ? own->GetTransform().LocalPosition().x : 0.0f;
  if (own) DOLocalJump(own->GetTransform(), Vec3(x + side, 0, 0), 3, 2, 0.5f);
  // The computer car's collider sits two levels below its CarEnemy.
  Transform* parent = enemy.GetGameObject().GetTransform().Parent();
  Transform* carRoot = parent ? parent->Parent() : nullptr;
  if (CarEnemy* other = carRoot ? carRoot->GetGameObject().GetComponent<CarEnemy>() : nullptr)
    if (GameObject* thrown = other->modelEnemy.Get()) DOLocalJump(thrown->GetTransform(), Vec3(x - side, 0, 0), 3, 2, 0.5f);

  speed = 0;
  if (SplineFollower* f = follow.Get()) {
    f->followSpeed = 0;
    f->follow = false;
  }
  Haptics::Haptic(HapticTypes::MediumImpact, false, true);
  if (auto* bus = EventManager::Instance()) bus->Level_Failed();
}

void Car::ScoreEffect() {
  // Past the crossing the car can no longer crash, and it can be stopped by another stop line or
  // queue again.
  IsLightDetected = false;
  if (GameObject* label = textPlusEffect.Get()) {
    Transform& t = label->GetTransform();
    Ref<Transform> handle(&t);
    // The label grows for 0.5 s while it jumps for 1.5 s, then shrinks for 1 s, so it is gone
    // after 2.5 s.
    DOScale(t, Vec3(2), 0.5f).SetEase(Ease::OutElastic);
    DOLocalJump(t, Vec3(0, 15, 0), 1, 1, 1.5f).SetEase(Ease::InBack).OnComplete([handle] {
      if (Transform* label = handle.Get()) DOScale(*label, Vec3(0), 1.0f);
    });
  }
  Haptics::Haptic(HapticTypes::LightImpact, false, true);
  if (GameObject* body = model.Get()) {
    Transform& t = body->GetTransform();
    Ref<Transform> handle(&t);
    DOScale(t, Vec3(2), 0.2f).OnComplete([handle] {
      if (Transform* body = handle.Get()) DOScale(*body, Vec3(1), 0.2f);
    });
  }
}

void Car::GoAmbulance() {
  // Keeps the green check in Update from putting the car back on the lane.
  gameIsFalse = true;
  PlayerControllerManager* light = PlayerControllerManager::Instance();
  Transform* destination = light ? light->AmbulancePos.Get() : nullptr;
  if (destination) DOLookAt(GetTransform(), destination->Position(), 0.75f);
  if (SplineFollower* f = follow.Get()) f->follow = false;
  // Without a destination the car just stays where it left the lane.
  if (!destination) return;
  Ref<ParticleSystem> effect = emoji;
  DOMove(GetTransform(), destination->Position(), 2.0f).OnComplete([effect] {
    if (ParticleSystem* e = effect.Get()) e->Play();
  });
}

void Car::FailLevel() {
  // Every subscribed car clears this shared flag; repeating it changes nothing.
  if (GameManager* gm = GameManager::Instance()) gm->IsPlayGame = false;
  gameIsFalse = true;
  if (SplineFollower* f = follow.Get()) f->follow = false;
  if (IsLightDetected)
    if (GameObject* smoke = smokeParticle.Get()) smoke->SetActive(true);
}

void Car::Completed() {
  if (SplineFollower* f = follow.Get()) {
    // Cars still waiting on red or in the queue are released as well, at full speed without a
    // ramp.
    f->follow = true;
    f->followSpeed = kCruiseSpeed;
  }
  speed = kCruiseSpeed;
}

void Car::Prepare() { GetGameObject().SetActive(false); }

void Car::Go() {
  // followSpeed is left alone on purpose: after Halt it still holds the old speed, after queueing
  // it is 0 and Update ramps it up.
  speed = kCruiseSpeed;
  if (SplineFollower* f = follow.Get()) f->follow = true;
}

// At the line the follower keeps its speed, so the car restarts at full speed on green.
void Car::Halt() {
  CarStoped = true;
  speed = 0;
  if (SplineFollower* f = follow.Get()) f->follow = false;
}

}  // namespace game
