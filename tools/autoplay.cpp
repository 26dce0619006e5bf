#include "tools/autoplay.h"

#include <algorithm>
#include <cmath>

#include "adlayer/AdsManager.h"
#include "content/loaders/level_piece.h"
#include "content/scenes/game_scene.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/flow/GameManager.h"
#include "game/screens/UICars.h"
#include "game/traffic/Car.h"
#include "game/traffic/CarEnemy.h"
#include "game/traffic/CarSpawnManager.h"
#include "game/traffic/CharachterController.h"
#include "game/traffic/PlayerControllerManager.h"
#include "game/traffic/TraficLambAI.h"
#include "platform/spline.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace content {

using engine::Engine;
using engine::GameObject;
using engine::Vec3;

namespace {
constexpr double kButtonPause = 0.6;   // a player's pause before pressing a result button
constexpr double kTogglePause = 0.12;  // fastest the bot taps the light
constexpr double kCarefulReaction = 0.3;  // a careful player's moment between seeing a change and tapping
constexpr float kOwnHalfWidth = 1.0f, kOwnHalfLength = 2.1f, kMargin = 1.2f;

bool Shown(const GameObject* go) {
  return go && go->ActiveInHierarchy() && go->GetTransform().LossyScale().x > 0.9f;
}

struct Mover {
  Vec3 position;
  Vec3 velocity;
  float halfLength;
  float halfWidth;
  float turnAt = 0;  // walkers turn back at ±turnAt across the road; 0 for cars
  // A computer car held by its red light: it may be let go at any moment from `blockFrom` seconds
  // on, so from then on its lane counts as taken where it crosses the own lane. Negative: not held.
  float blockFrom = -1;

  Vec3 At(float t) const {
    if (blockFrom >= 0) {
      if (t >= blockFrom) return {0, position.y, position.z};
      return position;  // waiting at its line, or near enough to it not to matter before then
    }
    Vec3 p = position + velocity * t;
    if (turnAt > 0) {
      // Fold the straight walk back into the span it paces.
      const float span = 2 * turnAt;
      float u = std::fmod(p.x + turnAt, 2 * span);
      if (u < 0) u += 2 * span;
      p.x = (u <= span ? u : 2 * span - u) - turnAt;
    }
    return p;
  }
};

// A walker as the look-ahead sees it: its speed from where it stood a frame ago, pacing back from
// the farthest it has been across the road.
template <class Walkers>
Mover WalkerMover(const GameObject& go, const Walkers& walkers) {
  const Vec3 p = go.GetTransform().Position();
  auto it = walkers.find(&go);
  Vec3 v(0.0f);
  float turnAt = std::abs(p.x);
  if (it != walkers.end()) {
    const float dt = Engine::Current().DeltaTime();
    if (dt > 0) v = (p - it->second.last) / dt;
    turnAt = std::max(turnAt, it->second.farthest);
  }
  return {p, v, 0.6f, 0.6f, turnAt};
}

// The next own car to cross: the one standing at the line, or the nearest coming up to it; with
// none coming, judged as if one stood at the line.
struct NextOwnCar {
  float z = Junction::kStopLineZ - kOwnHalfLength - 0.5f;
  float speed = 13.0f;
  bool real = false;

  void Consider(const GameObject& go, const game::Car& car) {
    const float at = go.GetTransform().Position().z;
    const bool beforeLine = at + kOwnHalfLength < Junction::kStopLineZ + 0.5f;
    if (!beforeLine || (real && at <= z)) return;
    real = true;
    z = at;
    // A car standing in the queue starts from rest and picks up speed at 40 per second.
    speed = car.follow ? car.follow->followSpeed : 13.0f;
  }
};

// Walks the next own car through the junction, 20 ms at a time, until it is past the crossing that
// ends at `starsZ`: whether it keeps clear of every mover all the way.
bool CrossesClear(const std::vector<Mover>& movers, const NextOwnCar& car, float starsZ) {
  float z = car.z;
  float v = car.speed;
  const float cruise = std::max(13.0f, car.speed);
  // Past "Stars" a car can no longer crash; a second cross road lies before it.
  const float clearZ = starsZ + kOwnHalfLength + 2 * kMargin + 17.0f;
  for (double t = 0; t < 3.5 + (starsZ - Junction::kStarsZ) / 13.0f && z - kOwnHalfLength < clearZ; t += 0.02) {
    z += v * 0.02f;
    v = std::min(cruise, v + 40.0f * 0.02f);
    for (const Mover& m : movers) {
      const Vec3 p = m.At(static_cast<float>(t));
      const bool alongX = std::abs(m.velocity.x) >= std::abs(m.velocity.z);
      const float hx = alongX ? m.halfLength : m.halfWidth, hz = alongX ? m.halfWidth : m.halfLength;
      if (std::abs(p.x) < kOwnHalfWidth + hx + kMargin && std::abs(p.z - z) < kOwnHalfLength + hz + kMargin) return false;
    }
  }
  return true;
}
}  // namespace

