// The message table a peer sends, read into a connecting registry. The input is the payload as it
// arrives (a compressed stream); a table that reads must leave ids that name registered messages.
#include <cstdint>

#include "qot/mem/memory.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), qot::CHStrMgr::Init(), true);
  (void)ready;
  if (size > (1u << 16)) return 0;
  qotNetMsgReg reg;
  reg.Init(2);
  reg.FindMsg(HashStringNS("Pending"), nullptr, 4);
  const s32 count = reg.ReadMsgTable(qotNetData::CreateWithData(nullptr, -2, data, s32(size)));
  if (count >= 0 && count != reg.GetMsgCount()) __builtin_trap();
  for (s32 id = 0; id < reg.GetMsgCount(); ++id)
    if (reg.FindMsgById(u16(id)).GetId() != id) __builtin_trap();
  return 0;
}
