#pragma once
// Settings trees on the ports the environment names (sal/ports.h): a copy of the tree in which every
// "Port" that names a port (not 0) becomes the variable's and every "Host" ("name:port/path") takes
// the variable's port. The tree itself when the variable is unset or the copy cannot be made.
#include "res/resLock.h"

namespace qoz::gut {

resLock OverrideServicePorts(const resLock& tree, const char* variable);

}  // namespace qoz::gut
