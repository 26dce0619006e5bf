#include "game/screens/UICars.h"

#include "adlayer/AdsManager.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/screens/UIMainMenu.h"
#include "platform/tween.h"

namespace game {

namespace {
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

  // Bought for coins. The balance and the car's key are stored together, in one commit, so a
  // game closed right after the purchase keeps both or neither.
  data->SelectedCarSave(car);
  ShowBackground(selectUI);
  data->SelectedCar = CarInt;
  Open = true;
  if (auto* bus = EventManager::Instance()) bus->SelectedUITAPTAP();
  data->Coin -= prices;
  if (Text* coins = data->CoinText.Get()) coins->text = std::to_string(data->Coin);
  if (UIMainMenu::HasInstance() && static_cast<size_t>(car) < UIMainMenu::Instance()->carList.size()) {
    PlayerPrefs::SetIntsTogether({{UIMainMenu::Instance()->carList[static_cast<size_t>(car)], 1}, {"Coin", data->Coin}});
  }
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
  if (data) data->SelectedCarSave(car);
  if (UIMainMenu::HasInstance()) {
    UIMainMenu* menu = UIMainMenu::Instance();
    if (static_cast<size_t>(car) < menu->carList.size()) PlayerPrefs::SetInt(menu->carList[static_cast<size_t>(car)], 1);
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

void UICars::OnAdLoadedEvent(const std::string&, const platform::AdInfo&) { ShowRewardScreen(false, ""); }

void UICars::OnAdLoadFailedEvent(const std::string&, const platform::ErrorInfo&) {
  if (auto* gm = GameManager::Instance())
    if (Text* line = gm->RewardUI.Get()) line->text = "Rewarded ad failed to load";
  Debug::Log("Rewarded ad failed to load. We recommend retrying with exponentially higher delays.");
  Invoke("CloseRewardedPanel", 1.0f);
}

void UICars::CloseRewardedPanel() { ShowRewardScreen(false, ""); }

}  // namespace game
