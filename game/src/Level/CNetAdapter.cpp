#include "Level/CNetAdapter.h"

#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Game/CChannelRegistry.h"
#include "Level/EntityMgrMessages.h"
#include "Profile/CPlayerProfile.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"

namespace qoz::game {

namespace {

// The id table of the kinds: every peer adds the same one, so each kind has the same id everywhere.
struct TNetMessageNames {
  comMsgReg::TIdTableData mEntries[kNetKindCount];
  TNetMessageNames() {
    for (u32 i = 0; i < kNetKindCount; ++i)
      mEntries[i] = comMsgReg::TIdTableData{GetNetKindInfo(ENetKind(i)).mName, u16(kFirstNetMessageId + i)};
  }
};
const TNetMessageNames gNetMessageNames;

const u32 kNone = kNoNetEntity;
TNetTraffic gTraffic;

// What a record acts for: the entity whose owner may send it, or the player it names.
struct TClaim {
  u32 mEntity = kNone;
  qotNetInt64 mPlayer;
};
TClaim EntityClaim(u32 id) { return TClaim{id, qotNetInt64()}; }
TClaim PlayerClaim(const qotNetInt64& id) { return TClaim{kNone, id}; }

template <class T>
TClaim ClaimOf(const T&) {
  return TClaim();
}
TClaim ClaimOf(const TMsgRequestPickUp& m) { return EntityClaim(m.mRequesterId); }
TClaim ClaimOf(const TMsgCreatePickUpRequest& m) { return EntityClaim(m.mKillerId); }
TClaim ClaimOf(const TMsgLevelStatusChanged& m) { return PlayerClaim(m.mNetId); }
TClaim ClaimOf(const TMsgEntityMovedNetwork& m) { return EntityClaim(m.mEntityId); }
TClaim ClaimOf(const TMsgShootResult& m) { return EntityClaim(u32(m.mFirerId)); }
// The victim's peer applies damage to its entity and reports it (its damage relay): a report speaks
// for the victim, so no peer can announce damage, or a kill, of an entity it does not simulate.
TClaim ClaimOf(const TMsgDamageDone& m) { return EntityClaim(u32(m.mVictimId)); }
TClaim ClaimOf(const TMsgRespawnPlayer& m) { return PlayerClaim(m.mPlayerId); }
// A client sends the host its own profile, which the host passes on to the others.
TClaim ClaimOf(const TMsgRegisterNetworkProfile& m) { return PlayerClaim(m.mPlayerId); }
TClaim ClaimOf(const TMsgReload& m) { return EntityClaim(u32(m.mEntityId)); }
TClaim ClaimOf(const TMsgEntityCrouchChanged& m) { return EntityClaim(m.mEntityId); }
TClaim ClaimOf(const TMsgSwapWeapon& m) { return EntityClaim(u32(m.mEntityId)); }
TClaim ClaimOf(const TMsgResupplyRequest& m) { return EntityClaim(m.mRequesterId); }
TClaim ClaimOf(const TMsgResupplyResponse& m) { return EntityClaim(m.mSupplierId); }
TClaim ClaimOf(const TMsgExplosion& m) { return EntityClaim(u32(m.mEntityId)); }
TClaim ClaimOf(const TMsgPlayerStatusOnMigration& m) { return PlayerClaim(m.mPlayerId); }
TClaim ClaimOf(const TMsgEntityExposed& m) { return EntityClaim(m.mExposerId); }
TClaim ClaimOf(const TMsgRestoreHealth& m) { return EntityClaim(m.mEntityId); }
TClaim ClaimOf(const TMsgProjectileStatus& m) { return EntityClaim(u32(m.mEntityId)); }
TClaim ClaimOf(const TMsgProjectileAttach& m) { return EntityClaim(u32(m.mProjectileId)); }
TClaim ClaimOf(const TMsgReceiveDamage& m) { return EntityClaim(u32(m.mAttackerId)); }
// Over the network a peer can only say that it, as the new host, is ready: naming the new host and
// the is-new-host flag are the local session's word (the adapter posts them), or any peer could
// name itself the new host of every other one.
TClaim ClaimOf(const TMsgHostMigrationStatus& m) {
  return m.mStage == 0 && !m.mLocalHost ? PlayerClaim(m.mHostId) : PlayerClaim(qotNetInt64());
}
TClaim ClaimOf(const TMsgNetworkActionEvent& m) { return EntityClaim(m.mEntityId); }
// Each peer counts the awards of its own player and sends what changed: a peer's board speaks for
// its sender only when it is that player's own word.
TClaim ClaimOf(const TMsgUpdateScoreBoard& m) { return PlayerClaim(OwnScoresSender(m)); }

}  // namespace

namespace {
template <class T>
u32 SubjectOf(const T& message) {
  return ClaimOf(message).mEntity;
}
u32 SubjectOf(const TMsgDestroyEntity& m) { return u32(m.mEntityId); }
u32 SubjectOf(const TMsgShootResult& m) { return u32(m.mTargetId); }
u32 SubjectOf(const TMsgReceiveDamage& m) { return u32(m.mVictimId); }
}  // namespace

template <class T>
u32 NetSubjectOf(const T& message) {
  return SubjectOf(message);
}
#define QOZ_NET_SUBJECT_OF(T) template u32 NetSubjectOf<T>(const T&);
QOZ_NET_CODEC_KINDS(QOZ_NET_SUBJECT_OF)
QOZ_NET_SUBJECT_OF(TMsgSwapWeapon)
#undef QOZ_NET_SUBJECT_OF

namespace {

// What arrival adds to a record beside its bytes.
template <class T>
void Arrived(CNetAdapter&, T&, const CNetAdapter::TSender&) {}
void Arrived(CNetAdapter& adapter, TMsgCreatePlayer& m, const CNetAdapter::TSender&) {
  adapter.SetEntityOwner(m.mEntityId, m.mPlayerId);
}

// What delivery leaves behind: a profile that no handler took (no match to keep it) is destroyed.
template <class T>
void Delivered(T&) {}
void Delivered(TMsgRegisterNetworkProfile& m) {
  if (m.mProfile) cfg::DestroyObject(0, const_cast<CPlayerProfile*>(m.mProfile));
  m.mProfile = nullptr;
}

// The inventory of a live entity of the running level; null when there is none.
const CInventory* InventoryOf(s32 entityId) {
  CChannel* level = entityId == -1 ? nullptr : CChannelRegistry::Get()->FindChannel("Level");
  if (!level) return nullptr;
  TMsgFindEntity find;
  find.mMode = TMsgFindEntity::kById;
  find.mEntityId = entityId;
  level->SendMessage(find);
  return find.mResult ? find.mResult->GetComponent<CInventory>() : nullptr;
}

// What a record from the network may say whoever sends it, the host included.
template <class T>
bool FitsItsSender(const T&, const CNetAdapter::TSender&) {
  return true;
}
// Only the local session names a new host: over the network a peer, the host as much as any other,
// can only say that it itself is ready.
bool FitsItsSender(const TMsgHostMigrationStatus& m, const CNetAdapter::TSender& sender) {
  return m.mStage == 0 && !m.mLocalHost && !sender.mRelayed && m.mHostId == sender.mId;
}

template <class T>
bool Decode(T& message, const u8* bytes, u32 length) {
  return NetUnpack(message, bytes, length);
}
// The sender's item id means nothing here: the item of that name in this device's copy of the
// entity's inventory stands for it (none when there is no such entity or item, or no name came
// with it). A swap to no weapon stays one, whatever bytes follow it.
// The player's profile follows the id in its network form; the receiver owns the new profile made
// from it (Delivered destroys one nobody took).
bool Decode(TMsgRegisterNetworkProfile& message, const u8* bytes, u32 length) {
  constexpr u32 kIdSize = 8;
  if (!bytes || length < kIdSize) return false;
  TPlayerProfileNet record;
  ReadPlayerProfileNet(&record, bytes, length);
  if (!record.mProfile) return false;
  message.mPlayerId = record.mPlayerId;
  message.mProfile = record.mProfile;
  return true;
}
bool Decode(TMsgSwapWeapon& message, const u8* bytes, u32 length) {
  char name[kSwapNameSize];
  if (!NetUnpack(message, name, bytes, length)) return false;
  if (message.mNewItem == -1) return true;
  const CInventory* inventory = InventoryOf(message.mEntityId);
  if (name[0] || inventory) message.mNewItem = inventory && name[0] ? inventory->FindItemByName(name, false) : -1;
  return true;
}

template <class T>
class GMessageSupport final : public CNetAdapter::TMessageSupport {
 public:
  GMessageSupport(CNetAdapter* owner, ENetKind kind) : TMessageSupport(owner, kind, dtl::TypeId<T>::Id()) {}

