// The main menu and the car shop, told through taps on the real game: the buttons that slide
// with the level, the free cars, buying for coins (kept across a restart), unlocking by advert,
// the loading overlay, the settings panel, and the trip to the world map.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "adlayer/AdsManager.h"
#include "adlayer/Dawnline.h"
#include "game/flow/GameManager.h"
#include "game/screens/UICars.h"
#include "game/screens/UISettings.h"
#include "game/traffic/Car.h"
#include "platform/haptics.h"
#include "platform/tween.h"
#include "sdk/stand_ins.h"
#include "tests/game/game_fixture.h"

using namespace engine;

namespace {

// Plays the menu and the shop by pushing taps, wheel turns and keys into a running engine, then
// reads the outcome from the scene's objects, the live game data and the store. Menu holds the
// shared steps, and its subclasses override Prefs to set the stored progress or the advert network
// before the boot; the parameterised ones run the same steps over several such starts. A shop test
// opens the shop first and taps a card after that, because TapItem measures the card against the
// open list's viewport.
class Menu : public GameFixture {
 protected:
  void BeforeBoot() override { Prefs(); }
  virtual void Prefs() {}

  // A panel still growing or shrinking does not count: its scale, parents included, must be within
  // a hundredth of full size. An object the plain lookup does not find, such as a closed panel,
  // gives false.
  bool Shown(const std::string& name) const {
    GameObject* go = engine_.Find(name);
    return go && go->GetTransform().LossyScale().x > 0.99f;
  }
  // The lookup's second argument takes in objects that the plain one passes over, so a card can be
  // read while it is hidden. A number without a card gives null.
  game::UICars* Item(int car) const {
    GameObject* go = engine_.Find("UICars_" + std::to_string(car), true);
    return go ? go->GetComponent<game::UICars>() : nullptr;
  }
  void OpenShop() {
    Tap("storeObject");
    RunSeconds(0.6);
    // A failed ASSERT in a helper leaves only the helper; the calling test carries on to its next
    // line.
    ASSERT_TRUE(Shown("ShopPanel"));
  }
  // Taps the item once it has been scrolled into the list's view by the mouse wheel.
  void TapItem(int car) {
    GameObject* view = engine_.Find("ShopViewport");
    // At most 40 wheel steps of 0.3 seconds, so a card that never fits costs twelve seconds of
    // game time instead of a hang. Both rectangles are measured again on each pass, since the list
    // has moved.
    for (int i = 0; i < 40; ++i) {
      const auto v = RectTransform::Of(*view)->CanvasRect();
      const auto r = RectTransform::Of(Item(car)->GetGameObject())->CanvasRect();
      if (r.y >= v.y && r.y + r.height <= v.y + v.height) break;
      // Canvas y grows upwards. A card whose lower edge is under the view's, say 100 against 300,
      // needs the list scrolled down, which is a negative wheel step; a card sticking out at the
      // top needs a positive one.
      engine_.GetInput().PushWheel(v.Center(), {0, r.y < v.y ? -1.0f : 1.0f});
      RunSeconds(0.3);
    }
    Tap("UICars_" + std::to_string(car));
  }
  // The balance in play, which is held apart from the stored "Coin" and from the text on screen.
  // Tests compare the three, because a purchase has to change them together.
  int Coins() const { return game::GameManager::Instance()->datas->Coin; }
  std::string CoinText() const { return engine_.Find("CoinText", true)->GetComponent<Text>()->text; }
};

TEST_F(Menu, TheButtonsRestOnTheTapToPlayScreenAndSlideAwayOnTheFirstTap) {
  RunSeconds(1.2);
  GameObject* shop = engine_.Find("storeObject");
  GameObject* settings = engine_.Find("settingObject");
  ASSERT_TRUE(shop && settings);
  // The resting places are measured, not written down as numbers, so the same values can tell at
  // the end that the buttons came back to where they started.
  const float shopX = UIFrame::Of(*shop).origin.x, settingsX = UIFrame::Of(*settings).origin.x;
  EXPECT_NEAR(shopX, UIFrame::Of(*engine_.Find("storeGoTransform")).origin.x, 1.0f);
  Tap("UI_TapToPlay");
  RunSeconds(1.1);
  EXPECT_NEAR(UIFrame::Of(*shop).origin.x, 2000, 1.0f) << "the shop leaves to the right";
  EXPECT_NEAR(UIFrame::Of(*engine_.Find("mapObject")).origin.x, 2000, 1.0f);
  EXPECT_NEAR(UIFrame::Of(*settings).origin.x, -1000, 1.0f) << "the settings leave to the left";
  Press(Key::L);
  RunSeconds(3.1);
  Tap("retryButton");
  RunSeconds(1.1);
  EXPECT_NEAR(UIFrame::Of(*shop).origin.x, shopX, 1.0f) << "back for the next level";
  EXPECT_NEAR(UIFrame::Of(*settings).origin.x, settingsX, 1.0f);
}

TEST_F(Menu, AFreshStoreShowsTheFiveFreeCarsUnlockedAndTheRestLocked) {
  RunSeconds(0.5);
  OpenShop();
  for (int car = 0; car < 16; ++car) {
    // Car 0 and cars 11 to 14 make the five; 10 and 15 are the locked neighbours on either side of
    // the range.
    const bool free = car == 0 || (car >= 11 && car <= 14);
    ASSERT_NE(Item(car), nullptr);
    EXPECT_EQ(Item(car)->Open, free) << car;
    EXPECT_EQ(Item(car)->priceText->ActiveSelf(), !free) << car << ": the price mark shows on locked cars only";
  }
  EXPECT_EQ(engine_.Store().GetInt("Car_Pip"), 1);
  EXPECT_EQ(engine_.Store().GetInt("Car_Rocket"), 1);
  EXPECT_EQ(engine_.Store().GetInt("Car_Scout"), 0);
}

TEST_F(Menu, TheShopOpensAtTheTopWhateverTheEarlierScrollAndCloseShutsBothPanels) {
  RunSeconds(0.5);
  OpenShop();
  GameObject* bar = engine_.Find("verticalBar");
  engine_.GetInput().PushWheel(RectTransform::Of(*engine_.Find("ShopViewport"))->CanvasRect().Center(), {0, -6});
  RunSeconds(1.0);
  // The bar reads 1 at the top. Without proof that it had left the top, the last check of this
  // test would pass even if opening the shop reset nothing.
  EXPECT_LT(bar->GetComponent<Scrollbar>()->value, 0.9f) << "scrolled down";
  Tap("ClosePanel");
  RunSeconds(0.6);
  EXPECT_FALSE(engine_.Find("ShopPanel"));
  EXPECT_FALSE(engine_.Find("SettingPanel"));
  EXPECT_EQ(engine_.Find("SettingPanel", true)->GetTransform().LocalScale().x, 0.0f);
  OpenShop();
  EXPECT_NEAR(bar->GetComponent<Scrollbar>()->value, 1.0f, 1e-4f) << "the top of the list";
}

// 500 coins cover Hauler at 450, leaving 50, and Scout at 200, but not Grand at 600.
class RichMenu : public Menu {
  void Prefs() override { PlayerPrefs::SetInt("Coin", 500); }
};

TEST_F(RichMenu, ACoinCarIsBoughtAtOnceAndKeptWithTheLowerBalanceAfterARestart) {
  RunSeconds(0.5);
  OpenShop();
  TapItem(9);  // Hauler, 450
  EXPECT_EQ(Coins(), 50);
  EXPECT_EQ(CoinText(), "50") << "the coins on screen drop at once";
  EXPECT_EQ(engine_.Store().GetInt("Car_Hauler"), 1);
  EXPECT_EQ(engine_.Store().GetInt("Coin"), 50) << "stored with the car, not at the next save";
  EXPECT_EQ(engine_.Store().GetInt("MyCar"), 9);
  EXPECT_TRUE(Item(9)->Open);
  // The card shows it in the frame of the purchase: padlock and price gone, drawn as the chosen car.
  EXPECT_FALSE(Item(9)->priceText->ActiveSelf());
  EXPECT_EQ(Item(9)->myImage->sprite, Item(9)->selectUI);
  // The two start out different, so a trace that holds neither event fails the comparison instead
  // of passing it as 0 equal to 0.
  uint64_t boughtIn = 0, unlockedIn = 1;
  for (auto& line : trace_) {
    if (line["kind"] == "store" && line["key"] == "Car_Hauler") boughtIn = line["frame"];
    if (line["kind"] == "ui" && line["object"] == "priceText" && line.value("active", true) == false) unlockedIn = line["frame"];
  }
  EXPECT_EQ(unlockedIn, boughtIn) << "the trace tells the padlock gone in the purchase's frame";

  // The same store in a fresh game.
  engine_.LoadScene(1);
  RunSeconds(0.5);
  EXPECT_EQ(Coins(), 50);
  OpenShop();
  EXPECT_TRUE(Item(9)->Open);
}

// A coin car bought just before the level is no business of the new-car progress: the panel after
// the win fills the first car of its own line, which coins cannot buy.
TEST_F(RichMenu, ACoinCarBoughtJustBeforeALevelLeavesTheNewCarPanelOnItsOwnCar) {
  RunSeconds(0.5);
  OpenShop();
  TapItem(6);  // Scout, 200: the cheapest coin car
  ASSERT_EQ(engine_.Store().GetInt("Car_Scout"), 1);
  Tap("ClosePanel");
  RunSeconds(0.6);
  Tap("UI_TapToPlay");
  Press(Key::W);
  // Stops on the frame the panel appears, or after 150 frames, two and a half seconds; the
  // assertion below tells the two apart.
  for (int i = 0; i < 150 && !engine_.Find("UI_SliderNextCar"); ++i) engine_.Frame();
  ASSERT_TRUE(engine_.Find("UI_SliderNextCar"));
  RunSeconds(0.1);
  EXPECT_EQ(engine_.Find("CarsOpenUI")->GetComponent<Image>()->sprite->name, "Pebble");
  EXPECT_EQ(engine_.Store().GetInt("NextCar"), 0);
  // One win is worth a quarter, so four wins fill a car. 0.25 is exact in binary, which is why a
  // plain equality holds.
  EXPECT_EQ(engine_.Store().GetFloat("SliderFval"), 0.25f);
}

TEST_F(RichMenu, ACoinCarTooDearSaysNotEnoughCoinsAndAnUnlockedOneIsChosenForNothing) {
  RunSeconds(0.5);
  OpenShop();
  // Drops what booting and opening the shop have traced, so that the check for store writes below
  // sees only what the refused tap did.
  trace_.clear();
  // Taken before the list scrolls. Scrolling moves the card up or down only, so this x still
  // serves as the price's resting place afterwards.
  const float priceX = CanvasPoint(*Item(15)->priceLabel).x;
  TapItem(15);  // Grand, 600: too dear
  EXPECT_EQ(Coins(), 500);
  EXPECT_FALSE(engine_.Find("RewardScreen")) << "not even an advert offer";
  // The card says why, and its price shakes, for a moment.
  GameObject* notice = Item(15)->notEnoughCoins.Get();
  ASSERT_TRUE(notice && notice->ActiveInHierarchy());
  EXPECT_EQ(notice->GetComponentsInChildren<Text>().at(0)->text, "Not enough coins");
  RunSeconds(0.05);
  EXPECT_GT(std::abs(CanvasPoint(*Item(15)->priceLabel).x - priceX), 1.0f) << "the price shakes";
  RunSeconds(1.6);
  // Asks for the notice's own flag: it has been switched off itself, not merely hidden along with
  // a parent.
  EXPECT_FALSE(notice->ActiveSelf());
  EXPECT_NEAR(CanvasPoint(*Item(15)->priceLabel).x, priceX, 0.01f) << "and rests where it was";
  EXPECT_TRUE(Item(15)->priceText->ActiveSelf()) << "still locked";
  // Has to come before the next tap, which stores the chosen car.
  EXPECT_TRUE(StoreWrites().empty());
  TapItem(11);  // free
  EXPECT_EQ(Coins(), 500);
  EXPECT_EQ(engine_.Store().GetInt("MyCar"), 11);
  EXPECT_EQ(Item(11)->myImage->sprite, Item(11)->selectUI);
  EXPECT_EQ(Item(0)->myImage->sprite, Item(0)->notSelectUI) << "one chosen car";
}

// Buying a coin car over the balance it meets: one coin short, exactly the price, and more.
struct Purchase {
  int coins;
  bool bought;
  int balance;  // after the tap
};

// Menu is already a test fixture, so only the parameter interface is added to it. The parameter is
// set before the fixture is built, which lets Prefs read it ahead of the boot.
class ShopPurchase : public Menu, public ::testing::WithParamInterface<Purchase> {
  void Prefs() override { PlayerPrefs::SetInt("Coin", GetParam().coins); }
};

TEST_P(ShopPurchase, ACoinCarIsSoldWhenTheBalanceCoversItsPrice) {
  const Purchase& p = GetParam();
  RunSeconds(0.5);
  OpenShop();
  TapItem(9);  // Hauler, 450
  EXPECT_EQ(Item(9)->Open, p.bought);
  EXPECT_EQ(engine_.Store().GetInt("Car_Hauler"), p.bought ? 1 : 0);
  EXPECT_EQ(Coins(), p.balance);
  EXPECT_EQ(CoinText(), std::to_string(p.balance));
  EXPECT_EQ(engine_.Store().GetInt("MyCar"), p.bought ? 9 : 0);
}

// 450 is the case that tells "at least the price" from "more than the price": it must sell and
// leave 0. At 449 nothing may change, the chosen car included.
INSTANTIATE_TEST_SUITE_P(Balances, ShopPurchase,
                         ::testing::Values(Purchase{449, false, 449}, Purchase{450, true, 0}, Purchase{451, true, 1}),
                         [](const ::testing::TestParamInfo<Purchase>& info) {
                           return "Coins" + std::to_string(info.param.coins);
                         });

// This car is locked in a third way, so neither of the other paths may start: no advert overlay as
// for Cabby, and no write as for a coin car.
TEST_F(Menu, AProgressCarIgnoresTaps) {
  RunSeconds(0.5);
  OpenShop();
  trace_.clear();
  TapItem(1);  // Pebble: won through the new-car progress only
  EXPECT_FALSE(engine_.Find("RewardScreen"));
  EXPECT_TRUE(StoreWrites().empty());
}

// With the advert network's stand-in, filling every load or none.
class AdvertMenu : public Menu, public ::testing::WithParamInterface<float> {
  void Prefs() override {
    standIns_ = sdk::InstallStandIns(engine_, {.fillRate = GetParam(), .latency = 0.5f, .watchSeconds = 2.0f});
  }
  void TearDown() override { Corvane::Dawnline::Shutdown(); }

