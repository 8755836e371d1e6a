#pragma once
// What the game's script functions share: each finds its collaborators at the moment of the call
// (the application's services, game modules by type, channels by name) and does without the ones
// that are missing.
#include "Modules/Script/TarvockScriptFunctions.h"
#include "com/comParty.h"
#include "com/game_session/CGameSession.h"
#include "gfx/api/GuiHandles.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "res/resLock.h"
#include "qot/strings/HashString.h"

namespace qoz {
class CGameStates;
class CExitFlowModule;
}  // namespace qoz
namespace qoz::gut {
class CMultiplayerGameModule;
}

namespace qoz::game {

class CChannel;
class CTarvockGameModule;

// Whether new downloadable data was announced: false at start, set once and for good.
void SetNewDataAvailable();
bool IsNewDataAvailable();
// Tests run several flows in one process.
void ResetNewDataAvailableForTests();

namespace script {

using NS = qot::HashStringNS;

CGameApp* App();
CGameModuleManager* Modules();
CGameStates* States();
CChannel* Channel(const char* name);
// Raises the action on the game states, when there are any.
void Raise(const NS& action);
void Raise(const char* action);

// A module counts as present when the manager finds it by type and it is not removed; an active one
// is in addition enabled.
IGameModule* FindPresent(TTypeKey type);
bool IsActive(TTypeKey type);
template <class T>
T* FindPresent() {
  return static_cast<T*>(FindPresent(dtl::TypeId<T>::Id()));
}

CExitFlowModule* ExitFlows();
CTarvockGameModule* MatchModule();

// The multiplayer module as the script functions see it, read at the moment of the call.
struct TMultiplayerView {
  static constexpr s32 kRunStateUnknown = -1;
  static constexpr s32 kRunStateLogout = 9;
  static constexpr s32 kRunStateCancelGameSession = 10;

  bool mPresent = false;
  bool mActive = false;
  bool mConnected = false;
  comGameSession mSession;
  comParty mParty;
  s32 mRunState = kRunStateUnknown;
  NS mName;
  // The last error notification; all empty when none is known.
  NS mErrorCategory, mErrorDescription, mErrorDeveloperText, mErrorTitle;
  // The module the functions hand their settings and requests to; null when a reader shows the
  // layer without one.
  gut::CMultiplayerGameModule* mModule = nullptr;
};
TMultiplayerView ReadMultiplayer();
// Tools and tests may read the multiplayer layer their own way; null goes back to the module.
using TMultiplayerReader = TMultiplayerView (*)();
void SetMultiplayerReader(TMultiplayerReader reader);

// Classifies the module's last error and selects its exit flow (category: the module's name);
// raises "TARVOCK_DoCheckProcesoErrorMultiplayer_No" when the flow starts.
void SelectMultiplayerErrorFlow(const TMultiplayerView& multiplayer);

// Sends the match configuration module the default configuration of the game mode and match mode
// (the develop flag zeroes the limits and the bot count); nothing without one or without the channel.
void SendDefaultMatchConfig(s32 gameMode, s32 matchMode, bool develop);

// The request kinds of the apply family, in the order of its functions.
enum EMatchRequestKind : u32 {
  kRequestCreateGame = 0,
  kRequestQuickMatch = 1,
  kRequestMatchBrowser = 2,
  kRequestJoinInvitedGame = 3,
  kRequestQuickMatchInvitedParty = 4,
};
// The multiplayer request of that kind for the match mode: "GameMode" for a created game, a quick
// match and the browser; the mode's faction limits for the first two; "MatchName" for a created game.
void BuildMatchRequest(EMatchRequestKind kind, s32 matchMode, const char* matchName, CPropTable& out);

// The matchmaking skill after a pause in playing: above the minimum, a player whose last match (UTC
// seconds, 0 for never) lies over `graceDays` days back (or over the first month counted from the
// epoch) loses `decrease`, never going below the minimum. `decayed` says whether it applied.
struct TSkillDecay {
  float mMinimum = 0.0f;
  float mDecrease = 0.0f;
  float mGraceDays = 0.0f;
};
u32 DecaySkill(u32 skill, const TSkillDecay& decay, s64 lastPlayed, s64 now, bool* decayed);

// The exit flow an error notification of the multiplayer module leads to, by its category; for the
// fatal class, the party metric its description maps to (null for none).
const char* ErrorFlowFor(const NS& category, const NS& description, const char** partyMetric);

// Places the 2D layer directly after the other in the GUI's drawing order; nothing when either name
// is empty or either layer is missing.
void MoveGuiLayer(const gfxGui& gui, const NS& layer, const NS& after);

// The tables, one per family of functions.
TScriptFunctionTable GetGuiScriptFunctions();
TScriptFunctionTable GetMatchFlowScriptFunctions();
TScriptFunctionTable GetSessionScriptFunctions();
TScriptFunctionTable GetMatchConfigScriptFunctions();
TScriptFunctionTable GetProfileScriptFunctions();
TScriptFunctionTable GetMetricsScriptFunctions();
TScriptFunctionTable GetSocialScriptFunctions();
TScriptFunctionTable GetContentScriptFunctions();
TScriptFunctionTable GetAccountScriptFunctions();
TScriptFunctionTable GetLeaderboardScriptFunctions();
TScriptFunctionTable GetAdScriptFunctions();

// The shop campaign "TARVOCK_LoadNewShopInfo" applies: the settings' "ShopCampaign", in developer mode
// the game parameter "develop_country" ("dev" when missing); "Default" when the setting is missing or empty.
NS ShopCampaignName();
// Applies to the catalogue the campaign's entry of a remote cache root, or its "default" entry when
// the root has none of that name, over the prices the items had before any campaign (with nothing
// to apply they get those back). The name of the entry applied; null when none was a list to apply.
const char* ApplyShopCampaign(const resLock& root, const NS& campaign);

// A game module's own script functions: members of its private data, registered with the game
// states while the module runs (one of the two forms set, the other null).
template <class T>
struct TMemberScriptFunction {
  const char* mName;
  void (T::*mPlain)();
  void (T::*mWithTable)(const CPropTable&);
};

}  // namespace script
}  // namespace qoz::game