Autoplay::Autoplay(int levels, std::FILE* out, Style style) : levels_(levels), out_(out), style_(style) {
  if (out_)
    std::fprintf(out_, "%-6s %-6s %-10s %-8s %-8s %-6s %s\n", "play", "level", "outcome", "crossed", "seconds", "coins",
                 "bought");
}

bool Autoplay::Visible(const std::string& name) const { return Shown(Engine::Current().Find(name)); }

bool Autoplay::Tap(const std::string& uiName) {
  Engine& engine = Engine::Current();
  GameObject* go = engine.Find(uiName);
  auto* ui = engine::UISystem::Current();
  if (!go || !ui) return false;
  // Like a player, the bot waits for a button that has just appeared, or still moves, to settle.
  if (auto* button = go->GetComponent<engine::Selectable>(); button && !button->IsSettled()) return false;
  auto centre = ui->CenterOf(*go);
  if (!centre) return false;
  engine.GetInput().PushTap(*centre);
  return true;
}

// What is in play: the spawned cars under the level container, and the walkers and pickups of
// the level piece beside them.
const Autoplay::Seen& Autoplay::Classify(GameObject& go) const {
  auto it = seen_.find(&go);
  if (it != seen_.end() && it->second.object.Get() == &go) return it->second;
  Seen s;
  s.object = engine::Ref<GameObject>(&go);
  if (auto* enemy = go.GetComponent<game::CarEnemy>()) {
    s.kind = Seen::Kind::Enemy;
    s.enemy = enemy;
    if (auto* model = enemy->modelEnemy.Get())
      if (auto* body = model->GetTransform().Find("body"))
        if (auto* box = body->GetGameObject().GetComponent<engine::BoxCollider>()) s.halfLength = box->size.z * 0.5f;
  } else if (auto* car = go.GetComponent<game::Car>()) {
    s.kind = Seen::Kind::Own;
    s.car = car;
  } else if (go.GetComponent<game::CharachterController>()) {
    s.kind = Seen::Kind::Walker;
  } else if (go.GetTransform().Find("Look")) {
    s.kind = Seen::Kind::Piece;
  }
  return seen_[&go] = s;
}

// What is in play: the spawned cars under the level container, and the walkers of the level
// piece beside them.
template <class F>
void Autoplay::ForEachInPlay(F&& visit) const {
  if (!game::GameManager::HasInstance()) return;
  engine::Transform* garbage = game::GameManager::Instance()->Garbage.Get();
  if (!garbage) return;
  for (engine::Transform* child : garbage->Children()) {
    GameObject& go = child->GetGameObject();
    if (!go.ActiveInHierarchy() || go.IsDoomed()) continue;
    const Seen& seen = Classify(go);
    if (seen.kind == Seen::Kind::Piece) {
      for (engine::Transform* part : go.GetTransform().Children()) {
        GameObject& inner = part->GetGameObject();
        if (!inner.ActiveSelf()) continue;
        const Seen& s = Classify(inner);
        if (s.kind != Seen::Kind::Other) visit(inner, s);
      }
    } else if (seen.kind != Seen::Kind::Other) {
      visit(go, seen);
    }
  }
}

bool Autoplay::LightIsGreen() const {
  if (!game::PlayerControllerManager::HasInstance()) return false;
  auto* light = game::PlayerControllerManager::Instance();
  return light->greenLightEffect && light->greenLightEffect->ActiveSelf();
}

