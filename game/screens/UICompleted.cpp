/*
 * Counts the level's reward out from the moment the screen is enabled. OnEnable takes the coin
 * figures once and resets the clock; Update feeds frame time to CountCoins, which derives the
 * icons and the counter from that clock, and ShowCount writes the text. Coins gained or spent
 * while the screen is open do not show until it is enabled again.
 */
#include "game/screens/UICompleted.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"

namespace game {

namespace {
LevelData* Datas() {
  auto* gm = GameManager::HasInstance() ? GameManager::Instance() : nullptr;
  return gm ? gm->datas.Get() : nullptr;
}

float InOutSine(float t) { return 0.5f - 0.5f * std::cos(t * 3.14159265f); }
}  // namespace

void UICompleted::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddLevelCompleted(this, &UICompleted::LevelCompleted);
    bus->AddLevelFailed(this, &UICompleted::LevelFailed);
    bus->AddOnPrepareLevel(this, &UICompleted::PrepareLevel);
    bus->AddOnTapToPlay(this, &UICompleted::TapToPlay);
  }
  const LevelData* data = Datas();
  const int total = data ? data->Coin : 0;
  // With 130 coins now and 100 at the level's start, 30 are earned and the count starts from 100.
  // A total below the start gives 0 earned, not a negative reward.
  earned_ = data ? std::clamp(total - data->LevelStartCoin, 0, total) : 0;
  before_ = total - earned_;
  since_ = 0;
  // No count of zero or more equals -1, so ShowCount writes the text even when the number matches
  // the last showing.
  shown_ = -1;
  if (Text* row = LevelCoinText.Get()) row->text = "+" + std::to_string(earned_);
  ShowCount(before_);
  for (const Ref<GameObject>& coin : flyingCoins)
    if (GameObject* c = coin.Get()) c->SetActive(false);
}

void UICompleted::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveLevelCompleted(this, &UICompleted::LevelCompleted);
    bus->RemoveLevelFailed(this, &UICompleted::LevelFailed);
    bus->RemoveOnPrepareLevel(this, &UICompleted::PrepareLevel);
    bus->RemoveOnTapToPlay(this, &UICompleted::TapToPlay);
  }
}

void UICompleted::Update() {
  CountCoins(Time::DeltaTime());
  auto* gm = GameManager::HasInstance() ? GameManager::Instance() : nullptr;
  if (gm && gm->IsPlayGame) return;
  GameObject* shine = shineEffect.Get();
  if (!shine) return;
  Transform& t = shine->GetTransform();
  t.SetLocalRotation(t.LocalRotation() * math::AngleAxis(kShineSpeed * Time::DeltaTime(), {0, 0, 1}));
}

// Each flying coin carries an equal share of the earned coins; the counter counts the share up
// while the coin is in the air, so it reaches the total as the last coin lands.
void UICompleted::CountCoins(float dt) {
  since_ += dt;
  // One coin for every ten earned, at least one and at most one per icon: 30 earned with five
  // icons sends 3, 7 earned sends 1. The inner max keeps the upper bound at 1 when there are no
  // icons, so the number still counts up.
  const int coins = earned_ > 0 ? std::clamp(earned_ / 10, 1, std::max(1, static_cast<int>(flyingCoins.size()))) : 0;
  Transform* from = CoinFrom.Get();
  Transform* to = CoinTo.Get();
  float landed = 0;  // coins landed, a fraction for the one in the air
  for (int i = 0; i < coins; ++i) {
    // For 30 earned on top of 100, at 0.8 s the three coins have t = 1, 0.73 and 0.47; landed is
    // 2.2, the share 10, and the counter shows 122.
    const float t = (since_ - kFirstCoinAfter - static_cast<float>(i) * kBetweenCoins) / kFlight;
    landed += std::clamp(t, 0.0f, 1.0f);
    if (static_cast<size_t>(i) >= flyingCoins.size()) continue;
    GameObject* coin = flyingCoins[static_cast<size_t>(i)].Get();
    if (!coin) continue;
    const bool flying = t > 0 && t < 1;
    if (coin->ActiveSelf() != flying) coin->SetActive(flying);
    if (flying && from && to) {
      const float k = InOutSine(t);
      Vec3 p = from->Position() + (to->Position() - from->Position()) * k;
      p.y += std::sin(k * 3.14159265f) * 120.0f * from->LossyScale().y;  // a little arc on the way
      coin->GetTransform().SetPosition(p);
      coin->GetTransform().SetLocalScale(Vec3(1.0f - 0.35f * k));
    }
  }
  if (coins == 0) return ShowCount(before_ + earned_);
  const float share = static_cast<float>(earned_) / static_cast<float>(coins);
  // The small addend keeps a product that rounds to just under a whole number from being floored
  // one coin short.
  ShowCount(before_ + static_cast<int>(std::floor(landed * share + 0.001f)));
  // The counter swells a little while coins land in it.
  if (Text* counter = CoinTotalText.Get()) {
    const bool counting = landed > 0 && landed < static_cast<float>(coins);
    counter->GetTransform().SetLocalScale(Vec3(counting ? 1.12f : 1.0f));
  }
}

void UICompleted::ShowCount(int shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (Text* counter = CoinTotalText.Get()) counter->text = std::to_string(shown);
}

}  // namespace game
