#pragma once
// The one bridge between the game's messages and the multiplayer game session. Game code posts the
// relayed kinds on "NetOutputChannel" or hands records to SendMessageToPlayer/BroadcastMessage; what
// other devices send arrives, decoded, on "NetInputChannel". Without a session this device is the
// host and messages for itself or the host are delivered locally, once the kinds are registered
// (AttachGameSession, with an empty session for a game without network).
//
// Peers are not trusted: a kind that only the host decides is taken only from the host, and one
// that acts for an entity only from the player owning it (the host owns the level's entities and
// the bots', and brings joining players up to date, so it may speak for any entity).
#include "Game/CChannel.h"
#include "Game/CSingleton.h"
#include "Game/WeakPtr.h"
#include "Level/NetMessageCodec.h"
#include "com/comParty.h"
#include "com/game_session/CGameSession.h"
#include "qot/dtl/map.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::game {

// Hands the local player's game information to the session.
struct TMsgSetMyPlayerGameInfo {
  const CPropTable* mInfo = nullptr;
};
// The session's record of a player (the offline id asks for the local one); left alone when unknown.
struct TMsgQueryPlayerGameInfo {
  qotNetInt64 mPlayerId;
  comPlayerInfo* mResult = nullptr;  // out
};

// Posted on "NetInputChannel": 0 a party was attached, 1 it was detached (party null), 2 to 6 the
// attached party's results 0 to 4 (member joined, member left, leader changed, party joined, left).
struct TMsgPartyStatusChanged {
  s32 mStatus = 0;
  comParty* mParty = nullptr;
};

// The entity a record is about (a hit's or a shot's victim, an action's or a removal's entity, else
// the one whose owner may send it); kNoNetEntity when it names a player or nothing. The level's own
// entities have ids with the top four bits 0.
constexpr u32 kNoNetEntity = 0xFFFFFFFFu;
template <class T>
u32 NetSubjectOf(const T& message);
inline bool IsLevelEntityId(u32 id) { return id != kNoNetEntity && (id >> 28) == 0; }

// What crossed the network in this program, by kind: copies sent to peers, messages taken from
// peers and refused (malformed, or from a peer not entitled to them), and on a host the copies of a
// client's broadcast passed on to the others. The "level" counts are those about the level's own
// entities (NetSubjectOf). Plain counts, kept past the adapter's end for the program's closing summary.
struct TNetTraffic {
  struct TKind {
    u32 mSent = 0, mReceived = 0, mRefused = 0, mPassedOn = 0;
    u32 mLevelSent = 0, mLevelReceived = 0;
  };
  TKind mKinds[kNetKindCount];
};

class CNetAdapter : public CWeakRefTarget {
 public:
  static constexpr u32 kScratchSize = 2048;
  static constexpr u32 kMatchStateMask = ePlayer_Playing;
  // Player flags.
  static constexpr u32 kDeliverLocally = 1;
  static constexpr u32 kNeverSend = 2;
  // SendToPlayer's answers that mean something.
  static constexpr s32 kNoSession = 0;
  static constexpr s32 kNotSent = 2;

  static qotNetInt64 OfflinePlayerId() { return MakeId(0x8FFFFFFFu, 0xFFFFFFF1u); }
  static qotNetInt64 HostAddress() { return MakeId(0x8FFFFFFFu, 0xFFFFFFF0u); }

  // Who a message came from, as the session told it.
  struct TSender {
    qotNetInt64 mId;
    bool mLocal = true;
    // On a client: another client's broadcast passed on by the host's listener unchecked, whose
    // origin is not known. The host keeps its listener from relaying the kinds and passes on what it
    // accepted as its own word, so such a message is never taken.
    bool mRelayed = false;
  };

  class TMessageSupport : public CWeakRefTarget {
   public:
    TMessageSupport(CNetAdapter* owner, ENetKind kind, u32 typeId) : mOwner(owner), mKind(kind), mTypeId(typeId) {}
    virtual ~TMessageSupport() = default;
    // Decodes, checks the sender and posts the record on the channel; whether it was taken.
    virtual bool Receive(const u8* bytes, u32 length, CChannel* channel, const TSender& sender) = 0;
    void OnNetMessage(const comMsgParams& params);

    CNetAdapter* mOwner;
    ENetKind mKind;
    u32 mTypeId;
  };

  // The adapter, created on first use.
  static CNetAdapter* Get();

  CNetAdapter();
  ~CNetAdapter();
  CNetAdapter(const CNetAdapter&) = delete;
  CNetAdapter& operator=(const CNetAdapter&) = delete;

  void AttachGameSession(const comGameSession& session);
  void DetachGameSession();
  void AttachParty(const comParty& party);
  void DetachParty();
  bool IsPartyLeader() const;
  comParty& GetParty() { return mParty; }

