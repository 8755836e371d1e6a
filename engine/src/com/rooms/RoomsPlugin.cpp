// The rooms plug-in: its callback list, sending call records and receiving records behind byte 81.
#include "com/rooms/RoomsPlugin.h"

#include "com/kit/MessageIdentifiers.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::com::kit {

namespace {

// The callback list starts with room for this many.
constexpr u32 kInitialCallbackCapacity = 16;

PacketReliability SendReliability(PacketReliability reliability) {
  return reliability >= UNRELIABLE && reliability < NUMBER_OF_RELIABILITIES ? reliability : RELIABLE_ORDERED;
}

}  // namespace

RoomsPlugin::RoomsPlugin() {
  mCallbacks.reserve(kInitialCallbackCapacity);
  AddRoomsCallback(this);
}

RoomsPlugin::~RoomsPlugin() {
  for (RoomsParticipant* participant : mParticipants) {
    participant->party = nullptr;
  }
  // Rooms let their members go before the participants do.
  roomsContainer.Clear();
  for (RoomsParticipant* participant : mParticipants) cfg::DestroyObject(0, participant);
  for (Party* party : mParties) cfg::DestroyObject(0, party);
}

void RoomsPlugin::SetServerAddress(const SystemAddress& address) {
  mServerAddress = address;
  if (!address.IsAssigned()) return;
  RemoveRoomsCallback(this);
  mClient = true;
}

bool RoomsPlugin::ExecuteFunc(RoomsPluginFunc* func) { return ExecuteFunc(func, mServerAddress); }

bool RoomsPlugin::ExecuteFunc(RoomsPluginFunc* func, const SystemAddress& recipient) {
  if (!func || !recipient.IsAssigned() || !GetRakPeerInterface()) return false;
  BitStream bs;
  bs.Write(u8(ID_ROOMS_EXECUTE_FUNC));
  if (!(mClient ? func->SerializeIn(true, &bs) : func->SerializeOut(true, &bs))) return false;
  return SendUnified(&bs, mPriority, SendReliability(func->reliability), mOrderingChannel, AddressOrGUID(recipient),
                     false) != 0;
}

void RoomsPlugin::AddRoomsCallback(RoomsCallback* callback) {
  if (!callback) return;
  for (RoomsCallback* listed : mCallbacks)
    if (listed == callback) return;
  mCallbacks.push_back(callback);
}

void RoomsPlugin::RemoveRoomsCallback(RoomsCallback* callback) {
  for (u32 i = 0; i < mCallbacks.size(); ++i) {
    if (mCallbacks[i] != callback) continue;
    if (mDelivering) {
      // The delivery walks the list by position: the entry stays as a hole until it ends.
      mCallbacks[i] = nullptr;
      mRemovedDuringDelivery = true;
    } else {
      mCallbacks.erase(mCallbacks.begin() + i);
    }
    return;
  }
}

void RoomsPlugin::ClearRoomsCallbacks() {
  while (GetRoomsCallbackCount()) {
    for (RoomsCallback* callback : mCallbacks)
      if (callback) {
        RemoveRoomsCallback(callback);
        break;
      }
  }
}

u32 RoomsPlugin::GetRoomsCallbackCount() const {
  u32 count = 0;
  for (RoomsCallback* callback : mCallbacks) count += callback != nullptr;
  return count;
}

void RoomsPlugin::CompactCallbacks() {
  if (mDelivering || !mRemovedDuringDelivery) return;
  u32 kept = 0;
  for (u32 i = 0; i < mCallbacks.size(); ++i)
    if (mCallbacks[i]) mCallbacks[kept++] = mCallbacks[i];
  mCallbacks.resize(kept);
  mRemovedDuringDelivery = false;
}

template <class Record>
void RoomsPlugin::Deliver(void (RoomsCallback::*call)(const SystemAddress&, Record*), const SystemAddress& from,
                          Record* record) {
  ++mDelivering;
  // Callbacks added meanwhile go after this count and wait for the next record.
  const u32 count = mCallbacks.size();
  for (u32 i = 0; i < count; ++i)
    if (RoomsCallback* callback = mCallbacks[i]) (callback->*call)(from, record);
  --mDelivering;
  CompactCallbacks();
}

// Receiving one code: the record read whole, then delivered; a server reads the request half of a
// call, a client the whole answer or the notification.
struct RoomsPluginReceive {
  using TReceive = void (*)(RoomsPlugin& plugin, BitStream& bs, const SystemAddress& from);

  template <class Record, void (RoomsCallback::*Call)(const SystemAddress&, Record*)>
  static void Receive(RoomsPlugin& plugin, BitStream& bs, const SystemAddress& from) {
    Record record;
    bool whole;
    if constexpr (std::is_base_of_v<RoomsPluginFunc, Record>) {
      whole = plugin.mClient ? record.SerializeOut(false, &bs) : record.SerializeIn(false, &bs);
    } else {
      // Notifications come from servers only: a server has nobody to tell.
      if (!plugin.mClient) return;
      whole = record.SerializeIn(false, &bs);
    }
    if (whole) plugin.Deliver(Call, from, &record);
  }
};

