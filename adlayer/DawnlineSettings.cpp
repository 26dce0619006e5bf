/*
 * Turns the settings JSON into DawnlineSettings and its nested AdSettings, checking names, kinds
 * and ranges on the way. Both from_json overloads and the strict start-up check run through the
 * same readers, and the everyField flag decides whether a missing field is an error or leaves the
 * target's value alone. At each level the known names are checked first, then a Fields helper
 * copies the values one by one. Errors leave as exceptions, so a caller that catches one may hold
 * a partly filled record.
 */
#include "adlayer/DawnlineSettings.h"

#include <nlohmann/json.hpp>

#include "platform/engine.h"

namespace Corvane {

namespace {

using engine::ContentReader;
using nlohmann::json;

// Reads the fields of one record: each present field is checked, a missing one keeps the new
// record's value unless every field is required.
class Fields {
 public:
  Fields(const ContentReader& reader, bool everyField) : r_(reader), everyField_(everyField) {}

  // False means that the caller must leave its target untouched, which is how the defaults in the
  // class definitions survive a sparse record.
  bool Present(const char* name) const {
    if (r_.Has(name)) return true;
    if (everyField_) r_.Field(name);  // names the missing field
    return false;
  }
  void Read(const char* name, bool& out) const {
    if (Present(name)) out = r_.Bool(name);
  }
  void Read(const char* name, std::string& out) const {
    if (Present(name)) out = r_.String(name);
  }
  void Read(const char* name, int& out, int min, int max) const {
    if (Present(name)) out = r_.Int(name, min, max);
  }
  void Read(const char* name, float& out, float min, float max) const {
    if (Present(name)) out = r_.Number(name, min, max);
  }
  template <class Enum>
  void ReadEnum(const char* name, Enum& out, std::initializer_list<int> allowed, const char* expected) const {
    // The cast accepts any integer, so the allowed list is what keeps values without an enumerator
    // out. A new enumerator has to be added to that list and to the expected text.
    if (Present(name)) out = static_cast<Enum>(r_.OneOf(name, allowed, expected));
  }

