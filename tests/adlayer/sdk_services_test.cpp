// The stand-ins of the store review and local notification services: the review prompt's quota
// and the notification schedule that outlives a run; and the event log they all write to.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "platform/ui.h"
#include "sdk/event_sinks.h"
#include "sdk/stand_ins.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;
using std::chrono::hours;

// The folder takes its name from the running test, so tests do not see each other's files. Within
// one test the path stays the same, which lets a second GameRun find what the first one left
// there.
fs::path DataDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return fs::path(::testing::TempDir()) / "junction_sdk_services" / info->name();
}

// A run of the game: an engine on the test's data directory with the stand-ins installed.
struct GameRun {
  explicit GameRun(const fs::path& dataDir) : engine(Options(dataDir)), standIns(sdk::InstallStandIns(engine)) {}
  static EngineOptions Options(const fs::path& dataDir) {
    EngineOptions options;
    options.dataDir = dataDir;
    return options;
  }
  Engine engine;
  sdk::StandIns standIns;
};

class SdkServicesTest : public ::testing::Test {
 protected:
  // The folder is emptied before the test body, so files from an earlier run of the same test
  // cannot leak in.
  SdkServicesTest() {
    fs::remove_all(DataDir());
    Debug::SetEcho(false);
  }
  ~SdkServicesTest() override { Debug::SetEcho(true); }

  static platform::Notification Reminder(const std::string& title, platform::WallClock::time_point fire) {
    platform::Notification n;
    n.title = title;
    n.text = "Play a game";
    n.smallIcon = "icon_1";
    n.fireTime = fire;
    return n;
  }
};

TEST_F(SdkServicesTest, DueNotificationsShowAtTheNextStartAndLeaveTheSchedule) {
  const auto now = platform::WallClock::now();
  {
    // The inner block ends the first run before the second begins, so the reminders can reach the
    // second one only through the data directory.
    GameRun first(DataDir());
    auto& service = *first.standIns.notifications;
    // No channel is registered yet, so the send is refused with -1. The single pending entry
    // checked at the end also shows that this reminder was not kept.
    EXPECT_EQ(service.SendNotification(Reminder("unregistered", now), "channel_id"), -1);
    platform::NotificationChannel channel;
    channel.id = "channel_id";
    channel.name = "Default Channel";
    service.RegisterNotificationChannel(channel);
    service.SendNotification(Reminder("due", now - hours(1)), "channel_id");
    service.SendNotification(Reminder("later", now + hours(6)), "channel_id");
  }
  GameRun second(DataDir());
  GameObject* message = second.standIns.notifications->Message();
  ASSERT_NE(message, nullptr);
  EXPECT_NE(message->GetTransform().Find("NotificationPanel/NotificationText")->GetGameObject().GetComponent<Text>()->text.find("due"),
            std::string::npos);
  // Of the two accepted reminders, the one an hour overdue has moved into the message, and the one
  // six hours ahead still waits.
  ASSERT_EQ(second.standIns.notifications->Pending().size(), 1u);
  EXPECT_EQ(second.standIns.notifications->Pending().front().title, "later");
}

TEST_F(SdkServicesTest, BrokenScheduleIsSetAsideAndTheRunStartsWithNone) {
  fs::create_directories(DataDir());
  // The temporary stream closes at the end of the statement, so the broken text is on disk before
  // the engine starts.
  std::ofstream(DataDir() / "notifications.json") << "{ not json";
  GameRun run(DataDir());
  EXPECT_TRUE(run.standIns.notifications->Pending().empty());
  EXPECT_TRUE(fs::exists(DataDir() / "notifications.json.corrupt"));
}

TEST_F(SdkServicesTest, ReviewPromptShowsAtMostOnceInThirtyDays) {
  GameRun run(DataDir());
  auto manager = run.standIns.storeReview->CreateReviewManager();
  // Asks for a review once and returns whether the panel appeared. The request needs a frame to
  // finish. The launch finishes in both cases, so a prompt refused by the quota shows as a null
  // panel and not as an error.
  auto prompt = [&] {
    auto request = manager->RequestReviewFlow();
    run.engine.Frame();
    EXPECT_TRUE(request->isDone);
    EXPECT_TRUE(request->result.has_value());
    auto launch = manager->LaunchReviewFlow(*request->result);
    const bool shown = run.standIns.storeReview->Panel() != nullptr;
    if (shown) run.engine.Find("ReviewNotNow")->GetComponent<Button>()->onClick.Invoke();
    run.engine.Frame();
    EXPECT_TRUE(launch->isDone);
    return shown;
  };
  EXPECT_TRUE(prompt());
  EXPECT_FALSE(prompt());
  // Moves the last prompt back by exactly 30 days, the smallest gap expected to allow another one.
  PlayerPrefs::SetInt(sdk::RatingPrompt::kLastPromptDayKey, sdk::RatingPrompt::Today() - 30);
  EXPECT_TRUE(prompt());
}

}  // namespace

// A player who plays for months: the event log is set aside once it grows past its size, so the
// data folder (which a browser copies after each save) stays small; the newest events are kept.
TEST_F(SdkServicesTest, TheEventLogIsSetAsideAsItGrowsAndKeepsTheNewestEvents) {
  GameRun run(DataDir());
  for (int i = 0; i < 3000; ++i) sdk::AppendEvent("analytics", "progression", {{"status", "start"}, {"level", i}});
  const auto size = fs::file_size(DataDir() / "events.jsonl");
  EXPECT_LT(size, 64u * 1024u + 512u);
  EXPECT_LT(fs::file_size(DataDir() / "events.1.jsonl"), 64u * 1024u + 512u);
  EXPECT_FALSE(fs::exists(DataDir() / "events.2.jsonl"));
  std::ifstream log(DataDir() / "events.jsonl");
  std::string line, last;
  while (std::getline(log, line)) last = line;
  EXPECT_NE(last.find("\"level\":2999"), std::string::npos) << last;
}
