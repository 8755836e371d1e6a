#pragma once
// Reading an element's keys whose value may be a HUD parameter reference.
#include <cmath>

#include "Hud/CHUDElement.h"

namespace qoz::game {

// The key's value, a parameter reference resolved from the parameters.
inline resLock HUDConfigured(const resLock& config, const char* key, const resLock& parameters) {
  const resLock value = config.DictFind(key);
  resLock resolved;
  return CHUDElement::ResolveParam(value, parameters, resolved) ? resolved : value;
}

// Two numbers, (0, 0) when absent or not finite.
inline GVec2<float> HUDReadPair(const resLock& value) {
  const GVec2<float> v = value.AsVec2(GVec2<float>(0.0f, 0.0f));
  return std::isfinite(v.x) && std::isfinite(v.y) ? v : GVec2<float>(0.0f, 0.0f);
}

// A stat shown as a count: truncated, 0 when not finite, within 32 bits.
inline s32 HUDStatCount(float v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483520.0f) return INT32_MIN + 1;
  return s32(v);
}

}  // namespace qoz::game
