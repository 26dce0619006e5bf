/*
 * Turns SDK reports into lines of a local JSON log and gives attribution, analytics and social
 * callers the answers they wait for. AppendEvent does all the writing: it traces the event, then,
 * given an engine with a data directory, rotates a full log and appends to it. The attribution and
 * analytics methods finish within the call, while the social start-up goes through the host's
 * schedule and completes in a later frame. SingularSDK::instance links the attribution methods to
 * the component, which enters itself in Awake and leaves in OnDestroy.
 */
#include "sdk/event_sinks.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace sdk {

using namespace engine;

namespace {
// The event log stays small, however long the game is played: past this size it becomes
// events.1.jsonl (replacing the one before) and a new log begins. A browser copies the data folder
// to its storage after each save, the log with it.
constexpr std::uintmax_t kEventLogBytes = 64 * 1024;

// The size is checked before the append, so a log may pass the limit by the line that crosses it:
// at 65,535 bytes it takes one more line, at 65,536 it is renamed first.
void RotateEventLog(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  // A missing file sets the error as well, which is the normal case for the first event.
  if (ec || size < kEventLogBytes) return;
  std::filesystem::path older = file;
  // The old extension is dropped before the new one is added, so events.jsonl becomes
  // events.1.jsonl.
  older.replace_extension(".1.jsonl");
  std::filesystem::rename(file, older, ec);
  if (ec) NativeLog(LogType::Warning, Format("{0}: cannot be set aside ({1}); it grows on", file.string(), ec.message()));
}
}  // namespace

void AppendEvent(std::string_view sdkName, std::string_view event, nlohmann::json fields) {
  Engine* engine = Engine::TryCurrent();
  nlohmann::json line = {{"time", engine ? engine->RealTime() : 0.0}, {"sdk", sdkName}, {"event", event},
                         {"fields", std::move(fields)}};
  // Must come before the early return, or events without an engine or data directory would leave
  // no mark.
  TraceCall(sdkName, "event", line);
  if (!engine || engine->DataDir().empty()) return;
  std::error_code ec;
  // The error is not looked at here; a directory that could not be made shows when the file fails
  // to open.
  std::filesystem::create_directories(engine->DataDir(), ec);
  const std::filesystem::path file = engine->DataDir() / "events.jsonl";
  RotateEventLog(file);
  // An event log that cannot be written is said once, not with every event of every level.
  static std::filesystem::path unwritable;
  std::ofstream out(file, std::ios::app);
  if (!out) {
    // Comparing the path rather than a flag lets a second unwritable location be reported in its
    // own right.
    if (file != unwritable)
      NativeLog(LogType::Error, Format("{0}: cannot be written; the event {1}/{2} and the services' events after it "
                                       "in this run are lost",
                                       file.string(), sdkName, event));
    unwritable = file;
    return;
  }
  // Once the file opens again the memory is wiped, so a later failure is reported anew.
  if (file == unwritable) unwritable.clear();
  // Indent -1 keeps the event on a single line. The replace handler turns invalid UTF-8 into
  // U+FFFD, where the default one would throw.
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// ---- attribution ------------------------------------------------------------------------------

Ref<SingularSDK> SingularSDK::instance;

void SingularSDK::Awake() {
  // The first component to wake keeps the place; a second one does not displace it.
  if (!instance) instance = this;
}

void SingularSDK::OnDestroy() {
  // Only the registered component clears the reference, so destroying a duplicate leaves it
  // intact.
  if (instance.Get() == this) instance.Reset();
}

std::string_view AttributionEvents::ComponentName() const {
  TraceCall("attribution", "ComponentName");
  return "SingularSDK";
}

Component* AttributionEvents::Instance() const {
  TraceCall("attribution", "Instance", {{"exists", static_cast<bool>(SingularSDK::instance)}});
  return SingularSDK::instance.Get();
}

Component* AttributionEvents::AddInstance(GameObject& host) {
  TraceCall("attribution", "AddInstance", {{"object", host.Name()}});
  return host.AddComponent<SingularSDK>();
}

void AttributionEvents::AdRevenue(const platform::AttributionAdRevenue& r) {
  AppendEvent("attribution", "ad_revenue",
              {{"adPlatform", r.adPlatform}, {"currency", r.currency}, {"revenue", r.revenue}, {"adUnitId", r.adUnitId},
               {"networkName", r.networkName}, {"placementName", r.placementName}});
}

void AttributionEvents::Event(std::string_view name) { AppendEvent("attribution", name); }

void AttributionEvents::Event(std::string_view name, const std::map<std::string, std::string>& attributes) {
  AppendEvent("attribution", name, nlohmann::json(attributes));
}

// ---- analytics --------------------------------------------------------------------------------

namespace {
const char* StatusName(platform::ProgressionStatus status) {
  switch (status) {
    case platform::ProgressionStatus::Start: return "start";
    case platform::ProgressionStatus::Complete: return "complete";
    case platform::ProgressionStatus::Fail: return "fail";
    case platform::ProgressionStatus::Undefined: break;
  }
  return "undefined";
}
}  // namespace

void AnalyticsEvents::Initialize() {
  TraceCall("analytics", "Initialize", {{"again", initialized_}});
  if (initialized_) return;
  initialized_ = true;
  AppendEvent("analytics", "initialize");
}

void AnalyticsEvents::RequestTrackingAuthorization(platform::ITrackingAuthorizationListener* listener) {
  // Logged before the listener runs, so this line precedes anything the listener reports in turn.
  AppendEvent("analytics", "tracking_authorization", {{"answer", "authorized"}});
  if (listener) listener->TrackingAuthorized();
}

void AnalyticsEvents::NewProgressionEvent(platform::ProgressionStatus status, std::string_view progression01) {
  AppendEvent("analytics", "progression", {{"status", StatusName(status)}, {"progression01", progression01}});
}

void AnalyticsEvents::NewAdEvent(platform::AdAction action, platform::AnalyticsAdType adType, std::string_view adSdkName,
                                 std::string_view placement) {
  AppendEvent("analytics", "ad",
              {{"action", static_cast<int>(action)}, {"adType", static_cast<int>(adType)}, {"adSdkName", adSdkName},
               {"placement", placement}});
}

// ---- social -----------------------------------------------------------------------------------

bool SocialEvents::IsInitialized() const {
  TraceCall("social", "IsInitialized", {{"result", initialized_}});
  return initialized_;
}

// Completion is put off to a later frame even when already initialised. A repeated call still gets
// its callback, but the "initialize" event is written once. If the host is gone, the callback is
// dropped.
void SocialEvents::Init(std::function<void()> onInitComplete) {
  TraceCall("social", "Init", {{"again", initialized_}});
  StandInHost* host = host_.Get();
  if (!host) return;
  // The weak reference lets the object die before the work runs. It needs an object owned by a
  // shared_ptr; otherwise lock() yields null and nothing happens.
  host->Schedule(0, [self = weak_from_this(), done = std::move(onInitComplete)] {
    auto social = self.lock();
    if (!social) return;
    if (!social->initialized_) {
      social->initialized_ = true;
      AppendEvent("social", "initialize");
    }
    if (done) done();
  });
}

void SocialEvents::ActivateApp() { AppendEvent("social", "activate_app"); }

}  // namespace sdk
