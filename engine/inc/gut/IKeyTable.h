#pragma once
// The game states' key table: key events that no game module took before the GUI turn into actions.
// The module manager reaches it through the game-states service.
#include "qot/input/TInputEvent.h"

namespace qoz {

class CGameStates;

namespace gut {

class IKeyTable {
 public:
  virtual ~IKeyTable() = default;
  // True when the key was turned into a handled action (the event is then marked handled).
  virtual bool OnKeyEvent(qot::input::TInputEvent& event) = 0;
};

}  // namespace gut
}  // namespace qoz
