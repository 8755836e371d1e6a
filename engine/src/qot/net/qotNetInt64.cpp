// 64-bit ids.
#include "qot/net/qotNetInt64.h"

#include "sal/crt.h"

namespace qoz {

const qotNetInt64 kInvalidNetId;

namespace qot {

template <class D>
char* TInt64Id<D>::ToStr(char* buffer, int size) const {
  sal::SPrintf(buffer, size, "%lld", static_cast<long long>(GetValue()));
  return buffer;
}

template struct TInt64Id<qotNetInt64>;
template struct TInt64Id<qotBindingUnicId>;

char* NetInt64ToStr(char* buffer, int size, const qotNetInt64& id) { return id.ToStr(buffer, size); }

}  // namespace qot
}  // namespace qoz
