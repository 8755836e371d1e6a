// Stand-in until the platform's network monitor lands: the connection type cannot be told.
#include "sal/connection.h"

namespace qoz::sal {

int GetConnectionType() { return 0; }

}  // namespace qoz::sal
