#pragma once
// Content files (levels, the car catalogue, settings assets): reading them whole and checking
// their fields. Every complaint is one line that names the file, the field and what was expected,
// and echoes a wrong value as it was written. Numbers are range-checked as 64-bit integers or
// doubles before they are narrowed, so 4294967297 never reads as 1 nor 1e308 as inf.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

struct ContentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The text of a content file; a folder, a missing or an unreadable file throws ContentError.
std::string ReadContentText(const std::filesystem::path& file);
// The JSON document of `text`; `name` is the file named in errors. A syntax error names its line
// and column, an empty text says "empty".
nlohmann::json ParseContentJson(std::string_view text, const std::string& name);
// The document of a well-formed `text` read by the quick reader ParseContentJson tries first; null
// where it leaves the text to the full parser (any fault, and the rare forms it does not read).
std::optional<nlohmann::json> QuickParseContentJson(std::string_view text);
// ReadContentText, then ParseContentJson.
nlohmann::json ReadContentJson(const std::filesystem::path& file);

// A value as it stands in the file, for messages: numbers and literals as written, text quoted,
// lists and objects shortened.
std::string Written(const nlohmann::json& value);

// Reads the fields of one JSON object of a content file. `path` is where the object sits in the
// file ("enemyLanes[1]"); fields are named by their full path.
class ContentReader {
 public:
  ContentReader(std::string file, const nlohmann::json& node, std::string path = "");

  [[noreturn]] void Fail(std::string_view field, std::string_view expected) const;
  // Fail with the wrong value echoed: "expected <expected>, not <value>".
  [[noreturn]] void FailValue(std::string_view field, std::string_view expected, const nlohmann::json& value) const;

  // The object must hold no field beyond `known`: a typo such as "barier" is named.
  void AllowOnly(std::initializer_list<std::string_view> known) const;
  bool Has(std::string_view name) const;
  const nlohmann::json& Field(std::string_view name) const;  // "missing" when absent

  bool Bool(std::string_view name) const;
  std::string String(std::string_view name) const;
  // A finite number from lo to hi, checked as a double before it becomes a float.
  float Number(std::string_view name, double lo, double hi) const;
  double Double(std::string_view name, double lo, double hi) const;
  // A whole number from lo to hi, checked as a 64-bit value before it is narrowed.
  int64_t Integer(std::string_view name, int64_t lo, int64_t hi) const;
  int Int(std::string_view name, int lo, int hi) const { return static_cast<int>(Integer(name, lo, hi)); }
  // One of `allowed`, as a whole number; `expected` says what in words.
  int OneOf(std::string_view name, std::initializer_list<int> allowed, std::string_view expected) const;
  const nlohmann::json& Array(std::string_view name, size_t minSize, size_t maxSize) const;

  // Readers of a nested object and of the index-th element of a list field.
  ContentReader Child(std::string_view name) const;
  ContentReader Element(std::string_view name, size_t index) const;
  // The same checks on a bare value at `field` (a list element that is a number, for instance).
  static double NumberValue(const ContentReader& at, std::string_view field, const nlohmann::json& value, double lo,
                            double hi);

  const std::string& File() const { return file_; }
  std::string Join(std::string_view field) const;

 private:
  std::string file_;
  const nlohmann::json& node_;
  std::string path_;
};

}  // namespace engine
