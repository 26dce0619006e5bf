#pragma once
// Sound: clips of mono PCM at 44.1 kHz, sources that play them from scene objects, and the
// subsystem that mixes every playing source into the sound device once per frame. Without a
// device (headless runs, or none opens) the mix is silent but sources still play and advance.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

struct SdlLibrary;

constexpr int kAudioSampleRate = 44100;

class AudioClip {
 public:
  AudioClip(std::string name, std::vector<float> samples)
      : name_(std::move(name)), count_(samples.size()), samples_(std::move(samples)) {}
  // A synthesised clip of `count` samples, made the first time they are heard: a source that
  // plays it silently (muted, or with no sound device) only counts through them.
  AudioClip(std::string name, size_t count, std::function<std::vector<float>()> make)
      : name_(std::move(name)), count_(count), make_(std::move(make)) {}
  static std::shared_ptr<AudioClip> FromInt16(std::string name, const std::vector<int16_t>& samples);

  const std::string& Name() const { return name_; }
  // Makes the samples if they are not made yet (at most once, whichever thread asks first).
  const std::vector<float>& Samples() const;
  size_t SampleCount() const { return count_; }
  float Length() const { return static_cast<float>(count_) / kAudioSampleRate; }
  bool Made() const { return !make_ || made_.load(); }

 private:
  std::string name_;
  size_t count_;
  std::function<std::vector<float>()> make_;
  mutable std::once_flag once_;
  mutable std::atomic<bool> made_{false};
  mutable std::vector<float> samples_;
};

// The game's sounds, synthesised when first heard (or ahead, on a worker, where a sound device plays).
struct GameClips {
  std::shared_ptr<AudioClip> music;      // looping melody over a bass line
  std::shared_ptr<AudioClip> click;      // the light switch
  std::shared_ptr<AudioClip> ding;       // a car across the crossing
  std::shared_ptr<AudioClip> crash;
  std::shared_ptr<AudioClip> failSting;
  std::shared_ptr<AudioClip> winJingle;
  static const GameClips& Get();
  // Every clip's samples made now.
  void MakeAll() const;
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
  const SdlLibrary* sdl_ = nullptr;  // bound when a device is asked for
  uint32_t device_ = 0;
  // Synthesises the game's sounds while the first frames are drawn, so no frame waits for them.
  std::thread maker_;
  bool sdlAudioStarted_ = false;
  double pendingFrames_ = 0;
  std::vector<float> buffer_;
};

}  // namespace engine
