#include "engine/core/content_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

using nlohmann::json;

std::string ReadContentText(const std::filesystem::path& file) {
  // One open, one size and as few reads as the file takes: the start reads a hundred of these.
  auto unreadable = [&file](int error) {
    return ContentError(file.string() + ": cannot be read (" + std::strerror(error) + ")");
  };
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::status(file, ec)))
      throw ContentError(file.string() + ": missing (expected a content file here)");
    throw unreadable(error);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw unreadable(errno);
  if (S_ISDIR(info.st_mode)) throw ContentError(file.string() + ": is a folder (expected a content file here)");
  std::string text;
  // The size is a hint: a file that grows or shrinks while read (or a pipe, sized 0) is read to its end.
  text.resize(S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096);
  size_t size = 0;
  for (;;) {
    if (size == text.size()) text.resize(text.size() * 2);
    const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw unreadable(errno);
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  text.resize(size);
  return text;
}

namespace {

// "line L, column C" of a byte offset into `text` (both counted from 1).
std::string Place(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The library's message without its own prefix ("[json.exception...] parse error at line 1, column 4: ").
std::string Reason(const std::string& what) {
  // A message without ": " is returned whole.
  const size_t colon = what.find(": ");
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

// ---- the quick reader ----------------------------------------------------------------------------

namespace {

// Reads strict JSON as the content files are written, into the same document the full parser
// builds, at a fraction of its cost. Whatever it is not sure of (any fault, a number past the
// plain ranges, text beyond ASCII or with a \u escape, a byte-order mark, deep nesting) it leaves
// to the full parser, so every accepted text reads exactly as the full parser reads it and every
// message about a faulty one is the full parser's.
class QuickReader {
 public:
  explicit QuickReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  std::optional<json> Document() {
    json doc;
    SkipBlanks();
    if (!Value(doc, 0)) return std::nullopt;
    SkipBlanks();
    if (at_ != end_) return std::nullopt;
    return doc;
  }

 private:
  // Deeper than this is left to the full parser, which keeps its own stack.
  static constexpr int kDeepest = 64;

  void SkipBlanks() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool Literal(std::string_view word) {
    if (static_cast<size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Value(json& out, int depth) {
    if (at_ == end_) return false;
    switch (*at_) {
      case '{': return Object(out, depth + 1);
      case '[': return Array(out, depth + 1);
      case '"': {
        std::string text;
        if (!String(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't': out = true; return Literal("true");
      case 'f': out = false; return Literal("false");
      case 'n': out = nullptr; return Literal("null");
      default: return Number(out);
    }
  }

  bool String(std::string& text) {
    ++at_;  // the opening quote
    const char* run = at_;
    for (;;) {
      if (at_ == end_) return false;
      const unsigned char c = static_cast<unsigned char>(*at_);
      if (c == '"') break;
      if (c < 0x20 || c >= 0x80) return false;
      if (c != '\\') {
        ++at_;
        continue;
      }
      text.append(run, at_);
      if (++at_ == end_) return false;
      switch (*at_) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case '/': text += '/'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        default: return false;
      }
      run = ++at_;
    }
    text.append(run, at_);
    ++at_;  // the closing quote
    return true;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? as the full parser takes it: a whole number is
  // unsigned unless it has a minus, anything with a fraction or exponent a double.
  bool Number(json& out) {
    const char* start = at_;
    const bool negative = at_ != end_ && *at_ == '-';
    if (negative) ++at_;
    auto digits = [this] {
      const char* first = at_;
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
      return static_cast<size_t>(at_ - first);
    };
    const char* whole = at_;
    const size_t wholeDigits = digits();
    if (wholeDigits == 0 || (*whole == '0' && wholeDigits > 1)) return false;
    bool plain = true;
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (digits() == 0) return false;
      plain = false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (digits() == 0) return false;
      plain = false;
    }
    if (plain) {
      // Eighteen digits always fit; longer whole numbers are the full parser's to range.
      if (wholeDigits > 18) return false;
      uint64_t value = 0;
      for (const char* d = whole; d != at_; ++d) value = value * 10 + static_cast<uint64_t>(*d - '0');
      if (negative) out = -static_cast<int64_t>(value);
      else out = value;
      return true;
    }
    double value = 0;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    const auto [end, error] = std::from_chars(start, at_, value);
    if (error != std::errc() || end != at_) return false;
#else
    // The browser's library has no from_chars for doubles; its strtod reads in the C locale.
    const std::string number(start, at_);
    char* end = nullptr;
    errno = 0;
    value = std::strtod(number.c_str(), &end);
    if (errno != 0 || end != number.c_str() + number.size()) return false;
#endif
    if (!std::isfinite(value)) return false;
    out = value;
    return true;
  }

  bool Array(json& out, int depth) {
    if (depth > kDeepest) return false;
    ++at_;
    json::array_t elements;
    SkipBlanks();
    if (at_ != end_ && *at_ == ']') {
      ++at_;
      out = json::array();
      return true;
    }
    for (;;) {
      elements.emplace_back();
      if (!Value(elements.back(), depth)) return false;
      SkipBlanks();
      if (at_ == end_) return false;
      if (*at_ == ']') break;
      if (*at_ != ',') return false;
      ++at_;
      SkipBlanks();
    }
    ++at_;
    elements.shrink_to_fit();
    out = json(std::move(elements));
    return true;
  }

  bool Object(json& out, int depth) {
    if (depth > kDeepest) return false;
    ++at_;
    out = json::object();
    json::object_t& fields = *out.get_ptr<json::object_t*>();
    SkipBlanks();
    if (at_ != end_ && *at_ == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      if (at_ == end_ || *at_ != '"') return false;
      std::string key;
      if (!String(key)) return false;
      SkipBlanks();
      if (at_ == end_ || *at_ != ':') return false;
      ++at_;
      SkipBlanks();
      // A repeated field: the last one stands, as with the full parser.
      json& value = fields[std::move(key)];
      if (!Value(value, depth)) return false;
      SkipBlanks();
      if (at_ == end_) return false;
      if (*at_ == '}') break;
      if (*at_ != ',') return false;
      ++at_;
      SkipBlanks();
    }
    ++at_;
    return true;
  }

  const char* at_;
  const char* end_;
};

}  // namespace

std::optional<json> QuickParseContentJson(std::string_view text) { return QuickReader(text).Document(); }

json ParseContentJson(std::string_view text, const std::string& name) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) throw ContentError(name + ": empty (expected JSON)");
  if (std::optional<json> doc = QuickParseContentJson(text)) return std::move(*doc);
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    // The library stops just past the character it could not use (and any blanks it skipped to it).
    size_t at = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.empty() ? 0 : text.size() - 1);
    while (at > 0 && std::isspace(static_cast<unsigned char>(text[at]))) --at;
    // An unexpected text is named where it opens.
    if (text[at] == '"' && at > 0)
      if (const size_t open = text.rfind('"', at - 1); open != std::string_view::npos) at = open;
    std::string reason = Reason(e.what());
    // Blanks and control characters at the end of the library's "last read" text say nothing.
    const std::string marker = "; last read: '";
    if (const size_t m = reason.find(marker); m != std::string::npos) {
      const size_t end = reason.find('\'', m + marker.size());
      std::string token = reason.substr(m + marker.size(), end == std::string::npos ? std::string::npos : end - m - marker.size());
      if (const size_t escaped = token.find("<U+"); escaped != std::string::npos) token.erase(escaped);
      while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back()))) token.pop_back();
      reason = reason.substr(0, m) + "; last read: '" + token + "'" + (end == std::string::npos ? "" : reason.substr(end + 1));
    }
    throw ContentError(name + ": " + Place(text, at) + ": not valid JSON: " + reason);
  } catch (const json::out_of_range& e) {
    // A number too large for a double: name where it stands.
    const std::string what = e.what();
    const size_t quote = what.find('\'');
    const std::string lexeme =
        quote == std::string::npos ? "" : what.substr(quote + 1, what.find('\'', quote + 1) - quote - 1);
    const size_t at = lexeme.empty() ? std::string_view::npos : text.find(lexeme);
    throw ContentError(name + ": " + (at == std::string_view::npos ? std::string() : Place(text, at) + ": ") +
                       "the number " + lexeme + " is too large");
  } catch (const json::exception& e) {
    throw ContentError(name + ": not valid JSON: " + Reason(e.what()));
  }
}

