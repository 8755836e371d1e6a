#pragma once
// Posting to Twitter and Facebook from the main menu and the match results screen: a start function
// records the network and the screen in the setting "POSTING_API_AND_STEP", then each post call
// advances the post by one step (check the pictures on the image host, shorten the picture's
// address) until the composer hands the post to the community module.
#include "App/TarvockScriptFunctions.h"

namespace qoz::game::script {

TScriptFunctionTable GetPostingScriptFunctions();

}  // namespace qoz::game::script
