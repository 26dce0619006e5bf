/*
 * Synthesises the game's sound effects and music as mono float samples, with no audio files
 * involved. Tones and noise are summed into a buffer, shaped by fades and decays, then scaled to a
 * chosen peak. Each game clip is built with its length and a function that makes its samples; that
 * function runs on the first call to Samples(), and the result is kept. GameClips::Get() holds the
 * one shared set, and MakeAll() forces the synthesis early so that playback need not wait for it.
 */
#include <cmath>
#include <numbers>

#include "engine/audio/audio.h"

namespace engine {

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Truncates to whole samples, so lengths that must agree have to be computed from the same seconds
// in the same way.
size_t Samples(float seconds) { return static_cast<size_t>(seconds * kAudioSampleRate); }

// Frequency of a note given in semitones from A4.
float Note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, semitonesFromA4 / 12.0f); }

// A repeatable noise source, so every start-up makes the same sounds.
struct Noise {
  uint32_t state = 0x1234567u;
  float Next() {
    state = state * 1664525u + 1013904223u;
    // The top 24 bits of the state, divided by 2^23, span 0 to just under 2; subtracting 1 gives
    // noise from -1 to just under 1.
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
  }
};

// Adds a tone with a short attack and an exponential decay.
void AddTone(std::vector<float>& out, float start, float duration, float frequency, float gain, float decay,
             bool square = false) {
  const size_t first = Samples(start), count = Samples(duration);
  // Only ever grows the buffer, so tones may be added in any order and overlapping ones sum.
  if (out.size() < first + count) out.resize(first + count, 0.0f);
  for (size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / kAudioSampleRate;
    const float phase = kTwoPi * frequency * t;
    float wave = std::sin(phase);
    if (square) wave = 0.6f * wave + 0.25f * std::sin(3 * phase) + 0.1f * std::sin(5 * phase);
    // Ramps up over 5 ms and down over the last 10 ms; a tone cut in or out at full level would
    // click.
    const float attack = std::min(1.0f, t / 0.005f);
    const float release = std::min(1.0f, (duration - t) / 0.01f);
    out[first + i] += gain * wave * attack * release * std::exp(-decay * t);
  }
}

// A tone as AddTone lays it down; a clip made of tones ends where its last tone does.
struct Tone {
  float start, duration, frequency, gain, decay;
  bool square = false;
};

size_t EndOf(const std::vector<Tone>& tones) {
  size_t end = 0;
  // Start and duration are truncated separately, as in AddTone. Truncating their sum could give
  // one sample more.
  for (const Tone& t : tones) end = std::max(end, Samples(t.start) + Samples(t.duration));
  return end;
}

std::vector<float> Play(const std::vector<Tone>& tones) {
  std::vector<float> out(EndOf(tones), 0.0f);
  for (const Tone& t : tones) AddTone(out, t.start, t.duration, t.frequency, t.gain, t.decay, t.square);
  return out;
}

void Normalise(std::vector<float>& samples, float peak) {
  float max = 0;
  for (float s : samples) max = std::max(max, std::abs(s));
  // An all-zero buffer is left as it is, which avoids dividing by zero.
  if (max > 0)
    for (float& s : samples) s *= peak / max;
}

// A clip of `count` samples that `make` synthesises when first heard.
std::shared_ptr<AudioClip> Clip(std::string name, size_t count, std::vector<float> (*make)()) {
  return std::make_shared<AudioClip>(std::move(name), count, make);
}

// A clip of tones, normalised to `peak`.
std::shared_ptr<AudioClip> ToneClip(std::string name, std::vector<Tone> tones, float peak) {
  // Counted before the lambda takes the tones by move, since the vector is no longer usable for
  // this afterwards.
  const size_t count = EndOf(tones);
  return std::make_shared<AudioClip>(std::move(name), count, [tones = std::move(tones), peak] {
    std::vector<float> out = Play(tones);
    Normalise(out, peak);
    return out;
  });
}

