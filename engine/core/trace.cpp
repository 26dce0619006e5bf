/*
 * Builds one JSON object per call, stamped with the running engine's frame and game time, and
 * hands it first to the listener and then to the file. The file, its path, the listener and the
 * first write failure sit in function-local statics shared by the whole process. That failure is
 * kept until the next successful Open or a Close, so AllWritten has to be asked before Close.
 */
#include "engine/core/trace.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/core/engine.h"

namespace engine {

namespace {
std::unique_ptr<std::ofstream>& File() {
  static std::unique_ptr<std::ofstream> file;
  return file;
}
Trace::Listener& TraceListener() {
  static Trace::Listener listener;
  return listener;
}
std::filesystem::path& FilePath() {
  static std::filesystem::path path;
  return path;
}
// Why the first write that failed failed; empty while every write has gone through.
std::string& WriteProblem() {
  static std::string problem;
  return problem;
}
void NoteWrite(const std::ofstream& file) {
  // Only the first failure is kept. When errno is 0 a fixed text stands in, because an empty
  // string means no failure.
  if (file || !WriteProblem().empty()) return;
  WriteProblem() = errno ? std::strerror(errno) : "the write failed";
}
}  // namespace

bool Trace::Open(const std::filesystem::path& path, std::string* error) {
  auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
  if (!*file) {
    if (error) *error = "cannot write the trace file " + path.string();
    return false;
  }
  // The old file is replaced only once the new one has opened, so a failed Open leaves a running
  // trace as it was.
  File() = std::move(file);
  FilePath() = path;
  WriteProblem().clear();
  return true;
}

void Trace::Close() {
  if (File()) File()->flush();
  File().reset();
  WriteProblem().clear();
}

bool Trace::Enabled() { return static_cast<bool>(File()) || static_cast<bool>(TraceListener()); }

void Trace::SetListener(Listener listener) { TraceListener() = std::move(listener); }

void Trace::Write(std::string_view kind, nlohmann::json fields) {
  auto& file = File();
  if (!file && !TraceListener()) return;
  nlohmann::json line = nlohmann::json::object();
  Engine* engine = Engine::TryCurrent();
  line["frame"] = engine ? engine->FrameCount() : 0;
  line["t"] = engine ? engine->GameTime() : 0.0;
  line["kind"] = kind;
  // Merged last, so a field called "frame", "t" or "kind" replaces the stamp; fields that are not
  // an object are dropped.
  if (fields.is_object())
    for (auto& [k, v] : fields.items()) line[k] = std::move(v);
  if (TraceListener()) TraceListener()(line);
  // Invalid UTF-8 is written as the replacement character; a strict dump would throw.
  if (file) {
    *file << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    NoteWrite(*file);
  }
}

void Trace::Event(std::string_view name, nlohmann::json args) {
  if (!Enabled()) return;
  Write("event", {{"name", name}, {"args", std::move(args)}});
}

void Trace::Sdk(std::string_view sdk, std::string_view call, nlohmann::json args) {
  if (!Enabled()) return;
  Write("sdk", {{"sdk", sdk}, {"call", call}, {"args", std::move(args)}});
}

void Trace::Log(std::string_view type, std::string_view text) {
  if (!Enabled()) return;
  Write("log", {{"type", type}, {"text", text}});
}

void Trace::Flush() {
  if (!File()) return;
  File()->flush();
  NoteWrite(*File());
}

bool Trace::AllWritten(std::string* error) {
  // Lines may still sit in the stream's buffer, where a full disk has not shown up yet.
  Flush();
  if (WriteProblem().empty()) return true;
  if (error) *error = "cannot write the trace file " + FilePath().string() + ": " + WriteProblem();
  return false;
}

}  // namespace engine