 protected:
  sdk::StandIns standIns_;
};

TEST_P(AdvertMenu, AnAdvertCarUnlocksWhenWatchedOrTheOverlaySaysWhyNot) {
  const bool fills = GetParam() > 0;
  RunSeconds(10);  // the ad layer has made its types and loaded, or failed to load, once
  OpenShop();
  TapItem(2);  // Cabby, unlocked by an advert
  if (!fills) {
    EXPECT_EQ(engine_.Find("RewardUI")->GetComponent<Text>()->text, "Load ad");
    for (int i = 0; i < 60 * 20 && engine_.Find("RewardUI")->GetComponent<Text>()->text == "Load ad"; ++i) engine_.Frame();
    EXPECT_EQ(engine_.Find("RewardUI")->GetComponent<Text>()->text, "Rewarded ad failed to load");
    RunSeconds(1.1);
    EXPECT_FALSE(engine_.Find("RewardScreen")) << "closed a second later";
    EXPECT_FALSE(Item(2)->Open);
    // A failure tapped away at once, and a new try within its second: the first failure's close
    // leaves the new overlay up until the new try's own failure has been shown for its second.
    TapItem(2);
    for (int i = 0; i < 60 * 20 && engine_.Find("RewardUI")->GetComponent<Text>()->text == "Load ad"; ++i) engine_.Frame();
    const Ref<Selectable> backdrop(engine_.Find("RewardBackdrop")->GetComponent<Selectable>());
    // A raw tap at a point does not wait for anything, so the backdrop is given time to settle
    // first. The reference is tested on each pass, which ends the loop if the overlay goes away
    // meanwhile.
    for (int i = 0; i < 60 * 5 && backdrop && !backdrop->IsSettled(); ++i) engine_.Frame();
    engine_.GetInput().PushTap({540, 200});  // beside the panel
    engine_.Frame();
    ASSERT_FALSE(engine_.Find("RewardScreen"));
    // Short enough that the first failure's one-second close is still to come when the new try
    // starts; a longer wait would let it pass and test nothing.
    RunSeconds(0.3);
    TapItem(2);
    int failureFrames = 0;
    for (int i = 0; i < 60 * 20 && engine_.Find("RewardScreen"); ++i) {
      if (engine_.Find("RewardUI")->GetComponent<Text>()->text == "Rewarded ad failed to load") ++failureFrames;
      engine_.Frame();
    }
    // A full second is 60 frames, and 54 leaves a tenth of a second of slack. If the earlier
    // failure's close took the new overlay down, the count would fall short.
    EXPECT_GE(failureFrames, 54) << "the new try's failure stays up for its second before the overlay closes";
    return;
  }
  ASSERT_NE(standIns_.mediation->Overlay(), nullptr);
  // Longer than the two seconds the test advert must be watched, so closing it comes after the
  // reward is earned.
  RunSeconds(2.2);
  Tap("AdClose");
  RunSeconds(0.2);
  EXPECT_TRUE(Item(2)->Open);
  EXPECT_EQ(engine_.Store().GetInt("Car_Cabby"), 1);
  EXPECT_EQ(engine_.Store().GetInt("MyCar"), 2) << "the unlocked car is the chosen one";
  EXPECT_FALSE(Item(2)->priceText->ActiveSelf()) << "the price mark is gone";
  EXPECT_EQ(engine_.Find("mainCarImage")->GetComponent<Image>()->sprite, Item(2)->carSprite);
  // The cars on the road show it.
  Tap("ClosePanel");
  Tap("UI_TapToPlay");
  RunSeconds(1.5);
  int cars = 0;
  for (auto& go : engine_.ActiveScene().Objects())
    if (auto* car = go->GetComponent<game::Car>(); car && !car->Ambulance && go->ActiveInHierarchy()) {
      ++cars;
      EXPECT_TRUE(go->GetTransform().Find("model/carBody/Skin_2")->GetGameObject().ActiveSelf());
    }
  // Without this, a road with no cars would pass, since the loop would have checked nothing.
  EXPECT_GT(cars, 0);
}

INSTANTIATE_TEST_SUITE_P(FillRates, AdvertMenu, ::testing::Values(1.0f, 0.0f),
                         [](const auto& info) { return std::string(info.param > 0 ? "filled" : "empty"); });

// A network that takes ten minutes to answer a load.
class SlowAdvertMenu : public Menu {
  // Ten minutes outlast everything these tests do, so the load is still pending throughout and no
  // answer from the network can close the overlay.
  void Prefs() override { sdk::InstallStandIns(engine_, {.fillRate = 1.0f, .latency = 600.0f, .watchSeconds = 2.0f}); }
  void TearDown() override { Corvane::Dawnline::Shutdown(); }