// Green is safe when the next own car, sent through now, clears the junction before any computer
// car or walker can be where it is. Computer cars waiting at a red light count as moving once
// their light may turn green within the look-ahead.
bool Autoplay::WantGreen() const {
  Engine& engine = Engine::Current();
  const double now = engine.GameTime();
  std::vector<Mover> movers;
  NextOwnCar next;
  ForEachInPlay([&](GameObject& go, const Seen& seen) {
    if (seen.kind == Seen::Kind::Enemy) {
      game::CarEnemy* enemy = seen.enemy;
      auto* follower = enemy->follow.Get();
      if (!follower) return;
      const float cruise = enemy->IsStickman ? 5.0f : 13.0f;
      bool lightGreen = true;
      if (auto* lamp = enemy->AITraficLamb.Get()) lightGreen = lamp->greenLightEffect && lamp->greenLightEffect->ActiveSelf();
      const Vec3 p = go.GetTransform().Position(), forward = go.GetTransform().Forward();
      float speed = follower->follow ? std::max(follower->followSpeed, cruise * 0.6f) : (lightGreen ? cruise : 0.0f);
      Mover mover{p, forward * speed, seen.halfLength, 1.1f};
      // At red a car before its stop line waits there (or, when the light turns green before it
      // gets there, drives on). The light turns green no sooner than its shortest phase seen, less
      // a margin, after it turned red; from the first moment the car could then reach the own
      // lane, its lane is taken.
      const float ahead = forward.x >= 0 ? 1.0f : -1.0f;
      const float toLine = -Junction::kEnemyStopX - p.x * ahead - seen.halfLength;
      if (!lightGreen && toLine > -0.5f) {
        const float release = static_cast<float>(std::max(0.0, ShortestEnemyPhase() - 1.2 - (now - enemyRedSince_)));
        const float band = kOwnHalfWidth + seen.halfLength + kMargin;
        const float arrive = std::max(0.0f, toLine) / cruise;
        const float reach = (std::max(0.0f, -p.x * ahead - band)) / cruise;  // driving on without a stop
        mover.blockFrom = release <= arrive ? reach : release + (Junction::kEnemyStopX - band) / cruise;
      }
      movers.push_back(mover);
    } else if (seen.kind == Seen::Kind::Walker) {
      movers.push_back(WalkerMover(go, walkers_));
    } else if (seen.kind == Seen::Kind::Own) {
      next.Consider(go, *seen.car);
    }
  });
  return CrossesClear(movers, next, starsZ_);
}

// The careful style obeys the computer light: it goes while that light shows red, before the amber
// warns that it is about to turn green, and while no computer car is already past its stop line
// in the crossing. (It keeps its cars clear of the walkers apart from this.)
bool Autoplay::CarefulWantsGreen() const {
  if (!game::CarSpawnManager::HasInstance()) return false;
  const game::TraficLambAI* lamp = game::CarSpawnManager::Instance()->AITraficLamb.Get();
  if (!lamp) return false;
  const bool red = lamp->redLightEffect && lamp->redLightEffect->ActiveSelf();
  if (!red || lamp->AmberShown()) return false;
  bool inside = false;
  ForEachInPlay([&](GameObject& go, const Seen& seen) {
    if (seen.kind != Seen::Kind::Enemy) return;
    const Vec3 p = go.GetTransform().Position(), forward = go.GetTransform().Forward();
    const float ahead = forward.x >= 0 ? 1.0f : -1.0f;
    const float along = p.x * ahead;  // negative before the own lane, positive past it
    // Past its stop line (its nose over it) and not yet clear of the own lane's far side.
    if (along + seen.halfLength > -Junction::kEnemyStopX && along - seen.halfLength < kOwnHalfWidth + 4.0f + kMargin)
      inside = true;
  });
  return !inside;
}

// Whether the next own car, sent now, keeps clear of every walker while it crosses.
bool Autoplay::WalkersAllowGreen() const {
  std::vector<Mover> movers;
  NextOwnCar next;
  ForEachInPlay([&](GameObject& go, const Seen& seen) {
    if (seen.kind == Seen::Kind::Walker) movers.push_back(WalkerMover(go, walkers_));
    else if (seen.kind == Seen::Kind::Own) next.Consider(go, *seen.car);
  });
  return movers.empty() || CrossesClear(movers, next, starsZ_);
}

