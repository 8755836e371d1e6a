// Message 82 as the login server sends it to the rooms server: a status read whole writes back to
// bytes that read the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "com/kit/MessageIdentifiers.h"
#include "com/rooms/RoomsWire.h"

using namespace qoz;
using namespace qoz::com::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  RoomsLogonStatus status;
  if (!ReadLogonStatusPacket(data, u32(size), status)) return 0;
  BitStream back;
  back.Write(u8(ID_ROOMS_LOGON_STATUS));
  SerializeLogonStatus(true, &back, status);
  RoomsLogonStatus again;
  if (!ReadLogonStatusPacket(back.GetData(), back.GetNumberOfBytesUsed(), again)) abort();
  if (again.user != status.user || again.loggedIn != status.loggedIn || again.clientValue != status.clientValue ||
      again.list3.size() != status.list3.size())
    abort();
  return 0;
}
