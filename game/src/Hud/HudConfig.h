#pragma once
// Reading an element's keys whose value may be a HUD parameter reference.
#include "Hud/CHUDElement.h"

namespace qoz::game {

// The key's value, a parameter reference resolved from the parameters.
inline resLock HUDConfigured(const resLock& config, const char* key, const resLock& parameters) {
  const resLock value = config.DictFind(key);
  resLock resolved;
  return CHUDElement::ResolveParam(value, parameters, resolved) ? resolved : value;
}

}  // namespace qoz::game
