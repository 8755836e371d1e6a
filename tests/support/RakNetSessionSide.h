#pragma once
// A player's device for the networking-kit session's tests and benchmark: a kit peer on 127.0.0.1
// with its rooms plug-in and direct-connection component, fed as the multiplayer back end feeds them
// (every packet to the component and the session), and the session it makes; and room descriptors
// as a rooms server sends them.
#include <string>
#include <utility>
#include <vector>

#include "com/comPlayerInfo.h"
#include "com/game_session/CGameSession_RakNet.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "com/rooms/RoomsPlugin.h"

namespace qoz::test {

using namespace qoz::com;
using namespace qoz::com::kit;

inline CPropTable Match(const char* mode = "deathmatch", u16 maxFactions = 2, u16 maxPerFaction = 4, u16 minFactions = 1,
                 u16 minPerFaction = 2) {
  CPropTable t;
  t.CreateBody();
  comTableInfo::SetGameName(t, HashStringNS("Quillbrawler"));
  comTableInfo::SetGameMode(t, HashStringNS(mode));
  comTableInfo::SetMaxFactions(t, maxFactions);
  comTableInfo::SetMaxPlayersForFaction(t, maxPerFaction);
  comTableInfo::SetMinFactions(t, minFactions);
  comTableInfo::SetMinPlayersForFaction(t, minPerFaction);
  return t;
}

inline CPropTable Player(const char* name) {
  CPropTable t;
  t.CreateBody();
  comPlayerInfo::SetPlayerName(t, HashStringCS(name));
  comTableInfo::SetQuickMatchFilter(t, 1000, 1001);
  return t;
}

inline const comMsgReg::TIdTableData kChatTable[] = {{"Quill_Chat", 201}};

// One player's device: its kit peer, rooms plug-in and direct-connection component, and the session.
struct TSide : IMultiplayer_RakNet, IDirectConnectOwner, RoomsCallback, comGameSessionCallBackInterface {
  RakPeer peer;
  RoomsPlugin rooms;
  CDirectConnet_RakNet direct;
  TRakNetSessionConfig config;
  SystemAddress server;
  RakNetGUID party;
  comGameSession session;
  std::vector<std::pair<s32, std::string>> results;
  std::vector<std::string> progress;
  std::vector<std::string> chats;
  std::vector<u64> chatSenders;
  s32 loginResult = -1;
  s32 chatKey = -1;
  bool started = false;
  // Lets the game's handle go at the first result.
  bool dropOnResult = false;
  // The benchmark only counts (neither chats nor packets are kept).
  bool keepChats = true;
  u32 chatCount = 0;
  // The session packets (129) that arrived, whole.
  std::vector<std::vector<u8>> gamePackets;

  explicit TSide(bool scramble = false) {
    SocketDescriptor d(0, "127.0.0.1");
    started = peer.Startup(scramble, false, 32, &d, 1) == RAKNET_STARTED;
    peer.SetMaximumIncomingConnections(32);
    peer.AttachPlugin(&rooms);
    rooms.AddRoomsCallback(this);
    direct.Init(this);
  }
  ~TSide() override {
    session.Reset();
    direct.Stop();
    rooms.RemoveRoomsCallback(this);
    peer.DetachPlugin(&rooms);
    peer.Shutdown(0);
  }
  CGameSession_RakNet* S() const { return static_cast<CGameSession_RakNet*>(session.Get()); }
  RakNetGUID Guid() const { return peer.GetMyGUID(); }
  qotNetInt64 Id() const { return qotNetInt64(static_cast<unsigned long long>(Guid().g)); }
  u16 Port() const { return peer.GetMyBoundAddress(0).port; }

