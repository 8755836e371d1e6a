#pragma once
// Enumerations of the platform layer shared with the modules above it.
#include "sal/types.h"

namespace qoz::sal_enums {

// The kind of a file change in change lists and change notifications (sent on the wire as u32).
enum EFileUpdateType : u32 {
  FILE_UPDATE_CHANGED = 1,
  FILE_UPDATE_ADDED = 2,
  FILE_UPDATE_REMOVED = 4,
};

}  // namespace qoz::sal_enums

namespace qoz {

// The device's network connection; anything above CONNECTION_NONE counts as online.
enum EConnectionType : s32 {
  CONNECTION_UNKNOWN = 0,
  CONNECTION_NONE = 1,
  CONNECTION_WIFI = 2,
  CONNECTION_CELLULAR = 8,
};

}  // namespace qoz
