#pragma once
// The difficulty report: the bot's plays over many seeds, gathered per level (win rate, seconds to
// win, taps, what failed it, coins), with the levels that fall out of the curve marked; written as
// one self-contained HTML page (a table and inline SVG charts) or as JSON.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/autoplay.h"

namespace report {

// One seed's run: the bot's table.
struct SeedRun {
  unsigned seed = 0;
  std::vector<content::Autoplay::Attempt> plays;
};

nlohmann::json AttemptJson(const content::Autoplay::Attempt& play);
content::Autoplay::Attempt AttemptFromJson(const nlohmann::json& json);

// The report's data: per level and per seed.
// `style` names how the bot played (bold or careful).
nlohmann::json Gather(const std::vector<SeedRun>& runs, int levels, double seconds, const std::string& style = "bold");
std::string Html(const nlohmann::json& data);

}  // namespace report