void Autoplay::EndOfFrame() {
  if (done_ || Stuck()) return;
  Engine& engine = Engine::Current();
  const double now = engine.GameTime();
  if (!engine.Paused()) sinceLastPlay_ += engine.UnscaledDeltaTime();
  if (sinceLastPlay_ > kStuckAfter) {
    const bool inGame = game::GameManager::HasInstance() && game::GameManager::Instance()->datas.Get();
    stuckLevel_ = playing_ ? level_ : inGame ? game::GameManager::Instance()->datas->LevelNumber + 1 : std::max(1, level_);
    // Said whatever the game's log filter holds back: the run ends here, short of its plays.
    engine::Debug::EngineHandler()->LogFormat(
        engine::LogType::Error, nullptr, "autoplay is stuck on level {0}: no play of it ended within {1} s of game time",
        {std::to_string(stuckLevel_), std::to_string(static_cast<int>(kStuckAfter))});
    engine.RequestQuit();
    return;
  }
  // The store's rating prompt: not now.
  if (GameObject* notNow = engine.Find("ReviewNotNow"); notNow && notNow->ActiveInHierarchy()) {
    if (now - lastButton_ >= kButtonPause && Tap("ReviewNotNow")) lastButton_ = now;
    return;
  }
  // On the world map: back to the game once its play button has slid in.
  if (engine::GameObject* play = engine.Find("playButton"); play && !game::GameManager::HasInstance()) {
    if (now - lastButton_ >= kButtonPause && Visible("playButton")) {
      if (Tap("playButton")) lastButton_ = now;
    }
    return;
  }
  if (!game::GameManager::HasInstance()) return;
  auto* gm = game::GameManager::Instance();
  auto* data = gm->datas.Get();
  if (!data) return;

  // Watch the computer light to learn how short its phases can be.
  if (game::CarSpawnManager* spawner = game::CarSpawnManager::HasInstance() ? game::CarSpawnManager::Instance() : nullptr) {
    if (auto* lamp = spawner->AITraficLamb.Get()) {
      const bool green = lamp->greenLightEffect && lamp->greenLightEffect->ActiveSelf();
      if (green != enemyGreen_) {
        if (enemyPhaseStart_ >= 0 && gm->IsPlayGame) minEnemyPhase_ = std::min(minEnemyPhase_, now - enemyPhaseStart_);
        enemyPhaseStart_ = now;
        enemyGreen_ = green;
        if (!green) enemyRedSince_ = now;
      }
    }
  }

  // After this frame's decisions, remember where the walkers are and how far out they have
  // paced, to see where they go next.
  struct AfterDecisions {
    Autoplay* bot;
    ~AfterDecisions() { bot->NoteWalkers(); }
  } noteWalkers{this};

  if (!playing_ && gm->IsPlayGame) {
    seen_.clear();  // last level's objects are gone
    starsZ_ = StarsZ();
    minEnemyPhase_ = kUnseen;  // each level's light is learnt afresh, from its first switch on
    enemyPhaseStart_ = -1;
    playing_ = true;
    playStart_ = now;
    level_ = data->LevelNumber + 1;
    taps_ = 0;
    coinsAtStart_ = data->Coin;
    NoteBought();
  } else if (playing_ && !gm->IsPlayGame) {
    playing_ = false;
    Attempt a;
    a.level = level_;
    a.completed = data->LevelNumber + 1 > level_;
    a.crossed = data->LevelScore;
    a.seconds = now - playStart_;
    a.taps = taps_;
    a.coins = data->Coin - coinsAtStart_;
    a.coinsAfter = data->Coin;
    a.bought = bought_;
    bought_.clear();
    if (!a.completed) a.failedBy = WhatWasHit();
    attempts_.push_back(a);
    if (out_) {
      std::fprintf(out_, "%-6zu %-6d %-10s %-8d %-8.2f %-6d %s\n", attempts_.size(), a.level,
                   a.completed ? "completed" : "failed", a.crossed, a.seconds, a.coinsAfter, a.bought.empty() ? "-" : a.bought.c_str());
      std::fflush(out_);
    }
    lastButton_ = now;
    sinceLastPlay_ = 0;
    if (static_cast<int>(attempts_.size()) >= levels_) {
      done_ = true;
      engine.RequestQuit();
      return;
    }
  }

  // A test advert on screen, whatever the level is doing: watch it to its end, then close it. The
  // game is paused under it, so its own countdown, not the game's clock, says when.
  if (GameObject* close = engine.Find("AdClose"); close && close->ActiveInHierarchy()) {
    GameObject* countdown = engine.Find("AdCountdown");
    auto* text = countdown ? countdown->GetComponent<engine::Text>() : nullptr;
    if (text && (text->text == "Reward earned" || text->text == "Ad finished") &&
        engine.RealTime() - lastAdClose_ >= kButtonPause && Tap("AdClose")) {
      lastAdClose_ = engine.RealTime();
      lastButton_ = now;
    }
    return;
  }
  if (playing_) {
    const bool careful = style_ == Style::Careful;
    const bool lightSays = careful ? CarefulWantsGreen() : WantGreen();
    if (lightSays != wanted_) {
      wanted_ = lightSays;
      wantedSince_ = now;
    }
    // The careful player takes a moment to react to the computer light, but keeps a walker in view
    // all the time: it goes only when the walkers leave room, and stops at once when they do not.
    const bool walkersClear = !careful || WalkersAllowGreen();
    const bool want = lightSays && walkersClear;
    const double reaction = careful && walkersClear ? kCarefulReaction : 0.0;
    if (want != LightIsGreen() && now - lastToggle_ >= kTogglePause && now - wantedSince_ >= reaction) {
      if (Tap("PlayArea")) {
        ++taps_;
        lastToggle_ = now;
      }
    }
    return;
  }
  if (now - lastButton_ < kButtonPause) return;
  if (Visible("UI_Completed")) {
    if (Tap("NextButton")) lastButton_ = now;
  } else if (Visible("UI_SliderNextCar")) {
    // A complete car: claimed through an advert when one is ready, declined once "No thanks" wakes.
    if (!Visible("ClaimButton")) return;
    if (Corvane::AdsManager::IsInitialized() && Corvane::AdsManager::IsRewardedReady()) {
      if (Tap("ClaimButton")) lastButton_ = now;
    } else if (GameObject* decline = engine.Find("NoThanksButton")) {
      if (auto* button = decline->GetComponent<engine::Button>(); button && button->IsInteractable()) {
        if (Tap("NoThanksButton")) lastButton_ = now;
      }
    }
  } else if (Visible("UI_Fail")) {
    // The bot always retries: its table stays a measure of how hard each level is.
    if (Visible("retryButton")) {
      if (Tap("retryButton")) lastButton_ = now;
    }
  } else if (Visible("UI_TapToPlay")) {
    if (VisitMenu(*data)) {
      lastButton_ = now;
      return;
    }
    if (Tap("UI_TapToPlay")) lastButton_ = now;
  }
}

