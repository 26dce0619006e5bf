// Opening the store on any bytes: a damaged file is set aside and a fresh store works; nothing
// else happens (no crash, no hang, no lost file).
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/store.h"
#include "tests/fuzz/fuzz_target.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path dir = fs::temp_directory_path() / ("junction-store-fuzz-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "store.db";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    std::string problem;
    std::unique_ptr<engine::SqliteStore> store = engine::SqliteStore::Open(file, &problem);
    store->onError = [](const std::string&) {};
    store->GetInt("Level");
    store->SetInt("Level", 7);
    if (store->GetInt("Level") != 7) fuzz::Broken("a fresh write did not read back");
  } catch (const std::runtime_error&) {
    // The file could not be read at all; it stays where it is, untouched.
  }
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.path().filename().string().starts_with("store.db");
  if (size > 0 && files == 0) fuzz::Broken("the store file was lost");
  fs::remove_all(dir);
  return 0;
}
