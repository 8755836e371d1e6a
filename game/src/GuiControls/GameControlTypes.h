#pragma once
// The layout types of the game's own controls, in the order the application registers them with the
// GUI's control factory. A type whose control is not built yet has no creation function: the
// application keeps its name and gives the factory nothing for it, so a layout naming it gets no
// control (and the GUI's built-in type of the same name, where there is one, stays reachable).
#include "gui/guiAPI.h"

namespace qoz::game {

struct TGameControlType {
  const char* mName;
  guiAPI::TCustomCreator mCreate;
  // Replaces a creation function registered earlier under the name; otherwise that one stays.
  bool mReplace;
};

struct TGameControlTypes {
  const TGameControlType* mTypes;
  u32 mCount;
};
TGameControlTypes GetGameControlTypes();

}  // namespace qoz::game
