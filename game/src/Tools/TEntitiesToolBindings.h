#pragma once
// What the remote desktop's "Entities Editor" menu item offers and does: entering and leaving the
// editor, and saving the level's entities. The offer is computed at every request from the tool's
// mode; the functions answer only for objects of the entities tool's type.
#include "qot/bindings/TBindManager.h"

namespace qoz::game {

struct TEntitiesToolBindings {
  // In editor mode "Leave Editor" then "Save", otherwise "Enter Editor"; each with an empty table.
  static bool GetActions(u32 type, CPropTable& out, const void* object);
  // Action names compare without regard to case. "Save" answers false when the tool has no level.
  static bool DoAction(u32 type, CPropTable& params, void* object, const qot::HashStringNS& name);
};

// The holder the tool registers for its own type while it is initialised.
qot::TMethodHolder MakeEntitiesToolMethodHolder();

}  // namespace qoz::game