namespace {

template <class Record, void (RoomsCallback::*Call)(const SystemAddress&, Record*)>
constexpr RoomsPluginReceive::TReceive Entry() {
  return &RoomsPluginReceive::Receive<Record, Call>;
}

const RoomsPluginReceive::TReceive kReceive[kRoomsOperationCount] = {
    Entry<CreateRoom_Func, &RoomsCallback::CreateRoom_Callback>(),  // 0
    Entry<EnterRoom_Func, &RoomsCallback::EnterRoom_Callback>(),  // 1
    Entry<JoinByFilter_Func, &RoomsCallback::JoinByFilter_Callback>(),  // 2
    Entry<LeaveRoom_Func, &RoomsCallback::LeaveRoom_Callback>(),  // 3
    Entry<GetInvitesToParticipant_Func, &RoomsCallback::GetInvitesToParticipant_Callback>(),  // 4
    Entry<SendInvite_Func, &RoomsCallback::SendInvite_Callback>(),  // 5
    Entry<AcceptInvite_Func, &RoomsCallback::AcceptInvite_Callback>(),  // 6
    Entry<StartSpectating_Func, &RoomsCallback::StartSpectating_Callback>(),  // 7
    Entry<StopSpectating_Func, &RoomsCallback::StopSpectating_Callback>(),  // 8
    Entry<GrantModerator_Func, &RoomsCallback::GrantModerator_Callback>(),  // 9
    Entry<ChangeSlotCounts_Func, &RoomsCallback::ChangeSlotCounts_Callback>(),  // 10
    Entry<SetCustomRoomProperties_Func, &RoomsCallback::SetCustomRoomProperties_Callback>(),  // 11
    Entry<GetRoomProperties_Func, &RoomsCallback::GetRoomProperties_Callback>(),  // 12
    Entry<ChangeRoomName_Func, &RoomsCallback::ChangeRoomName_Callback>(),  // 13
    Entry<SetHiddenFromSearches_Func, &RoomsCallback::SetHiddenFromSearches_Callback>(),  // 14
    Entry<SetDestroyOnModeratorLeave_Func, &RoomsCallback::SetDestroyOnModeratorLeave_Callback>(),  // 15
    Entry<SetReadyStatus_Func, &RoomsCallback::SetReadyStatus_Callback>(),  // 16
    Entry<GetReadyStatus_Func, &RoomsCallback::GetReadyStatus_Callback>(),  // 17
    Entry<SetRoomLockState_Func, &RoomsCallback::SetRoomLockState_Callback>(),  // 18
    Entry<GetRoomLockState_Func, &RoomsCallback::GetRoomLockState_Callback>(),  // 19
    Entry<AreAllMembersReady_Func, &RoomsCallback::AreAllMembersReady_Callback>(),  // 20
    Entry<KickMember_Func, &RoomsCallback::KickMember_Callback>(),  // 21
    Entry<UnbanMember_Func, &RoomsCallback::UnbanMember_Callback>(),  // 22
    Entry<GetBanReason_Func, &RoomsCallback::GetBanReason_Callback>(),  // 23
    Entry<AddUserToQuickJoin_Func, &RoomsCallback::AddUserToQuickJoin_Callback>(),  // 24
    Entry<RemoveUserFromQuickJoin_Func, &RoomsCallback::RemoveUserFromQuickJoin_Callback>(),  // 25
    Entry<IsInQuickJoin_Func, &RoomsCallback::IsInQuickJoin_Callback>(),  // 26
    Entry<SearchByFilter_Func, &RoomsCallback::SearchByFilter_Callback>(),  // 27
    Entry<ChangeHandle_Func, &RoomsCallback::ChangeHandle_Callback>(),  // 28
    Entry<Chat_Func, &RoomsCallback::Chat_Callback>(),  // 29
    Entry<Bitstream_Func, &RoomsCallback::Bitstream_Callback>(),  // 30
    Entry<Login_Func, &RoomsCallback::Login_Callback>(),  // 31
    Entry<Logout_Func, &RoomsCallback::Logout_Callback>(),  // 32
    Entry<QuickJoinExpired_Notification, &RoomsCallback::QuickJoinExpired_Callback>(),  // 33
    Entry<QuickJoinEnteredRoom_Notification, &RoomsCallback::QuickJoinEnteredRoom_Callback>(),  // 34
    Entry<RoomMemberStartedSpectating_Notification, &RoomsCallback::RoomMemberStartedSpectating_Callback>(),  // 35
    Entry<RoomMemberStoppedSpectating_Notification, &RoomsCallback::RoomMemberStoppedSpectating_Callback>(),  // 36
    Entry<ModeratorChanged_Notification, &RoomsCallback::ModeratorChanged_Callback>(),  // 37
    Entry<SlotCountsSet_Notification, &RoomsCallback::SlotCountsSet_Callback>(),  // 38
    Entry<CustomRoomPropertiesSet_Notification, &RoomsCallback::CustomRoomPropertiesSet_Callback>(),  // 39
    Entry<RoomNameSet_Notification, &RoomsCallback::RoomNameSet_Callback>(),  // 40
    Entry<HiddenFromSearchesSet_Notification, &RoomsCallback::HiddenFromSearchesSet_Callback>(),  // 41
    Entry<RoomMemberReadyStatusSet_Notification, &RoomsCallback::RoomMemberReadyStatusSet_Callback>(),  // 42
    Entry<RoomLockStateSet_Notification, &RoomsCallback::RoomLockStateSet_Callback>(),  // 43
    Entry<RoomMemberKicked_Notification, &RoomsCallback::RoomMemberKicked_Callback>(),  // 44
    Entry<RoomMemberHandleSet_Notification, &RoomsCallback::RoomMemberHandleSet_Callback>(),  // 45
    Entry<RoomMemberLeftRoom_Notification, &RoomsCallback::RoomMemberLeftRoom_Callback>(),  // 46
    Entry<RoomMemberJoinedRoom_Notification, &RoomsCallback::RoomMemberJoinedRoom_Callback>(),  // 47
    Entry<RoomInvitationSent_Notification, &RoomsCallback::RoomInvitationSent_Callback>(),  // 48
    Entry<RoomInvitationWithdrawn_Notification, &RoomsCallback::RoomInvitationWithdrawn_Callback>(),  // 49
    Entry<RoomDestroyedOnModeratorLeft_Notification, &RoomsCallback::RoomDestroyedOnModeratorLeft_Callback>(),  // 50
    Entry<Chat_Notification, &RoomsCallback::ChatNotification_Callback>(),  // 51
    Entry<Bitstream_Notification, &RoomsCallback::BitstreamNotification_Callback>(),  // 52
    Entry<SetUserInfo_Func, &RoomsCallback::SetUserInfo_Callback>(),  // 53
    Entry<RoomMemberUserInfoSet_Notification, &RoomsCallback::RoomMemberUserInfoSet_Callback>(),  // 54
    Entry<SetCustomMatchProperties_Func, &RoomsCallback::SetCustomMatchProperties_Callback>(),  // 55
    Entry<CustomMatchPropertiesSet_Notification, &RoomsCallback::CustomMatchPropertiesSet_Callback>(),  // 56
    Entry<InformationMsg_Notification, &RoomsCallback::InformationMsg_Callback>(),  // 57
    Entry<RoomMemberKickedForBackground_Notification, &RoomsCallback::RoomMemberKickedForBackground_Callback>(),  // 58
    Entry<PartyMemberJoinedParty_Notification, &RoomsCallback::PartyMemberJoinedParty_Callback>(),  // 59
    Entry<PartyMemberLeftParty_Notification, &RoomsCallback::PartyMemberLeftParty_Callback>(),  // 60
    Entry<PartyModeratorChanged_Notification, &RoomsCallback::PartyModeratorChanged_Callback>(),  // 61
    Entry<PartyExternalQuickMatch_Notification, &RoomsCallback::PartyExternalQuickMatch_Callback>(),  // 62
    Entry<PartyMemberMigratedToParty_Notification, &RoomsCallback::PartyMemberMigratedToParty_Callback>(),  // 63
    Entry<AddUserToQuickJoinInvitedParty_Func, &RoomsCallback::AddUserToQuickJoinInvitedParty_Callback>(),  // 64
    Entry<KickPartyMember_Func, &RoomsCallback::KickPartyMember_Callback>(),  // 65
    Entry<PartyMemberKicked_Notification, &RoomsCallback::PartyMemberKicked_Callback>(),  // 66
    Entry<RoomMemberKickedForInactivity_Notification, &RoomsCallback::RoomMemberKickedForInactivity_Callback>(),  // 67
};

}  // namespace

