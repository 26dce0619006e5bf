#include "tools/level_file.h"

#include "content/builders/level_builder.h"
#include "content/loaders/level_piece.h"
#include "content/scenes/game_scene.h"
#include "engine/core/log.h"
#include "game/flow/EventManager.h"
#include "game/flow/LevelSpawner.h"
#include "platform/ui.h"

namespace content {

namespace {
// How often the file is looked at: well within the second a designer waits after a save.
constexpr auto kLookEvery = std::chrono::milliseconds(200);
constexpr const char* kErrorName = "LevelFileError";

// Lines the designer needs whatever the game's log filter holds back.
void Say(engine::LogType type, const std::string& text) {
  engine::Debug::EngineHandler()->LogFormat(type, nullptr, "{0}", {text});
}
game::LevelSpawner* Spawner() {
  engine::GameObject* go = engine::Engine::Current().Find("LevelSpawner");
  return go ? go->GetComponent<game::LevelSpawner>() : nullptr;
}
}  // namespace

LevelFileWatcher::LevelFileWatcher(std::filesystem::path file, const std::filesystem::path& contentDir)
    : file_(std::move(file)), contentDir_(contentDir) {
  Changed();
  const LevelPiece piece = LoadLevelPiece(file_);
  chunk_ = MakeLevelPieceTemplate(piece, 0, LoadGameContent(contentDir_).assets, true);
}

bool LevelFileWatcher::Changed() {
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(file_, ec);
  const uintmax_t size = ec ? 0 : std::filesystem::file_size(file_, ec);
  if (ec || (stamp == stamp_ && size == size_)) return false;
  stamp_ = stamp;
  size_ = size;
  return true;
}

void LevelFileWatcher::ProcessInput() {
  // A game scene built since the last frame plays this piece before it starts.
  if (game::LevelSpawner* spawner = Spawner()) {
    if (spawner->LevelChunks.size() != 1 || spawner->LevelChunks[0] != chunk_) {
      spawner->LevelChunks = {chunk_};
      Rebuild();
      // The message line waits hidden on the new scene's canvas, shown by the next broken save.
      ShowError(error_);
      // From here on a save rebuilds the level in play: said once, for the designer (and a tool) to go by.
      if (!watching_) Say(engine::LogType::Log, "Watching " + file_.string() + ": each save rebuilds the level");
      watching_ = true;
    }
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < nextLook_) return;
  nextLook_ = now + kLookEvery;
  if (Changed()) Reload();
}

void LevelFileWatcher::Reload() {
  try {
    const LevelPiece piece = LoadLevelPiece(file_);
    chunk_ = MakeLevelPieceTemplate(piece, 0, LoadGameContent(contentDir_).assets, true);
  } catch (const std::exception& e) {
    error_ = e.what();
    Say(engine::LogType::Warning, error_ + " (the last good version stays in play)");
    ShowError(error_);
    return;
  }
  error_.clear();
  ShowError("");
  if (game::LevelSpawner* spawner = Spawner()) {
    spawner->LevelChunks = {chunk_};
    Rebuild();
  }
  Say(engine::LogType::Log, "Level file " + file_.string() + " reloaded");
}

// The level starts again on the new piece; the camera stays where it was.
void LevelFileWatcher::Rebuild() {
  auto* bus = game::EventManager::HasInstance() ? game::EventManager::Instance() : nullptr;
  if (!bus) return;
  engine::Camera* camera = engine::Camera::Main();
  engine::Transform* view = camera ? &camera->GetTransform() : nullptr;
  const engine::Vec3 position = view ? view->Position() : engine::Vec3(0.0f);
  const engine::Quat rotation = view ? view->Rotation() : engine::Quat();
  bus->FinishLevel();
  bus->PrepareLevel();
  if (view) {
    view->SetPosition(position);
    view->SetRotation(rotation);
  }
}

void LevelFileWatcher::ShowError(const std::string& message) {
  engine::GameObject* label = engine::Engine::Current().Find(kErrorName, true);
  if (!label) {
    engine::GameObject* canvas = engine::Engine::Current().Find("GameCanvas");
    if (!canvas) return;
    label = engine::CreateObject(kErrorName, &canvas->GetTransform());
    auto* rect = label->AddComponent<engine::RectTransform>();
    rect->anchorMin = rect->anchorMax = {0.5f, 0.0f};
    rect->anchoredPosition = {0, 160};
    rect->sizeDelta = {1040, 140};
    auto* text = label->AddComponent<engine::Text>();
    text->fontSize = 30;
    text->color = {1, 0.35f, 0.3f, 1};
    label->SetActive(false);
  }
  if (!label) return;
  if (auto* text = label->GetComponent<engine::Text>()) text->text = message;
  label->SetActive(!message.empty());
}

}  // namespace content