// Before a level: after every tenth level a trip to the world map, and a look in the shop for
// the cheapest coin car the coins buy. One tap per call; true when it tapped.
bool Autoplay::VisitMenu(const game::LevelData& data) {
  Engine& engine = Engine::Current();
  const int level = data.LevelNumber;
  if (level != menuLevel_) {
    menuLevel_ = level;
    shopDone_ = false;
    mapDue_ = level > 0 && level % 10 == 0 && level != mapLevel_;
  }
  if (mapDue_ && !Visible("ShopPanel")) {
    if (!AtRest("mapObject", "mapGoTransform") || !Tap("mapObject")) return true;  // still sliding in
    mapDue_ = false;
    mapLevel_ = level;
    return true;
  }
  if (shopDone_) return false;
  if (!Visible("ShopPanel")) {
    if (!AtRest("storeObject", "storeGoTransform")) return true;
    // Only worth opening when some locked coin car is affordable.
    if (!CheapestAffordableCar(data)) {
      shopDone_ = true;
      return false;
    }
    Tap("storeObject");
    return true;
  }
  NoteBought();  // the car tapped a moment ago, if any
  game::UICars* car = CheapestAffordableCar(data);
  if (!car) {
    shopDone_ = true;
    Tap("ClosePanel");
    return true;
  }
  // Scrolled into view by the mouse wheel, then tapped.
  GameObject* viewport = engine.Find("ShopViewport");
  auto* ui = engine::UISystem::Current();
  if (!viewport || !ui) return false;
  const auto view = engine::RectTransform::Of(*viewport)->CanvasRect();
  const auto item = engine::RectTransform::Of(car->GetGameObject())->CanvasRect();
  if (item.y < view.y || item.y + item.height > view.y + view.height) {
    const float notches = item.y < view.y ? -1.0f : 1.0f;
    engine.GetInput().PushWheel(view.Center(), {0, notches});
    return true;
  }
  if (Tap(car->GetGameObject().Name())) buying_ = engine::Ref<game::UICars>(car);
  return true;
}

