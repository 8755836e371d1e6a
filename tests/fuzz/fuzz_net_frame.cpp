// The receive buffer over a byte stream from a peer: the first byte chooses the piece size, the rest
// is the stream. Every frame handed out must lie inside what was received.
#include <cstdint>
#include <cstring>

#include "qot/mem/memory.h"
#include "qot/net/CNetMsgBuffer.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), qot::CHStrMgr::Init(), true);
  (void)ready;
  if (size < 1 || size > (1u << 16)) return 0;
  qot::SetMaxNetFrameLength(1u << 16);
  qotNetMsgReg reg;
  reg.Init(1);
  reg.FindMsg(HashStringNS("Fixed"), nullptr, 6);
  qot::CNetMsgBuffer buffer;
  buffer.Init(8, reg);
  const size_t piece = size_t(data[0]) + 1;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = piece < size - at ? piece : size - at;
    if (!buffer.Reserve(s32(n))) break;
    std::memcpy(buffer.GetWriteArea(), data + at, n);
    buffer.Commit(s32(n));
    for (qotNetMsgDesc desc = buffer.PeekMsg(); desc.IsValid(); desc = buffer.PeekMsg()) {
      const u8* header = nullptr;
      qotNetData payload;
      buffer.ReadMsg(&header, payload, (at & 1) != 0);
      if (payload.GetSize() > 0 && payload.GetBuffer()[payload.GetSize() - 1] == 0xA5) (void)header;
    }
    if (buffer.HasError()) break;
  }
  return 0;
}
