// The ad layer's settings asset and its filtering logger.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "adlayer/Dawnline.h"
#include "tests/adlayer/scripted_sdks.h"

namespace adtest {
namespace {

using Corvane::AdsManager;
using Corvane::Dawnline;
namespace fs = std::filesystem;

// Notes the ad requests the manager makes, "call at second" style.
class RequestsTest : public AdLayerTest {
 protected:
  using AdLayerTest::AdLayerTest;
  // Steps through the time in quarter seconds and labels each new call with the step that found
  // it. For 4.5 seconds the bound is 4.5 / 0.25 + 0.5 = 18.5, cut to 18, so calls are read at
  // 0.00, 0.25 and so on up to 4.50. What the final quarter second after that brings is not read.
  std::vector<std::string> RequestsOver(double seconds) {
    std::vector<std::string> out;
    size_t seen = 0;
    for (int step = 0; step <= static_cast<int>(seconds / 0.25 + 0.5); ++step) {
      // The index lives outside the step loop, so a call is noted once, and calls made before the
      // first step count as 0.00.
      for (; seen < mediation->calls.size(); ++seen) {
        const std::string& call = mediation->calls[seen];
        // Keeps the call's name up to its first space. The time is cut to four characters, so
        // 2.000000 becomes "2.00"; from ten seconds on one decimal would be left.
        out.push_back(call.substr(0, call.find(' ')) + " at " + std::to_string(step / 4.0).substr(0, 4));
      }
      RunSeconds(0.25);
    }
    return out;
  }
};

// An engine whose content folder is a fresh directory the test fills.
class ContentTest : public RequestsTest {
 protected:
  // Options() runs before the base class is built, so it has to be static, and the content folder
  // exists by the time the engine receives its path.
  ContentTest() : RequestsTest(Options()) {}
  static fs::path Dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Names of parameterised tests contain slashes, which would otherwise turn into nested
    // folders.
    for (char& c : name)
      if (c == '/') c = '_';
    return fs::path(::testing::TempDir()) / "junction_adlayer" / name;
  }
  // Starts from an empty folder with just "resources" in it, so a test sees no settings but those
  // it writes itself.
  static EngineOptions Options() {
    fs::remove_all(Dir());
    fs::create_directories(Dir() / "resources");
    EngineOptions options;
    options.contentDir = Dir();
    return options;
  }
  // The stream is a temporary and closes at once, so the file is complete when the next statement
  // loads it. Parent folders are made for paths such as "ads/studio.json".
  static void Write(const std::string& relative, const std::string& text) {
    const fs::path file = Dir() / "resources" / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // A minimal settings record in which the verbose flag is the one thing that varies.
  static std::string Record(bool verbose) {
    return std::string(R"({"type": "DawnlineSettings", "verboseLogging": )") + (verbose ? "true" : "false") +
           R"(, "gameSceneName": "Game"})";
  }
  bool AnyLineContains(const std::string& part) const {
    for (const LogLine& l : lines)
      if (l.text.find(part) != std::string::npos) return true;
    return false;
  }
};

// ---- settings records ---------------------------------------------------------------------------

constexpr const char* kNotOne =
    "[DAWNLINE] Found 0 or multiple DawnlineSettingss in Resources folder. There should only be one.";

// One content folder and its outcome: whether settings are loaded, whether the search went past
// the expected file, and a further log text to look for, or null for none.
struct RecordsCase {
  const char* name;
  std::map<std::string, std::string> files;
  bool loaded;
  bool searchedAll;
  const char* alsoLogged;
};

// Two records in the expected file end the load without a wider search, while a missing file
// starts one. An invalid record counts as none: a delay of 20 is outside 0 to 10, so the search
// goes on, finds nothing, and the log names the field.
const RecordsCase kRecords[] = {
    {"one_record", {{"DawnlineSettings.json", R"({"type": "DawnlineSettings"})"}}, true, false, nullptr},
    {"two_records",
     {{"DawnlineSettings.json", R"([{"type": "DawnlineSettings"}, {"type": "DawnlineSettings"}])"}},
     false, false, nullptr},
    {"one_record_elsewhere", {{"ads/studio.json", R"({"type": "DawnlineSettings"})"}}, true, true, nullptr},
    {"none", {{"other.json", R"({"type": "TestAdNetwork"})"}}, false, true, nullptr},
    {"out_of_range_field_is_named",
     {{"DawnlineSettings.json", R"({"type": "DawnlineSettings", "adSettings": {"delay": 20}})"}}, false, true,
     "delay: expected a number from 0 to 10"},
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const RecordsCase& c, std::ostream* os) { *os << c.name; }
class SettingsRecordsTest : public ContentTest, public ::testing::WithParamInterface<RecordsCase> {};

TEST_P(SettingsRecordsTest, ExactlyOneRecordIsLoaded) {
  for (const auto& [file, text] : GetParam().files) Write(file, text);
  Dawnline::LoadDawnlineSettings();
  EXPECT_EQ(Dawnline::Settings() != nullptr, GetParam().loaded);
  // The complaint and the loaded settings exclude each other: one complaint when nothing was
  // loaded, none otherwise.
  EXPECT_EQ(Logged(kNotOne), GetParam().loaded ? 0u : 1u);
  EXPECT_EQ(Logged("NOT found, search all"), GetParam().searchedAll ? 1u : 0u);
  if (GetParam().alsoLogged) {
    EXPECT_TRUE(AnyLineContains(GetParam().alsoLogged));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRecordsTest, ::testing::ValuesIn(kRecords),
                         [](const auto& info) { return std::string(info.param.name); });

// The shipped asset starts the game's adverts: the banner at the bottom centre at once, then the
// interstitial and the rewarded advert two seconds apart, then the audio advert; quiet logging.
TEST_F(RequestsTest, TheShippedSettingsStartBannerInterstitialAndRewardedTwoSecondsApart) {
  Dawnline::LoadDawnlineSettings();
  // Stops the test here when the asset is missing, because the next line dereferences the
  // settings.
  ASSERT_NE(Dawnline::Settings(), nullptr);
  Start(*Dawnline::Settings()->adSettings);
  EXPECT_EQ(RequestsOver(4.5),
            (std::vector<std::string>{"CreateBanner at 0.00", "LoadInterstitial at 2.00", "LoadRewardedAd at 4.00"}));
  // The last word of the recorded call is the banner position as a number, so the text after the
  // last space is compared with the enum's value.
  EXPECT_EQ(mediation->calls.front().substr(mediation->calls.front().rfind(' ') + 1),
            std::to_string(static_cast<int>(platform::BannerPosition::BottomCenter)));
  EXPECT_NE(AdsManager::CurrentAudioAd(), nullptr);
  EXPECT_FALSE(Dawnline::Settings()->verboseLogging);
  EXPECT_EQ(Dawnline::Settings()->gameSceneName, "Game");
}

// A studio that edits the asset gets what it wrote: another order, another pause, no banner.
TEST_F(ContentTest, AChangedSettingsFileIsRead) {
  // The banner keeps its unit ID but has its flag off, so the flag alone must decide that it is
  // skipped.
  Write("DawnlineSettings.json", R"({"type": "DawnlineSettings", "verboseLogging": true, "gameSceneName": "Map",
    "adSettings": {"adInitializationOrder": 273, "delay": 1, "AOS_has_IS": true, "AOS_IS_AdUnitID": "is",
                   "AOS_has_RV": true, "AOS_RV_AdUnitID": "rv", "AOS_has_BN": false, "AOS_BN_AdUnitID": "bn"}})");
  Dawnline::LoadDawnlineSettings();
  ASSERT_NE(Dawnline::Settings(), nullptr);
  EXPECT_TRUE(Dawnline::Settings()->verboseLogging);
  EXPECT_EQ(Dawnline::Settings()->gameSceneName, "Map");
  Start(*Dawnline::Settings()->adSettings);
  // The file's delay of 1 sets the gap: the rewarded advert loads at 0.00 and the interstitial one
  // second later.
  EXPECT_EQ(RequestsOver(2.5), (std::vector<std::string>{"LoadRewardedAd at 0.00", "LoadInterstitial at 1.00"}));
  EXPECT_EQ(Logged("[DAWNLINE] Skipping banner initialization"), 1u);
}

// ---- filtering logger ---------------------------------------------------------------------------

struct VerboseCase {
  const char* name;
  bool verbose;
  std::vector<std::pair<LogType, std::string>> expected;  // after "[DAWNLINE] Using Dawnline logger"
};

// With the flag on, an error logged with a tag arrives as a warning with the tag in front of its
// text, while an error logged by type stays an error.
const VerboseCase kVerbose[] = {
    {"off_drops_every_line", false, {}},
    {"on_passes_every_line",
     true,
     {{LogType::Log, "game line"},
      {LogType::Error, "game error"},
      {LogType::Warning, "TAG: tagged error"},
      {LogType::Error, "typed error"},
      {LogType::Exception, "thrown"}}},
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const VerboseCase& c, std::ostream* os) { *os << c.name; }
class FilteringLoggerTest : public ContentTest, public ::testing::WithParamInterface<VerboseCase> {};

TEST_P(FilteringLoggerTest, VerboseFlagDecidesWhatReachesTheOutput) {
  // The record has to be in place before AfterAssembliesLoaded, since the flag it holds decides
  // how the logger filters.
  Write("DawnlineSettings.json", Record(GetParam().verbose));
  Debug::Log("before the ad layer");
  Dawnline::AfterAssembliesLoaded();
  // With the flag off even errors are disallowed, so the filter spares no severity.
  EXPECT_EQ(Debug::Logger().IsLogTypeAllowed(LogType::Error), GetParam().verbose);

  Debug::Log("game line");
  Debug::LogError("game error");
  Debug::Logger().LogError("TAG", "tagged error");
  Debug::Logger().Log(LogType::Error, "typed error");
  Debug::LogException(std::runtime_error("thrown"));

  // These two lines are expected in both cases: the first is logged before the ad layer's logger
  // is in place, and the second gets through even with the flag off.
  std::vector<std::pair<LogType, std::string>> expected = {{LogType::Log, "before the ad layer"},
                                                           {LogType::Log, "[DAWNLINE] Using Dawnline logger"}};
  expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
  std::vector<std::pair<LogType, std::string>> seen;
  for (const LogLine& l : lines) seen.emplace_back(l.type, l.text);
  // Compares the whole sequence, so an extra line, a lost line, a changed type or a changed order
  // fails the test.
  EXPECT_EQ(seen, expected);

  // The end of the run gives the application its own logger back.
  Dawnline::Shutdown();
  // In the case with the flag off the filter would drop this line, so its arrival shows that the
  // earlier logger is back.
  Debug::Log("after the run");
  EXPECT_EQ(lines.back().text, "after the run");
}

INSTANTIATE_TEST_SUITE_P(Cases, FilteringLoggerTest, ::testing::ValuesIn(kVerbose),
                         [](const auto& info) { return std::string(info.param.name); });

// No settings file is written, so the folder is empty and Settings() stays null. The logger must
// then let lines through instead of treating the missing flag as off.
TEST_F(ContentTest, WithoutSettingsTheLoggerPassesEverything) {
  Dawnline::AfterAssembliesLoaded();
  ASSERT_EQ(Dawnline::Settings(), nullptr);
  Debug::Log("still visible");
  EXPECT_EQ(lines.back().text, "still visible");
}

}  // namespace
}  // namespace adtest
