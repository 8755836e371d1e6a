#pragma once
// The date record lives in the platform layer, which fills it from the system clock; the runtime
// uses it under its own name.
#include "sal/TDateTime.h"

namespace qoz::qot {
using sal::TDateTime;
}  // namespace qoz::qot