  // The back end.
  RakPeer* GetPeer() override { return &peer; }
  RoomsPlugin* GetRoomsPlugin() override { return &rooms; }
  CDirectConnet_RakNet* GetDirectConnect() override { return &direct; }
  SystemAddress GetRoomServerAddress() override { return server; }
  RakNetGUID GetPartyId() override { return party; }
  const TRakNetSessionConfig& GetSessionConfig() override { return config; }
  // The component's owner: on loopback every peer's own port is open, as a UPnP mapping would be.
  SystemAddress GetServerAddress() override { return server; }
  bool IsMethodOff(u32 method) override { return method != CDirectConnet_RakNet::eMethod_UPnP; }
  bool GetNatPunchFlag() override { return false; }
  bool IsUPnPReachable(u32, u16 port) override { return port != 0xFFFF; }
  void OnTResultConexion(const TResultConexion& r) override {
    if (S()) S()->OnDirectConnectResult(r);
  }
  void Login_Callback(const SystemAddress&, Login_Func* f) override {
    loginResult = s32(f->resultCode);
    party = f->partyDescriptor.partyId;
  }
  void OnSessionCallback(const char* text, s32 a, s32 b) override {
    progress.push_back(std::string(text) + " " + std::to_string(a) + "/" + std::to_string(b));
  }
  void OnResult(comGameSession&, comPlayerInfo* player, comGameSession::EResult result, const HashStringCS& text) {
    if (dropOnResult) session.Reset();
    std::string what = text.IsEmpty() ? "" : text.c_str();
    if (player) what += std::string(what.empty() ? "" : " ") + "#" + std::to_string(player->GetPlayerId().GetValue());
    results.emplace_back(s32(result), what);
  }
  bool Heard(s32 result, const std::string& text = "") const {
    for (const auto& r : results)
      if (r.first == result && (text.empty() || r.second == text)) return true;
    return false;
  }
  bool Start(s32 request, const CPropTable& match, const char* name) {
    const bool ok = CGameSession_RakNet::Create(this, session, match, Player(name),
                                    comGameSession::TResultDelegate(this, &TSide::OnResult), request, this);
    return ok;
  }
  void ListenForChat() {
    session.AddIdTable(kChatTable, 1);
    chatKey = session.AddMsgDescContainer();
    session.SubscribeData(chatKey, HashStringNS("Quill_Chat"), TComMsgHandler(this, &TSide::OnChat));
  }
  void OnChat(const comMsgParams& p) {
    ++chatCount;
    if (!keepChats) return;
    chats.emplace_back(reinterpret_cast<const char*>(p.mData.GetBuffer()), size_t(p.mData.GetSize()));
    chatSenders.push_back(p.mSender.GetValue());
  }
  bool Chat(const TSide& to, const std::string& text) {
    const qotNetData data = qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, text.data(), s32(text.size()));
    return session.SendTo(to.Id(), session.GetMsgDesc(chatKey, HashStringNS("Quill_Chat")), data, 0);
  }
  const comPlayerInfo* Sees(const TSide& other) const { return S() ? S()->FindPlayer(other.Id()) : nullptr; }
  void Pump() {
    while (Packet* p = peer.Receive()) {
      if (keepChats && p->data[0] == ID_USER_PACKET_GAME_MSG) gamePackets.emplace_back(p->data, p->data + p->length);
      direct.OnPacket(p);
      if (S()) S()->OnKitPacket(p);
      peer.DeallocatePacket(p);
    }
    direct.Update();
  }
};

// A rooms server on 127.0.0.1 holding the game's title, its quick match taking ratings 100 apart.
struct TRoomsServer {
  RakPeer peer;
  RoomsPlugin plugin;
  bool started = false;
  // Lets the game's handle go at the first result.
  bool dropOnResult = false;

  TRoomsServer() {
    SocketDescriptor d(0, "127.0.0.1");
    if (peer.Startup(32, &d, 1) != RAKNET_STARTED) return;
    peer.SetMaximumIncomingConnections(32);
    peer.AttachPlugin(&plugin);
    QuickMatchSettings settings;
    dtl::vector<TQuickMatchRange> ranges;
    ranges.push_back({0, 100});
    started = plugin.roomsContainer.AddTitle("QUILLBRAWLER", &settings, &ranges) == REC_SUCCESS;
  }
  ~TRoomsServer() {
    peer.DetachPlugin(&plugin);
    peer.Shutdown(0);
  }
  TRoomsServer(const TRoomsServer&) = delete;
  TRoomsServer& operator=(const TRoomsServer&) = delete;
  u16 Port() const { return peer.GetMyBoundAddress(0).port; }
  void Drain() {
    while (Packet* p = peer.Receive()) peer.DeallocatePacket(p);
  }
};

inline RoomMemberDescriptor Member(u64 guid, RoomMemberMode mode, u16 index, u32 nat, std::vector<u16> upnp) {
  RoomMemberDescriptor m;
  m.guid = RakNetGUID(guid);
  m.roomMemberMode = mode;
  m.memberIndex = index;
  m.loginValue = nat;
  for (u16 p : upnp) m.loginList1.push_back(p);
  m.systemAddress = SystemAddress(0x7F000001u, u16(40000 + index));
  m.name = RakString::FormatString("member%u", unsigned(index));
  m.userInfo.CreateBody();
  return m;
}
inline JoinedRoomResult JoinedRoom(std::vector<RoomMemberDescriptor> members, u32 roomId = 5) {
  JoinedRoomResult r;
  Table& t = r.roomDescriptor.roomProperties;
  DefaultRoomColumns::AddDefaultColumnsToTable(&t);
  Table::Row* row = t.AddRow(roomId);
  row->UpdateCell(DefaultRoomColumns::TC_ROOM_ID, double(roomId));
  for (auto& m : members) r.roomDescriptor.roomMemberList.push_back(m);
  return r;
}

}  // namespace qoz::test