std::vector<float> Music() {
  // Two bars of a major tune at 120 beats a minute, played twice: 8 s that loop seamlessly.
  constexpr float kEighth = 0.25f;
  const int melody[16] = {3, 7, 10, 7, 12, 10, 7, 5, 3, 5, 7, 10, 8, 7, 5, 3};  // C major around C5
  const int bass[4] = {-21, -16, -19, -14};                                      // C3 F3 D3 G3
  std::vector<float> out(Samples(8.0f), 0.0f);
  for (int round = 0; round < 2; ++round) {
    const float base = round * 4.0f;
    for (int i = 0; i < 16; ++i)
      AddTone(out, base + i * kEighth, kEighth * 0.95f, Note(melody[i]), 0.35f, 6.0f, true);
    for (int i = 0; i < 4; ++i)
      for (int beat = 0; beat < 2; ++beat)
        AddTone(out, base + i * 1.0f + beat * 0.5f, 0.45f, Note(bass[i]), 0.5f, 3.0f);
  }
  // The last notes end at about 7.99 s, so this keeps the length at the count Get() declares for
  // the clip.
  out.resize(Samples(8.0f));
  Normalise(out, 0.6f);
  return out;
}

std::vector<float> Click() {
  std::vector<float> out(Samples(0.04f), 0.0f);
  Noise noise;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / kAudioSampleRate;
    // By the end of the 0.04 s the decay has reached exp(-4.8), under 1% of the start, so the cut
    // is inaudible.
    out[i] = (0.5f * noise.Next() + std::sin(kTwoPi * 1800 * t)) * std::exp(-120 * t);
  }
  Normalise(out, 0.7f);
  return out;
}

std::shared_ptr<AudioClip> Ding() {
  return ToneClip("Ding", {{0, 0.7f, Note(19), 0.6f, 6.0f}, {0, 0.7f, Note(31), 0.25f, 9.0f}}, 0.7f);  // E6
}

std::vector<float> Crash() {
  std::vector<float> out(Samples(0.9f), 0.0f);
  Noise noise;
  float low = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / kAudioSampleRate;
    // Moves 15% of the way to each new noise value, which smooths out fast changes and lowers the
    // level; the factor 3 below makes up for that.
    low += 0.15f * (noise.Next() - low);  // a dull, low-passed burst
    out[i] = (low * 3 + 0.3f * noise.Next()) * std::exp(-5 * t) + std::sin(kTwoPi * 60 * t) * std::exp(-12 * t);
  }
  Normalise(out, 0.9f);
  return out;
}

std::shared_ptr<AudioClip> FailSting() {
  return ToneClip("Fail",
                  {{0.0f, 0.3f, Note(-2), 0.5f, 2.0f, true},    // G4
                   {0.3f, 0.3f, Note(-5), 0.5f, 2.0f, true},    // E4
                   {0.6f, 0.8f, Note(-9), 0.5f, 2.5f, true}},   // C4
                  0.7f);
}

std::shared_ptr<AudioClip> WinJingle() {
  std::vector<Tone> tones;
  const int notes[4] = {3, 7, 10, 15};  // C5 E5 G5 C6
  for (int i = 0; i < 4; ++i) tones.push_back({i * 0.12f, i == 3 ? 0.8f : 0.2f, Note(notes[i]), 0.5f, 3.0f, true});
  // Starts and ends with the last jingle note (0.36 s to 1.16 s), harmonising it without
  // lengthening the clip.
  tones.push_back({0.36f, 0.8f, Note(10), 0.25f, 3.0f});
  return ToneClip("Win", std::move(tones), 0.7f);
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::FromInt16(std::string name, const std::vector<int16_t>& samples) {
  std::vector<float> floats(samples.size());
  // Maps -32768 to exactly -1 and 32767 to just under 1.
  for (size_t i = 0; i < samples.size(); ++i) floats[i] = samples[i] / 32768.0f;
  return std::make_shared<AudioClip>(std::move(name), std::move(floats));
}

const std::vector<float>& AudioClip::Samples() const {
  if (make_)
    std::call_once(once_, [this] {
      samples_ = make_();
      // Holds the result to the declared count, so code that indexes by that count stays within
      // the vector.
      samples_.resize(count_, 0.0f);
      made_ = true;
    });
  return samples_;
}

const GameClips& GameClips::Get() {
  // The counts repeat the durations used inside Music, Click and Crash; change both together, or
  // the clip is cut short or padded with silence.
  static const GameClips clips{Clip("Music", Samples(8.0f), Music), Clip("Click", Samples(0.04f), Click), Ding(),
                               Clip("Crash", Samples(0.9f), Crash), FailSting(), WinJingle()};
  return clips;
}

void GameClips::MakeAll() const {
  // Called for its side effect only; clips already synthesised cost next to nothing here.
  for (const auto* clip : {&music, &click, &ding, &crash, &failSting, &winJingle}) (*clip)->Samples();
}

}  // namespace engine
