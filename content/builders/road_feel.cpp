#include "content/builders/road_feel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/camera_sound/AudioManager.h"
#include "platform/physics.h"

namespace content {

using engine::Time;
using engine::Vec3;

// ---- FadingCoin ------------------------------------------------------------------------------

void FadingCoin::Update() {
  age_ += Time::DeltaTime();
  if (age_ < lifeSeconds) return;
  if (engine::Collider* c = pickup.Get(); c && c->Enabled()) c->SetEnabled(false);
  engine::ShapeRenderer* shape = disc.Get();
  if (shape && discAlpha_ < 0) discAlpha_ = shape->color.a;
  const float left = 1.0f - std::min(1.0f, (age_ - lifeSeconds) / std::max(fadeSeconds, 0.01f));
  if (shape) shape->color.a = discAlpha_ * left;
  if (left <= 0) engine::Destroy(&GetGameObject());
}

// ---- CrashTumble -----------------------------------------------------------------------------

bool CrashTumble::Thrown() const {
  const engine::Transform* thrown = model.Get();
  if (!thrown) return false;
  const Vec3 p = thrown->LocalPosition();
  return t_ >= 0 || std::abs(p.x) >= 0.05f || std::abs(p.z) >= 0.05f;
}

// Away from the other car the crash threw (both are thrown at once), else straight back.
Vec3 CrashTumble::AwayFromPartner() const {
  const engine::Transform& root = GetTransform();
  Vec3 away = -root.Forward();
  float nearest = 1e9f;
  if (const engine::Transform* parent = root.Parent())
    for (const engine::Transform* other : parent->Children()) {
      if (other == &root || !other->GetGameObject().ActiveInHierarchy()) continue;
      const CrashTumble* partner = other->GetGameObject().GetComponent<CrashTumble>();
      if (!partner || !partner->Thrown()) continue;
      Vec3 d = root.Position() - other->Position();
      d.y = 0;
      if (glm::length(d) > 1e-3f && glm::length(d) < nearest) {
        nearest = glm::length(d);
        away = d / nearest;
      }
    }
  return away;
}

void CrashTumble::LateUpdate() {
  engine::Transform* thrown = model.Get();
  if (!thrown) return;
  engine::Transform& root = GetTransform();
  if (t_ < 0) {
    if (!Thrown()) return;  // only a crash moves the model off its place on the car
    t_ = 0;
    start_ = root.Position();
    back_ = AwayFromPartner() * recoil;
    if (engine::Transform* b = body.Get()) bodyRest_ = b->LocalRotation();
    if (engine::ParticleSystem* smoke = puff.Get()) {
      smoke->GetGameObject().SetActive(true);
      smoke->Play();
    }
  }
  if (t_ >= seconds) return;
  t_ = std::min(seconds, t_ + Time::DeltaTime());
  const float k = t_ / seconds;
  const float eased = 1 - (1 - k) * (1 - k) * (1 - k);  // fast at the impact, settling at the end
  root.SetPosition(start_ + back_ * eased);
  if (engine::Transform* b = body.Get())
    b->SetLocalRotation(engine::math::AngleAxis(spinDegrees * eased, {0, 1, 0}) * bodyRest_);
}

// ---- BarrierArm ------------------------------------------------------------------------------

void BarrierArm::OnTriggerStay(engine::Collider* other) {
  if (myCarLayer_ == -2) myCarLayer_ = engine::LayerMask::NameToLayer("MyCar");
  if (other && other->GetGameObject().Layer() == myCarLayer_ && other->GetGameObject().ActiveInHierarchy())
    lastCarSeen_ = Time::GameTime();
}

bool BarrierArm::Occupied() const {
  return lastCarSeen_ >= 0 && Time::GameTime() - lastCarSeen_ <= Time::FixedDeltaTime() * 3;
}

void BarrierArm::LateUpdate() {
  engine::Transform* g = gate.Get();
  engine::Transform* a = arm.Get();
  if (!g || !a) return;
  const engine::Quat q = g->LocalRotation();
  const float gateDegrees = glm::degrees(2.0f * std::atan2(q.z, q.w));
  // Lowering onto a car would strike it: the arm waits raised until the space is clear.
  if (gateDegrees < armDegrees_ && Occupied()) return;
  const float step = degreesPerSecond * Time::DeltaTime();
  armDegrees_ = gateDegrees > armDegrees_ ? std::min(gateDegrees, armDegrees_ + step) : std::max(gateDegrees, armDegrees_ - step);
  a->SetLocalRotation(engine::math::Euler({0, 0, armDegrees_}));
}

// ---- BelowHud --------------------------------------------------------------------------------

namespace {
// Every holder of a "+1" in play, so each can keep clear of the others.
std::vector<engine::Ref<BelowHud>>& AllBelowHud() {
  static std::vector<engine::Ref<BelowHud>> all;
  return all;
}
}  // namespace

void BelowHud::OnEnable() {
  auto& all = AllBelowHud();
  std::erase_if(all, [this](const engine::Ref<BelowHud>& h) { return !h.Get() || h.Get() == this; });
  all.emplace_back(this);
}

void BelowHud::LateUpdate() {
  engine::Transform& holder = GetTransform();
  holder.SetLocalPosition(Vec3(0.0f));
  const engine::Transform* shown = label.Get();
  const engine::Camera* camera = engine::Camera::Main();
  seen_.shown = false;
  if (!shown || !camera || shown->LossyScale().x < 0.2f) {
    shownSince_ = -1;
    return;
  }
  if (shownSince_ < 0) shownSince_ = Time::GameTime();
  // Where the label is in the camera's view: how far ahead, how far up, how far across.
  const engine::Transform& view = camera->GetTransform();
  const Vec3 d = shown->Position() - view.Position(), forward = view.Forward(), up = view.Up();
  const float ahead = glm::dot(d, forward), above = glm::dot(d, up);
  if (ahead <= 0) return;
  const float tanUp = std::tan(glm::radians(camera->fieldOfView) * 0.5f), tanAcross = tanUp * 1080.0f / 1920.0f;
  // The label's size on the screen, as shares of its width and height ("+1" is about as wide as tall).
  const float size = 1.5f * shown->LossyScale().x;
  const float height = size / (2 * ahead * tanUp), width = size / (2 * ahead * tanAcross);
  const float x = 0.5f + glm::dot(d, view.Right()) / (2 * ahead * tanAcross);
  // The line the label keeps under: the HUD's, or just under an older label it would reach into.
  float lowest = screenLine;
  for (const engine::Ref<BelowHud>& other : AllBelowHud()) {
    const BelowHud* o = other.Get();
    if (!o || o == this || !o->seen_.shown || o->shownSince_ < 0 || o->shownSince_ > shownSince_) continue;
    if (o->shownSince_ == shownSince_ && o > this) continue;  // same frame: the first in memory counts as older
    if (std::abs(o->seen_.x - x) < (o->seen_.width + width) * 0.5f)
      lowest = std::max(lowest, o->seen_.y + (o->seen_.height + height) * 0.5f);
  }
  // The line's height in the view, per unit ahead.
  const float line = (1 - 2 * lowest) * tanUp;
  float sink = 0;
  if (above > line * ahead) {
    // Lowering the label by h takes it h·up.y down the view and h·forward.y nearer along it.
    sink = (above - line * ahead) / (up.y - line * forward.y);
    holder.SetPosition(holder.Position() - Vec3(0, sink, 0));
  }
  const Vec3 at = shown->Position() - view.Position();
  const float atAhead = glm::dot(at, forward);
  seen_ = {x, 0.5f - glm::dot(at, up) / (2 * atAhead * tanUp), width, height, true};
}

// ---- AmbulanceSiren --------------------------------------------------------------------------

std::shared_ptr<engine::AudioClip> AmbulanceSiren::SirenClip() {
  static const auto clip = std::make_shared<engine::AudioClip>("Siren", engine::kAudioSampleRate, [] {
    std::vector<float> samples(engine::kAudioSampleRate);
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const double t = static_cast<double>(i) / engine::kAudioSampleRate;
      phase += 2 * 3.14159265358979 * (t < 0.5 ? 960.0 : 770.0) / engine::kAudioSampleRate;
      // A soft edge at each change of tone, so the loop never clicks.
      const double edge = std::min({1.0, std::abs(t - 0.5) * 100, t * 100, (1.0 - t) * 100});
      samples[i] = static_cast<float>(0.22 * edge * (std::sin(phase) + 0.25 * std::sin(3 * phase)));
    }
    return samples;
  });
  return clip;
}

void AmbulanceSiren::Update() {
  t_ += Time::DeltaTime();
  const bool through = GetTransform().Position().z > quietPastZ;
  if (engine::ShapeRenderer* lamp = beacon.Get()) {
    const bool red = static_cast<int>(t_ / flashSeconds) % 2 == 0;
    lamp->color = through ? engine::Color{0.35f, 0.35f, 0.4f, 1} : red ? engine::Color{1.0f, 0.15f, 0.12f, 1} : engine::Color{0.2f, 0.4f, 1.0f, 1};
    lamp->emissive = !through;
  }
  engine::AudioSource* sound = siren.Get();
  if (!sound) return;
  const bool muted = game::AudioManager::HasInstance() && game::AudioManager::Instance()->Mute;
  sound->mute = muted;
  if (through) {
    if (sound->isPlaying()) sound->Stop();
  } else if (!sound->isPlaying()) {
    sound->Play();
  }
}

}  // namespace content
