#include "Game/SceneBloom.h"

#include <cstdio>

#include "gfx/api/CAPI.h"
#include "gfx/api/CGui.h"
#include "gfx/api/CManager.h"
#include "gfx/api/Handles.h"

namespace qoz::game {

namespace {

gfx::CGuiLayer* SceneLayer() {
  const gfxGui gui = gfx::CAPI::GetGui();
  return gui.IsEmpty() ? nullptr : gui.Get()->FindLayer(qot::HashStringNS("SceneDraw"));
}

}  // namespace

void DetachSceneBloom() {
  if (gfx::CGuiLayer* layer = SceneLayer()) layer->SetFilter(nullptr);
}

bool AttachSceneBloom() {
  gfx::CGuiLayer* layer = SceneLayer();
  if (!layer) {
    std::printf("engine: no layer SceneDraw to attach the bloom to\n");
    return false;
  }
  if (layer->GetFilter()) return true;
  gfx::CManager* manager = gfx::CManager::Get();
  // The chain by its name, else as the game's package stores it.
  dtl::CRefPtr<gfx::CFilter> bloom = manager ? manager->CreateFilter(resFileId(kSceneBloomChain)) : nullptr;
  if (!bloom && manager) bloom = manager->CreateFilter(resFileId(kSceneBloomChainPacked));
  if (!bloom) {
    std::printf("engine: the bloom chain %s could not be made; the scene draws without it\n", kSceneBloomChain);
    return false;
  }
  layer->SetFilter(bloom);
  if (!layer->GetFilter()) {
    std::printf("engine: the device has no depth targets for the bloom; the scene draws without it\n");
    return false;
  }
  std::printf("engine: SceneDraw draws through the bloom chain %s\n", kSceneBloomChain);
  return true;
}

}  // namespace qoz::game