// A car tapped in the shop that is now unlocked was bought: named, with its price, in the line of
// the play that follows.
void Autoplay::NoteBought() {
  game::UICars* car = buying_.Get();
  buying_ = {};
  if (!car || !car->Open) return;
  const std::vector<CarEntry>& cars = LoadGameContent(Engine::Current().ContentDir()).assets->cars;
  const auto number = static_cast<size_t>(car->CarInt);
  const std::string name = number < cars.size() ? cars[number].name : "car " + std::to_string(car->CarInt);
  bought_ += (bought_.empty() ? "" : ", ") + name + " (" + std::to_string(car->prices) + ")";
}

// A menu button that has slid back to its resting place.
bool Autoplay::AtRest(const std::string& button, const std::string& place) const {
  Engine& engine = Engine::Current();
  GameObject* go = engine.Find(button);
  GameObject* rest = engine.Find(place);
  return Shown(go) && rest && glm::distance(engine::CanvasPoint(*go), engine::CanvasPoint(*rest)) < 1.0f;
}

game::UICars* Autoplay::CheapestAffordableCar(const game::LevelData& data) const {
  game::UICars* best = nullptr;
  for (auto& object : Engine::Current().ActiveScene().Objects())
    if (auto* car = object->GetComponent<game::UICars>())
      if (!car->Open && car->paid && car->prices <= data.Coin && (!best || car->prices < best->prices)) best = car;
  return best;
}

// The computer car or walker nearest to an own car when the level failed: the one it ran into.
std::string Autoplay::WhatWasHit() const {
  std::vector<Vec3> own;
  std::vector<std::pair<Vec3, bool>> others;  // position, is a walker
  ForEachInPlay([&](GameObject& go, const Seen& seen) {
    const Vec3 p = go.GetTransform().Position();
    if (seen.kind == Seen::Kind::Own) own.push_back(p);
    if (seen.kind == Seen::Kind::Enemy) others.push_back({p, seen.enemy->IsStickman});
    if (seen.kind == Seen::Kind::Walker) others.push_back({p, true});
  });
  constexpr float kTouching = 8.0f;
  float nearest = kTouching;
  std::string hit = "other";
  for (const Vec3& a : own)
    for (const auto& [b, walker] : others)
      if (const float d = glm::length(a - b); d < nearest) {
        nearest = d;
        hit = walker ? "walker" : "computer car";
      }
  return hit;
}

// Until the level's light has switched, any phase may be short.
double Autoplay::ShortestEnemyPhase() const { return minEnemyPhase_ < kUnseen ? minEnemyPhase_ : 1.5; }

// Where the level's crossing ends: its "Stars" zone, past the last cross road.
float Autoplay::StarsZ() const {
  float z = Junction::kStarsZ;
  if (!game::GameManager::HasInstance()) return z;
  if (engine::Transform* garbage = game::GameManager::Instance()->Garbage.Get())
    for (engine::Transform* child : garbage->Children())
      if (!child->GetGameObject().IsDoomed())
        if (engine::Transform* stars = child->Find("Stars")) z = stars->Position().z;
  return z;
}

void Autoplay::NoteWalkers() {
  std::map<const GameObject*, Walker> seen;
  ForEachInPlay([&](GameObject& go, const Seen& s) {
    if (s.kind != Seen::Kind::Walker) return;
    const Vec3 p = go.GetTransform().Position();
    Walker w{p, std::abs(p.x)};
    if (auto it = walkers_.find(&go); it != walkers_.end()) w.farthest = std::max(w.farthest, it->second.farthest);
    seen[&go] = w;
  });
  walkers_.swap(seen);
}

void Autoplay::PrintSummary() const {
  if (!out_) return;
  int completed = 0;
  double seconds = 0;
  int crossed = 0;
  for (const Attempt& a : attempts_) {
    completed += a.completed ? 1 : 0;
    seconds += a.seconds;
    crossed += a.crossed;
  }
  const int highest = attempts_.empty() ? 0 : std::max_element(attempts_.begin(), attempts_.end(), [](auto& a, auto& b) {
                                                return a.level < b.level;
                                              })->level;
  std::fprintf(out_, "summary: %zu plays, %d completed, %zu failed, %d cars crossed, %.1f s played, reached level %d\n",
               attempts_.size(), completed, attempts_.size() - static_cast<size_t>(completed), crossed, seconds, highest);
  std::fflush(out_);
}

}  // namespace content
