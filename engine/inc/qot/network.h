#pragma once

namespace qoz {

// True when the platform reports a usable connection (Wi-Fi or cellular).
bool IsNetworkAvailable();

}  // namespace qoz
