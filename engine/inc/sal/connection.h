#pragma once
// The device's network connection.
#include "sal/sal_enums.h"

namespace qoz::sal {

// 1 none when only loopback is up, 8 cellular for a mobile broadband interface, 2 Wi-Fi for any
// other usable one (wired included); 0 when it cannot be told. $QOZ_CONNECTION_TYPE (0, 1, 2 or
// 8) overrides. Refreshed at most once a second.
EConnectionType GetConnectionType();

}  // namespace qoz::sal
