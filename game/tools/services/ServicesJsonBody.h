#pragma once
// What the ad-network and offer-wall services read of a request's JSON body: the parsed object
// (freed with the holder), texts shorter than a bound and whole numbers within one. Member names
// are matched without regard to letter case.
#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>
#include <string>

namespace quill::services {

struct TJsonBody {
  cJSON* json;
  explicit TJsonBody(const std::string& text) : json(cJSON_ParseWithLength(text.data(), text.size())) {}
  ~TJsonBody() { cJSON_Delete(json); }
  TJsonBody(const TJsonBody&) = delete;
  TJsonBody& operator=(const TJsonBody&) = delete;
  bool IsObject() const { return cJSON_IsObject(json); }
};

// The member's text when it is a string shorter than max bytes; null otherwise.
inline const char* BodyText(const cJSON* body, const char* name, size_t max) {
  const cJSON* item = cJSON_GetObjectItem(body, name);
  if (!cJSON_IsString(item) || !item->valuestring) return nullptr;
  return std::strlen(item->valuestring) < max ? item->valuestring : nullptr;
}

// The member as a whole number from lo to hi; false for anything else (absent included).
inline bool BodyWhole(const cJSON* body, const char* name, double lo, double hi, double& out) {
  const cJSON* item = cJSON_GetObjectItem(body, name);
  if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble) || item->valuedouble < lo ||
      item->valuedouble > hi || item->valuedouble != std::floor(item->valuedouble))
    return false;
  out = item->valuedouble;
  return true;
}

}  // namespace quill::services