json ReadContentJson(const std::filesystem::path& file) { return ParseContentJson(ReadContentText(file), file.string()); }

std::string Written(const json& value) {
  if (value.is_array()) return value.empty() ? "[]" : "a list of " + std::to_string(value.size());
  if (value.is_object()) return "an object";
  // Bytes that are not valid UTF-8 are replaced; by default dump would throw here and hide the
  // error being reported.
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  // 57 bytes and the three dots make 60, the longest text returned.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// ---- the reader ---------------------------------------------------------------------------------

ContentReader::ContentReader(std::string file, const json& node, std::string path)
    : file_(std::move(file)), node_(node), path_(std::move(path)) {}

// Path "levels[2]" with field "delay" gives "levels[2].delay", while a field that starts with "["
// is attached without a dot. An empty field means the node itself.
std::string ContentReader::Join(std::string_view field) const {
  if (path_.empty()) return std::string(field);
  if (field.empty()) return path_;
  if (field.front() == '[') return path_ + std::string(field);
  return path_ + "." + std::string(field);
}

// Throws on every path, so the getters need no return after calling it.
void ContentReader::Fail(std::string_view field, std::string_view expected) const {
  const std::string where = Join(field);
  // Without a file the caller names it: "adSettings.delay: expected ...".
  if (file_.empty()) throw ContentError((where.empty() ? "" : where + ": ") + "expected " + std::string(expected));
  if (where.empty()) throw ContentError(file_ + ": expected " + std::string(expected));
  throw ContentError(file_ + ": field '" + where + "': expected " + std::string(expected));
}

void ContentReader::FailValue(std::string_view field, std::string_view expected, const json& value) const {
  Fail(field, std::string(expected) + ", not " + Written(value));
}

// Catches misspelt names, which would otherwise go unnoticed. It stops at the first unknown field
// and lists the known ones; missing fields are not its concern.
void ContentReader::AllowOnly(std::initializer_list<std::string_view> known) const {
  if (!node_.is_object()) FailValue("", "an object", node_);
  for (auto it = node_.begin(); it != node_.end(); ++it) {
    bool found = false;
    for (std::string_view k : known) found = found || k == it.key();
    if (found) continue;
    std::string list;
    for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
    const std::string field = file_.empty() ? Join(it.key()) : file_ + ": field '" + Join(it.key()) + "'";
    throw ContentError(field + " is not known (expected one of " + list + ")");
  }
}

// A node that is not an object has no fields, so this answers false where Field would throw. A
// field set to null counts as present.
bool ContentReader::Has(std::string_view name) const { return node_.is_object() && node_.contains(name); }

// The result refers into the reader's node and must not be used after that JSON is gone.
const json& ContentReader::Field(std::string_view name) const {
  if (!node_.is_object()) FailValue("", "an object", node_);
  auto it = node_.find(name);
  if (it == node_.end()) Fail(name, "a value, but it is missing");
  return *it;
}

bool ContentReader::Bool(std::string_view name) const {
  const json& v = Field(name);
  if (!v.is_boolean()) FailValue(name, "true or false", v);
  return v.get<bool>();
}

std::string ContentReader::String(std::string_view name) const {
  const json& v = Field(name);
  if (!v.is_string()) FailValue(name, "a text", v);
  return v.get<std::string>();
}

double ContentReader::NumberValue(const ContentReader& at, std::string_view field, const json& v, double lo,
                                  double hi) {
  // A stream prints 0.5 as "0.5", where std::to_string would give "0.500000".
  auto range = [&] {
    std::ostringstream text;
    text << "a number from " << lo << " to " << hi;
    return text.str();
  };
  if (!v.is_number()) at.FailValue(field, range(), v);
  const double d = v.get<double>();
  // Both limits are allowed values. NaN compares false with either, so it needs the finite check.
  if (!std::isfinite(d) || d < lo || d > hi) at.FailValue(field, range(), v);
  return d;
}

double ContentReader::Double(std::string_view name, double lo, double hi) const {
  return NumberValue(*this, name, Field(name), lo, hi);
}

float ContentReader::Number(std::string_view name, double lo, double hi) const {
  // The range is checked in double, before the value is narrowed.
  return static_cast<float>(Double(name, lo, hi));
}

int64_t ContentReader::Integer(std::string_view name, int64_t lo, int64_t hi) const {
  const json& v = Field(name);
  const std::string expected = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  // A number written as 3.0 is stored as floating point and is refused.
  if (!v.is_number_integer()) FailValue(name, expected, v);
  // Large unsigned values must be compared before conversion: 18446744073709551615 read as int64_t
  // is -1, which would pass a range of -5 to 5. The signs of `hi` and `lo` are tested first
  // because a negative limit turns into a huge unsigned number.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (hi < 0 || u > static_cast<uint64_t>(hi) || (lo > 0 && u < static_cast<uint64_t>(lo))) FailValue(name, expected, v);
    return static_cast<int64_t>(u);
  }
  const int64_t i = v.get<int64_t>();
  if (i < lo || i > hi) FailValue(name, expected, v);
  return i;
}

