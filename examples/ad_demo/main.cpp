// ad_demo: the smallest game on the ad layer Corvane. One screen, three buttons: an interstitial, a
// rewarded advert that pays 10 coins, and the banner shown or hidden. The ad layer starts itself
// (settings and log filter before the first scene, the mediation SDK after it); the game only installs
// the SDKs it runs on, builds its screen and calls AdsManager. docs/ad-layer.md walks through it.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "adlayer/AdsManager.h"
#include "engine/app/runtime.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "sdk/stand_ins.h"

using namespace engine;

namespace {

constexpr const char* kCoinsKey = "Coins";
constexpr int kCoinsPerAdvert = 10;

// The screen's behaviour: each button calls one AdsManager operation and says on screen what came of it.
class AdDemoScreen : public Component {
 public:
  Ref<Text> coinText;
  Ref<Text> statusText;
  Ref<Text> bannerButtonLabel;

  void Start() override {
    // Handlers of components are skipped once the component is gone; removing it keeps the list short.
    Corvane::AdsManager::OnRewardedAdLoaded.Add(this, &AdDemoScreen::RewardedLoaded);
    ShowCoins();
  }
  void OnDestroy() override { Corvane::AdsManager::OnRewardedAdLoaded.Remove(this, &AdDemoScreen::RewardedLoaded); }

  void ShowInterstitial() {
    // False: the layer is still starting, no advert is loaded yet, or the last one closed too recently.
    if (!Corvane::AdsManager::ShowInterstitial()) Say("No interstitial now: still loading, or too soon after the last advert");
  }

  void ShowRewarded() {
    // The reward runs once, when and only when the viewer has earned it; after this screen is gone, never.
    if (!Corvane::AdsManager::ShowRewarded(Corvane::WeakCallback(this, &AdDemoScreen::GrantCoins)))
      Say("No rewarded advert to show yet");
  }

  void ToggleBanner() {
    bannerShown_ = !bannerShown_;
    // Asked before the banner exists, the layer remembers the wish and shows (or not) the banner it creates.
    if (bannerShown_)
      Corvane::AdsManager::ShowBanner();
    else
      Corvane::AdsManager::HideBanner();
    if (Text* label = bannerButtonLabel.Get()) label->text = bannerShown_ ? "Hide banner" : "Show banner";
  }

 private:
  void RewardedLoaded() { Say("Rewarded advert ready"); }

  void GrantCoins() {
    PlayerPrefs::SetInt(kCoinsKey, PlayerPrefs::GetInt(kCoinsKey) + kCoinsPerAdvert);
    ShowCoins();
    Say("+" + std::to_string(kCoinsPerAdvert) + " coins");
  }

  void ShowCoins() {
    if (Text* text = coinText.Get()) text->text = "Coins: " + std::to_string(PlayerPrefs::GetInt(kCoinsKey));
  }
  void Say(const std::string& words) {
    if (Text* text = statusText.Get()) text->text = words;
  }

