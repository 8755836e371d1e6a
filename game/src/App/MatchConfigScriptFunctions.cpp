// The script functions that prepare a match: single player or multiplayer, the default match
// configuration of a match mode, the configuration handed to the multiplayer layer as a request,
// the privacy of a created game, and the way into the lobby.
#include "App/AppInternal.h"
#include "App/ScriptFunctionSupport.h"

namespace qoz::game::script {
namespace {

bool gMatchConfigReported = false;

}  // namespace

void SendDefaultMatchConfig(s32 gameMode, s32 matchMode, bool develop) {
  (void)gameMode;
  (void)matchMode;
  (void)develop;
  app::NotAvailableYet(gMatchConfigReported, "match configuration module");
}

TScriptFunctionTable GetMatchConfigScriptFunctions() { return {}; }

}  // namespace qoz::game::script
