#include "GuiControls/ChooserSources.h"

#include "qot/dtl/map.h"

namespace qoz::game {
namespace {

// Only ever read: no module of the game creates it or enters a source.
dtl::map<qot::HashStringNS, TProviderEntry>* gChooserSources = nullptr;

}  // namespace

void* FindChooserSource(const qot::HashStringNS& name) {
  if (name.IsEmpty() || !gChooserSources) return nullptr;
  const TProviderEntry* entry = gChooserSources->get(name);
  return entry ? entry->mSource : nullptr;
}

}  // namespace qoz::game