 protected:
  std::string OverlayText() const { return engine_.Find("RewardUI", true)->GetComponent<Text>()->text; }
};

TEST_F(SlowAdvertMenu, TheLoadingOverlayGivesUpAfterABoundedWaitAndFreesTheShop) {
  RunSeconds(10);
  OpenShop();
  TapItem(2);  // Cabby, unlocked by an advert that is still loading
  ASSERT_TRUE(engine_.Find("RewardScreen"));
  EXPECT_EQ(OverlayText(), "Load ad");
  int frames = 0;
  // The count outlives the loop because it is the measurement: 660 frames are eleven seconds,
  // while the network would need 36,000. The one-minute cap only keeps a stuck overlay from
  // hanging the test.
  for (; frames < 60 * 60 && OverlayText() == "Load ad"; ++frames) engine_.Frame();
  EXPECT_EQ(OverlayText(), "Rewarded ad failed to load");
  EXPECT_LE(frames, 60 * 11) << "gives up within about ten seconds, not when the network answers";
  RunSeconds(1.1);
  EXPECT_FALSE(engine_.Find("RewardScreen")) << "closed a second later";
  EXPECT_FALSE(Item(2)->Open);
  Tap("ClosePanel");
  RunSeconds(0.6);
  EXPECT_FALSE(engine_.Find("ShopPanel")) << "the shop answers taps again";
}

TEST_F(SlowAdvertMenu, ATapBesideTheLoadingPanelClosesItAndATapOnItDoesNot) {
  RunSeconds(10);
  OpenShop();
  TapItem(2);
  ASSERT_TRUE(engine_.Find("RewardScreen"));
  Tap("RewardPanel");
  EXPECT_TRUE(engine_.Find("RewardScreen")) << "the panel itself takes its taps";
  const Ref<Selectable> backdrop(engine_.Find("RewardBackdrop")->GetComponent<Selectable>());
  for (int i = 0; i < 60 * 5 && backdrop && !backdrop->IsSettled(); ++i) engine_.Frame();
  engine_.GetInput().PushTap({540, 200});  // low on the screen, well below the panel
  engine_.Frame();
  EXPECT_FALSE(engine_.Find("RewardScreen"));
  EXPECT_EQ(OverlayText(), "");
  EXPECT_TRUE(Shown("ShopPanel")) << "back in the shop, where the car can be tapped again";
  EXPECT_FALSE(Item(2)->Open);
}

TEST_F(Menu, TheSettingsPanelSwitchesSoundVibrationAndTheLightSymbols) {
  RunSeconds(0.5);
  Tap("settingObject");
  RunSeconds(0.6);
  ASSERT_TRUE(Shown("SettingPanel"));
  // The stored values do not all point the same way: 1 means off for "VibrationOff" and for
  // "Sound", but on for "ColorBlind".
  Tap("VibrationSwitch");
  EXPECT_EQ(engine_.Store().GetInt("VibrationOff"), 1);
  EXPECT_FALSE(Haptics::Enabled());
  Tap("ColorBlindSwitch");
  EXPECT_EQ(engine_.Store().GetInt("ColorBlind"), 1);
  Tap("SoundSwitch");
  EXPECT_EQ(engine_.Store().GetInt("Sound"), 1) << "the play screen's sound setting";
  EXPECT_EQ(engine_.Find("soundState")->GetComponent<Text>()->text, "OFF");
  Tap("ClosePanel");
  RunSeconds(0.6);
  Tap("UI_TapToPlay");
  RunSeconds(0.2);
  EXPECT_TRUE(engine_.Find("RedSymbol")) << "the lit red lamp shows its bar";
  Haptics::ClearPulses();
  Tap("PlayArea");
  EXPECT_TRUE(Haptics::Pulses().empty()) << "no vibration when it is off";
  // Proves that the tap reached the game and changed the light, so the missing vibration is not
  // just a missed tap.
  EXPECT_TRUE(engine_.Find("GreenSymbol"));
  // The haptics switch is static and would stay off for later tests in the same process.
  Haptics::SetEnabled(true);
}

// Each switch of the settings panel says its state twice: the word, and green for ON, grey for OFF.
struct SwitchCase {
  const char* button;
  const char* state;
  bool onAtStart;
};

class SettingsSwitch : public Menu, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SettingsSwitch, ShowsItsStateInWordAndColour) {
  RunSeconds(0.5);
  Tap("settingObject");
  RunSeconds(0.6);
  auto word = [this] { return engine_.Find(GetParam().state)->GetComponent<Text>()->text; };
  auto colour = [this] { return engine_.Find(GetParam().button)->GetComponent<Image>()->color; };
  // Each pass checks the state and then taps, so the switch is seen at its start, flipped, and
  // back again. The third tap leaves it flipped, which for vibration means off; hence the reset
  // after the loop.
  for (const bool on : {GetParam().onAtStart, !GetParam().onAtStart, GetParam().onAtStart}) {
    EXPECT_EQ(word(), on ? "ON" : "OFF");
    EXPECT_EQ(colour(), on ? game::UISettings::kOnColor : game::UISettings::kOffColor) << word();
    Tap(GetParam().button);
  }
  Haptics::SetEnabled(true);
}

