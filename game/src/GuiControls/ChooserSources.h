#pragma once
// Where a slider chooser may look for an outside source of its options, by name. Nothing in the game
// offers one: the registry is never made, every lookup answers null, and a chooser reads its options
// from its layout entry.
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

struct TProviderEntry {
  void* mSource = nullptr;
  u32 mExtra = 0;
};

// Null for an empty name or while no registry exists.
void* FindChooserSource(const qot::HashStringNS& name);

}  // namespace qoz::game
