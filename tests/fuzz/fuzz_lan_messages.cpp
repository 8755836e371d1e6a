// LAN session messages as a peer sends them: the fixed records, and the state and player messages
// handed to a session's handlers as host or as client. The first byte picks the message and the
// side; the rest is the payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "com/comNames.h"
#include "com/game_session/CGameSessionNet.h"
#include "com/game_session/LanProtocol.h"
#include "qot/dtl/TypeId.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/UtilTypesFill.h"

namespace {
using namespace qoz;
using namespace qoz::com;

class FuzzSession : public CGameSessionNet {
 public:
  bool host = false;
  bool Start() {
    if (!Init(TResultDelegate(), nullptr)) return false;
    SubscribeStateMessages();
    SetLocalPlayerId(qotNetInt64(1ll));
    return true;
  }
  void RequestClose() override {}
  qotNetInt64 GetHostId() const override { return qotNetInt64(host ? 1ll : 2ll); }
  bool IsHost() const override { return host; }
  bool GetConnectMode() const override { return false; }
  qotNetConnectionStats* GetConnectionStats() const override { return nullptr; }
  void LoadFinished() override {}
  bool SendTo(const qotNetInt64&, const comMsgDesc&, u32) override { return false; }
  bool SendTo(const qotNetInt64&, const comMsgDesc&, const qotNetData&, u32) override { return false; }
  bool Broadcast(const comMsgDesc&, u32) override { return false; }
  bool Broadcast(const comMsgDesc&, const qotNetData&, u32) override { return false; }
  void SetLocalPlayerInfo(const CPropTable& table) override { HostSetLocalPlayerInfo(table); }
  void Stop() override {
    UnsubscribeStateMessages();
    CGameSessionNet::Stop();
  }
  s32 OwnKey() const { return mOwnKey; }
};

bool Ready() {
  static const bool ready = [] {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    static qotQueueManager queues;
    qot::CreateQueueManager(queues, 1);
    qot::SetQueueManager(queues);
    auto* t = new qot::CUtilTypes();
    res::FillUtilTypes(*t);
    return true;
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ready();
  if (size < 1) return 0;
  const u8 pick = data[0];
  const u8* payload = data + 1;
  const s32 n = s32(size - 1);
  TJoinGameResult join;
  TTypeKickPlayer kick;
  qotNetInt64 id;
  ReadJoinGameResult(payload, n, join);
  ReadKickPlayer(payload, n, kick);
  ReadPlayerId(payload, n, id);

  FuzzSession* session = cfg::CreateObject<FuzzSession>(0);
  if (!session) return 0;
  const comGameSession hold(session);
  if (!session->Start()) return 0;
  // The players are there before the input speaks. A host packs and sends the table of each
  // player it adds, the same work for every input and most of an input's: the first two are added
  // as a client adds them, the last one by the session's own side.
  for (long long p : {1ll, 2ll, 3ll}) {
    CPropTable t;
    t.CreateBody();
    comPlayerInfo::SetPlayerId(t, qotNetInt64(p));
    comPlayerInfo::SetLoadState(t, p == 3 ? ePlayer_Connecting : ePlayer_Loading);
    session->host = p == 3 && (pick & 0x80) != 0;
    session->AddPlayer(t, qotNetInt64(), qotNetInt64(), -1);
  }
  const u32 which = pick & 0x0F;
  if (which < u32(kLanStateMessageCount)) {
    const comMsgDesc desc = session->GetMsgDesc(session->OwnKey(), qot::HashStringNS(kLanStateMessages[which].mName));
    comMsgParams params;
    params.mSender = qotNetInt64(2ll);
    params.mHeader = u32(desc.GetId()) | (u32(pick & 0x10 ? 1 : 0) << 16);
    const bool table = desc.GetType() == dtl::TypeId<CPropTable>::Get();
    params.mData = qotNetData::CreateWithData(table ? dtl::TypeId<CPropTable>::Get() : desc.GetType(), -2, payload, n);
    desc.Call(params);
  } else {
    // "InfPlayerAdded": a player table from the host.
    CPropTable t;
    t.CreateBody();
    if (CPropTable::LoadFromNetBlock(t, payload, n))
      session->AddPlayer(t, comPlayerInfo::GetServerId(t), comPlayerInfo::GetMatchId(t), -1);
  }
  session->FlushNotifications();
  if (session->GetPlayers().size() + session->GetJoiningPlayers().size() > CGameSession::kMaxPlayers) abort();
  session->Stop();
  return 0;
}
