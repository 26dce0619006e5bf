/*
 * Finds JSON files under the resources folder and returns the records whose "type" matches.
 * LoadRecords gathers the files, and ReadFile parses each one and lays the registered overrides
 * over its matching records. Overrides live for the whole process and affect later loads only, so
 * they must be set before the records are read.
 */
#include "engine/core/resources.h"

#include <algorithm>
#include <map>

#include "engine/core/engine.h"

namespace engine {

std::filesystem::path Resources::Root() {
  // Without a running engine, the content folder fixed at build time is used.
  Engine* engine = Engine::TryCurrent();
  const std::filesystem::path content = engine ? engine->ContentDir() : std::filesystem::path(JUNCTION_CONTENT_DIR);
  return content / "resources";
}

namespace {
std::map<std::string, nlohmann::json>& FieldOverrides() {
  static std::map<std::string, nlohmann::json> overrides;
  return overrides;
}

// The records of one file; a damaged file or record is logged with the file's name and skipped.
void ReadFile(const std::filesystem::path& file, std::string_view type, std::vector<Resources::Record>& out) {
  nlohmann::json doc;
  try {
    doc = ReadContentJson(file);
  } catch (const ContentError& e) {
    Debug::LogError(e.what());
    return;
  }
  auto take = [&](nlohmann::json& record, const std::string& where) {
    // Non-objects and records with no "type" are passed over silently; only a "type" that is not
    // text is logged.
    if (!record.is_object()) return;
    auto it = record.find("type");
    if (it == record.end()) return;
    if (!it->is_string()) {
      Debug::LogError(Format("{0}: field '{1}type': expected the record type as a text, not {2}", file.string(), where,
                             Written(*it)));
      return;
    }
    if (it->get<std::string>() != type) return;
    // Applied after the type check, so an override cannot change which records match. The update
    // is shallow: an overridden object field is replaced whole, not merged.
    if (auto overrides = FieldOverrides().find(std::string(type)); overrides != FieldOverrides().end())
      record.update(overrides->second);
    out.push_back({file, std::move(record)});
  };
  if (doc.is_array()) {
    // The index goes into the error text, so a bad third record is reported as '[2].type'.
    for (size_t i = 0; i < doc.size(); ++i) take(doc[i], "[" + std::to_string(i) + "].");
  } else {
    take(doc, "");
  }
}
}  // namespace

void Resources::SetFieldOverride(std::string type, std::string field, nlohmann::json value) {
  nlohmann::json& fields = FieldOverrides()[std::move(type)];
  // A type seen for the first time starts as JSON null and becomes an object here.
  if (!fields.is_object()) fields = nlohmann::json::object();
  fields[std::move(field)] = std::move(value);
}

std::vector<Resources::Record> Resources::LoadRecords(std::string_view path, std::string_view type) {
  std::vector<Record> out;
  const std::filesystem::path root = Root();
  const std::filesystem::path base = path.empty() ? root : root / std::filesystem::path(std::string(path));
  std::error_code ec;
  std::filesystem::path single = base;
  // Appends instead of replacing an extension, so "a.b" becomes "a.b.json".
  single += ".json";
  // The single file is read before the folder, and both count if both exist, so its records come
  // first and Load, which takes the front one, prefers them.
  if (!path.empty() && std::filesystem::is_regular_file(single, ec)) ReadFile(single, type, out);
  if (std::filesystem::is_directory(base, ec)) {
    std::vector<std::filesystem::path> files;
    // The error_code forms stop the walk on failure instead of throwing, and files found so far
    // are still read.
    for (auto it = std::filesystem::recursive_directory_iterator(base, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
    std::sort(files.begin(), files.end());  // the same order on every machine
    for (auto& f : files) ReadFile(f, type, out);
  }
  return out;
}

}  // namespace engine
