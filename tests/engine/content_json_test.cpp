// The quick reader of content files: every file the game ships reads through it into the very
// document the full JSON parser builds, and whatever it is not sure of goes to the full parser, so
// a faulty file still gets the full parser's message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/content_file.h"
#include "tests/engine/store_test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Equal values of the same kinds all the way down: 1, 1u and 1.0 compare equal as JSON, not here.
void ExpectSameDocument(const json& quick, const json& full, const std::string& where) {
  ASSERT_EQ(quick.type(), full.type()) << where << ": " << quick.dump() << " against " << full.dump();
  if (quick.is_structured()) {
    ASSERT_EQ(quick.size(), full.size()) << where;
    auto q = quick.begin();
    for (auto f = full.begin(); f != full.end(); ++f, ++q) {
      if (quick.is_object()) {
        ASSERT_EQ(q.key(), f.key()) << where;
      }
      ExpectSameDocument(*q, *f, where + (quick.is_object() ? "." + f.key() : "[]"));
    }
  } else {
    EXPECT_EQ(quick.dump(), full.dump()) << where;
  }
}

TEST(ContentJson, EveryShippedFileReadsQuicklyAsTheFullParserReadsIt) {
  std::vector<fs::path> files;
  for (const fs::path& folder : {fs::path(JUNCTION_CONTENT_DIR), fs::path(JUNCTION_CONTENT_DIR) / "levels",
                                 fs::path(JUNCTION_CONTENT_DIR) / "resources"})
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".json") files.push_back(entry.path());
  ASSERT_GE(files.size(), 100u);
  for (const fs::path& file : files) {
    const std::string text = store_test::ReadBytes(file);
    const std::optional<json> quick = engine::QuickParseContentJson(text);
    ASSERT_TRUE(quick) << file << " was left to the full parser";
    ExpectSameDocument(*quick, json::parse(text), file.filename().string());
  }
}

TEST(ContentJson, TheEdgesOfTheGrammarReadAsTheFullParserReadsThem) {
  for (const char* text : {
           "{}", "[]", " \t\r\n[ [ ], { } ]\n", "true", "false", "null", "\"\"", "0", "-0", "-0.0", "7",
           "-7", "999999999999999999", "-999999999999999999", "0.5", "-2.25e-3", "1E+2", "1e2", "3.14159265358979",
           "4.9e-324", "1.7976931348623157e308", R"("\"\\\/\b\f\n\r\t")", R"({"b": 1, "a": [1, 2.0, "x"]})",
           R"({"twice": 1, "twice": {"at last": true}})", R"({"text with spaces": "and } ] , : in it"})"}) {
    const std::optional<json> quick = engine::QuickParseContentJson(text);
    ASSERT_TRUE(quick) << text;
    ExpectSameDocument(*quick, json::parse(text), text);
  }
}

TEST(ContentJson, AFaultOrARareFormIsLeftToTheFullParser) {
  std::string deep(100, '[');
  deep += std::string(100, ']');
  for (const std::string& text : std::vector<std::string>{
           // faults
           "{", "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\":1,}", "{a:1}", "01", "1.", ".5", "+1", "-", "1e", "tru", "nul",
           "NaN", "[] x", "{} {}", "/* note */ {}", "\"open", "\"tab\tinside\"", "\"bad \\x escape\"",
           std::string("[1]\0", 4),
           // forms the full parser reads, and ranges and words of its own
           "\xEF\xBB\xBF{}", "\"caf\xC3\xA9\"", "\"\\u0041\"", "1234567890123456789", "-1234567890123456789",
           "18446744073709551616", "1e400", "-1e400", "1e-400", deep}) {
    EXPECT_FALSE(engine::QuickParseContentJson(text)) << text;
  }
}

}  // namespace
