#pragma once

namespace qoz::sal {

// The current network connection type: 1 none, 2 Wi-Fi, 8 cellular, 0 when it cannot be told.
int GetConnectionType();

}  // namespace qoz::sal
