// Layout resources from arbitrary bytes (binary or text form) whose entries are the game's own
// controls, loaded as the GUI loads them, stepped, drawn, touched and unloaded; then the bytes as a
// pop-up file name from a downloaded configuration, judged by the pop-up module's folder check.
#include <cstdint>
#include <string>

#include "Game/CChannel.h"
#include "GuiControls/CPopUpModule.h"
#include "GuiControls/GameControlTypes.h"
#include "GuiControls/GuiControlMessages.h"
#include "Level/LevelMessages.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "FuzzGuiStart.h"

using namespace qoz;
using NS = qot::HashStringNS;

namespace {

fuzz::COneFileSystem gFiles;
u32 gNow = 1;
u32 Now() { return gNow; }
game::CChannel* gLevel = nullptr;
game::CChannel* gApplication = nullptr;

bool Start() {
  gui::CGuiSystem* system = fuzz::StartGui(gFiles, &Now, "fuzz_game_controls_layout");
  if (!system) return false;
  const game::TGameControlTypes types = game::GetGameControlTypes();
  for (u32 i = 0; i < types.mCount; ++i)
    if (types.mTypes[i].mCreate) system->RegisterControlType(NS(types.mTypes[i].mName), types.mTypes[i].mCreate, types.mTypes[i].mReplace);
  // The timelines listen on both; they live as long as the target.
  gLevel = new game::CChannel("Level");
  gApplication = new game::CChannel("Application");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  gui::CGuiSystem* system = gui::CGuiSystem::Get();
  gui::CLayout* layout = system->LoadLayout(NS("fuzz"), resFileId("mem/fz.ui"));
  for (int frame = 0; frame < 4; ++frame) {
    gNow += 40;
    gLevel->SendMessage(game::TMsgOnTick{u32(frame * 7), 0});
    gApplication->SendMessage(game::TMsgActionsTimelineEvents{frame, NS("tl")});
    system->Update();
    system->Render();
  }
  fuzz::Touch(system, 1, 10, 10);
  fuzz::Touch(system, 3, 20, 20);
  fuzz::Touch(system, 2, 20, 20);
  system->Render();
  if (layout) {
    system->UnloadLayout(layout);
    system->DestroyLayout(layout);
  }
  system->Reset();
  fuzz::ReleaseUnusedResources();
  // The same bytes as a pop-up file named by a downloaded table.
  const std::string path(reinterpret_cast<const char*>(data), size < 600 ? size : 600);
  const bool open = game::CPopUpModule::IsPopupLayout(resFileId(path.c_str()));
  if (open && path.find("..") == 0) __builtin_trap();
  return 0;
}
