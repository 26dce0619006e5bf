#pragma once
// Typed records loaded by path from content/resources/. A record file holds one JSON object
// (or an array of them) with a "type" field naming the record type; the rest are its fields.
// A type opts in with a `kResourceType` name and a nlohmann `from_json`.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/content_file.h"
#include "engine/core/log.h"

namespace engine {

class Resources {
 public:
  struct Record {
    std::filesystem::path file;
    nlohmann::json data;
  };
  // Records of `type` under `path` ("" is the whole resources folder): the file `<path>.json`,
  // and every .json file below the folder `<path>`. Unreadable files and records whose "type" is not
  // a text are logged, naming the file, and skipped.
  static std::vector<Record> LoadRecords(std::string_view path, std::string_view type);
  static std::filesystem::path Root();
  // Puts `value` over `field` of every record of `type` loaded from now on, whatever the file
  // says: how a run's command line overrides a shipped setting before anything reads it.
  static void SetFieldOverride(std::string type, std::string field, nlohmann::json value);

  template <class T>
  static std::vector<std::shared_ptr<T>> LoadAll(std::string_view path) {
    std::vector<std::shared_ptr<T>> out;
    for (Record& record : LoadRecords(path, T::kResourceType)) {
      try {
        auto value = std::make_shared<T>();
        from_json(record.data, *value);
        out.push_back(std::move(value));
      } catch (const std::exception& e) {
        Debug::LogError(Format("{0}: not a valid {1} record: {2}", record.file.string(), T::kResourceType, e.what()));
      }
    }
    return out;
  }
  template <class T>
  static std::shared_ptr<T> Load(std::string_view path) {
    auto all = LoadAll<T>(path);
    return all.empty() ? nullptr : all.front();
  }
};

}  // namespace engine
