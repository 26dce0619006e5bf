/*
 * Sets up a notification channel and queues one reminder on it, or does nothing when the platform
 * offers no notification service.
 */
#include "game/services/MobileNatification.h"

#include <chrono>

#include "platform/notifications.h"

namespace game {

void MobileNatification::Start() {
  platform::INotificationService* service = platform::Notifications();
  if (!service) return;

  platform::NotificationChannel channel;
  channel.id = kChannelId;
  channel.name = "Default Channel";
  channel.importance = platform::Importance::Default;
  channel.description = "Generic notifications";
  channel.lockScreenVisibility = platform::LockScreenVisibility::Private;
  // Registered before sending, because the notification names its channel by id.
  service->RegisterNotificationChannel(channel);

  platform::Notification notification;
  notification.title = "I'm stuck in traffic I need help!";
  notification.text = "Play a game";
  notification.smallIcon = "icon_1";
  // Counted from this start by wall-clock time: a scene started at 20:00 has its reminder due at
  // 02:00.
  notification.fireTime = platform::WallClock::now() + std::chrono::hours(6);
  service->SendNotification(notification, kChannelId);
}

}  // namespace game
