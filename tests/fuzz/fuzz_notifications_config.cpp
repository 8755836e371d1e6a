// The notifications configuration as the notifications module reads it (the game's document or the
// copy downloaded from the game services): located-notification definitions with their conditions,
// pop-up parameters and links, read twice (the copy replacing the data's definitions), then every
// location checked, the conditions' state saved and read back.
#include <cstddef>
#include <cstdint>

#include "Modules/Notifications/CNotificationsGameModule.h"
#include "FuzzGameDocument.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

using namespace qoz;

namespace {
u32 RefTime() { return 1700000000u; }
u32 Launches() { return 7; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes document;
  if (!fuzzres::ReadGameDocument(data, size, document)) return 0;
  game::CLocatedNotificationCondition::SetSources({&RefTime, &Launches});
  {
    game::CNotificationsGameModule module;
    const resLock root(&document);
    module.LoadConfiguration(root);
    module.LoadConfiguration(root);
    for (game::CLocatedNotification* notification : module.GetLocatedNotifications()) {
      for (u32 i = 0; i < notification->GetLocationCount(); ++i)
        if (game::CLocationNotifications* location = module.FindLocation(notification->GetLocation(i)))
          while (location->SelectNext()) location->Show();
    }
    res::EditRes tree;
    res::CEditResRef saved = tree.GetRoot();
    if (saved.SetType(res::TYPE_DICT)) {
      module.GetData().Save(saved);
      res::CRes flat;
      if (res::EditRes::ToRes(tree, flat)) module.GetData().Load(resLock(&flat));
    }
  }
  game::CLocatedNotificationCondition::SetSources({});
  return 0;
}
