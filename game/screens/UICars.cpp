#include "game/screens/UICars.h"

#include "adlayer/AdsManager.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/screens/UIMainMenu.h"
#include "platform/tween.h"

namespace game {

namespace {
constexpr const char* kRewardedLoadFailed = "Rewarded ad failed to load";
LevelData* Datas() {
  auto* gm = GameManager::Instance();
  return gm ? gm->datas.Get() : nullptr;
}
void ShowRewardScreen(bool shown, const char* text) {
  auto* gm = GameManager::Instance();
  if (!gm) return;
  if (GameObject* screen = gm->RewardScreen.Get()) screen->SetActive(shown);
  if (Text* line = gm->RewardUI.Get()) line->text = text;
}
// The owned flag of a car under its key in the catalogue (none for a car outside it), then `then`.
std::vector<StoreEntry> OwnedKey(int car, const std::vector<StoreEntry>& then = {}) {
  std::vector<StoreEntry> save;
  if (UIMainMenu::HasInstance() && car >= 0 && static_cast<size_t>(car) < UIMainMenu::Instance()->carList.size())
    save.push_back(StoreEntry::Int(UIMainMenu::Instance()->carList[static_cast<size_t>(car)], 1));
  save.insert(save.end(), then.begin(), then.end());
  return save;
}
void SetMainCarImage(const std::shared_ptr<Sprite>& sprite) {
  if (!UIMainMenu::HasInstance()) return;
  if (Image* image = UIMainMenu::Instance()->mainCarImage.Get()) image->sprite = sprite;
}
}  // namespace

void UICars::OnEnable() {
  if (auto* bus = EventManager::Instance()) bus->AddOnSelectedUITap(this, &UICars::SelectUITap);
  if (!subscribed_) {
    // Heard from the first showing on, also while the shop is closed, until the item is destroyed.
    subscribed_ = true;
    if (auto sdk = platform::MediationSlot::Shared()) {
      sdk_ = sdk;
      sdk->Rewarded.OnAdLoadedEvent.Add(this, &UICars::OnAdLoadedEvent);
      sdk->Rewarded.OnAdLoadFailedEvent.Add(this, &UICars::OnAdLoadFailedEvent);
    }
  }
  if (UIMainMenu::HasInstance() && UIMainMenu::Instance()->IsUnlocked(CarInt)) Open = true;
  if (Open) ShowUnlocked();
}

void UICars::ShowUnlocked() {
  Open = true;
  if (GameObject* mark = priceText.Get()) mark->SetActive(false);
  HideNotEnoughCoins();
  LevelData* data = Datas();
  if (data && data->MyCar == CarInt) {
    ShowBackground(selectUI);
    SetMainCarImage(carSprite);
  } else {
    ShowBackground(notSelectUI);
  }
}

void UICars::OnDisable() {
  if (auto* bus = EventManager::Instance()) bus->RemoveOnSelectedUITap(this, &UICars::SelectUITap);
}

void UICars::OnDestroy() {
  // The slot is held weakly, so the handlers are removed only if it still exists when the item is
  // destroyed.
  if (auto sdk = sdk_.lock()) {
    sdk->Rewarded.OnAdLoadedEvent.Remove(this, &UICars::OnAdLoadedEvent);
    sdk->Rewarded.OnAdLoadFailedEvent.Remove(this, &UICars::OnAdLoadFailedEvent);
  }
}

const MethodTable* UICars::InvokableMethods() const {
  static const MethodTable table = MethodTable::Of<UICars>({{"CloseRewardedPanel", &UICars::CloseRewardedPanel}, {"HideNotEnoughCoins", &UICars::HideNotEnoughCoins}});
  return &table;
}

void UICars::ShowBackground(const std::shared_ptr<Sprite>& sprite) {
  if (Image* image = myImage.Get()) image->sprite = sprite;
}

void UICars::ThisCar(int car) {
  LevelData* data = Datas();
  if (!data) return;
  if (Open) {
    data->SelectedCarSave(car);
    ShowBackground(selectUI);
    if (auto* bus = EventManager::Instance()) bus->SelectedUITAPTAP();
  } else if (!paid && !IsPrice) {
    Ref<UICars> self(this);
    Corvane::AdsManager::ShowRewarded([self, car] {
      if (UICars* item = self.Get()) item->GetReward(car);
    });
    ShowRewardScreen(true, "Load ad");
  }
  if (data->Coin < prices) {
    if (!Open && paid) NotEnoughCoins();
    return;
  }
  if (UIMainMenu::HasInstance() && UIMainMenu::Instance()->IsUnlocked(CarInt)) {
    paid = false;
    return;
  }
  if (!paid) return;

  // Bought for coins. The car's key, the lower balance and the chosen car are stored in one commit,
  // the key first, so a game closed right after the purchase keeps all of them or none.
  data->SelectedCar = data->MyCar = car;
  ShowBackground(selectUI);
  data->SelectedCar = CarInt;
  Open = true;
  if (auto* bus = EventManager::Instance()) bus->SelectedUITAPTAP();
  data->Coin -= prices;
  if (Text* coins = data->CoinText.Get()) coins->text = std::to_string(data->Coin);
  data->SelectedCarSave(car, OwnedKey(car, {StoreEntry::Int("Coin", data->Coin)}));
  paid = false;
  // Unlocked everywhere it shows, in this frame: this card loses its padlock and price.
  if (UIMainMenu::HasInstance()) UIMainMenu::Instance()->UnlockCar(CarInt);
}

// The tap asked for more coins than the player has: nothing is bought or stored, the price shakes
// and the card says why for a moment.
void UICars::NotEnoughCoins() {
  if (GameObject* label = priceLabel.Get()) {
    DOKill(label->GetTransform(), true);  // a shake still running ends where it started
    DOPunchPosition(label->GetTransform(), Vec3(24, 0, 0), 0.5f, 12, 1);
  }
  if (GameObject* notice = notEnoughCoins.Get()) notice->SetActive(true);
  CancelInvoke("HideNotEnoughCoins");
  Invoke("HideNotEnoughCoins", kNotEnoughCoinsSeconds);
}

void UICars::HideNotEnoughCoins() {
  if (GameObject* notice = notEnoughCoins.Get()) notice->SetActive(false);
}

void UICars::GetReward(int car) {
  Debug::Log("arabayı aldı");
  if (auto* gm = GameManager::Instance())
    if (GameObject* screen = gm->RewardScreen.Get()) screen->SetActive(false);
  Open = true;
  IsPrice = true;
  ShowBackground(selectUI);
  LevelData* data = Datas();
  if (data) {
    data->SelectedCar = CarInt;
    data->MyCar = CarInt;
  }
  SetMainCarImage(carSprite);
  if (auto* bus = EventManager::Instance()) bus->SelectedUITAPTAP();
  // The car's key and the chosen car in one commit, the key first: the player never drives a car
  // the store does not hold as owned.
  if (data) data->SelectedCarSave(car, OwnedKey(car));
  if (UIMainMenu::HasInstance()) {
    UIMainMenu* menu = UIMainMenu::Instance();
    menu->UnlockCar(CarInt);  // its price mark goes with the padlock
  }
}

void UICars::SelectUITap() {
  if (!Open) return;
  LevelData* data = Datas();
  if (data && data->SelectedCar == CarInt) {
    ShowBackground(selectUI);
    SetMainCarImage(carSprite);
  } else {
    ShowBackground(notSelectUI);
  }
}

// Each subscribed item reacts to the same load event, and clearing the shared screen again changes
// nothing.
void UICars::OnAdLoadedEvent(const std::string&, const platform::AdInfo&) { ShowRewardScreen(false, ""); }

void UICars::OnAdLoadFailedEvent(const std::string&, const platform::ErrorInfo&) {
  if (auto* gm = GameManager::Instance())
    if (Text* line = gm->RewardUI.Get()) line->text = kRewardedLoadFailed;
  Debug::Log("Rewarded ad failed to load. We recommend retrying with exponentially higher delays.");
  // The overlay closes a second after the latest failure, not after an earlier one.
  CancelInvoke("CloseRewardedPanel");
  Invoke("CloseRewardedPanel", 1.0f);
}

void UICars::CloseRewardedPanel() {
  // A close still due from a failure the player has already tapped away leaves alone the overlay
  // of a new try: that one is loading ("Load ad") and closes a second after its own answer.
  auto* gm = GameManager::Instance();
  Text* line = gm ? gm->RewardUI.Get() : nullptr;
  if (line && line->text != kRewardedLoadFailed) return;
  ShowRewardScreen(false, "");
}

}  // namespace game
