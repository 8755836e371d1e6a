#pragma once
// The game's script functions: the triggers that states files name, each registered under its
// "TARVOCK_" name on the game states service. A function reports its result by raising actions on
// the same service. Functions join the table as the systems they drive are built; until then an
// entry naming one does nothing and the game states report the name.
#include "qot/ptable/CPropTable.h"
#include "qot/types.h"

namespace qoz {
class CGameStates;
}

namespace qoz::game {

struct TScriptFunction {
  const char* mName;
  void (*mPlain)();                       // the form without arguments, or null
  void (*mWithTable)(const CPropTable&);  // the form that takes the action's argument table, or null
};

// The registration table, in registration order.
const TScriptFunction* GetScriptFunctions(u32& count);

// Registers every function of the table with the game states, in table order. Keeps nothing.
void RegisterTarvockScriptFunctions(CGameStates& states);

}  // namespace qoz::game
