#pragma once
// What the session-frame fuzz targets share: the engine pieces a registry and property tables need,
// and a registry holding one message of each payload kind, as a networking-kit session sees them.
#include "com/comMsgDesc.h"
#include "com/game_session/LanProtocol.h"
#include "com/game_session/SessionFrame.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/UtilTypesFill.h"

namespace qoz::fuzz {

struct TSessionFrames {
  comMsgReg reg;
  comMsgDesc none, data, table, report;
  com::kit::CEncripterMsg scrambler;

  TSessionFrames() {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    static qotQueueManager queues;
    qot::CreateQueueManager(queues, 1);
    qot::SetQueueManager(queues);
    auto* types = new qot::CUtilTypes();
    res::FillUtilTypes(*types);
    static const comMsgReg::TIdTableData kTable[] = {
        {"testing_RakNet", 101}, {"EXTERNAL_ID_CONNECTED_TYPE", 102}, {"Quill_Chat", 201}, {"RefreshInfoPlayer", 202}};
    reg.Init();
    reg.AddIdTable(kTable, 4);
    none = reg.FindMsg(qot::HashStringNS("testing_RakNet"), nullptr, 0);
    report = reg.FindMsg(qot::HashStringNS("EXTERNAL_ID_CONNECTED_TYPE"), dtl::TypeId<com::TResultConexion>::Get(),
                         com::kConnectedTypeSize);
    data = reg.FindMsg(qot::HashStringNS("Quill_Chat"), nullptr, qot::kNetDataVariable);
    table = reg.FindMsg(qot::HashStringNS("RefreshInfoPlayer"), dtl::TypeId<CPropTable>::Get(), qot::kNetDataVariable);
    scrambler.Init(0x1234567890ull, com::kit::CEncripterMsg::SeedForRoom(1));
  }

  // What a session does with a frame from a peer: the header, the frame, then what the handlers of
  // its payload kind read of it.
  void Receive(const u8* bytes, u32 length, bool scrambled) {
    if (!com::ReadFrameHeader(reg, length, bytes).IsValid()) return;
    const u8* header = nullptr;
    comMsgDesc desc;
    qotNetData payload;
    if (!com::ReadFrame(reg, length, bytes, &header, desc, payload, 0x42, scrambled ? &scrambler : nullptr)) return;
    if (desc == table) {
      CPropTable t;
      com::ReadPeerTable(payload, t);
    } else if (desc == report) {
      com::TResultConexion r;
      com::ReadConnectedType(payload.GetBuffer(), payload.GetSize(), r);
    }
  }
};

inline TSessionFrames& SessionFrames() {
  static TSessionFrames* frames = new TSessionFrames();
  return *frames;
}

}  // namespace qoz::fuzz
