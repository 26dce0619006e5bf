/*
 * Turns the bot's plays into statistics per level and draws them as a web page. Gather tallies
 * each play under its level, fits a never-rising curve through the win rates, marks the levels
 * that stray from it and returns one JSON object. Html works from that object alone, so the key
 * names are the contract between the two, and a key read with at() has to be there. AttemptJson
 * and AttemptFromJson are a matching pair that carries a single play through text and back. No
 * function here keeps state between calls.
 */
#include "tools/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace report {

using nlohmann::json;

namespace {

// Farther than this from the smooth falling curve, a level's win rate is out of the curve.
constexpr double kOutOfCurve = 0.1;
// Gather looks these texts up in a level's tally and Html reads each by name for its own column,
// so a change here needs one in Html too. A failure with a text not listed here is tallied but
// does not reach the output.
const char* const kCauses[] = {"computer car", "walker", "other"};

// Interpolates between the two sorted values around position q * (size - 1). For {10, 20, 40} and
// q = 0.25 the position is 0.5, halfway from 10 to 20, which gives 15. The vector is taken by
// value, so sorting leaves the caller's order alone. An empty list gives 0, which a caller cannot
// tell from a real 0. q must lie between 0 and 1.
double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const size_t low = static_cast<size_t>(std::floor(at));
  // Held to the last index for q = 1 and for a single value, where low + 1 would be past the end.
  const size_t high = std::min(values.size() - 1, low + 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// The closest never-rising curve to the win rates, weighted by plays (pooling adjacent violators).
std::vector<double> FallingFit(const std::vector<double>& rates, const std::vector<double>& weights) {
  // A run of neighbouring levels that share one fitted value, sum / weight. The sum is of rate
  // times weight, so two blocks merge by plain addition.
  struct Block {
    double sum, weight;
    size_t count;
  };
  std::vector<Block> blocks;
  for (size_t i = 0; i < rates.size(); ++i) {
    blocks.push_back({rates[i] * weights[i], weights[i], 1});
    // A merge can lift the last block above the one before it, so the check goes on backwards
    // until the values fall again. With equal weights, 0.9, 0.4, 0.8 first keeps 0.9 and 0.4
    // apart; 0.8 then merges with 0.4 into 0.6, and 0.9 >= 0.6 ends the loop. The fit is 0.9, 0.6,
    // 0.6. Weights must be above zero, since each comparison divides by them.
    while (blocks.size() > 1) {
      const Block& last = blocks.back();
      const Block& before = blocks[blocks.size() - 2];
      if (before.sum / before.weight >= last.sum / last.weight) break;
      // Built before pop_back, which destroys the block that `last` refers to.
      Block merged{before.sum + last.sum, before.weight + last.weight, before.count + last.count};
      blocks.pop_back();
      blocks.back() = merged;
    }
  }
  std::vector<double> fit;
  // The counts add up to the number of rates, so fit[i] belongs to rates[i].
  for (const Block& b : blocks) fit.insert(fit.end(), b.count, b.sum / b.weight);
  return fit;
}

// Makes text fit to stand between tags. Single quotes pass through unchanged, so the result does
// not suit the single-quoted attributes that Html writes.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

std::string Fixed(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
  return buffer;
}

}  // namespace

// The keys must stay the same as those in AttemptFromJson: a seed's process writes its plays with
// this function and the parent reads them back with the other.
json AttemptJson(const content::Autoplay::Attempt& play) {
  return {{"level", play.level},  {"completed", play.completed}, {"crossed", play.crossed},
          {"seconds", play.seconds}, {"taps", play.taps},        {"coins", play.coins},
          {"failedBy", play.failedBy}};
}

// at() throws when a key is missing, and the conversion throws when a value has the wrong type, so
// a damaged play does not pass as a default one.
content::Autoplay::Attempt AttemptFromJson(const json& j) {
  content::Autoplay::Attempt a;
  a.level = j.at("level");
  a.completed = j.at("completed");
  a.crossed = j.at("crossed");
  a.seconds = j.at("seconds");
  a.taps = j.at("taps");
  a.coins = j.at("coins");
  a.failedBy = j.at("failedBy");
  return a;
}

// Counts come from the plays themselves; `levels`, `seconds` and `style` are only copied into the
// result. A level played several times, in one run or over several seeds, adds up in a single
// entry.
json Gather(const std::vector<SeedRun>& runs, int levels, double seconds, const std::string& style) {
  struct Level {
    int plays = 0, wins = 0, taps = 0, coins = 0;
    std::vector<double> winSeconds;
    std::map<std::string, int> failedBy;
  };
  // Ordered by level number, which FallingFit needs, as its curve falls from each level to the
  // next. Both loops over this map also rely on the same order to match index i to a level.
  std::map<int, Level> byLevel;
  json seeds = json::array();
  for (const SeedRun& run : runs) {
    json plays = json::array();
    for (const content::Autoplay::Attempt& a : run.plays) {
      plays.push_back(AttemptJson(a));
      Level& l = byLevel[a.level];
      ++l.plays;
      l.taps += a.taps;
      l.coins += a.coins;
      if (a.completed) {
        ++l.wins;
        // Only wins are timed, so a level without one has an empty list and its quantiles come out
        // as 0.
        l.winSeconds.push_back(a.seconds);
      } else {
        ++l.failedBy[a.failedBy.empty() ? "other" : a.failedBy];
      }
    }
    seeds.push_back({{"seed", run.seed}, {"plays", std::move(plays)}});
  }

  std::vector<double> rates, weights;
  for (const auto& [number, l] : byLevel) {
    // An entry exists only once a play has been counted, so plays is at least 1 and neither this
    // division nor those in FallingFit meet a zero.
    rates.push_back(static_cast<double>(l.wins) / l.plays);
    weights.push_back(l.plays);
  }
  const std::vector<double> fit = FallingFit(rates, weights);
  std::map<int, double> rateOf;
  json perLevel = json::array();
  size_t i = 0;
  for (const auto& [number, l] : byLevel) {
    const double rate = rates[i];
    rateOf[number] = rate;
    json failed = json::object();
    for (const char* cause : kCauses) failed[cause] = l.failedBy.count(cause) ? l.failedBy.at(cause) : 0;
    std::string why;
    // The distance from the curve is tested first, and the level five before only when that
    // passes. With rates 0.9, 0.4, 0.8 over equal plays the fit is 0.9, 0.6, 0.6: the second level
    // is 0.2 under it and marked harder, the third 0.2 over it and marked easier. An empty text
    // means the level is not marked. The 1e-9 keeps rounding from making equal rates differ.
    if (std::abs(rate - fit[i]) > kOutOfCurve)
      why = rate < fit[i] ? "harder than the curve around it" : "easier than the curve around it";
    else if (rateOf.count(number - 5) && rate > rateOf[number - 5] + 1e-9)
      why = "easier than level " + std::to_string(number - 5);
    perLevel.push_back({{"level", number},
                        {"plays", l.plays},
                        {"wins", l.wins},
                        {"winRate", rate},
                        {"curve", fit[i]},
                        {"outOfCurve", why},
                        {"secondsToWin",
                         {{"median", Quantile(l.winSeconds, 0.5)},
                          {"low", Quantile(l.winSeconds, 0.25)},
                          {"high", Quantile(l.winSeconds, 0.75)}}},
                        {"tapsPerPlay", static_cast<double>(l.taps) / l.plays},
                        {"failedBy", failed},
                        {"coins", l.coins}});
    ++i;
  }
  return {{"levels", levels},
          {"style", style},
          {"seeds", runs.size()},
          {"seconds", seconds},
          {"perLevel", std::move(perLevel)},
          {"runs", std::move(seeds)}};
}

// Builds each chart as strings of SVG elements and points, then joins them in the final return.
// Both charts share the sizes below and x(), so a level stands at the same place in each.
std::string Html(const json& data) {
  const json& levels = data.at("perLevel");
  const size_t n = levels.size();
  const double width = 900, height = 240, left = 48, bottom = 28, top = 12;
  // With 30 levels a slot is (900 - 48 - 10) / 30, about 28 units, and x() gives its middle.
  // Without levels the 1 avoids a division by zero.
  const double slot = n ? (width - left - 10) / static_cast<double>(n) : 1;
  auto x = [&](size_t i) { return left + slot * (static_cast<double>(i) + 0.5); };

  // Win rate per level as bars, the falling curve over them, the marked levels in red.
  std::string bars;
  std::string curve;
  for (size_t i = 0; i < n; ++i) {
    const json& l = levels[i];
    const double rate = l.at("winRate");
    // SVG's y grows downwards, so a bar starts at its top edge. The plot is 240 - 28 - 12 = 200
    // units high: a rate of 0.75 gives h = 150 and a top edge at y = 62.
    const double h = rate * (height - bottom - top);
    const bool marked = !l.at("outOfCurve").get<std::string>().empty();
    bars += "<rect x='" + Fixed(x(i) - slot * 0.35, 1) + "' y='" + Fixed(height - bottom - h, 1) + "' width='" +
            Fixed(slot * 0.7, 1) + "' height='" + Fixed(h, 1) + "' class='" + (marked ? "bar marked" : "bar") +
            "'><title>level " + std::to_string(l.at("level").get<int>()) + ": " + Fixed(rate, 2) + "</title></rect>";
    bars += "<text x='" + Fixed(x(i), 1) + "' y='" + Fixed(height - bottom + 14, 1) + "' class='tick'>" +
            std::to_string(l.at("level").get<int>()) + "</text>";
    curve += (i ? " " : "") + Fixed(x(i), 1) + "," +
             Fixed(height - bottom - l.at("curve").get<double>() * (height - bottom - top), 1);
  }
  std::string rateAxis;
  for (double v : {0.0, 0.5, 1.0}) {
    const double y = height - bottom - v * (height - bottom - top);
    rateAxis += "<line x1='" + Fixed(left, 1) + "' x2='" + Fixed(width - 10, 1) + "' y1='" + Fixed(y, 1) + "' y2='" +
                Fixed(y, 1) + "' class='grid'/><text x='" + Fixed(left - 6, 1) + "' y='" + Fixed(y + 4, 1) +
                "' class='axis'>" + Fixed(v, 1) + "</text>";
  }

  // Seconds to win as a band from the first to the third quartile, the median as a line.
  double most = 10;
  // Starting from 10 keeps the scale above zero even when no level was won, as y() divides by it.
  for (const json& l : levels) most = std::max(most, l.at("secondsToWin").at("high").get<double>());
  // Rounds up to a full ten, so 43.2 becomes 50 and the middle grid line stands at 25.
  most = std::ceil(most / 10) * 10;
  auto y = [&](double s) { return height - bottom - s / most * (height - bottom - top); };
  std::string upper, lower, median;
  for (size_t i = 0; i < n; ++i) {
    const json& s = levels[i].at("secondsToWin");
    // The quantiles of a level without wins are 0 and would pull the band down to the axis.
    // Skipping it joins its neighbours directly.
    if (levels[i].at("wins").get<int>() == 0) continue;
    upper += Fixed(x(i), 1) + "," + Fixed(y(s.at("high")), 1) + " ";
    // Put in front, so the lower edge runs from right to left. Upper followed by lower then goes
    // once around the band, and the polygon does not cross itself.
    lower = Fixed(x(i), 1) + "," + Fixed(y(s.at("low")), 1) + " " + lower;
    median += Fixed(x(i), 1) + "," + Fixed(y(s.at("median")), 1) + " ";
  }
  std::string timeAxis;
  for (double v : {0.0, most / 2, most}) {
    timeAxis += "<line x1='" + Fixed(left, 1) + "' x2='" + Fixed(width - 10, 1) + "' y1='" + Fixed(y(v), 1) +
                "' y2='" + Fixed(y(v), 1) + "' class='grid'/><text x='" + Fixed(left - 6, 1) + "' y='" +
                Fixed(y(v) + 4, 1) + "' class='axis'>" + Fixed(v, 0) + " s</text>";
  }
  // Covers every level, including those the band skips.
  std::string ticks;
  for (size_t i = 0; i < n; ++i)
    ticks += "<text x='" + Fixed(x(i), 1) + "' y='" + Fixed(height - bottom + 14, 1) + "' class='tick'>" +
             std::to_string(levels[i].at("level").get<int>()) + "</text>";

  std::string rows;
  for (const json& l : levels) {
    const std::string why = l.at("outOfCurve");
    const json& s = l.at("secondsToWin");
    const json& f = l.at("failedBy");
    // Without a win the times are placeholder zeros, so the row shows dashes.
    const bool won = l.at("wins").get<int>() > 0;
    rows += std::string("<tr") + (why.empty() ? "" : " class='marked'") + "><td>" +
            std::to_string(l.at("level").get<int>()) + "</td><td>" + std::to_string(l.at("plays").get<int>()) +
            "</td><td>" + Fixed(l.at("winRate"), 2) + "</td><td>" + (won ? Fixed(s.at("median"), 1) : "–") +
            "</td><td>" + (won ? Fixed(s.at("low"), 1) + "–" + Fixed(s.at("high"), 1) : "–") + "</td><td>" +
            Fixed(l.at("tapsPerPlay"), 1) + "</td><td>" + std::to_string(f.at("computer car").get<int>()) +
            "</td><td>" + std::to_string(f.at("walker").get<int>()) + "</td><td>" +
            std::to_string(f.at("other").get<int>()) + "</td><td>" + std::to_string(l.at("coins").get<int>()) +
            "</td><td>" + Escape(why) + "</td></tr>\n";
  }

  const std::string svgOpen = "<svg viewBox='0 0 " + Fixed(width, 0) + " " + Fixed(height, 0) +
                              "' width='100%' role='img' xmlns='http://www.w3.org/2000/svg'>";
  // Later SVG elements cover earlier ones, hence the grid comes first in both charts. The note's
  // "0.1" and "five" are plain text and must be kept in step with kOutOfCurve and the `number - 5`
  // test in Gather.
  return "<!DOCTYPE html>\n<html lang='en'><head><meta charset='utf-8'><title>Junction: level curve</title>\n"
         "<style>body{font-family:sans-serif;margin:24px;color:#223;background:#fafbfd}h1{font-size:22px}"
         "h2{font-size:17px;margin-top:28px}table{border-collapse:collapse;font-size:13px}"
         "th,td{padding:3px 9px;border-bottom:1px solid #dde;text-align:right}th{background:#eef1f7}"
         "tr.marked td{background:#fde8e6}td:last-child{text-align:left;color:#b3261e}"
         ".bar{fill:#4a8fd8}.bar.marked{fill:#d8574a}.curve{fill:none;stroke:#223;stroke-width:1.5;"
         "stroke-dasharray:4 3}.band{fill:#9cc8f0;opacity:.7}.median{fill:none;stroke:#1b5fa8;stroke-width:2}"
         ".grid{stroke:#dde}.axis{font-size:11px;text-anchor:end;fill:#667}.tick{font-size:10px;"
         "text-anchor:middle;fill:#667}.note{color:#556;font-size:13px}</style></head><body>\n"
         "<h1>Junction: the level curve</h1>\n<p class='note'>The bot played in its " +
         Escape(data.value("style", std::string("bold"))) + " style " +
         std::to_string(data.at("levels").get<int>()) + " plays on each of " +
         std::to_string(data.at("seeds").get<int>()) + " seeds (a failed level is retried and counts again) in " +
         Fixed(data.at("seconds"), 1) +
         " s. Red marks a level whose win rate is more than 0.1 off the smooth falling curve (dashed), or above "
         "the level five before it.</p>\n<h2>Win rate per level</h2>\n" +
         svgOpen + rateAxis + bars + "<polyline points='" + curve + "' class='curve'/></svg>\n" +
         "<h2>Seconds to win (middle half as a band, the median as a line)</h2>\n" + svgOpen + timeAxis +
         "<polygon points='" + upper + lower + "' class='band'/><polyline points='" + median +
         "' class='median'/>" + ticks + "</svg>\n<h2>Per level</h2>\n<table><tr><th>level</th><th>plays</th>"
         "<th>win rate</th><th>median s to win</th><th>middle half</th><th>taps per play</th>"
         "<th>failed: computer car</th><th>walker</th><th>other</th><th>coins</th><th>out of the curve</th></tr>\n" +
         rows + "</table>\n</body></html>\n";
}

}  // namespace report
