#pragma once
// The local notification service's stand-in: a channel registry and a schedule kept in
// <data-dir>/notifications.json. Notifications that have come due are shown as an in-game
// message at the next start, then dropped from the schedule.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/notifications.h"
#include "sdk/stand_in_host.h"

namespace sdk {

class LocalNotifications : public platform::INotificationService,
                           public std::enable_shared_from_this<LocalNotifications> {
 public:
  static constexpr int kSortingOrder = 27000;
  static constexpr float kMessageSeconds = 6;

  struct Scheduled {
    int id = 0;
    std::string channel, title, text, smallIcon;
    int64_t fireTime = 0;  // seconds since 1970-01-01 UTC
  };

  // An empty `scheduleFile` keeps the schedule in memory only.
  LocalNotifications(StandInHost& host, std::filesystem::path scheduleFile);

  void RegisterNotificationChannel(const platform::NotificationChannel& channel) override;
  int SendNotification(const platform::Notification& notification, std::string_view channelId) override;

  // Shows what has come due by `now` and drops it from the schedule.
  void ShowDue(platform::WallClock::time_point now = platform::WallClock::now());

  const std::vector<Scheduled>& Pending() const { return pending_; }
  const std::map<std::string, platform::NotificationChannel, std::less<>>& Channels() const { return channels_; }
  engine::GameObject* Message() const { return message_.Get(); }

 private:
  void Load();
  void Save() const;

  engine::Ref<StandInHost> host_;
  std::filesystem::path file_;
  std::map<std::string, platform::NotificationChannel, std::less<>> channels_;
  std::vector<Scheduled> pending_;
  int nextId_ = 1;
  engine::Ref<engine::GameObject> message_;
};

}  // namespace sdk
