/*
 * Keeps a schedule of notifications in memory and in a JSON file, and shows those whose time has
 * come as one message on screen. The constructor loads the file; SendNotification and ShowDue
 * change the list and save it whole. No timer here watches the fire times, so they take effect
 * only when ShowDue is called. Channels are not saved: they must be registered again in each run
 * before anything is sent, while loaded entries are shown without a channel check.
 */
#include "sdk/notifications.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

namespace sdk {

using namespace engine;

namespace {
constexpr const char* kSdk = "notifications";

// Cuts off the fraction, so 12.9 becomes 12. Fire time and current time both pass through here, so
// a notification can come up just under a second early.
int64_t ToSeconds(platform::WallClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}
}  // namespace

LocalNotifications::LocalNotifications(StandInHost& host, std::filesystem::path scheduleFile)
    : host_(&host), file_(std::move(scheduleFile)) {
  // Load appends to pending_, so it runs once, here, while the list is empty.
  Load();
}

void LocalNotifications::RegisterNotificationChannel(const platform::NotificationChannel& channel) {
  TraceCall(kSdk, "RegisterNotificationChannel",
            {{"id", channel.id}, {"name", channel.name}, {"importance", static_cast<int>(channel.importance)}});
  // Registering an id again replaces the earlier channel.
  channels_[channel.id] = channel;
}

int LocalNotifications::SendNotification(const platform::Notification& notification, std::string_view channelId) {
  TraceCall(kSdk, "SendNotification",
            {{"channel", channelId}, {"title", notification.title}, {"fireTime", ToSeconds(notification.fireTime)}});
  if (!channels_.count(channelId)) {
    NativeLog(LogType::Warning, Format("LocalNotifications: no channel '{0}' is registered; the notification '{1}' is "
                                       "not scheduled",
                                       channelId, notification.title));
    // Means not scheduled: no id is used up and the file is untouched.
    return -1;
  }
  // The counter is saved with the list, so ids go on from there in the next run. A fire time
  // already past is accepted and comes up at the next ShowDue.
  Scheduled entry{nextId_++, std::string(channelId), notification.title, notification.text, notification.smallIcon,
                  ToSeconds(notification.fireTime)};
  pending_.push_back(entry);
  Save();
  return entry.id;
}

void LocalNotifications::ShowDue(platform::WallClock::time_point now) {
  const int64_t nowSeconds = ToSeconds(now);
  std::vector<Scheduled> due;
  for (const Scheduled& s : pending_)
    if (s.fireTime <= nowSeconds) due.push_back(s);
  // Returning here spares a file write on each call that finds nothing due.
  if (due.empty()) return;
  // Uses the same test as the copy above, so exactly the copied entries go. Saving before the
  // message is built keeps them from being shown again in a later run.
  std::erase_if(pending_, [nowSeconds](const Scheduled& s) { return s.fireTime <= nowSeconds; });
  Save();
  TraceCall(kSdk, "ShowDue", {{"count", due.size()}});

  std::string body;
  // A blank line separates entries: A/a and B/b give "A\na\n\nB\nb".
  for (const Scheduled& s : due) body += (body.empty() ? "" : "\n\n") + s.title + "\n" + s.text;
  if (GameObject* old = message_.Get()) Destroy(old);
  GameObject* canvas = MakeOverlayCanvas("NotificationMessage", kSortingOrder);
  // The height grows with the entries: two make 140 + 2 * 130 = 400.
  GameObject* panel = MakeRect(*canvas, "NotificationPanel", {0.5f, 1}, {0, -60}, {1000, 140.0f + 130.0f * due.size()});
  panel->AddComponent<Image>()->color = {1, 1, 1, 0.95f};
  AddText(*MakeStretched(*panel, "NotificationText"), body, 44)->color = {0.1f, 0.1f, 0.1f, 1};
  // The tap and the timer below each hold a reference to this canvas, so whichever comes second
  // finds it gone. Neither uses message_, so an old message's timer cannot remove a newer message.
  panel->AddComponent<Button>()->onClick.AddListener([ref = Ref<GameObject>(canvas)] {
    if (GameObject* c = ref.Get()) Destroy(c);
  });
  message_ = canvas;
  if (StandInHost* host = host_.Get())
    host->Schedule(kMessageSeconds, [ref = Ref<GameObject>(canvas)] {
      if (GameObject* c = ref.Get()) Destroy(c);
    });
}

void LocalNotifications::Load() {
  if (file_.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  std::ifstream in(file_);
  // With exceptions off, bad JSON gives a discarded value; the check below turns it into a throw,
  // so that it takes the same path as a missing field.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  try {
    if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error("not a JSON object");
    nextId_ = doc.value("nextId", 1);
    for (const auto& n : doc.at("notifications")) {
      pending_.push_back({n.at("id").get<int>(), n.at("channel").get<std::string>(), n.at("title").get<std::string>(),
                          n.at("text").get<std::string>(), n.value("smallIcon", ""), n.at("fireTime").get<int64_t>()});
      // Keeps new ids clear of loaded ones even if the stored counter lags: with nextId 3 and an
      // entry 7, the next id is 8.
      nextId_ = std::max(nextId_, pending_.back().id + 1);
    }
  } catch (const std::exception& e) {
    // A broken schedule is set aside whole, so nothing is half-read.
    pending_.clear();
    nextId_ = 1;
    std::filesystem::path aside = file_;
    aside += ".corrupt";
    std::filesystem::rename(file_, aside, ec);
    NativeLog(LogType::Error, Format("{0}: not a notification schedule ({1}); set aside as {2}, starting with none",
                                     file_.string(), e.what(), aside.string()));
  }
}

void LocalNotifications::Save() const {
  if (file_.empty()) return;
  nlohmann::json list = nlohmann::json::array();
  for (const Scheduled& s : pending_)
    list.push_back({{"id", s.id}, {"channel", s.channel}, {"title", s.title}, {"text", s.text},
                    {"smallIcon", s.smallIcon}, {"fireTime", s.fireTime}});
  const nlohmann::json doc = {{"nextId", nextId_}, {"notifications", std::move(list)}};
  // Written beside and moved over, so a crash leaves the old schedule or the new one.
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  std::filesystem::path temp = file_;
  temp += ".tmp";
  {
    // The inner block closes the stream, and so writes out its buffer, before the rename.
    std::ofstream out(temp, std::ios::trunc);
    out << doc.dump(2) << '\n';
    if (!out) {
      NativeLog(LogType::Error, Format("{0}: cannot be written; the notification schedule is not saved", temp.string()));
      return;
    }
  }
  std::filesystem::rename(temp, file_, ec);
  // The list in memory is kept after a failure, and as each save writes all of it, the next one
  // that succeeds makes up for this one.
  if (ec) NativeLog(LogType::Error, Format("{0}: cannot be replaced: {1}", file_.string(), ec.message()));
}

}  // namespace sdk
