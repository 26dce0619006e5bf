// Saved values checked before the game reads them, and level arithmetic at the top of its range.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/flow/EventManager.h"
#include "game/flow/LevelData.h"
#include "game/flow/SavedValues.h"
#include "platform/engine.h"

namespace {

using engine::PlayerPrefs;
using Value = std::variant<int, float, std::string>;

// Checks that unsound preferences are put right before the game uses them and that integer sums
// stop at the ends of their range. The main test writes one value, calls CheckSavedValues with
// these car keys, and compares the store, the returned keys and the warnings caught by the
// fixture's trace listener. The length of this list counts: four cars make 3 the highest car
// number, so a stored 4 or 99 becomes 3.
const std::vector<std::string> kCarKeys = {"Car_Pip", "Car_Scout", "Car_Comet", "Car_Cabby"};

// An engine with an in-memory store, and the warnings logged while it runs.
class SavedValuesTest : public ::testing::Test {
 protected:
  SavedValuesTest() {
    engine::Debug::SetEcho(false);
    engine::Trace::SetListener([this](const nlohmann::json& line) {
      if (line["kind"] == "log" && line["type"] == "Warning") warnings_.push_back(line["text"]);
    });
  }
  ~SavedValuesTest() override {
    // The listener holds a pointer to this fixture and fills warnings_, so it has to go before the
    // members do.
    engine::Trace::SetListener(nullptr);
    engine::Debug::SetEcho(true);
  }

  // The type held by the variant picks the setter, so a case can put a float or a text under a key
  // meant for an integer.
  static void Store(const std::string& key, const Value& value) {
    if (const int* i = std::get_if<int>(&value)) PlayerPrefs::SetInt(key, *i);
    if (const float* f = std::get_if<float>(&value)) PlayerPrefs::SetFloat(key, *f);
    if (const std::string* s = std::get_if<std::string>(&value)) PlayerPrefs::SetString(key, *s);
  }
  // Reads by the type of the expected value, not of the stored one. No case expects -1, so a
  // missing key cannot pass as a sound value.
  static Value Stored(const std::string& key, const Value& like) {
    if (std::holds_alternative<float>(like)) return PlayerPrefs::GetFloat(key, -1);
    return PlayerPrefs::GetInt(key, -1);
  }

  engine::Engine engine_;
  std::vector<std::string> warnings_;
};

std::string Shown(const Value& value) {
  // A NaN comes out as null, since JSON has no number for it.
  return std::visit([](const auto& v) { return nlohmann::json(v).dump(); }, value);
}

struct Clamping {
  const char* key;
  Value stored;
  Value sound;  // what the store holds after the check
};

TEST_F(SavedValuesTest, ImpossibleValuesBecomeTheNearestSoundOneWithOneWarningNamingTheKey) {
  const float nan = std::nanf("");
  const Clamping cases[] = {
      {"Level", -5, 0},
      {"Level", INT_MAX, game::kMaxLevelNumber},
      {"Level", 12.6f, 13},
      {"Level", std::string("ten"), 0},
      {"Coin", -20, 0},
      {"Coin", INT_MAX, INT_MAX},
      {"MyCar", 4, 3},
      {"MyCar", -1, 0},
      {"SelectCar", 99, 3},
      {"NextCar", 3, 3},
      {"NextCar", 2.0f, 2},
      {"SliderFval", 0.5f, 0.5f},
      {"SliderFval", 0.6f, 0.5f},
      {"SliderFval", 7.0f, 1.0f},
      {"SliderFval", -0.25f, 0.0f},
      {"SliderFval", nan, 0.0f},
      {"SliderFval", 1, 1.0f},
      {"Sound", 1, 1},
      {"Sound", 2, 1},
      {"Sound", -1, 1},
      {"Car_Scout", 1, 1},
      {"Car_Scout", 7, 0},
      {"Car_Cabby", std::string("yes"), 0},
  };
  for (const Clamping& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + Shown(c.stored));
    engine_.Store().DeleteAll();
    warnings_.clear();
    Store(c.key, c.stored);
    // Variants of different types are unequal, so 2.0f against 2 counts as impossible and must
    // bring a warning, though the number is the same.
    const bool impossible = c.stored != c.sound;

    const std::vector<std::string> fixed = game::CheckSavedValues(kCarKeys);
    EXPECT_EQ(Stored(c.key, c.sound), c.sound);
    if (impossible) {
      EXPECT_EQ(fixed, std::vector<std::string>{c.key});
      ASSERT_EQ(warnings_.size(), 1u);
      EXPECT_NE(warnings_[0].find(std::string("\"") + c.key + "\""), std::string::npos) << warnings_[0];
    } else {
      EXPECT_TRUE(fixed.empty());
      EXPECT_TRUE(warnings_.empty()) << warnings_[0];
    }
  }
}

TEST_F(SavedValuesTest, AFreshStoreNeedsNoCheck) {
  EXPECT_TRUE(game::CheckSavedValues(kCarKeys).empty());
  EXPECT_FALSE(PlayerPrefs::HasKey("Level")) << "absent keys stay absent";
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(SavedValuesTest, LevelNumberAtTheTopStaysThereAndItsTitleFits) {
  engine::GameObject* go = engine_.CreateObject("Game");
  go->AddComponent<game::EventManager>();
  auto* datas = go->AddComponent<game::LevelData>();
  auto* title = engine_.CreateObject("LevelText")->AddComponent<engine::Text>();
  datas->LevelText = title;
  datas->LevelNumber = game::kMaxLevelNumber;
  datas->LevelCompleted();
  EXPECT_EQ(datas->LevelNumber, game::kMaxLevelNumber);
  EXPECT_EQ(PlayerPrefs::GetInt("Level"), game::kMaxLevelNumber);
  datas->PrepareLevel();
  // The title shows one more than the level number, so the highest level is one below INT_MAX and
  // the title reaches INT_MAX without overflow.
  EXPECT_EQ(title->text, "LEVEL " + std::to_string(INT_MAX));
}

TEST(AddSaturating, HoldsTheSumInsideItsRange) {
  EXPECT_EQ(game::AddSaturating(40, 10), 50);
  EXPECT_EQ(game::AddSaturating(INT_MAX - 3, 10), INT_MAX);
  EXPECT_EQ(game::AddSaturating(INT_MIN + 3, -10), INT_MIN);
  // With bounds given, the sum stops at them: 5 - 10 is -5 and becomes 0, and 95 + 10 is 105 and
  // becomes 100.
  EXPECT_EQ(game::AddSaturating(5, -10, 0, 100), 0);
  EXPECT_EQ(game::AddSaturating(95, 10, 0, 100), 100);
}

}  // namespace
