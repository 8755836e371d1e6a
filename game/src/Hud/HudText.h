#pragma once
// Texts the HUD builds from translations and player names. A translation is data (a language file, or
// the key itself when the language lacks it) and a name is another player's choice: neither is ever
// handed to printf as a format.
#include "qot/types.h"

namespace qoz::game {

// Writes the template into out (size bytes, always ended, cut on a character boundary and ending at
// the cut) with each "%s" replaced by the next name and "%%" by "%". A template with any other
// conversion, or with more "%s" than names, is refused: false, and out holds the names alone,
// separated by spaces.
bool FormatNames(char* out, u32 size, const char* format, const char* const* names, u32 count);

// Appends the text to out (size bytes, holding an ended text), cut on a character boundary. False
// when it did not fit whole: a line cut there takes nothing more behind it.
bool AppendText(char* out, u32 size, const char* text);

}  // namespace qoz::game

namespace qoz {
class qotNetInt64;
}

namespace qoz::game {

// The player profiles belong to another system, which installs how a profile's display name is found:
// by network id, or, for a null id, the active (local) profile's. The answer is null when there is no
// such profile.
using TPlayerNameLookup = const char* (*)(const qotNetInt64* id);
// Answers the lookup it replaces.
TPlayerNameLookup SetPlayerNameLookup(TPlayerNameLookup lookup);
// Null without a profile, also while no lookup is installed (no profiles module runs).
const char* FindPlayerName(const qotNetInt64* id);

}  // namespace qoz::game