  // `entity`: what the record is about (NetSubjectOf), for the traffic counts.
  s32 SendToPlayer(const qotNetInt64& target, u32 typeId, const u8* bytes, u32 length, bool reliable, u32 stateMask,
                   u32 entity = kNoNetEntity);
  void Broadcast(u32 typeId, const u8* bytes, u32 length, bool reliable, u32 stateMask, u32 entity = kNoNetEntity);
  // The record packed into the scratch buffer, then sent.
  template <class T>
  s32 SendMessageToPlayer(const qotNetInt64& target, const T& message, bool reliable = true, u32 stateMask = 0) {
    return SendToPlayer(target, dtl::TypeId<T>::Id(), mScratch, PackMessage(message), reliable, stateMask,
                        NetSubjectOf(message));
  }
  template <class T>
  void BroadcastMessage(const T& message, bool reliable = true, u32 stateMask = kMatchStateMask) {
    Broadcast(dtl::TypeId<T>::Id(), mScratch, PackMessage(message), reliable, stateMask, NetSubjectOf(message));
  }
  static const TNetTraffic& GetTraffic();
  // Into the scratch buffer; bytes written.
  template <class T>
  u32 PackMessage(const T& message) {
    return NetPack(message, mScratch, kScratchSize);
  }
  // A weapon swap names its new item, found in the swapping entity's inventory on the "Level"
  // channel, since item ids differ from device to device.
  u32 PackMessage(const TMsgSwapWeapon& message);
  // A player's profile travels in its network form after the player's id.
  u32 PackMessage(const TMsgRegisterNetworkProfile& message);

  bool IsHost() const;
  bool IsLocalTarget(const qotNetInt64& id) const;
  qotNetInt64 GetHostPlayerId() const;
  s32 GetPlayerState(const qotNetInt64& id) const;
  void CollectPlayerIds(dtl::vector<qotNetInt64>* out) const;
  void SetPlayerFlags(const qotNetInt64& id, u32 bits, bool set);
  u32 GetPlayerFlags(const qotNetInt64& id) const;
  const qotNetInt64& GetLocalPlayerId() const { return mLocalPlayerId; }
  comGameSession& GetGameSession() { return mSession; }
  comGameSession& GetGameSessionRef() { return mSession; }

  // The player owning the entities of an id's top four bits; learned from the host's (or this
  // device's) player creations, cleared when the player is lost.
  void SetEntityOwner(u32 entityId, const qotNetInt64& player);
  qotNetInt64 GetEntityOwner(u32 entityId) const;
  // Whether a message of that kind, acting for that entity (or naming that player), may be taken
  // from the sender.
  bool MayAccept(ENetKind kind, u32 entityId, const qotNetInt64& namedPlayer, const TSender& sender) const;

  CChannel& GetInputChannel() { return mInput; }
  CChannel& GetOutputChannel() { return mOutput; }
  u8* GetScratch() { return mScratch; }
  u32 GetRegisteredCount() const { return mRegistry.size(); }

  void RegisterMessageSupport(TMessageSupport* support);
  void RegisterNetworkMessages();

 private:
  static qotNetInt64 MakeId(u32 high, u32 low) {
    qotNetInt64 id;
    id.mHigh = high, id.mLow = low;
    return id;
  }
  void UnregisterMessageSupports();
  void OnGameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                           const HashStringCS& text);
  void OnPartyResult(comParty& party, comParty::EResult result, const comParty::TMember* member);
  void OnSetMyPlayerGameInfo(const TMsgSetMyPlayerGameInfo* msg);
  void OnQueryPlayerGameInfo(const TMsgQueryPlayerGameInfo* msg);
  bool SendOne(const qotNetInt64& target, const comMsgDesc& desc, const qotNetData& data, u32 flags) const;
  // The host to every player in the masked states but this device and `except`.
  // Copies sent.
  u32 SendToPlayers(const comMsgDesc& desc, const qotNetData& data, u32 flags, u32 stateMask,
                    const qotNetInt64& except);
  // The kind registered under the type; kNetKindCount for none.
  ENetKind KindOf(u32 typeId) const;
  static void CountSent(ENetKind kind, u32 copies, u32 entity);
  comMsgDesc DescriptorOf(u32 typeId);

  u8* mScratch = nullptr;
  dtl::map<u32, TMessageSupport*> mRegistry;
  comGameSession mSession;
  comParty mParty;
  s32 mContainerKey = -1;
  dtl::map<u32, comMsgDesc> mDescriptors;
  dtl::map<qotNetInt64, u32> mPlayerFlags;
  qotNetInt64 mEntityOwners[16];
  CChannel mOutput;
  CChannel mInput;
  qotNetInt64 mLocalPlayerId;
};

}  // namespace qoz::game
