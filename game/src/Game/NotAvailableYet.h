#pragma once
// The one-time report of a step that waits for something the game does not have yet, shared by every
// system that still has such a step.

namespace qoz::game {

// Reports once per place (an engine report, `reported` being that place's flag) that a step waits
// for what `what` names.
void NotAvailableYet(bool& reported, const char* what);

}  // namespace qoz::game
