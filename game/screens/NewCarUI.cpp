#include "game/screens/NewCarUI.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "adlayer/AdsManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/NewCarProgress.h"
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

// Returns a reference into the shared data so that callers can assign through it. When there is no
// data they get a static stand-alone int instead, which spares them a null check but keeps their
// writes out of the shared data.
int& NewCarUI::NextCar() {
  static int none = 0;
  LevelData* data = Datas();
  return data ? data->NextCar : none;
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

  // The win has saved its quarter already, with the level; shown without one (no win recorded),
  // the panel works the step out and saves it itself. Either way ownership is read from the store,
  // so a car bought in the shop just before the level is passed over, not offered.
  LevelData* data = Datas();
  NewCarStep step;
  if (data && data->newCarWin) {
    step = std::move(*data->newCarWin);
    data->newCarWin.reset();
  } else {
    step = StepAfterWin(UIMainMenu::HasInstance() ? UIMainMenu::Instance()->carList : std::vector<std::string>{},
                        static_cast<int>(CarOpenSprite.size()));
    PlayerPrefs::SetTogether(step.entries);
  }
  NextCar() = step.nextCar;
  if (step.passedOver) {
    Debug::Log("şuan +1 i kontrol ediyor");
  } else if (step.carLeft) {
    Debug::Log("şuan açtı");
  }
  if (!step.carLeft) {
    HandOver();
    return;
  }
  ShowPictures(step.from);
  fVal = step.fVal;
  ProgressStep();
  if (Image* open = CarsOpenUI.Get()) DOScale(open->GetTransform(), Vec3(1.0f), 1.0f);
}

void NewCarUI::OnDisable() { Corvane::AdsManager::OnRewardedAdLoaded.Remove(this, &NewCarUI::RewardedAdLoaded); }

void NewCarUI::ShowPictures(float fill) {
  const auto step = static_cast<size_t>(NextCar());
  if (Image* closed = CarsCloseUI.Get(); closed && step < CarClosesSprite.size()) closed->sprite = CarClosesSprite[step];
  if (Image* open = CarsOpenUI.Get(); open && step < CarOpenSprite.size()) open->sprite = CarOpenSprite[step];
  ShowFill(CarsOpenUI, ProgressBar, ProgressText, fill);
  if (GameObject* shine = Shine.Get()) shine->SetActive(false);
}

void NewCarUI::ShowFill(const Ref<Image>& picture, const Ref<Image>& bar, const Ref<Text>& label, float fill) {
  if (Image* open = picture.Get()) open->fillAmount = fill;
  if (Image* b = bar.Get()) b->fillAmount = std::clamp(fill, 0.0f, 1.0f);
  if (Text* t = label.Get()) t->text = std::to_string(static_cast<int>(std::lround(std::clamp(fill, 0.0f, 1.0f) * 100))) + " %";
}

// Shows the fill growing to `fVal`, which the win has saved.
void NewCarUI::ProgressStep() {
  Image* open = CarsOpenUI.Get();
  const auto fill = [picture = CarsOpenUI, bar = ProgressBar, label = ProgressText](float v) {
    ShowFill(picture, bar, label, v);
  };
  // A picture left full when the game was closed counts as complete, so the car can still be
  // claimed or declined; the progress never grows past a full picture.
  if (fVal >= 1.0f) {
    fVal = 1.0f;
    StartCoroutine(NoThanksButtonAvtivate());
    if (GameObject* shine = Shine.Get()) shine->SetActive(true);
    if (open) {
      Ref<GameObject> claim = ClaimButton;
      To(Ref<Object>(open), [open] { return open->fillAmount; }, fill, fVal, 1.5f)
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
    To(Ref<Object>(open), [open] { return open->fillAmount; }, fill, fVal, 1.5f)
        .SetEase(Ease::InSine)
        .OnComplete([ui] {
          if (UIManager* m = ui.Get()) m->OpenCompletedUI();
        });
  } else if (UIManager* m = UImanager.Get()) {
    m->OpenCompletedUI();
  }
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

// The claim is one commit: the progress reset, the car's key, the chosen car and the next step.
void NewCarUI::GetReward() {
  LevelData* data = Datas();
  if (!data) return;
  fVal = 0;
  data->MyCar = data->NextCar + 1;
  data->NextCar += 1;
  std::vector<StoreEntry> claim = {StoreEntry::Float("SliderFval", 0)};
  if (auto* menu = UIMainMenu::Instance(); menu && static_cast<size_t>(data->MyCar) < menu->carList.size())
    claim.push_back(StoreEntry::Int(menu->carList[static_cast<size_t>(data->MyCar)], 1));
  claim.push_back(StoreEntry::Int("NextCar", data->NextCar));
  data->SelectedCar = data->NextCar;
  data->SelectedCarSave(data->MyCar, claim);
  // The shop shows it unlocked from now on, not from the next level.
  if (auto* menu = UIMainMenu::Instance()) menu->UnlockCar(data->MyCar);
  if (UIManager* m = UImanager.Get()) m->OpenCompletedUI();
  if (GameObject* claimButton = ClaimButton.Get()) claimButton->SetActive(false);
}

void NewCarUI::NoThanks() {
  fVal = 0;
  NextCar() += 1;
  PlayerPrefs::SetTogether({StoreEntry::Float("SliderFval", 0), StoreEntry::Int("NextCar", NextCar())});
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
