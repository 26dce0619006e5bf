#include "content/builders/main_menu.h"

#include <memory>
#include <string>
#include <vector>

#include "content/builders/car_picture.h"
#include "content/builders/ui_kit.h"
#include "game/flow/GameManager.h"
#include "game/screens/UICars.h"
#include "game/screens/UIMainMenu.h"
#include "game/screens/UIPlayMenu.h"
#include "game/screens/UIRewardScreen.h"
#include "game/screens/UISettings.h"
#include "platform/ui.h"

namespace content {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Ref;
using engine::RectTransform;
using engine::Text;
using engine::PlayerPrefs;
using engine::Vec2;

namespace {

constexpr Vec2 kCell{420, 300};
constexpr float kGap = 20;

template <class T, class F>
void OnClick(Button& button, T* target, F&& call) {
  button.onClick.AddListener([ref = Ref<T>(target), call] {
    if (T* t = ref.Get()) call(*t);
  });
}
template <class T, class F>
void OnClick(engine::ModalPanel& panel, T* target, F&& call) {
  panel.onTapOutside.AddListener([ref = Ref<T>(target), call] {
    if (T* t = ref.Get()) call(*t);
  });
}

// A round icon button resting at a corner-anchored place, with a small caption under it.
Button* MenuButton(GameObject& layer, const std::string& name, const std::string& icon, const std::string& caption,
                   Vec2 anchor, Vec2 place) {
  GameObject* go = UIObject(layer, name, anchor, anchor, place, {170, 170});
  auto* button = go->AddComponent<Button>();
  // A dark ring round the white button keeps it apart from a pale ground (the snow chapters).
  AddImage(*go, "Disc", {0.18f, 0.22f, 0.32f, 0.8f});
  Image* face = AddImage(*Centered(*go, name + "Face", {0, 0}, {148, 148}), icon, Color::White(), false);
  button->targetGraphic = Ref<engine::Graphic>(face);
  AddText(*go, name + "Caption", caption, 40, {0, -118}, {200, 60});
  return button;
}

// One car of the shop: its card, picture and name, and while locked a dimmed cover with a
// padlock and how the car is sold.
game::UICars* ShopItem(GameObject& list, const CarEntry& car, int number, const std::shared_ptr<engine::Sprite>& picture) {
  const int row = number / 2, column = number % 2;
  GameObject* go = UIObject(list, "UICars_" + std::to_string(number), {0, 1}, {0, 1},
                            {kGap + kCell.x * 0.5f + column * (kCell.x + kGap), -(kGap + kCell.y * 0.5f + row * (kCell.y + kGap))},
                            kCell);
  Image* card = AddImage(*go, "Card", Color::White());
  auto* button = go->AddComponent<Button>();
  button->targetGraphic = Ref<engine::Graphic>(card);
  Image* image = AddImage(*Centered(*go, "carPicture", {0, 5}, {380, 180}), "", Color::White(), false);
  image->sprite = picture;
  image->preserveAspect = true;
  AddText(*go, "carName", car.name, 46, {0, 118}, {400, 60}, {0.18f, 0.22f, 0.32f, 1})->outlineColor = Color::Clear();

  GameObject* lock = FullScreen(*go, "priceText");
  AddImage(*lock, "Card", {0.1f, 0.12f, 0.2f, 0.4f}, false);
  AddImage(*Centered(*lock, "Padlock", {0, 20}, {110, 110}), "Padlock", Color::White(), false);
  Text* price = nullptr;
  if (car.unlock == "coins") {
    AddImage(*Centered(*lock, "PriceCoin", {-70, -112}, {56, 56}), "Coin", Color::White(), false);
    price = AddText(*lock, "priceLabel", std::to_string(car.price), 50, {30, -112}, {200, 64});
  } else if (car.unlock == "ad") {
    AddImage(*Centered(*lock, "PriceAdMark", {-70, -112}, {70, 70}), "AdMark", Color::White(), false);
    price = AddText(*lock, "priceLabel", "FREE", 50, {30, -112}, {200, 64});
  } else {
    price = AddText(*lock, "priceLabel", "WIN IT", 46, {0, -112}, {360, 64}, {1.0f, 0.85f, 0.3f, 1});
  }
  // Said for a moment over the padlock when a tap finds too few coins.
  GameObject* notice = Centered(*go, "notEnoughCoins", {0, 20}, {400, 96});
  AddImage(*notice, "RoundedPanel", {0.75f, 0.2f, 0.2f, 1}, false);
  AddText(*notice, "notEnoughCoinsLabel", "Not enough coins", 42, {0, 0}, {390, 90});
  notice->SetActive(false);

  auto* item = go->AddComponent<game::UICars>();
  item->CarInt = number;
  item->selectUI = std::make_shared<engine::Sprite>(engine::Sprite{"CardSelected", {128, 128}});
  item->notSelectUI = std::make_shared<engine::Sprite>(engine::Sprite{"Card", {128, 128}});
  item->carSprite = picture;
  item->priceText = Ref<GameObject>(lock);
  item->priceLabel = Ref<GameObject>(&price->GetGameObject());
  item->notEnoughCoins = Ref<GameObject>(notice);
  item->myImage = Ref<Image>(card);
  item->prices = car.price;
  // How the catalogue sells the car: for coins, for an advert, or only through the new-car progress.
  item->paid = car.unlock == "coins";
  item->IsPrice = car.unlock == "progress";
  item->Open = car.unlock == "owned";
  OnClick(*button, item, [number](game::UICars& c) { c.ThisCar(number); });
  return item;
}

}  // namespace

void BuildMainMenu(engine::Scene& scene, GameObject& canvas, const GameAssets& assets, game::GameManager& gm,
                   game::UIPlayMenu& playMenu) {
  auto* menu = scene.CreateObject("UIMainMenu")->AddComponent<game::UIMainMenu>();
  for (const CarEntry& car : assets.cars) menu->carList.push_back(car.key);
  menu->carIntList.assign(menu->carList.size(), 0);

  // The buttons of the tap-to-play screen: shop and map on the right, where they leave the screen
  // when the level starts, settings on the left, all clear of both lights and the car queue: they
  // stand low in the screen's outer strips, under the foot of the player's light and beside the
  // own lane, where no piece's framing puts a light or a queued car.
  GameObject* layer = FullScreen(canvas, "MainMenu");
  const Vec2 right{1, 0}, left{0, 0};
  const Vec2 shopAt{-105, 470}, mapAt{-105, 170}, settingsAt{115, 470};
  menu->storeGoTransform = Ref<engine::Transform>(&UIObject(*layer, "storeGoTransform", right, right, shopAt, {1, 1})->GetTransform());
  menu->mapGoTransform = Ref<engine::Transform>(&UIObject(*layer, "mapGoTransform", right, right, mapAt, {1, 1})->GetTransform());
  menu->settingGoTransform =
      Ref<engine::Transform>(&UIObject(*layer, "settingGoTransform", left, left, settingsAt, {1, 1})->GetTransform());
  Button* shop = MenuButton(*layer, "storeObject", "Shop", "SHOP", right, shopAt);
  Button* map = MenuButton(*layer, "mapObject", "Map", "MAP", right, mapAt);
  Button* settings = MenuButton(*layer, "settingObject", "Settings", "SETTINGS", left, settingsAt);
  menu->storeObject = Ref<GameObject>(&shop->GetGameObject());
  menu->mapObject = Ref<GameObject>(&map->GetGameObject());
  menu->settingObject = Ref<GameObject>(&settings->GetGameObject());
  // The chosen car waits beside the shop button, in the picture its shop card shows.
  std::vector<std::shared_ptr<engine::Sprite>> pictures;
  for (const CarEntry& car : assets.cars) pictures.push_back(MakeCarPicture(car, {380, 190}));
  Image* chosen = AddImage(*Centered(shop->GetGameObject(), "mainCarImage", {-190, 0}, {170, 85}), "", Color::White(), false);
  chosen->preserveAspect = true;
  const int myCar = PlayerPrefs::GetInt("MyCar");
  if (myCar >= 0 && static_cast<size_t>(myCar) < pictures.size()) chosen->sprite = pictures[static_cast<size_t>(myCar)];
  menu->mainCarImage = Ref<Image>(chosen);

  // ---- the settings panel ----------------------------------------------------------------------
  // An opaque card over a dimmed screen; the dim is a child far larger than the screen, so it
  // opens and closes with the panel's own scale.
  GameObject* settingPanel = Centered(canvas, "SettingPanel", {0, 80}, {820, 780});
  AddImage(*Centered(*settingPanel, "SettingDim", {0, -80}, {4000, 6000}), "", {0.02f, 0.03f, 0.08f, 0.62f}, false);
  AddImage(*FullScreen(*settingPanel, "SettingCard"), "RoundedPanel", {0.15f, 0.2f, 0.35f, 1}, false);
  AddText(*settingPanel, "SettingTitle", "SETTINGS", 84, {0, 300}, {700, 120});
  auto* panelSettings = settingPanel->AddComponent<game::UISettings>();
  panelSettings->playMenu = Ref<game::UIPlayMenu>(&playMenu);
  struct Row {
    const char* label;
    const char* button;
    const char* state;
    Ref<Text>* field;
    void (game::UISettings::*toggle)();
  };
  const Row rows[] = {{"Sound", "SoundSwitch", "soundState", &panelSettings->soundState, &game::UISettings::SoundSwitch},
                      {"Vibration", "VibrationSwitch", "vibrationState", &panelSettings->vibrationState,
                       &game::UISettings::VibrationSwitch},
                      {"Colour-blind lights", "ColorBlindSwitch", "colorBlindState", &panelSettings->colorBlindState,
                       &game::UISettings::ColorBlindSwitch}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    const float y = 130 - 190.0f * static_cast<float>(i);
    Text* label = AddText(*settingPanel, std::string(rows[i].button) + "Label", rows[i].label, 54, {-130, y}, {460, 90});
    label->alignment = Text::Alignment::Left;
    Button* toggle = AddButton(*settingPanel, rows[i].button, "RoundedPanel", "", {250, y}, {220, 120}, game::UISettings::kOnColor);
    *rows[i].field = Ref<Text>(AddText(toggle->GetGameObject(), rows[i].state, "ON", 56, {0, 0}, {220, 120}));
    OnClick(*toggle, panelSettings, [call = rows[i].toggle](game::UISettings& s) { (s.*call)(); });
  }
  Button* closeSettings = AddButton(*settingPanel, "ClosePanel", "Close", "", {360, 340}, {130, 130}, {0.95f, 0.35f, 0.3f, 1});
  OnClick(*closeSettings, menu, [](game::UIMainMenu& m) { m.ClosePanel(); });
  // An open panel holds its taps; a tap beside it closes it, as its close button does.
  OnClick(*settingPanel->AddComponent<engine::ModalPanel>(), menu, [](game::UIMainMenu& m) { m.ClosePanel(); });
  settingPanel->GetTransform().SetLocalScale(engine::Vec3(0.0f));
  settingPanel->SetActive(false);
  menu->SettingPanel = Ref<GameObject>(settingPanel);

  // ---- the car shop ------------------------------------------------------------------------------
  GameObject* shopPanel = Centered(canvas, "ShopPanel", {0, 0}, {980, 1600});
  // Open, the shop hides the level: the level behind stays as it was when the shop came up. The
  // panel is opaque, so nothing of the menu under it shows through.
  AddImage(*shopPanel, "RoundedPanel", {0.93f, 0.95f, 0.98f, 1}, false)->hidesWorld = true;
  AddText(*shopPanel, "ShopTitle", "CARS", 96, {0, 700}, {600, 130}, {0.2f, 0.3f, 0.6f, 1});
  GameObject* viewport = Centered(*shopPanel, "ShopViewport", {-15, -50}, {900, 1380});
  AddImage(*viewport, "", Color{1, 1, 1, 0});  // clear: takes the drags that start between cards
  viewport->AddComponent<engine::RectMask2D>();
  GameObject* list = UIObject(*viewport, "ShopList", {0, 1}, {1, 1}, {0, 0}, {0, 0});
  auto* listRect = list->GetComponent<RectTransform>();
  listRect->pivot = {0.5f, 1};
  const int rowsOfCars = static_cast<int>((assets.cars.size() + 1) / 2);
  listRect->sizeDelta = {0, kGap + rowsOfCars * (kCell.y + kGap)};
  for (size_t i = 0; i < assets.cars.size(); ++i)
    ShopItem(*list, assets.cars[i], static_cast<int>(i), pictures[i]);
  auto* scroll = viewport->AddComponent<engine::ScrollRect>();
  scroll->content = Ref<RectTransform>(listRect);
  scroll->viewport = Ref<RectTransform>(viewport->GetComponent<RectTransform>());
  GameObject* bar = Centered(*shopPanel, "verticalBar", {455, -50}, {26, 1380});
  AddImage(*bar, "RoundedPanel", {0.2f, 0.3f, 0.6f, 0.15f});
  GameObject* handle = FullScreen(*bar, "verticalBarHandle");
  AddImage(*handle, "RoundedPanel", {0.2f, 0.3f, 0.6f, 0.6f}, false);
  auto* scrollbar = bar->AddComponent<engine::Scrollbar>();
  scrollbar->handleRect = Ref<RectTransform>(handle->GetComponent<RectTransform>());
  scrollbar->value = 1;
  scroll->verticalScrollbar = Ref<engine::Scrollbar>(scrollbar);
  menu->verticalBar = Ref<engine::Scrollbar>(scrollbar);
  Button* closeShop = AddButton(*shopPanel, "ClosePanel", "Close", "", {410, 720}, {130, 130}, {0.95f, 0.35f, 0.3f, 1});
  OnClick(*closeShop, menu, [](game::UIMainMenu& m) { m.ClosePanel(); });
  OnClick(*shopPanel->AddComponent<engine::ModalPanel>(), menu, [](game::UIMainMenu& m) { m.ClosePanel(); });
  shopPanel->GetTransform().SetLocalScale(engine::Vec3(0.0f));
  shopPanel->SetActive(false);
  menu->ShopPanel = Ref<GameObject>(shopPanel);

  // ---- the overlay while a rewarded advert for a car loads ---------------------------------------
  GameObject* rewardScreen = FullScreen(canvas, "RewardScreen");
  auto* overlay = rewardScreen->AddComponent<game::UIRewardScreen>();
  // The dimmed screen takes every tap around the panel and closes the overlay; the panel takes its own.
  GameObject* backdrop = FullScreen(*rewardScreen, "RewardBackdrop");
  AddImage(*backdrop, "", {0.05f, 0.05f, 0.1f, 0.6f});
  OnClick(*backdrop->AddComponent<Button>(), overlay, [](game::UIRewardScreen& s) { s.CloseRewardScreen(); });
  AddImage(*Centered(*rewardScreen, "RewardPanel", {0, 0}, {760, 260}), "RoundedPanel", {0.15f, 0.2f, 0.35f, 1});
  Text* rewardText = AddText(*rewardScreen, "RewardUI", "", 60, {0, 0}, {720, 220});
  rewardText->wrap = true;  // "Rewarded ad failed to load" takes two lines of the panel
  overlay->RewardUI = Ref<Text>(rewardText);
  rewardScreen->AddComponent<engine::ModalPanel>();
  rewardScreen->SetActive(false);
  gm.RewardScreen = Ref<GameObject>(rewardScreen);
  gm.RewardUI = Ref<Text>(rewardText);

  OnClick(*shop, menu, [](game::UIMainMenu& m) { m.ShopButon(); });
  OnClick(*map, menu, [](game::UIMainMenu& m) { m.MapButon(); });
  OnClick(*settings, menu, [](game::UIMainMenu& m) { m.SettingButon(); });
}

}  // namespace content