int ContentReader::OneOf(std::string_view name, std::initializer_list<int> allowed, std::string_view expected) const {
  const json& v = Field(name);
  // Compared as 64-bit values, so 4294967297 never matches 1.
  if (v.is_number_integer() && (v.is_number_unsigned() ? v.get<uint64_t>() <= INT64_MAX : true)) {
    // Unsigned values above INT64_MAX do not get here and fail below, as do fractions and other
    // types.
    const int64_t value = v.get<int64_t>();
    for (int a : allowed)
      if (a == value) return a;
  }
  FailValue(name, expected, v);
}

const json& ContentReader::Array(std::string_view name, size_t minSize, size_t maxSize) const {
  const json& v = Field(name);
  if (!v.is_array()) FailValue(name, "a list", v);
  // Both sizes are allowed, so 1 to 8 accepts a list of 8 and refuses an empty one.
  if (v.size() < minSize || v.size() > maxSize)
    Fail(name, "a list of " + std::to_string(minSize) + " to " + std::to_string(maxSize) + " entries, not " +
                   std::to_string(v.size()));
  return v;
}

ContentReader ContentReader::Child(std::string_view name) const {
  const json& v = Field(name);
  if (!v.is_object()) FailValue(name, "an object", v);
  return ContentReader(file_, v, Join(name));
}

ContentReader ContentReader::Element(std::string_view name, size_t index) const {
  // The index must be below the size of the list, as checked through Array; past the end, at()
  // throws the library's own exception, not a ContentError. Element 2 of "cars" gets the path
  // "cars[2]".
  return ContentReader(file_, Field(name).at(index), Join(name) + "[" + std::to_string(index) + "]");
}

}  // namespace engine
