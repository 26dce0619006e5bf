// The SDK keys come from the build: the game built with keys of its own hands each key to its SDK,
// which then leaves test mode, and no key shows in a log line, the trace or the event log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SdkKeys, EachBuildKeyReachesItsSdkAndIsNeverWrittenOut) {
  const fs::path dir = fs::temp_directory_path() / ("junction-keys-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Long enough for the ad layer to create every ad type, the audio ad and the placements.
  const std::string command = "'" JUNCTION_BINARY_DIR "/tests/junction_keyed' --headless --verbose --scene 1 --seconds 12 "
                              "--data-dir '" + (dir / "data").string() + "' --trace '" + (dir / "trace.jsonl").string() +
                              "' >'" + (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadText(dir / "err.txt");

  const std::string trace = ReadText(dir / "trace.jsonl");
  const struct {
    const char* sdk;
    const char* call;
  } handovers[] = {{"mediation", "SetSdkKey"}, {"placement_ads", "Init"}, {"audio_ads", "Initialize"}};
  for (const auto& handover : handovers) {
    SCOPED_TRACE(handover.sdk);
    bool keyed = false;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      const json entry = json::parse(line);
      if (entry.value("kind", "") == "sdk" && entry.value("sdk", "") == handover.sdk && entry.value("call", "") == handover.call)
        keyed = keyed || entry["args"].value("keySet", false);
    }
    EXPECT_TRUE(keyed) << "the SDK was given a key";
  }
  const std::string output = ReadText(dir / "out.txt") + ReadText(dir / "err.txt");
  for (const char* testMode : {"no mediation SDK key is set", "PlacementAds: no API key is set", "AudioLogoAds: no API key is set"})
    EXPECT_EQ(output.find(testMode), std::string::npos) << testMode;

  const std::string events = ReadText(dir / "data" / "events.jsonl");
  ASSERT_FALSE(events.empty());
  for (const char* key : {JUNCTION_TEST_MEDIATION_KEY, JUNCTION_TEST_PLACEMENT_KEY, JUNCTION_TEST_AUDIO_AD_KEY}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(output.find(key), std::string::npos) << "in a log line";
    EXPECT_EQ(trace.find(key), std::string::npos) << "in the trace";
    EXPECT_EQ(events.find(key), std::string::npos) << "in events.jsonl";
  }
  fs::remove_all(dir);
}

}  // namespace