void RoomsPlugin::OnExecuteFunc(Packet* packet) {
  if (packet->length < 2) return;
  const u8 code = packet->data[1];
  if (code >= kRoomsOperationCount || !GetRoomsCallbackCount()) return;
  // Rooms traffic comes from the server alone: other peers of this one (a match's players) could
  // otherwise put records in its mouth.
  if (mClient && packet->systemAddress != mServerAddress) return;
  BitStream bs(packet->data + 1, packet->length - 1, false);
  mSenderGuid = packet->guid;
  kReceive[code](*this, bs, packet->systemAddress);
  mSenderGuid = UNASSIGNED_RAKNET_GUID;
}

PluginReceiveResult RoomsPlugin::OnReceive(Packet* packet) {
  if (!packet || !packet->data || !packet->length) return RR_CONTINUE_PROCESSING;
  RoomsTableCacheScope tables(&mTableCache);
  switch (packet->data[0]) {
    case ID_ROOMS_EXECUTE_FUNC:
      OnExecuteFunc(packet);
      break;
    // A client has no login server and no participants: these are a server's.
    case ID_ROOMS_LOGON_STATUS:
      if (!mClient) OnLogonStatus(packet);
      break;
    case ID_ROOMS_HANDLE_CHANGE:
      // Read and let be: handles mean nothing to these rooms.
      break;
    case ID_BACKGROUND_FOREGROUND:
      if (!mClient) OnBackgroundForeground(packet);
      break;
    default:
      break;
  }
  return RR_CONTINUE_PROCESSING;
}

}  // namespace qoz::com::kit
