// Runs headless for three seconds on the content folder given as the first argument and prints
// "ads initialized" once the ad layer, started by its own start-up hooks, has initialised AdsManager.
#include <cstdio>

#include "adlayer/AdsManager.h"
#include "engine/app/runtime.h"
#include "platform/engine.h"
#include "sdk/stand_ins.h"

namespace {
class WaitForAds : public engine::Component {
 public:
  void Update() override {
    if (said_ || !Corvane::AdsManager::IsInitialized()) return;
    said_ = true;
    std::printf("ads initialized\n");
  }

 private:
  bool said_ = false;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: package_check CONTENT_DIR DATA_DIR\n");
    return 2;
  }
  engine::RunOptions run;
  run.headless = true;
  run.seconds = 3;
  run.contentDir = argv[1];
  run.dataDir = argv[2];
  engine::Runtime runtime(run, [](engine::Engine& engine) {
    engine.RegisterScene(0, "Check", [](engine::Scene& scene) { scene.CreateObject("Check")->AddComponent<WaitForAds>(); });
  });
  runtime.BeforeBoot([](engine::Engine& engine) { sdk::InstallStandIns(engine); });
  return runtime.Run();
}
