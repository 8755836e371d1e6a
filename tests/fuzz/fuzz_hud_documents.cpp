// The HUD's documents as the game reads them: a HUD resource (its base, layout and masks name files
// that all answer with the same bytes), its element configurations with sprites, sizes and the multi
// control's children, and the saved positions of "HUDDataProvider" from the profile save.
#include <cstdint>

#include "FuzzResDocument.h"
#include "FuzzResRuntime.h"
#include "Game/CChannel.h"
#include "Hud/CHUD.h"
#include "Hud/CHUDLayoutProvider.h"
#include "Hud/HudMessages.h"
#include "Hud/OverlayMessages.h"
#include "Level/LevelMessages.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

using namespace qoz;

namespace {
fuzz::COneFileSystem gFiles;
bool Start() { return fuzz::StartResources(gFiles); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  {
    game::CChannel level("Level");
    game::CChannel controls("Controls");
    game::CHUD hud(&level);
    level.SendMessage(game::TMsgSetControlsChannel{&controls});
    hud.Load(qot::HashStringNS("default"), resFileId("mem/hud"));
    level.SendMessage(game::TMsgOnPostUpdateHUD{33});
    // The overlays' fades and bars run with whatever times their configurations gave.
    level.SendMessage(game::TMsgFadeScreen{1, 0.0f, false, GColor<float>(0.0f, 0.0f, 0.0f, 1.0f)});
    level.SendMessage(game::TMsgBlackBars{true});
    level.SendMessage(game::TMsgRenderHUD{33});
    // Touches at the screen's corner and far beyond it, whatever the design resolution.
    for (const s32 at : {3, 2000000000}) {
      qot::input::TInputEventTouch touch;
      touch.mPhase = qot::input::ETouchPhase_Began;
      touch.mX = at;
      touch.mY = -at;
      controls.SendMessage(game::TMsgMouseEvent{touch});
    }
    controls.SendMessage(game::TMsgHUDSetLayout{qot::HashStringNS("death"), false});
    controls.SendMessage(game::TMsgSetHUDDisplayMode{game::kHUDDisplayEditor});
    level.SendMessage(game::TMsgRenderHUD{2000});
  }
  res::CRes document;
  if (fuzzres::ReadDocument(data, size, document)) {
    game::CHUDLayoutProvider provider;
    provider.Load(resLock(&document));
    res::EditRes edit;
    res::CEditResRef saved = edit.NewCell(res::TYPE_DICT);
    provider.Save(saved);
  }
  return 0;
}
