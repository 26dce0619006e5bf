#include "adlayer/DawnlineSettings.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/engine.h"

namespace Corvane {

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& field, const std::string& expected) {
  throw std::runtime_error(field + ": expected " + expected);
}

const json* Field(const json& j, const char* name) {
  auto it = j.find(name);
  return it == j.end() ? nullptr : &*it;
}

void Read(const json& j, const char* name, bool& out) {
  if (const json* v = Field(j, name)) {
    if (!v->is_boolean()) Fail(name, "true or false");
    out = v->get<bool>();
  }
}

void Read(const json& j, const char* name, std::string& out) {
  if (const json* v = Field(j, name)) {
    if (!v->is_string()) Fail(name, "a text");
    out = v->get<std::string>();
  }
}

void Read(const json& j, const char* name, int& out) {
  if (const json* v = Field(j, name)) {
    if (!v->is_number_integer()) Fail(name, "a whole number");
    out = v->get<int>();
  }
}

void Read(const json& j, const char* name, float& out, float min, float max) {
  if (const json* v = Field(j, name)) {
    if (!v->is_number()) Fail(name, "a number");
    const float value = v->get<float>();
    if (value < min || value > max) Fail(name, "a number from " + engine::ToText(min) + " to " + engine::ToText(max));
    out = value;
  }
}

template <class Enum>
void ReadEnum(const json& j, const char* name, Enum& out, std::initializer_list<int> allowed, const char* expected) {
  if (const json* v = Field(j, name)) {
    if (!v->is_number_integer()) Fail(name, expected);
    const int value = v->get<int>();
    for (int a : allowed)
      if (a == value) {
        out = static_cast<Enum>(value);
        return;
      }
    Fail(name, expected);
  }
}

}  // namespace

void from_json(const json& j, AdSettings& s) {
  if (!j.is_object()) Fail("adSettings", "an object");
  Read(j, "initializeOnLoad", s.initializeOnLoad);
  Read(j, "showBannerOnLoad", s.showBannerOnLoad);
  ReadEnum(j, "adInitializationOrder", s.adInitializationOrder, {161, 140, 273, 266, 84, 98},
           "one of 161, 140, 273, 266, 84, 98");
  Read(j, "delay", s.delay, 0, 10);
  Read(j, "interstitialInterval", s.interstitialInterval, 5, 120);
  ReadEnum(j, "bannerPosition", s.bannerPosition, {0, 1, 2, 3, 4, 5, 6, 7, 8}, "a banner position from 0 to 8");
  Read(j, "iOS_has_IS", s.iOS_has_IS);
  Read(j, "iOS_IS_AdUnitID", s.iOS_IS_AdUnitID);
  Read(j, "iOS_has_RV", s.iOS_has_RV);
  Read(j, "iOS_RV_AdUnitID", s.iOS_RV_AdUnitID);
  Read(j, "iOS_has_BN", s.iOS_has_BN);
  Read(j, "iOS_BN_AdUnitID", s.iOS_BN_AdUnitID);
  Read(j, "AOS_has_IS", s.AOS_has_IS);
  Read(j, "AOS_IS_AdUnitID", s.AOS_IS_AdUnitID);
  Read(j, "AOS_has_RV", s.AOS_has_RV);
  Read(j, "AOS_RV_AdUnitID", s.AOS_RV_AdUnitID);
  Read(j, "AOS_has_BN", s.AOS_has_BN);
  Read(j, "AOS_BN_AdUnitID", s.AOS_BN_AdUnitID);
  Read(j, "hasAudioAd", s.hasAudioAd);
  Read(j, "audioAdAPIKey_Android", s.audioAdAPIKey_Android);
  Read(j, "audioAdAPIKey_iOS", s.audioAdAPIKey_iOS);
  Read(j, "storeID", s.storeID);
  ReadEnum(j, "audioAdLogoAnchor", s.audioAdLogoAnchor, {0, 1, 2, 3, 4, 5, 6, 7, 8}, "a logo anchor from 0 to 8");
  if (const json* offset = Field(j, "audioAdLogoOffset")) {
    if (!offset->is_object()) Fail("audioAdLogoOffset", "an object with whole numbers x and y");
    Read(*offset, "x", s.audioAdLogoOffset.x);
    Read(*offset, "y", s.audioAdLogoOffset.y);
  }
  Read(j, "audioAdLogoSize", s.audioAdLogoSize);
}

void from_json(const json& j, DawnlineSettings& s) {
  Read(j, "verboseLogging", s.verboseLogging);
  auto ad = std::make_shared<AdSettings>();
  if (const json* v = Field(j, "adSettings")) from_json(*v, *ad);
  s.adSettings = std::move(ad);
  Read(j, "companyLogo", s.companyLogo);
  Read(j, "gameSceneName", s.gameSceneName);
}

}  // namespace Corvane