  bool bannerShown_ = false;
};

// A UI object of `size` canvas units at `position` from the top centre of its parent.
GameObject* Place(Scene&, GameObject& parent, const std::string& name, Vec2 position, Vec2 size) {
  return ui::PinnedAt(parent, name, {0.5f, 1}, position, size);
}

// A text over the whole of its parent.
Text* AddLabel(Scene&, GameObject& parent, const std::string& name, const std::string& words, float fontSize) {
  return ui::AddText(*ui::FullScreen(parent, name), words, fontSize);
}

// The demo's one scene: a camera, a canvas with the coin counter, a status line and the three buttons.
void BuildAdDemo(Scene& scene) {
  scene.CreateObject("Main Camera")->AddComponent<Camera>();
  GameObject* canvas = scene.CreateObject("AdDemo");
  canvas->AddComponent<Canvas>();
  auto* screen = canvas->AddComponent<AdDemoScreen>();
  const Ref<AdDemoScreen> target(screen);

  AddLabel(scene, *Place(scene, *canvas, "Title", {0, -80}, {1000, 120}), "TitleText", "Corvane ad demo", 72);
  screen->coinText = AddLabel(scene, *Place(scene, *canvas, "CoinPanel", {0, -260}, {1000, 120}), "coinText", "", 80);
  screen->statusText =
      AddLabel(scene, *Place(scene, *canvas, "StatusPanel", {0, -420}, {1000, 100}), "statusText", "Starting adverts...", 44);

  struct Entry {
    const char* name;
    const char* label;
    void (AdDemoScreen::*press)();
  };
  static constexpr Entry kButtons[] = {
      {"interstitialButton", "Show interstitial", &AdDemoScreen::ShowInterstitial},
      {"rewardedButton", "Watch for +10 coins", &AdDemoScreen::ShowRewarded},
      {"bannerButton", "Show banner", &AdDemoScreen::ToggleBanner},
  };
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    const Entry& entry = kButtons[i];
    GameObject* go = Place(scene, *canvas, entry.name, {0, -640.0f - 240.0f * static_cast<float>(i)}, {760, 180});
    auto* image = go->AddComponent<Image>();
    image->color = {0.18f, 0.45f, 0.85f, 1};
    auto* button = go->AddComponent<Button>();
    button->targetGraphic = image;
    button->onClick.AddListener([target, press = entry.press] {
      if (AdDemoScreen* s = target.Get()) (s->*press)();
    });
    Text* label = AddLabel(scene, *go, std::string(entry.name) + "Label", entry.label, 52);
    if (entry.press == &AdDemoScreen::ToggleBanner) screen->bannerButtonLabel = label;
  }
}

}  // namespace

// Parse the command line, register the scene, install the SDKs, run.
int main(int argc, char** argv) {
  RunOptions run;
  run.contentDir = AD_DEMO_CONTENT_DIR;  // resources/ holds the ad layer's and the test network's settings
  bool verbose = false;
  CLI::App cli("ad_demo: interstitial, rewarded and banner adverts of the ad layer on its test network");
  cli.add_flag("--headless", run.headless, "No window: a virtual clock of 1/60 s frames");
  cli.add_option_function<double>(
         "--seconds",
         [&run](double seconds) {
           if (!(seconds > 0 && seconds < 1e9)) throw CLI::ValidationError("--seconds", "expected a number above 0");
           run.seconds = seconds;
         },
         "Stop after S seconds (headless runs stop after 10 s unless a script quits sooner)")
      ->type_name("S");
  cli.add_option("--data-dir", run.dataDir, "Where the coins and the SDKs' event log are kept")->type_name("DIR");
  cli.add_option("--script", run.scriptFile, "Feed timed taps from FILE (tap-ui interstitialButton, rewardedButton, bannerButton, AdClose)")
      ->type_name("FILE");
  cli.add_option("--trace", run.traceFile, "Write what happens to FILE, one JSON object per line")->type_name("FILE");
  cli.add_flag("--verbose", verbose, "Let the ad layer's log lines through its filter");
  cli.add_option("--screenshot", run.screenshotFile, "Save the window's frame at --screenshot-at as a PNG and exit")
      ->type_name("FILE");
  cli.add_option("--screenshot-at", run.screenshotAt, "Seconds into the run of the --screenshot frame")->type_name("S");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return cli.exit(e);
    std::cerr << "ad_demo: " << e.what() << "\n";
    return kExitUsage;
  }
  if (run.dataDir.empty()) run.dataDir = DefaultDataDir().parent_path() / "corvane-ad-demo";
  // Read with the settings asset, so the filter lets the layer's lines through from its first one.
  if (verbose) Resources::SetFieldOverride("DawnlineSettings", "verboseLogging", true);

  Runtime runtime(run, [](Engine& engine) { engine.RegisterScene(0, "AdDemo", BuildAdDemo); });
  // The SDKs go in before the first scene: the ad layer starts the mediation SDK right after it is built.
  runtime.BeforeBoot([](Engine& engine) { sdk::InstallStandIns(engine); });
  return runtime.Run();
}