 private:
  // Held by reference, so the reader must outlive this helper.
  const ContentReader& r_;
  bool everyField_;
};

constexpr int kLongestOffset = 10000;  // canvas units, far past any screen

void ReadAdSettings(const ContentReader& r, AdSettings& s, bool everyField) {
  // Runs before any value is read, so a misspelled name fails here instead of silently leaving a
  // default. A new field needs an entry here as well as a Read below.
  r.AllowOnly({"initializeOnLoad", "showBannerOnLoad", "adInitializationOrder", "delay", "interstitialInterval",
               "bannerPosition", "iOS_has_IS", "iOS_IS_AdUnitID", "iOS_has_RV", "iOS_RV_AdUnitID", "iOS_has_BN",
               "iOS_BN_AdUnitID", "AOS_has_IS", "AOS_IS_AdUnitID", "AOS_has_RV", "AOS_RV_AdUnitID", "AOS_has_BN",
               "AOS_BN_AdUnitID", "hasAudioAd", "audioAdAPIKey_Android", "audioAdAPIKey_iOS", "storeID",
               "audioAdLogoAnchor", "audioAdLogoOffset", "audioAdLogoSize"});
  const Fields f(r, everyField);
  f.Read("initializeOnLoad", s.initializeOnLoad);
  f.Read("showBannerOnLoad", s.showBannerOnLoad);
  // The numbers are the octal orders written in decimal: 0124 is 64 + 16 + 4 = 84, banner, then
  // interstitial, then rewarded.
  f.ReadEnum("adInitializationOrder", s.adInitializationOrder, {161, 140, 273, 266, 84, 98},
             "one of 161, 140, 273, 266, 84, 98");
  f.Read("delay", s.delay, 0, 10);
  f.Read("interstitialInterval", s.interstitialInterval, 5, 120);
  f.ReadEnum("bannerPosition", s.bannerPosition, {0, 1, 2, 3, 4, 5, 6, 7, 8}, "a banner position from 0 to 8");
  f.Read("iOS_has_IS", s.iOS_has_IS);
  f.Read("iOS_IS_AdUnitID", s.iOS_IS_AdUnitID);
  f.Read("iOS_has_RV", s.iOS_has_RV);
  f.Read("iOS_RV_AdUnitID", s.iOS_RV_AdUnitID);
  f.Read("iOS_has_BN", s.iOS_has_BN);
  f.Read("iOS_BN_AdUnitID", s.iOS_BN_AdUnitID);
  f.Read("AOS_has_IS", s.AOS_has_IS);
  f.Read("AOS_IS_AdUnitID", s.AOS_IS_AdUnitID);
  f.Read("AOS_has_RV", s.AOS_has_RV);
  f.Read("AOS_RV_AdUnitID", s.AOS_RV_AdUnitID);
  f.Read("AOS_has_BN", s.AOS_has_BN);
  f.Read("AOS_BN_AdUnitID", s.AOS_BN_AdUnitID);
  f.Read("hasAudioAd", s.hasAudioAd);
  f.Read("audioAdAPIKey_Android", s.audioAdAPIKey_Android);
  f.Read("audioAdAPIKey_iOS", s.audioAdAPIKey_iOS);
  f.Read("storeID", s.storeID);
  f.ReadEnum("audioAdLogoAnchor", s.audioAdLogoAnchor, {0, 1, 2, 3, 4, 5, 6, 7, 8}, "a logo anchor from 0 to 8");
  if (f.Present("audioAdLogoOffset")) {
    const ContentReader offset = r.Child("audioAdLogoOffset");
    offset.AllowOnly({"x", "y"});
    // The nested record follows the same strictness: {"x": 20} alone gives (20, 150) when fields
    // may be missing, and is an error when every field is required.
    const Fields o(offset, everyField);
    o.Read("x", s.audioAdLogoOffset.x, -kLongestOffset, kLongestOffset);
    o.Read("y", s.audioAdLogoOffset.y, -kLongestOffset, kLongestOffset);
  }
  f.Read("audioAdLogoSize", s.audioAdLogoSize, 1, 2048);
}

}  // namespace

void ReadDawnlineSettings(const json& j, DawnlineSettings& s, const std::string& file, bool everyField) {
  const ContentReader r(file, j);
  r.AllowOnly({"type", "verboseLogging", "adSettings", "companyLogo", "gameSceneName"});
  const Fields f(r, everyField);
  f.Read("verboseLogging", s.verboseLogging);
  // Filled apart from the target and swapped in once complete, so a bad ad field leaves the old
  // s.adSettings in place. Being a new object, it takes missing fields from the defaults, not from
  // the old record, and holders of the old pointer do not see the new values.
  auto ad = std::make_shared<AdSettings>();
  if (f.Present("adSettings")) ReadAdSettings(r.Child("adSettings"), *ad, everyField);
  s.adSettings = std::move(ad);
  f.Read("companyLogo", s.companyLogo);
  f.Read("gameSceneName", s.gameSceneName);
  // Present() is satisfied by an empty string, so the strict check tests for one separately; the
  // lenient path lets it through.
  if (everyField && s.gameSceneName.empty()) r.Fail("gameSceneName", "the name of the scene the splash loads");
}

void from_json(const json& j, AdSettings& s) {
  // Checked by hand because this record arrives without its parent, and the message has to say
  // which record was wrong.
  if (!j.is_object()) throw engine::ContentError("adSettings: expected an object, not " + engine::Written(j));
  ReadAdSettings(ContentReader("", j, "adSettings"), s, false);
}

void from_json(const json& j, DawnlineSettings& s) { ReadDawnlineSettings(j, s, "", false); }

}  // namespace Corvane
