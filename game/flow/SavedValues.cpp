#include "game/flow/SavedValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>

#include "platform/engine.h"

namespace game {

using engine::Debug;
using engine::PlayerPrefs;

int AddSaturating(int value, int amount, int low, int high) {
  const int64_t sum = int64_t{value} + amount;
  return static_cast<int>(std::clamp<int64_t>(sum, low, high));
}

namespace {

// What the store holds under a key, whichever kind it is.
struct Stored {
  enum class Kind { Absent, Int, Float, Text } kind = Kind::Absent;
  int i = 0;
  float f = 0;
  std::string text;
};

// The store answers a read of another kind with the fallback, so two fallbacks tell the kinds apart.
Stored Read(const std::string& key) {
  Stored stored;
  if (!PlayerPrefs::HasKey(key)) return stored;
  if (const int i = PlayerPrefs::GetInt(key, 0); i == PlayerPrefs::GetInt(key, 1)) {
    stored.kind = Stored::Kind::Int;
    stored.i = i;
  } else if (const float f = PlayerPrefs::GetFloat(key, 0); f == PlayerPrefs::GetFloat(key, 1) || std::isnan(f)) {
    stored.kind = Stored::Kind::Float;
    stored.f = f;
  } else {
    stored.kind = Stored::Kind::Text;
    stored.text = PlayerPrefs::GetString(key);
  }
  return stored;
}

std::string Shown(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

void Warn(const std::string& key, const std::string& found, const std::string& expected, const std::string& used) {
  Debug::LogWarning("Saved value of \"" + key + "\" is " + found + " where " + expected + " was expected; using " +
                    used + ".");
}

int Clamp(int value, int low, int high) { return std::clamp(value, low, high); }
// Flags keep the meaning the game gives them: any sound setting but 0 mutes, any car flag but 1 is locked.
int Muted(int, int, int) { return 1; }
int Locked(int, int, int) { return 0; }

// A whole number in [low, high]: one outside becomes `sound` of it, a float is rounded into the
// range, and anything else becomes `low`.
std::optional<std::string> CheckInt(const std::string& key, int low, int high,
                                    int (*soundOf)(int value, int low, int high) = Clamp) {
  const Stored stored = Read(key);
  const std::string expected = "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  int sound = low;
  std::string found;
  switch (stored.kind) {
    case Stored::Kind::Absent:
      return std::nullopt;
    case Stored::Kind::Int:
      if (stored.i >= low && stored.i <= high) return std::nullopt;
      sound = soundOf(stored.i, low, high);
      found = std::to_string(stored.i);
      break;
    case Stored::Kind::Float:
      if (std::isfinite(stored.f))
        sound = static_cast<int>(std::clamp<double>(std::round(stored.f), low, high));
      found = "the decimal number " + Shown(stored.f);
      break;
    case Stored::Kind::Text:
      found = "the text \"" + stored.text + "\"";
      break;
  }
  Warn(key, found, expected, std::to_string(sound));
  PlayerPrefs::SetInt(key, sound);
  return key;
}

// A fill from 0 to 1 in quarters; a whole number counts as that many wholes.
std::optional<std::string> CheckQuarters(const std::string& key) {
  const Stored stored = Read(key);
  const auto nearest = [](double value) { return static_cast<float>(std::clamp(std::round(value * 4) / 4, 0.0, 1.0)); };
  float sound = 0;
  std::string found;
  switch (stored.kind) {
    case Stored::Kind::Absent:
      return std::nullopt;
    case Stored::Kind::Float:
      if (std::isfinite(stored.f) && nearest(stored.f) == stored.f) return std::nullopt;
      if (std::isfinite(stored.f)) sound = nearest(stored.f);
      found = Shown(stored.f);
      break;
    case Stored::Kind::Int:
      sound = nearest(stored.i);
      found = "the whole number " + std::to_string(stored.i);
      break;
    case Stored::Kind::Text:
      found = "the text \"" + stored.text + "\"";
      break;
  }
  Warn(key, found, "a fill from 0 to 1 in steps of 0.25", Shown(sound));
  PlayerPrefs::SetFloat(key, sound);
  return key;
}

}  // namespace

std::vector<std::string> CheckSavedValues(const std::vector<std::string>& carKeys) {
  const int lastCar = std::max(0, static_cast<int>(carKeys.size()) - 1);
  std::vector<std::optional<std::string>> fixed = {
      CheckInt("Level", 0, kMaxLevelNumber), CheckInt("Coin", 0, kMaxCoin), CheckInt("MyCar", 0, lastCar),
      CheckInt("SelectCar", 0, lastCar),     CheckInt("NextCar", 0, lastCar), CheckQuarters("SliderFval"),
      CheckInt("Sound", 0, 1, Muted),
  };
  for (const std::string& key : carKeys) fixed.push_back(CheckInt(key, 0, 1, Locked));
  std::vector<std::string> keys;
  for (auto& key : fixed)
    if (key) keys.push_back(std::move(*key));
  return keys;
}

}  // namespace game
