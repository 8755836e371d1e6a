#pragma once
// The exposer core: the hub between bound objects and the tools that show them. Every function here
// checks for the core and does nothing (or gives a neutral answer) without one, so exposing calls
// can stay in shipping code.
#include "qot/bindings/qotBindedObj.h"

namespace qoz::qot {

class CSelection;

// Every exposer's RefreshBinding.
void ExposeNotifyObject(const qotBindedObj& object);
// Drops a selection from the core's list of selections it knows without keeping (its destructor).
void ExposeForgetSelection(CSelection* selection);

}  // namespace qoz::qot
