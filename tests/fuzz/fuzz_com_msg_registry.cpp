// An arriving session message against a registry holding two id tables (the LAN state messages and
// a game's replicated kinds): bytes 0-1 the id, bytes 2-3 the length the frame claims, then the
// payload. A handler runs only for a listed, registered id with a payload of its descriptor's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "com/comMsgDesc.h"
#include "com/game_session/LanProtocol.h"
#include "qot/mem/CreateObjects.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;

const comMsgReg::TIdTableData kGame[] = {{"Fire", 201}, {"Hit", 202}, {"Spawn", 203}, {"Unregistered", 204}, {"Max", 0xFFFF}};

struct Checker {
  s32 size = 0;
  void On(const comMsgParams& params) {
    const s32 length = params.mData.IsValid() ? params.mData.GetSize() : 0;
    if (size != qot::kNetDataVariable && length != size) abort();
  }
};

struct World {
  comMsgReg reg;
  Checker checkers[6];
  comMsgDescContainer container;
  World() {
    qot::CHStrMgr::Init();
    reg.Init();
    reg.AddIdTable(com::kLanStateMessages, com::kLanStateMessageCount);
    reg.AddIdTable(kGame, s32(sizeof(kGame) / sizeof(kGame[0])));
    container.Attach(reg);
    const struct {
      const char* name;
      s32 size;
    } subs[] = {{"RefreshInfoPlayer", -2}, {"LoadFinished", 8}, {"CancelLoad", 0}, {"Fire", 12}, {"Hit", -2}, {"Max", 4}};
    for (u32 i = 0; i < 6; ++i) {
      checkers[i].size = subs[i].size;
      container.SubscribeTyped(HashStringNS(subs[i].name), nullptr, subs[i].size, TComMsgHandler(&checkers[i], &Checker::On));
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  if (size < 4) return 0;
  comMsgParams params;
  params.mHeader = u32(data[0]) | u32(data[1]) << 8;
  const u32 claimed = u32(data[2]) | u32(data[3]) << 8;
  const u32 present = u32(size - 4);
  // The frame's length is believed only as far as the bytes go.
  const u32 length = claimed < present ? claimed : present;
  if (length > 0) params.mData = qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, data + 4, s32(length));
  const comMsgDesc desc = AcceptArrivingMsg(world->reg, params.GetId(), params.mData);
  if (desc.IsValid()) {
    if (!world->reg.HasMsgId(params.GetId()) || params.GetId() == 0xFFFF) abort();
    desc.Call(params);
  }
  return 0;
}
