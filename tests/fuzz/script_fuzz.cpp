// Input scripts: any text parses into commands with sound times or gives one error line.
#include <cmath>

#include "engine/app/script.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const engine::ScriptParseResult result = engine::ParseScript(fuzz::Text(data, size), "script.txt");
  if (!result.Ok()) {
    if (result.error.rfind("script.txt:", 0) != 0) fuzz::Broken("an error that names no line");
    return 0;
  }
  double last = 0;
  for (const engine::ScriptCommand& command : result.commands) {
    if (!std::isfinite(command.time) || command.time < last) fuzz::Broken("times out of order");
    last = command.time;
  }
  return 0;
}
