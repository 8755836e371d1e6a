#pragma once
// The registrations of the type catalogue (qot/ptable/CUtilTypes.h): every base value type in its
// three forms, in the catalogue's fixed order. The "res" module installs it as the catalogue's first
// fill.
#include "qot/ptable/CUtilTypes.h"

namespace qoz::res {

void FillUtilTypes(qot::CUtilTypes& types);

}  // namespace qoz::res
