// Haptic pulses: the record, the rumble forwarded to a gamepad and the trace line.
#include "platform/haptics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine.h"

using namespace engine;

namespace {

struct Rumble {
  float strength, seconds;
};

class HapticsTest : public ::testing::Test {
 protected:
  HapticsTest() {
    Haptics::ClearPulses();
    Haptics::SetRumbleSink([this](float strength, float seconds) { rumbles_.push_back({strength, seconds}); });
  }
  ~HapticsTest() override {
    Haptics::SetRumbleSink(nullptr);
    Haptics::ClearPulses();
  }

  Engine engine_;
  std::vector<Rumble> rumbles_;
};

TEST_F(HapticsTest, PulsesAreRecordedWithTheirFlagsAndFrame) {
  engine_.RunFrames(3);
  Haptics::Haptic(HapticTypes::MediumImpact);
  Haptics::Haptic(HapticTypes::LightImpact, true, false);
  const auto& pulses = Haptics::Pulses();
  ASSERT_EQ(pulses.size(), 2u);
  EXPECT_EQ(pulses[0].type, HapticTypes::MediumImpact);
  EXPECT_FALSE(pulses[0].defaultToRegularVibrate);
  EXPECT_TRUE(pulses[0].allowGamepadRumble);
  EXPECT_EQ(pulses[0].frame, 3u);
  EXPECT_EQ(pulses[1].type, HapticTypes::LightImpact);
  EXPECT_TRUE(pulses[1].defaultToRegularVibrate);
  EXPECT_FALSE(pulses[1].allowGamepadRumble);
}

TEST_F(HapticsTest, RumbleFollowsTheTypeWhereAllowed) {
  struct Row {
    HapticTypes type;
    bool allowGamepadRumble;
    bool rumbles;
    Rumble expected;
  };
  const Row rows[] = {
      {HapticTypes::LightImpact, true, true, {0.3f, 0.05f}},
      {HapticTypes::MediumImpact, true, true, {0.6f, 0.1f}},
      {HapticTypes::HeavyImpact, true, true, {1.0f, 0.15f}},
      {HapticTypes::MediumImpact, false, false, {}},
      {HapticTypes::None, true, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(HapticTypeName(row.type)) + (row.allowGamepadRumble ? " allowed" : " not allowed"));
    rumbles_.clear();
    Haptics::Haptic(row.type, false, row.allowGamepadRumble);
    EXPECT_EQ(Haptics::Pulses().back().type, row.type);
    ASSERT_EQ(rumbles_.size(), row.rumbles ? 1u : 0u);
    if (row.rumbles) {
      EXPECT_FLOAT_EQ(rumbles_[0].strength, row.expected.strength);
      EXPECT_FLOAT_EQ(rumbles_[0].seconds, row.expected.seconds);
    }
  }
}

TEST_F(HapticsTest, TheRecordKeepsOnlyTheLatestPulses) {
  const HapticTypes types[] = {HapticTypes::LightImpact, HapticTypes::MediumImpact, HapticTypes::HeavyImpact};
  const size_t total = Haptics::kMaxRecordedPulses + 500;
  for (size_t i = 0; i < total; ++i) Haptics::Haptic(types[i % 3]);
  const auto& pulses = Haptics::Pulses();
  ASSERT_EQ(pulses.size(), Haptics::kMaxRecordedPulses);
  EXPECT_EQ(pulses.front().type, types[500 % 3]);
  EXPECT_EQ(pulses.back().type, types[(total - 1) % 3]);
}

TEST_F(HapticsTest, EveryPulseGoesToTheTrace) {
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "haptics_trace.jsonl";
  ASSERT_TRUE(Trace::Open(path, nullptr));
  Haptics::Haptic(HapticTypes::MediumImpact, false, true);
  Trace::Close();

  std::ifstream file(path);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  const auto json = nlohmann::json::parse(line);
  EXPECT_EQ(json["kind"], "sdk");
  EXPECT_EQ(json["sdk"], "haptics");
  EXPECT_EQ(json["call"], "Haptic");
  EXPECT_EQ(json["args"], nlohmann::json::array({"MediumImpact", false, true}));
  std::filesystem::remove(path);
}

}  // namespace
