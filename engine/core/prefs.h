#pragma once
// The game's persistent key-value store, as game code reaches it. Reads come from memory;
// every write is committed at once. Absent keys read as 0 (or the given fallback).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

struct PlayerPrefs {
  static int GetInt(std::string_view key, int fallback = 0) { return Engine::Current().Store().GetInt(key, fallback); }
  static float GetFloat(std::string_view key, float fallback = 0) {
    return Engine::Current().Store().GetFloat(key, fallback);
  }
  static std::string GetString(std::string_view key, std::string_view fallback = "") {
    return Engine::Current().Store().GetString(key, fallback);
  }
  static bool HasKey(std::string_view key) { return Engine::Current().Store().HasKey(key); }
  static void SetInt(std::string_view key, int value) { Engine::Current().Store().SetInt(key, value); }
  static void SetFloat(std::string_view key, float value) { Engine::Current().Store().SetFloat(key, value); }
  static void SetString(std::string_view key, std::string_view value) { Engine::Current().Store().SetString(key, value); }
  static void DeleteKey(std::string_view key) { Engine::Current().Store().DeleteKey(key); }
  // Committed together: a game closed or killed right after keeps all of them or none.
  static void SetIntsTogether(const std::vector<std::pair<std::string, int>>& entries) {
    Engine::Current().Store().SetIntsTogether(entries);
  }
  // Ints and floats of one save, committed together in the order given.
  static void SetTogether(const std::vector<StoreEntry>& entries) { Engine::Current().Store().SetTogether(entries); }
};

}  // namespace engine
