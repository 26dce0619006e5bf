// The splash never waits forever: a game scene name it cannot load, or no settings asset at all,
// sends it on to the next scene of the build with an error line.
#include <gtest/gtest.h>

#include "adlayer/Dawnline.h"
#include "content/scenes/splash_scene.h"
#include "platform/tween.h"
#include "tests/adlayer/scripted_sdks.h"

namespace adtest {
namespace {

TEST_F(AdLayerTest, SplashWithAGameSceneItCannotLoadGoesOnToTheNextScene) {
  kit.Add(kOnlyTweens);
  engine.RegisterScene(0, "Splash", content::BuildSplashScene);
  engine.RegisterScene(1, "Game", [](Scene& scene) { scene.CreateObject("Level"); });
  engine.Boot(0);
  Corvane::Dawnline::SetVerboseLogging(true);
  ASSERT_NE(Corvane::Dawnline::Settings(), nullptr);
  Corvane::Dawnline::Settings()->gameSceneName = "Gmae";
  RunSeconds(4);
  EXPECT_EQ(engine.ActiveScene().Name(), "Game");
  EXPECT_EQ(Logged("[DAWNLINE] SplashScreen cannot load the game scene 'Gmae'"), 1u);
}

}  // namespace
}  // namespace adtest
