#include "game/screens/NewCarUI.h"

#include <algorithm>

#include "adlayer/AdsManager.h"
#include "game/flow/GameManager.h"
#include "game/screens/UIMainMenu.h"
#include "game/screens/UIManager.h"
#include "platform/tween.h"

namespace game {

namespace {
LevelData* Datas() {
  auto* gm = GameManager::Instance();
  return gm ? gm->datas.Get() : nullptr;
}
}  // namespace

int& NewCarUI::NextCar() {
  static int none = 0;
  LevelData* data = Datas();
  return data ? data->NextCar : none;
}

bool NewCarUI::InLineIsUnlocked() {
  auto* menu = UIMainMenu::Instance();
  return menu && menu->IsUnlocked(NextCar() + 1);
}

void NewCarUI::OnEnable() {
  NextCar() = PlayerPrefs::GetInt("NextCar");
  noThanksAwake_ = false;
  if (Button* decline = NoThanksButton.Get()) decline->interactable = false;
  if (Text* label = NoThanksText.Get()) label->color = {0, 0, 0, 0};
  if (GameObject* claim = ClaimButton.Get()) {
    claim->SetActive(false);
    DOScale(claim->GetTransform(), Vec3(0.0f), 1.0f);
  }
  Corvane::AdsManager::OnRewardedAdLoaded.Add(this, &NewCarUI::RewardedAdLoaded);

  if (InLineIsUnlocked()) {
    NextCar() += 1;
    PlayerPrefs::SetInt("NextCar", NextCar());
    Debug::Log("şuan +1 i kontrol ediyor");
    SkipUnlocked();
    return;
  }
  if (CarLeftToWin()) Debug::Log("şuan açtı");
  ShowCarOrHandOver();
}

void NewCarUI::OnDisable() { Corvane::AdsManager::OnRewardedAdLoaded.Remove(this, &NewCarUI::RewardedAdLoaded); }

void NewCarUI::SkipUnlocked() {
  fVal = 0;
  PlayerPrefs::SetFloat("SliderFval", 0);
  while (InLineIsUnlocked()) {
    NextCar() += 1;
    fVal = 0;
    PlayerPrefs::SetFloat("SliderFval", 0);
  }
  ShowCarOrHandOver();
}

// A progress step left, for a car inside the catalogue: past its end (every remaining car
// unlocked, or a catalogue shorter than the steps) there is no car left to win.
bool NewCarUI::CarLeftToWin() {
  return NextCar() < static_cast<int>(CarOpenSprite.size()) && UIMainMenu::HasInstance() &&
         NextCar() + 1 < static_cast<int>(UIMainMenu::Instance()->carList.size());
}

void NewCarUI::ShowCarOrHandOver() {
  if (!CarLeftToWin()) {
    HandOver();
    return;
  }
  ShowPictures();
  if (Image* open = CarsOpenUI.Get()) DOScale(open->GetTransform(), Vec3(1.0f), 1.0f);
}

void NewCarUI::ShowPictures() {
  const auto step = static_cast<size_t>(NextCar());
  if (Image* closed = CarsCloseUI.Get(); closed && step < CarClosesSprite.size()) closed->sprite = CarClosesSprite[step];
  if (Image* open = CarsOpenUI.Get(); open && step < CarOpenSprite.size()) open->sprite = CarOpenSprite[step];
  fVal = PlayerPrefs::GetFloat("SliderFval");
  if (Image* open = CarsOpenUI.Get()) open->fillAmount = fVal;
  if (GameObject* shine = Shine.Get()) shine->SetActive(false);
  ProgressStep();
}

void NewCarUI::ProgressStep() {
  if (NextCar() >= static_cast<int>(CarOpenSprite.size())) {
    HandOver();
    return;
  }
  fVal += 0.25f;
  Image* open = CarsOpenUI.Get();
  // A picture left full when the game was closed counts as complete, so the car can still be
  // claimed or declined; the progress never grows past a full picture.
  if (fVal >= 1.0f) {
    fVal = 1.0f;
    StartCoroutine(NoThanksButtonAvtivate());
    if (GameObject* shine = Shine.Get()) shine->SetActive(true);
    if (open) {
      Ref<GameObject> claim = ClaimButton;
      To(Ref<Object>(open), [open] { return open->fillAmount; }, [open](float v) { open->fillAmount = v; }, fVal, 1.5f)
          .SetEase(Ease::InSine)
          .OnComplete([claim] {
            if (GameObject* c = claim.Get()) {
              c->SetActive(true);
              DOScale(c->GetTransform(), Vec3(1.0f), 0.5f).SetEase(Ease::InOutCubic);
            }
          });
      Ref<Transform> openTransform(&open->GetTransform());
      DOScale(open->GetTransform(), Vec3(1.2f), 1.0f).SetEase(Ease::OutBounce).OnComplete([openTransform] {
        if (Transform* t = openTransform.Get()) DOScale(*t, Vec3(1.2f), 1.0f);
      });
    }
  } else if (open) {
    Ref<UIManager> ui = UImanager;
    To(Ref<Object>(open), [open] { return open->fillAmount; }, [open](float v) { open->fillAmount = v; }, fVal, 1.5f)
        .SetEase(Ease::InSine)
        .OnComplete([ui] {
          if (UIManager* m = ui.Get()) m->OpenCompletedUI();
        });
  } else if (UIManager* m = UImanager.Get()) {
    m->OpenCompletedUI();
  }
  PlayerPrefs::SetFloat("SliderFval", fVal);
}

Routine NewCarUI::NoThanksButtonAvtivate() {
  co_await WaitForSeconds(4.0f);
  noThanksAwake_ = true;
  if (Button* decline = NoThanksButton.Get()) decline->interactable = true;
  if (Text* label = NoThanksText.Get())
    To(Ref<Object>(label), [label] { return label->color; }, [label](Color c) { label->color = c; }, Color{1, 1, 1, 1}, 1.0f);
}

// A load keeps the decline asleep only until its four seconds are up: once awake it stays usable
// whatever the adverts do, so an advert closed early never leaves a whole advert as the only way on.
void NewCarUI::RewardedAdLoaded() {
  if (noThanksAwake_) return;
  if (Button* decline = NoThanksButton.Get()) decline->interactable = false;
}

void NewCarUI::ClaimCar() { Corvane::AdsManager::ShowRewarded(Corvane::WeakCallback(this, &NewCarUI::GetReward)); }

void NewCarUI::GetReward() {
  LevelData* data = Datas();
  if (!data) return;
  fVal = 0;
  PlayerPrefs::SetFloat("SliderFval", 0);
  data->MyCar = data->NextCar + 1;
  data->NextCar += 1;
  if (auto* menu = UIMainMenu::Instance(); menu && static_cast<size_t>(data->MyCar) < menu->carList.size())
    PlayerPrefs::SetInt(menu->carList[static_cast<size_t>(data->MyCar)], 1);
  data->SelectedCar = data->NextCar;
  data->SelectedCarSave(data->MyCar);
  PlayerPrefs::SetInt("NextCar", data->NextCar);
  PlayerPrefs::SetInt("MyCar", data->MyCar);
  if (UIManager* m = UImanager.Get()) m->OpenCompletedUI();
  if (GameObject* claim = ClaimButton.Get()) claim->SetActive(false);
}

void NewCarUI::NoThanks() {
  fVal = 0;
  PlayerPrefs::SetFloat("SliderFval", 0);
  NextCar() += 1;
  PlayerPrefs::SetInt("NextCar", NextCar());
  if (UIManager* m = UImanager.Get()) m->OpenCompletedUI();
  if (auto* menu = UIMainMenu::HasInstance() ? UIMainMenu::Instance() : nullptr)
    if (GameObject* shop = menu->ShopPanel.Get()) shop->SetActive(true);
  if (GameObject* claim = ClaimButton.Get()) claim->SetActive(false);
}

void NewCarUI::HandOver() {
  if (UIManager* m = UImanager.Get()) m->OpenCompletedUI();
  GetGameObject().SetActive(false);
}

}  // namespace game
