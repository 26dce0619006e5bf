/*
 * Gathers the JSON records below the resources folder, sorts them by their "type" field and checks
 * that each expected type occurs exactly once. Only then are the two records read in full and the
 * scene name looked up in the engine. The settings are read into local variables and dropped
 * again: the function changes nothing and returns nothing, so its whole result is whether it
 * throws.
 */
#include "content/loaders/resource_files.h"

#include <algorithm>
#include <map>
#include <vector>

#include "adlayer/DawnlineSettings.h"
#include "engine/core/engine.h"
#include "sdk/test_ad_network.h"

namespace content {

using engine::ContentError;
using engine::ContentReader;
using nlohmann::json;

namespace {

// Holds its own copy of the record, since the parsed document it came from is gone once the next
// file is read.
struct Found {
  std::filesystem::path file;
  json record;
  std::string where;  // "" for a file of one record, "[i]" inside a list
};

// Every .json file below `root`, in the same order on every machine; a folder named like one is an error.
std::vector<std::filesystem::path> ResourceFiles(const std::filesystem::path& root) {
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec))
    throw ContentError(root.string() + ": missing (expected the folder of settings assets)");
  std::vector<std::filesystem::path> files;
  // Subfolders are searched too. The loop also ends on an error, so ec is tested after it;
  // otherwise a partly read folder would pass for a complete one.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The comparison is exact, so a file ending in ".JSON" is skipped without a message.
    if (it->path().extension() != ".json") continue;
    if (it->is_directory()) throw ContentError(it->path().string() + ": is a folder (expected a content file here)");
    files.push_back(it->path());
  }
  if (ec) throw ContentError(root.string() + ": cannot be read (" + ec.message() + ")");
  // Directory order is unspecified; sorting makes the same file count as the second one of a type
  // on each run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

void CheckResourceFiles(const engine::Engine& engine) {
  const std::filesystem::path root = engine.ContentDir() / "resources";
  // The message for an unknown type spells the accepted names out by hand, so it has to change
  // along with this list.
  const std::vector<std::string> kTypes = {Corvane::DawnlineSettings::kResourceType,
                                           sdk::TestAdNetworkSettings::kResourceType};
  std::map<std::string, std::vector<Found>> byType;
  for (const std::filesystem::path& file : ResourceFiles(root)) {
    json doc = engine::ReadContentJson(file);
    // The move comes last because the reader and the error message still need the record before
    // it. This is also why doc is not const.
    auto take = [&](json& record, const std::string& where) {
      const ContentReader r(file.string(), record, where);
      const std::string type = r.String("type");
      if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end())
        r.FailValue("type", "DawnlineSettings or TestAdNetwork", record["type"]);
      byType[type].push_back({file, std::move(record), where});
    };
    // A file may hold one record or a list of them; an empty list adds nothing.
    if (doc.is_array()) {
      for (size_t i = 0; i < doc.size(); ++i) take(doc[i], "[" + std::to_string(i) + "]");
    } else {
      take(doc, "");
    }
  }

  for (const std::string& type : kTypes) {
    // Indexing the map creates an empty entry for a type that was not found, which the next check
    // reports. After this loop front() is valid for both types.
    const std::vector<Found>& records = byType[type];
    if (records.empty())
      throw ContentError((root / (type + ".json")).string() + ": missing (expected the " + type + " record)");
    if (records.size() > 1)
      throw ContentError(records[1].file.string() + ": a second " + type + " record (expected one, as in " +
                         records[0].file.string() + ")");
  }

  const Found& ad = byType[Corvane::DawnlineSettings::kResourceType].front();
  Corvane::DawnlineSettings settings;
  Corvane::ReadDawnlineSettings(ad.record, settings, ad.file.string(), true);
  // A negative index means the engine has no scene of that name. This can only be checked here,
  // against the engine, after the record itself has been read.
  if (engine.SceneIndexByName(settings.gameSceneName) < 0)
    ContentReader(ad.file.string(), ad.record).FailValue("gameSceneName", "the name of a scene of the game",
                                                         ad.record["gameSceneName"]);

  const Found& network = byType[sdk::TestAdNetworkSettings::kResourceType].front();
  sdk::TestAdNetworkSettings networkSettings;
  sdk::ReadTestAdNetworkSettings(network.record, networkSettings, network.file.string(), true);
}

}  // namespace content