INSTANTIATE_TEST_SUITE_P(Switches, SettingsSwitch,
                         ::testing::Values(SwitchCase{"SoundSwitch", "soundState", true},
                                           SwitchCase{"VibrationSwitch", "vibrationState", true},
                                           SwitchCase{"ColorBlindSwitch", "colorBlindState", false}),
                         [](const auto& info) { return std::string(info.param.button); });

class MapTrip : public Menu {
  void Prefs() override {
    PlayerPrefs::SetInt("Level", 12);
    PlayerPrefs::SetInt("Coin", 40);
    PlayerPrefs::SetInt("MyCar", 12);
  }
};

TEST_F(MapTrip, TheMapButtonGoesToTheMapAndItsPlayButtonBackWithEverythingKept) {
  RunSeconds(1.2);
  // Changes only the balance in play; the store still holds the 40 from Prefs. Finding 70 there
  // after the tap shows that leaving for the map saves it.
  game::GameManager::Instance()->datas->Coin = 70;  // picked up in a level that was then failed
  Tap("mapObject");
  RunSeconds(0.5);
  ASSERT_EQ(engine_.ActiveScene().BuildIndex(), 2);
  EXPECT_EQ(engine_.Store().GetInt("Coin"), 70) << "the coins in play are kept";
  for (int i = 0; i < 60 * 5 && !Shown("playButton"); ++i) engine_.Frame();
  RunSeconds(1.2);
  Tap("playButton");
  RunSeconds(1.0);
  ASSERT_EQ(engine_.ActiveScene().BuildIndex(), 1);
  EXPECT_EQ(game::GameManager::Instance()->datas->LevelNumber, 12);
  EXPECT_EQ(Coins(), 70);
  EXPECT_EQ(game::GameManager::Instance()->datas->MyCar, 12);
}

}  // namespace
