// The envelope "BehalfRemoteConn" as it comes from the relay server, read with a registry that
// holds a fixed-size, a variable-size and an empty message. Whatever the envelope's length says, a
// message handed out must lie inside the envelope.
#include <cstdint>
#include <cstring>

#include "qot/mem/memory.h"
#include "qot/net/NetRelayRecords.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready =
      (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), qot::CHStrMgr::Init(), true);
  (void)ready;
  if (size > (1u << 16)) return 0;
  qot::SetMaxNetFrameLength(1u << 12);
  qotNetMsgReg reg;
  reg.Init(1);
  reg.FindMsg(HashStringNS("Fixed"), nullptr, 6);
  reg.FindMsg(HashStringNS("Bytes"), nullptr, -2);
  reg.FindMsg(HashStringNS("Nothing"), nullptr, 0);
  const qotNetData envelope = qotNetData::CreateWithData(nullptr, -2, data, s32(size));
  qot::CNetEnvelopeReader reader;
  if (reader.Read(envelope, reg) == qot::CNetEnvelopeReader::eRead_Message) {
    if (!reader.mDesc.IsValid() || !reader.mHeader) __builtin_trap();
    const s32 length = s32(data[8] | data[9] << 8 | data[10] << 16 | u32(data[11]) << 24);
    if (reader.mPayload.GetSize() > length - 8 || length > s32(size) - 12) __builtin_trap();
    // The header was copied out of the envelope with the frame.
    const u16 id = u16(reader.mHeader[0] | reader.mHeader[1] << 8);
    if (id != reader.mDesc.GetId()) __builtin_trap();
  }
  // The host fields: 64 characters at most, always terminated.
  if (size >= 66) {
    qot::TInfBridgeInfoMsg info;
    if (qot::ReadRelayMsg(qotNetData::CreateWithData(dtl::TypeId<qot::TInfBridgeInfoMsg>::Get(), 66, data, 66), info)) {
      qot::TBridgeHost host;
      qot::CopyBridgeHost(host, info.mHost);
      if (!std::memchr(host, 0, sizeof(host))) __builtin_trap();
    }
  }
  return 0;
}
