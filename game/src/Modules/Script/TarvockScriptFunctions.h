#pragma once
// The game's script functions: the triggers that states files name, each registered under its
// "TARVOCK_" name on the game states service. A function reports its result by raising actions on
// the same service. Functions join the tables as the systems they drive are built; until then an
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

struct TScriptFunctionTable {
  const TScriptFunction* mEntries = nullptr;
  u32 mCount = 0;
};

// Every function, in registration order.
u32 GetScriptFunctionCount();
const TScriptFunction& GetScriptFunction(u32 index);

// Registers every function with the game states, in order. Keeps nothing.
void RegisterTarvockScriptFunctions(CGameStates& states);
// The developers' functions (progress cheats, community tests with fixed data) join the game states
// only while the game parameters are in "developer_mode": a player's game never offers them. True
// when they are registered (also when they already were).
bool RegisterDeveloperScriptFunctions(CGameStates& states);

}  // namespace qoz::game