  bool Receive(const u8* bytes, u32 length, CChannel* channel, const CNetAdapter::TSender& sender) override {
    T message;
    TNetTraffic::TKind& count = gTraffic.mKinds[mKind];
    const bool counted = !sender.mLocal;
    if (!channel || !Decode(message, bytes, length)) {
      count.mRefused += counted ? 1 : 0;
      return false;
    }
    const TClaim claim = ClaimOf(message);
    if ((!sender.mLocal && !FitsItsSender(message, sender)) ||
        !mOwner->MayAccept(mKind, claim.mEntity, claim.mPlayer, sender)) {
      count.mRefused += counted ? 1 : 0;
      Delivered(message);
      return false;
    }
    count.mReceived += counted ? 1 : 0;
    count.mLevelReceived += counted && IsLevelEntityId(NetSubjectOf(message)) ? 1 : 0;
    Arrived(*mOwner, message, sender);
    channel->SendMessage(message);
    Delivered(message);
    return true;
  }

  // The local relay: a record posted on the output channel goes to every playing peer.
  void OnBroadcastToNetwork(const T* message) {
    if (!message) return;
    bool reliable = true;
    if constexpr (std::is_same_v<T, TMsgEntityMovedNetwork>) reliable = message->mSendFlag != 0;
    mOwner->BroadcastMessage(*message, reliable, CNetAdapter::kMatchStateMask);
  }
};

template <class T>
void Register(CNetAdapter& adapter, ENetKind kind, bool relay) {
  auto* support = cfg::CreateObject<GMessageSupport<T>>(0, {}, &adapter, kind);
  if (!support) return;
  adapter.RegisterMessageSupport(support);
  if (relay) adapter.GetOutputChannel().RegisterCallback(support, &GMessageSupport<T>::OnBroadcastToNetwork);
}

}  // namespace

void CNetAdapter::TMessageSupport::OnNetMessage(const comMsgParams& params) {
  TSender sender;
  sender.mId = params.mSender;
  sender.mLocal = false;
  // A client hears everything through the host, which names itself; bit 0 marks what it only passed on.
  const bool broadcast = (params.GetFlags() & 1u) != 0;
  const bool host = mOwner->mSession.IsHost();
  sender.mRelayed = broadcast && !host;
  const qotNetData& data = params.mData;
  const s32 size = data.IsValid() ? data.GetSize() : 0;
  // A handler of the delivery may detach the session, which destroys this support.
  const WeakPtr<CNetAdapter> owner(mOwner);
  const comGameSession session = mOwner->mSession;
  const u32 typeId = mTypeId;
  const bool taken = Receive(size > 0 ? data.GetBuffer() : nullptr, size > 0 ? u32(size) : 0, &mOwner->mInput, sender);
  // A client's broadcast reaches the others only once the host has found it speaking for what its
  // sender owns; they hear it as the host's word, the bytes unchanged.
  if (!taken || !broadcast || !host || !owner.Get() || owner->mSession != session) return;
  const comMsgDesc desc = owner->DescriptorOf(typeId);
  if (desc.IsValid() && data.IsValid())
    gTraffic.mKinds[mKind].mPassedOn += owner->SendToPlayers(desc, data, params.GetFlags() & 2u, 0, params.mSender);
}

const TNetTraffic& CNetAdapter::GetTraffic() { return gTraffic; }

ENetKind CNetAdapter::KindOf(u32 typeId) const {
  const TMessageSupport* const* support = mRegistry.get(typeId);
  return support ? (*support)->mKind : kNetKindCount;
}

void CNetAdapter::CountSent(ENetKind kind, u32 copies, u32 entity) {
  if (kind >= kNetKindCount || copies == 0) return;
  gTraffic.mKinds[kind].mSent += copies;
  gTraffic.mKinds[kind].mLevelSent += IsLevelEntityId(entity) ? copies : 0;
}

CNetAdapter* CNetAdapter::Get() {
  CSingleton<CNetAdapter>::Create();
  return CSingleton<CNetAdapter>::Get();
}

CNetAdapter::CNetAdapter()
    : mScratch(static_cast<u8*>(qot::mem::Alloc(kScratchSize, 0, nullptr))),
      mOutput("NetOutputChannel", "NetAdapter"),
      mInput("NetInputChannel", "NetAdapter"),
      mLocalPlayerId(OfflinePlayerId()) {}

CNetAdapter::~CNetAdapter() {
  if (mParty.IsValid()) mParty.RemoveResultDelegate(comParty::TResultDelegate(this, &CNetAdapter::OnPartyResult));
  DetachGameSession();
  qot::mem::Free(mScratch, nullptr);
}

// ---- session ----

void CNetAdapter::AttachGameSession(const comGameSession& session) {
  if (mSession.IsValid()) DetachGameSession();
  mSession = session;
  if (mSession.IsValid()) {
    mLocalPlayerId = mSession.GetLocalPlayerId();
    mSession.AddResultDelegate(comGameSession::TResultDelegate(this, &CNetAdapter::OnGameSessionResult));
    mSession.AddIdTable(gNetMessageNames.mEntries, s32(kNetKindCount));
    for (const comMsgReg::TIdTableData& entry : gNetMessageNames.mEntries) mSession.KeepFromRelay(HashStringNS(entry.mName));
    mContainerKey = mSession.AddMsgDescContainer();
    mInput.RegisterCallback(this, &CNetAdapter::OnSetMyPlayerGameInfo);
    mInput.RegisterCallback(this, &CNetAdapter::OnQueryPlayerGameInfo);
  }
  RegisterNetworkMessages();
}

void CNetAdapter::DetachGameSession() {
  if (mSession.IsValid()) {
    mSession.RemoveResultDelegate(comGameSession::TResultDelegate(this, &CNetAdapter::OnGameSessionResult));
    mDescriptors.clear();
    mSession.RemoveMsgDescContainer(mContainerKey);
    mSession.RemoveIdTable(gNetMessageNames.mEntries, s32(kNetKindCount));
    mContainerKey = -1;
    mSession.Reset();
    mLocalPlayerId = OfflinePlayerId();
    mInput.RemoveCallback(this, &CNetAdapter::OnSetMyPlayerGameInfo);
    mInput.RemoveCallback(this, &CNetAdapter::OnQueryPlayerGameInfo);
  }
  for (qotNetInt64& owner : mEntityOwners) owner.Reset();
  UnregisterMessageSupports();
}

void CNetAdapter::RegisterMessageSupport(TMessageSupport* support) {
  if (!support) return;
  if (TMessageSupport** old = mRegistry.get(support->mTypeId)) {
    mOutput.RemoveAllCallbacks(*old);
    cfg::DestroyObject(0, *old);
    *old = support;
  } else {
    mRegistry.insert(support->mTypeId, support);
  }
  if (!mSession.IsValid()) return;
  const HashStringNS name(GetNetKindInfo(support->mKind).mName);
  mSession.SubscribeData(mContainerKey, name, TComMsgHandler(support, &TMessageSupport::OnNetMessage));
  mDescriptors[support->mTypeId] = mSession.GetMsgDesc(mContainerKey, name);
}

void CNetAdapter::RegisterNetworkMessages() {
  Register<TMsgRequestPickUp>(*this, kNetRequestPickUp, false);
  Register<TMsgRequestPickUpResponse>(*this, kNetRequestPickUpResponse, false);
  Register<TMsgCreatePickUpRequest>(*this, kNetCreatePickUpRequest, false);
  Register<TMsgCreatePickUpResponse>(*this, kNetCreatePickUpResponse, false);
  Register<TMsgDestroyEntity>(*this, kNetDestroyEntity, false);
  Register<TMsgLevelStatusChanged>(*this, kNetLevelStatusChanged, false);
  Register<TMsgCreatePlayer>(*this, kNetCreatePlayer, false);
  Register<TMsgEntityMovedNetwork>(*this, kNetEntityMovedNetwork, true);
  Register<TMsgShootResult>(*this, kNetShootResult, true);
  Register<TMsgDamageDone>(*this, kNetDamageDone, true);
  Register<TMsgRespawnPlayer>(*this, kNetRespawnPlayer, false);
  Register<TMsgReload>(*this, kNetReload, false);
  Register<TMsgEntityCrouchChanged>(*this, kNetEntityCrouchChanged, false);
  Register<TMsgSwapWeapon>(*this, kNetSwapWeapon, false);
  Register<TMsgResupplyRequest>(*this, kNetResupplyRequest, false);
  Register<TMsgResupplyResponse>(*this, kNetResupplyResponse, false);
  Register<TMsgRegisterNetworkProfile>(*this, kNetRegisterNetworkProfile, false);
  Register<TMsgExplosion>(*this, kNetExplosion, true);
  Register<TMsgSyncEntitiesId>(*this, kNetSyncEntitiesId, false);
  Register<TMsgPlayerStatusOnMigration>(*this, kNetPlayerStatusOnMigration, false);
  Register<TMsgEntityExposed>(*this, kNetEntityExposed, false);
  Register<TMsgRestoreHealth>(*this, kNetRestoreHealth, false);
  Register<TMsgLevelLoadedProcessed>(*this, kNetLevelLoadedProcessed, false);
  Register<TMsgProjectileStatus>(*this, kNetProjectileStatus, false);
  Register<TMsgProjectileAttach>(*this, kNetProjectileAttach, false);
  Register<TMsgReceiveDamage>(*this, kNetReceiveDamage, false);
  Register<TMsgPlayerLost>(*this, kNetPlayerLost, false);
  Register<TMsgUpdateScoreBoard>(*this, kNetUpdateScoreBoard, false);
  Register<TMsgHostMigrationStatus>(*this, kNetHostMigrationStatus, false);
  Register<TMsgEndMatch>(*this, kNetEndMatch, false);
  Register<TMsgSetTimeLimit>(*this, kNetSetTimeLimit, false);
  Register<TMsgKillEmAll>(*this, kNetKillEmAll, false);
  Register<TMsgNetworkActionEvent>(*this, kNetNetworkActionEvent, false);
}

void CNetAdapter::UnregisterMessageSupports() {
  for (auto& entry : mRegistry) {
    mOutput.RemoveAllCallbacks(entry.second);
    cfg::DestroyObject(0, entry.second);
  }
  mRegistry.clear();
}

// ---- sending ----

u32 CNetAdapter::PackMessage(const TMsgRegisterNetworkProfile& message) {
  // A profile too large for the buffer is cut; the reader takes what came.
  return WritePlayerProfileNet(mScratch, kScratchSize,
                               TPlayerProfileNet{const_cast<CPlayerProfile*>(message.mProfile), message.mPlayerId});
}

u32 CNetAdapter::PackMessage(const TMsgSwapWeapon& message) {
  const CInventory* inventory = message.mNewItem == -1 ? nullptr : InventoryOf(message.mEntityId);
  return NetPack(message, inventory ? inventory->GetItemName(message.mNewItem) : nullptr, mScratch, kScratchSize);
}

comMsgDesc CNetAdapter::DescriptorOf(u32 typeId) {
  if (const comMsgDesc* desc = mDescriptors.get(typeId)) return *desc;
  return comMsgDesc();
}

s32 CNetAdapter::SendToPlayer(const qotNetInt64& target, u32 typeId, const u8* bytes, u32 length, bool reliable,
                              u32 stateMask, u32 entity) {
  (void)stateMask;
  const u32 flags = reliable ? 0u : 2u;
  const u32 playerFlags = GetPlayerFlags(target);
  if ((playerFlags & kDeliverLocally) || IsLocalTarget(target)) {
    if (TMessageSupport** support = mRegistry.get(typeId)) (*support)->Receive(bytes, length, &mInput, TSender());
    return 1;
  }
  if (!mSession.IsValid()) return kNoSession;
  if (playerFlags & kNeverSend) return kNotSent;
  const qotNetData data = qotNetData::CreateWithData(nullptr, -2, bytes, s32(length));
  const comMsgDesc desc = DescriptorOf(typeId);
  if (target != HostAddress() && !mSession.FindPlayer(target)) return 3;
  if (!SendOne(target == HostAddress() ? mSession.GetHostId() : target, desc, data, flags)) return 3;
  CountSent(KindOf(typeId), 1, entity);
  return 1;
}

bool CNetAdapter::SendOne(const qotNetInt64& target, const comMsgDesc& desc, const qotNetData& data, u32 flags) const {
  return desc.IsValid() && data.IsValid() && mSession.SendTo(target, desc, data, flags);
}

void CNetAdapter::Broadcast(u32 typeId, const u8* bytes, u32 length, bool reliable, u32 stateMask, u32 entity) {
  if (!mSession.IsValid()) return;
  const u32 flags = reliable ? 0u : 2u;
  const comMsgDesc desc = DescriptorOf(typeId);
  const qotNetData data = qotNetData::CreateWithData(nullptr, -2, bytes, s32(length));
  if (!desc.IsValid() || !data.IsValid()) return;
  if (!mSession.IsHost()) {
    // A client reaches the others only through the host, which passes on what it takes from it and
    // knows no state mask of the client's.
    if (mSession.Broadcast(desc, data, flags)) CountSent(KindOf(typeId), 1, entity);
    return;
  }
  // The host speaks to each player itself, so its clients can tell its word from a relayed one.
  CountSent(KindOf(typeId), SendToPlayers(desc, data, flags, stateMask, qotNetInt64()), entity);
}

u32 CNetAdapter::SendToPlayers(const comMsgDesc& desc, const qotNetData& data, u32 flags, u32 stateMask,
                               const qotNetInt64& except) {
  dtl::vector<qotNetInt64> targets;
  for (const comPlayerInfo& player : mSession.GetPlayers()) {
    const qotNetInt64 id = player.GetPlayerId();
    if (id == mLocalPlayerId || id == except || player.GetState() == ePlayer_Connecting) continue;
    if (stateMask && !(u32(player.GetState()) & stateMask)) continue;
    if (GetPlayerFlags(id) & kNeverSend) continue;
    targets.push_back(id);
  }
  u32 sent = 0;
  for (const qotNetInt64& id : targets) sent += SendOne(id, desc, data, flags) ? 1 : 0;
  return sent;
}

// ---- queries ----

bool CNetAdapter::IsHost() const { return mLocalPlayerId == OfflinePlayerId() || mSession.IsHost(); }

bool CNetAdapter::IsLocalTarget(const qotNetInt64& id) const {
  if (id == mLocalPlayerId) return true;
  return id == HostAddress() && IsHost();
}

qotNetInt64 CNetAdapter::GetHostPlayerId() const {
  if (!mSession.IsValid()) return qotNetInt64();
  if (mSession.IsHost()) return mLocalPlayerId;
  for (const comPlayerInfo& player : mSession.GetPlayers())
    if (player.IsHost()) return player.GetPlayerId();
  return qotNetInt64();
}

s32 CNetAdapter::GetPlayerState(const qotNetInt64& id) const {
  const comPlayerInfo* player = mSession.IsValid() ? mSession.FindPlayer(id) : nullptr;
  return player ? player->GetState() : -1;
}

void CNetAdapter::CollectPlayerIds(dtl::vector<qotNetInt64>* out) const {
  if (!out || !mSession.IsValid()) return;
  for (const comPlayerInfo& player : mSession.GetPlayers()) out->push_back(player.GetPlayerId());
}

void CNetAdapter::SetPlayerFlags(const qotNetInt64& id, u32 bits, bool set) {
  u32& flags = mPlayerFlags[id];
  flags = set ? (flags | bits) : (flags & ~bits);
}

u32 CNetAdapter::GetPlayerFlags(const qotNetInt64& id) const {
  const u32* flags = mPlayerFlags.get(id);
  return flags ? *flags : 0;
}

// ---- trust ----

void CNetAdapter::SetEntityOwner(u32 entityId, const qotNetInt64& player) {
  const u32 slot = entityId >> 28;
  // Slot 0 is the level's own entities, which belong to whoever hosts.
  if (slot && entityId != kNone) mEntityOwners[slot] = player;
}

qotNetInt64 CNetAdapter::GetEntityOwner(u32 entityId) const {
  const u32 slot = entityId >> 28;
  if (!slot) return GetHostPlayerId();
  return mEntityOwners[slot];
}

bool CNetAdapter::MayAccept(ENetKind kind, u32 entityId, const qotNetInt64& namedPlayer, const TSender& sender) const {
  if (sender.mLocal) return true;
  const ENetAuthority authority = GetNetKindInfo(kind).mAuthority;
  if (authority == kNetLocalOnly) return false;
  const qotNetInt64 host = GetHostPlayerId();
  const bool fromHost = !sender.mRelayed && host.IsValid() && sender.mId == host && !mSession.IsHost();
  if (fromHost) return true;
  switch (authority) {
    case kNetFromPlayer: return !sender.mRelayed && sender.mId.IsValid() && namedPlayer == sender.mId;
    case kNetFromOwner: {
      if (entityId == kNone) return false;
      const qotNetInt64 owner = GetEntityOwner(entityId);
      if (!owner.IsValid()) return false;
      return !sender.mRelayed && owner == sender.mId;
    }
    default: return false;
  }
}

// ---- party ----

void CNetAdapter::AttachParty(const comParty& party) {
  if (mParty.IsValid()) mParty.RemoveResultDelegate(comParty::TResultDelegate(this, &CNetAdapter::OnPartyResult));
  mParty = party;
  if (!mParty.IsValid()) return;
  mParty.AddResultDelegate(comParty::TResultDelegate(this, &CNetAdapter::OnPartyResult));
  mInput.SendMessage(TMsgPartyStatusChanged{0, &mParty});
}

void CNetAdapter::DetachParty() {
  if (mParty.IsValid()) mParty.RemoveResultDelegate(comParty::TResultDelegate(this, &CNetAdapter::OnPartyResult));
  mParty = comParty();
  mInput.SendMessage(TMsgPartyStatusChanged{1, nullptr});
}

bool CNetAdapter::IsPartyLeader() const {
  return mParty.IsValid() && mParty.GetLocalMemberId() == mParty.GetLeaderId();
}

void CNetAdapter::OnPartyResult(comParty& party, comParty::EResult result, const comParty::TMember*) {
  if (party != mParty || u32(result) > comParty::eResult_PartyLeft) return;
  mInput.SendMessage(TMsgPartyStatusChanged{s32(result) + 2, &mParty});
}

// ---- session results and requests ----

void CNetAdapter::OnGameSessionResult(comGameSession& session, comPlayerInfo* player, comGameSession::EResult result,
                                      const HashStringCS&) {
  if (result == comGameSession::eResult_PlayerRemoved && player) {
    TMsgPlayerLost lost;
    lost.mPlayerId = player->GetPlayerId();
    for (qotNetInt64& owner : mEntityOwners)
      if (owner == lost.mPlayerId) owner.Reset();
    SendMessageToPlayer(mLocalPlayerId, lost);
  } else if (result == comGameSession::eResult_MigrationFinished) {
    TMsgHostMigrationStatus status;
    status.mHostId = GetHostPlayerId();
    status.mStage = 1;
    status.mLocalHost = session.IsHost() ? 1 : 0;
    SendMessageToPlayer(mLocalPlayerId, status);
    if (session.IsHost()) {
      status.mStage = 0;
      status.mLocalHost = 1;
      SendMessageToPlayer(mLocalPlayerId, status);
    }
  }
}

void CNetAdapter::OnSetMyPlayerGameInfo(const TMsgSetMyPlayerGameInfo* msg) {
  if (msg && msg->mInfo && mSession.IsValid()) mSession.SetLocalPlayerInfo(*msg->mInfo);
}

void CNetAdapter::OnQueryPlayerGameInfo(const TMsgQueryPlayerGameInfo* msg) {
  if (!msg || !mSession.IsValid()) return;
  auto* query = const_cast<TMsgQueryPlayerGameInfo*>(msg);
  if (query->mPlayerId == OfflinePlayerId()) query->mPlayerId = mSession.GetLocalPlayerId();
  if (comPlayerInfo* player = mSession.FindPlayer(query->mPlayerId)) query->mResult = player;
}

}  // namespace qoz::game
