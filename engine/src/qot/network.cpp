#include "qot/network.h"

#include "sal/connection.h"

namespace qoz {

// 2 (Wi-Fi) and 8 (cellular) are usable; 1 means none and 0 that the platform cannot tell.
bool IsNetworkAvailable() { return sal::GetConnectionType() > 1; }

}  // namespace qoz
