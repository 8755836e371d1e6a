#pragma once
// The debug commands that debug states and tools call as script functions: "EraseGameData" empties
// both save files and raises "DATA_ERASED"; "AddGrindCoins" and "AddPremiumCoins" grant 1000 coins
// through the "Application" channel; "TARVOCK_ReloadLocations" reads the locations document again
// (the flows run it once start-up has loaded the data, before anything lists or plays a location);
// "SetUserId" {"user_id"} announces a user id (TMsgTokenSet, type 0) as the online login will;
// "LoseFocus" and "GainFocus" push the platform's focus events, as a window's focus change would;
// "AchievementEvent" {"name", "type", "current", "target"} and "MatchResults" {"mode", "score",
// "kills", "deaths"} send the achievements module's and the scoreboard's words on "Application", for
// runs that play no match.
namespace qoz {
class CGameStates;
}

namespace qoz::game {

constexpr unsigned kDebugCoinGrant = 1000;

// Registers the six commands, in that order, as script functions without arguments, then
// "SetUserId" with its argument table.
void RegisterDebugDataCommands(CGameStates& states);

void EraseGameData();
void AddGrindCoins();
void AddPremiumCoins();
void ReloadLocations();

}  // namespace qoz::game
