#pragma once
// Sound: clips of mono PCM at 44.1 kHz, sources that play them from scene objects, and the
// subsystem that mixes every playing source into the sound device once per frame. Without a
// device (headless runs, or none opens) the mix is silent but sources still play and advance.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

constexpr int kAudioSampleRate = 44100;

class AudioClip {
 public:
  AudioClip(std::string name, std::vector<float> samples) : name_(std::move(name)), samples_(std::move(samples)) {}
  static std::shared_ptr<AudioClip> FromInt16(std::string name, const std::vector<int16_t>& samples);

  const std::string& Name() const { return name_; }
  const std::vector<float>& Samples() const { return samples_; }
  size_t SampleCount() const { return samples_.size(); }
  float Length() const { return static_cast<float>(samples_.size()) / kAudioSampleRate; }

 private:
  std::string name_;
  std::vector<float> samples_;
};

// The game's sounds, synthesised once on first use.
struct GameClips {
  std::shared_ptr<AudioClip> music;      // looping melody over a bass line
  std::shared_ptr<AudioClip> click;      // the light switch
  std::shared_ptr<AudioClip> ding;       // a car across the crossing
  std::shared_ptr<AudioClip> crash;
  std::shared_ptr<AudioClip> failSting;
  std::shared_ptr<AudioClip> winJingle;
  static const GameClips& Get();
};

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  float volume = 1;
  // A muted source keeps playing and advancing, it is only not heard.
  bool mute = false;

  // Starts the clip from the beginning; a paused source resumes where it was.
  void Play();
  void Pause();
  void UnPause();
  void Stop();
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return paused_; }
  // Playback position in seconds.
  float time() const { return static_cast<float>(position_) / kAudioSampleRate; }
  void SetTime(float seconds);

  void OnDisable() override { Stop(); }

  // Adds the next `frames` samples (silence when muted) to `out`, or only advances when `out` is
  // null. A clip that is not looping stops at its end.
  void Render(float* out, size_t frames);

  // Every source alive, in creation order.
  static const std::vector<AudioSource*>& All();

 private:
  size_t position_ = 0;
  bool playing_ = false;
  bool paused_ = false;
};

class AudioSystem : public Subsystem {
 public:
  // With `useDevice` it opens the default sound device; if none opens it stays silent.
  explicit AudioSystem(bool useDevice = false);
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  bool HasDevice() const { return device_ != 0; }
  void AfterUpdate(float deltaTime) override;

 private:
  void Mix(size_t frames);
  uint32_t device_ = 0;
  bool sdlAudioStarted_ = false;
  double pendingFrames_ = 0;
  std::vector<float> buffer_;
};

}  // namespace engine
