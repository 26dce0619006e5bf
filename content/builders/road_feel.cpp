#include "content/builders/road_feel.h"

#include <algorithm>
#include <cmath>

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

void BelowHud::LateUpdate() {
  engine::Transform& holder = GetTransform();
  holder.SetLocalPosition(Vec3(0.0f));
  const engine::Transform* shown = label.Get();
  const engine::Camera* camera = engine::Camera::Main();
  if (!shown || !camera) return;
  // Where the label is in the camera's view: how far ahead, how far up.
  const engine::Transform& view = camera->GetTransform();
  const Vec3 d = shown->Position() - view.Position(), forward = view.Forward(), up = view.Up();
  const float ahead = glm::dot(d, forward), above = glm::dot(d, up);
  // The line's height in the view, per unit ahead.
  const float line = (1 - 2 * screenLine) * std::tan(glm::radians(camera->fieldOfView) * 0.5f);
  if (ahead <= 0 || above <= line * ahead) return;
  // Lowering the label by h takes it h·up.y down the view and h·forward.y nearer along it.
  const float sink = (above - line * ahead) / (up.y - line * forward.y);
  holder.SetPosition(holder.Position() - Vec3(0, sink, 0));
}

// ---- AmbulanceSiren --------------------------------------------------------------------------

std::shared_ptr<engine::AudioClip> AmbulanceSiren::SirenClip() {
  static const std::shared_ptr<engine::AudioClip> clip = [] {
    std::vector<float> samples(engine::kAudioSampleRate);
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const double t = static_cast<double>(i) / engine::kAudioSampleRate;
      phase += 2 * 3.14159265358979 * (t < 0.5 ? 960.0 : 770.0) / engine::kAudioSampleRate;
      // A soft edge at each change of tone, so the loop never clicks.
      const double edge = std::min({1.0, std::abs(t - 0.5) * 100, t * 100, (1.0 - t) * 100});
      samples[i] = static_cast<float>(0.22 * edge * (std::sin(phase) + 0.25 * std::sin(3 * phase)));
    }
    return std::make_shared<engine::AudioClip>("Siren", std::move(samples));
  }();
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
