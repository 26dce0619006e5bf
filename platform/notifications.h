/*
 * Describes channels and notifications as plain data and hands them to whichever service sits in
 * the slot. A channel goes through RegisterNotificationChannel first, since SendNotification names
 * it by id and can refuse with -1. The slot template comes from the mediation header.
 */
#pragma once
// The local notification service: channels and notifications scheduled for a fire time.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mediation.h"

namespace platform {

// Numbered explicitly because 1 is skipped; implicit numbering would make Low 1 instead of 2.
enum class Importance { None = 0, Low = 2, Default = 3, High = 4 };
enum class LockScreenVisibility { Secret = -1, Private = 0, Public = 1 };

struct NotificationChannel {
  std::string id;
  std::string name;
  Importance importance = Importance::Default;
  std::string description;
  bool canBypassDnd = false;
  bool canShowBadge = false;
  bool enableLights = false;
  bool enableVibration = false;
  std::vector<long> vibrationPattern;
  LockScreenVisibility lockScreenVisibility = LockScreenVisibility::Private;
};

using WallClock = std::chrono::system_clock;

struct Notification {
  std::string title;
  std::string text;
  std::string smallIcon;
  std::string largeIcon;
  // Left unset, this is the clock's epoch rather than the current time.
  WallClock::time_point fireTime{};
  int number = 0;
  std::string group;
  std::string sortKey;
  std::string intentData;
  // Empty means that no interval was given, which differs from a zero duration.
  std::optional<WallClock::duration> repeatInterval;
};

class INotificationService {
 public:
  virtual ~INotificationService() = default;
  virtual void RegisterNotificationChannel(const NotificationChannel& channel) = 0;
  // Schedules `notification` on a registered channel; returns its identifier (-1 when refused).
  virtual int SendNotification(const Notification& notification, std::string_view channelId) = 0;
};

using NotificationsSlot = SdkSlot<INotificationService>;
// Null until a service has been installed with Set.
inline INotificationService* Notifications() { return NotificationsSlot::Get(); }

}  // namespace platform
