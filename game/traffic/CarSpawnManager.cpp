#include "game/traffic/CarSpawnManager.h"

#include "platform/physics.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/traffic/CarEnemy.h"
#include "game/traffic/TraficLambAI.h"
#include "platform/tween.h"

namespace game {

namespace {
constexpr float kOwnCarInterval = 0.75f;

LevelData* Datas() {
  GameManager* gm = GameManager::Instance();
  return gm ? gm->datas.Get() : nullptr;
}

// Creates a lane object from its template, hands it its lane and puts it under Garbage.
GameObject* CreateOnLane(const Template& prefab, const Ref<SplineComputer>& lane) {
  GameObject* created = Instantiate(prefab);
  GameManager* gm = GameManager::Instance();
  if (Transform* garbage = gm ? gm->Garbage.Get() : nullptr) created->GetTransform().SetParent(garbage);
  // Onto the lane at once, where the template puts it on the path: a car left at the template's
  // origin for a frame would stand in the middle of the junction.
  if (SplineFollower* follower = created->GetComponentInChildren<SplineFollower>()) {
    follower->spline = lane;
    // Writing back the same percent looks idle but is what places the object on the lane just
    // assigned.
    follower->SetPercent(follower->GetPercent());
  }
  return created;
}
}  // namespace

void CarSpawnManager::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnTapToPlay(this, &CarSpawnManager::TapToPlay);
    bus->AddOnSpawnCar(this, &CarSpawnManager::CarSpawn);
  }
}

void CarSpawnManager::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnTapToPlay(this, &CarSpawnManager::TapToPlay);
    bus->RemoveOnSpawnCar(this, &CarSpawnManager::CarSpawn);
  }
}

void CarSpawnManager::CarSpawn() {}

void CarSpawnManager::Start() {
  nLayerEnemyCar = LayerMask::NameToLayer(strTagEnemyCar);
  nLayerMyCar = LayerMask::NameToLayer(strTagMyCar);
  if (auto* bus = EventManager::Instance()) bus->Player(cameraTarget.Get());
  // Holds the number of the next car, so it starts at 1 and not 0.
  prefabSpawnCarCount = 1;

  if (Canvas* canvas = canvasIdle.Get()) {
    Transform& root = canvas->GetTransform();
    // Both child levels are checked because the idle element is the first child of the canvas's
    // first child.
    if (root.ChildCount() > 0 && root.GetChild(0)->ChildCount() > 0) {
      GameObject& idle = root.GetChild(0)->GetChild(0)->GetGameObject();
      // UI objects are placed by their rect; plain objects by their transform.
      if (RectTransform* rect = RectTransform::Of(idle)) {
        rect->anchoredPosition = {0, -320};
      } else {
        idle.GetTransform().SetLocalPosition({0, -320, 0});
      }
    }
  }

  StartCoroutine(SpawnCar());
  StartCoroutine(SpawnEnemyCar());
  if (gadgetFoot) StartCoroutine(CollectGadget());
}

void CarSpawnManager::TapToPlay() {
  tapped_ = true;
  if (LevelData* datas = Datas()) {
    datas->EnemySpawnIntervalDown = SpawnIntervalDown;
    datas->EnemySpawnIntervalUp = SpawnIntervalUp;
  }
}

Routine CarSpawnManager::SpawnCar() {
  // Ticks for the spawner's whole life; releases exactly levelSpawnCar objects.
  while (!IsMySpawn) {
    co_await WaitForSeconds(kOwnCarInterval);
    LevelData* datas = Datas();
    // Missing level data means no cars for now; the loop keeps ticking and picks up the count
    // later.
    const int levelSpawnCar = datas ? datas->levelSpawnCar : 0;
    if (prefabSpawnCarCount <= levelSpawnCar) {
      ++prefabSpawnCarCount;
      // With levelSpawnCar = 3, cars go out while the counter is 1, 2 and 3. The third raises it
      // to 4, and 4 > 3 marks it as the last, which is the ambulance's turn.
      if (prefabSpawnCarCount > levelSpawnCar && SpawnAmbulanceAndLikeObject) {
        AmbulanceObjecy();
      } else {
        Spawn();
      }
    }
  }
}

Routine CarSpawnManager::SpawnEnemyCar() {
  while (true) {
    co_await WaitForSeconds(spawnEnemyTime);
    SpawnEnemy();
    // The new wait is drawn after each wave; without level data the previous one is kept.
    if (LevelData* datas = Datas())
      spawnEnemyTime = Random::Range(datas->EnemySpawnIntervalDown, datas->EnemySpawnIntervalUp);
  }
}

Routine CarSpawnManager::CollectGadget() {
  while (true) {
    // The upper bound is excluded, as the index draws below also require, so the wait is 3 to 6
    // whole seconds.
    co_await WaitForSeconds(static_cast<float>(Random::Range(3, 7)));
    if (CollectGadgetFootNumber >= static_cast<int>(carGadgetCollect.size())) co_return;
    if (GameObject* piece = carGadgetCollect[static_cast<size_t>(CollectGadgetFootNumber)].Get()) {
      piece->SetActive(true);
      DOScale(piece->GetTransform(), 1.0f, 0.5f).SetEase(Ease::InOutElastic);
    }
    // Advances past an empty slot as well, so one missing piece does not block those after it.
    ++CollectGadgetFootNumber;
  }
}

void CarSpawnManager::Spawn() {
  // An empty list has to be caught before the draw, since no index would be valid.
  if (IsMySpawn || CarPrefab.empty()) return;
  const auto& prefab = CarPrefab[static_cast<size_t>(Random::Range(0, static_cast<int>(CarPrefab.size())))];
  if (!prefab) return;
  GameObject* car = CreateOnLane(*prefab, myCars);
  // Counts only cars really created. With PercentageStartPos = 0.3, cars 1 and 2 start at 0.3,
  // cars 3 and 4 at 0.2, and from the fifth on at 0.
  ++spawnCount;
  // The first cars start nearer the light, the later ones at the lane's start.
  const double start = spawnCount <= 2 ? PercentageStartPos : spawnCount <= 4 ? PercentageStartPos - 0.1 : 0.0;
  if (auto* follower = car->GetComponentInChildren<SplineFollower>()) follower->SetPercent(start);
}

void CarSpawnManager::AmbulanceObjecy() {
  if (IsMySpawn || !AmbulanceAndLikeObject) return;
  // Keeps the path position from its template, whereas Spawn overrides it.
  CreateOnLane(*AmbulanceAndLikeObject, myCars);
}

// Started and no longer played: completed or failed.
bool CarSpawnManager::LevelOver() const {
  GameManager* gm = GameManager::Instance();
  return tapped_ && !(gm && gm->IsPlayGame);
}

void CarSpawnManager::SpawnEnemy() {
  if (LevelOver() || EnemyCarPrefab.empty()) return;
  for (const Ref<SplineComputer>& lane : enemyCars) {
    const auto& prefab = EnemyCarPrefab[static_cast<size_t>(Random::Range(0, static_cast<int>(EnemyCarPrefab.size())))];
    if (!prefab) continue;
    GameObject* car = CreateOnLane(*prefab, lane);
    if (CarEnemy* enemy = car->GetComponentInChildren<CarEnemy>()) enemy->AITraficLamb = AITraficLamb;
  }
}

}  // namespace game
