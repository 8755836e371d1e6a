#pragma once
// What the first start-up stage creates of systems that are not built yet, kept to what the stage
// needs of them: the table of global variables and the registry of the game's GUI control types.
// Each is replaced by its system's own class.
#include "Game/CSingleton.h"
#include "Hud/CHUDLayoutProvider.h"
#include "gut/CSettings.h"
#include "gui/guiAPI.h"
#include "gut/GuiServices.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

// The table of global settings without the console command, with a type identity of its own.
class CVariables final : public CSettings {
 public:
  explicit CVariables(gui::CGameDataManager* manager) : CSettings(manager, qot::HashStringNS("Variables"), false, false) {}
  TTypeKey GetTypeId() override { return dtl::TypeId<CVariables>::Id(); }
};

// The game's GUI control types by name, as the first start-up stage registers them. A type with a
// creation function goes on to the GUI's control factory (when the GUI is up); one without keeps only
// its name here, because its control is not built yet.
namespace guicontrols {
using TCreateFn = guiAPI::TCustomCreator;
// A name already registered keeps its first function unless replace is set; false when the name was
// refused or already there.
bool RegisterControlType(const char* name, TCreateFn create, bool replace);
bool IsControlTypeRegistered(const char* name);
u32 GetControlTypeCount();
// How many registrations were asked for, refused ones included.
u32 GetRegistrationCount();
void ClearControlTypes();
}  // namespace guicontrols

}  // namespace qoz::game
