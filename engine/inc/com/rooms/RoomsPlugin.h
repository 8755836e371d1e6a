#pragma once
// The rooms plug-in of a kit peer. Constructed as a server; given the address of a rooms server
// (SetServerAddress) it is a client for the rest of its life: it sends call records behind
// ID_ROOMS_EXECUTE_FUNC (81) and hands the answers and the server's notifications to its rooms
// callbacks.
//
// Delivery: each callback registered when a record arrives is called once, in list order, on the
// callback of the record's code; one removed meanwhile is not called any more, one added meanwhile
// hears from the next record on. A record reaches the callbacks only when it was read whole, and
// lives only for the delivery: callbacks copy what they keep. A client hears only its server.
#include "com/kit/PluginInterface2.h"
#include "com/rooms/RoomsRecords.h"
#include "com/rooms/RoomsWire.h"

namespace qoz::com::kit {

// What a rooms plug-in tells; every callback does nothing unless overridden. In slot order.
class RoomsCallback {
 public:
  virtual ~RoomsCallback() = default;
  virtual void CreateRoom_Callback(const SystemAddress&, CreateRoom_Func*) {}
  virtual void EnterRoom_Callback(const SystemAddress&, EnterRoom_Func*) {}
  virtual void JoinByFilter_Callback(const SystemAddress&, JoinByFilter_Func*) {}
  virtual void LeaveRoom_Callback(const SystemAddress&, LeaveRoom_Func*) {}
  virtual void GetInvitesToParticipant_Callback(const SystemAddress&, GetInvitesToParticipant_Func*) {}
  virtual void SendInvite_Callback(const SystemAddress&, SendInvite_Func*) {}
  virtual void AcceptInvite_Callback(const SystemAddress&, AcceptInvite_Func*) {}
  virtual void StartSpectating_Callback(const SystemAddress&, StartSpectating_Func*) {}
  virtual void StopSpectating_Callback(const SystemAddress&, StopSpectating_Func*) {}
  virtual void GrantModerator_Callback(const SystemAddress&, GrantModerator_Func*) {}
  virtual void ChangeSlotCounts_Callback(const SystemAddress&, ChangeSlotCounts_Func*) {}
  virtual void SetCustomRoomProperties_Callback(const SystemAddress&, SetCustomRoomProperties_Func*) {}
  virtual void SetCustomMatchProperties_Callback(const SystemAddress&, SetCustomMatchProperties_Func*) {}
  virtual void GetRoomProperties_Callback(const SystemAddress&, GetRoomProperties_Func*) {}
  virtual void Login_Callback(const SystemAddress&, Login_Func*) {}
  virtual void Logout_Callback(const SystemAddress&, Logout_Func*) {}
  virtual void KickPartyMember_Callback(const SystemAddress&, KickPartyMember_Func*) {}
  virtual void ChangeRoomName_Callback(const SystemAddress&, ChangeRoomName_Func*) {}
  virtual void SetHiddenFromSearches_Callback(const SystemAddress&, SetHiddenFromSearches_Func*) {}
  virtual void SetDestroyOnModeratorLeave_Callback(const SystemAddress&, SetDestroyOnModeratorLeave_Func*) {}
  virtual void SetReadyStatus_Callback(const SystemAddress&, SetReadyStatus_Func*) {}
  virtual void SetUserInfo_Callback(const SystemAddress&, SetUserInfo_Func*) {}
  virtual void GetReadyStatus_Callback(const SystemAddress&, GetReadyStatus_Func*) {}
  virtual void SetRoomLockState_Callback(const SystemAddress&, SetRoomLockState_Func*) {}
  virtual void GetRoomLockState_Callback(const SystemAddress&, GetRoomLockState_Func*) {}
  virtual void AreAllMembersReady_Callback(const SystemAddress&, AreAllMembersReady_Func*) {}
  virtual void KickMember_Callback(const SystemAddress&, KickMember_Func*) {}
  virtual void UnbanMember_Callback(const SystemAddress&, UnbanMember_Func*) {}
  virtual void GetBanReason_Callback(const SystemAddress&, GetBanReason_Func*) {}
  virtual void AddUserToQuickJoin_Callback(const SystemAddress&, AddUserToQuickJoin_Func*) {}
  virtual void AddUserToQuickJoinInvitedParty_Callback(const SystemAddress&, AddUserToQuickJoinInvitedParty_Func*) {}
  virtual void RemoveUserFromQuickJoin_Callback(const SystemAddress&, RemoveUserFromQuickJoin_Func*) {}
  virtual void IsInQuickJoin_Callback(const SystemAddress&, IsInQuickJoin_Func*) {}
  virtual void SearchByFilter_Callback(const SystemAddress&, SearchByFilter_Func*) {}
  virtual void ChangeHandle_Callback(const SystemAddress&, ChangeHandle_Func*) {}
  virtual void Chat_Callback(const SystemAddress&, Chat_Func*) {}
  virtual void Bitstream_Callback(const SystemAddress&, Bitstream_Func*) {}
  virtual void QuickJoinExpired_Callback(const SystemAddress&, QuickJoinExpired_Notification*) {}
  virtual void QuickJoinEnteredRoom_Callback(const SystemAddress&, QuickJoinEnteredRoom_Notification*) {}
  virtual void RoomMemberStartedSpectating_Callback(const SystemAddress&, RoomMemberStartedSpectating_Notification*) {}
  virtual void RoomMemberStoppedSpectating_Callback(const SystemAddress&, RoomMemberStoppedSpectating_Notification*) {}
  virtual void ModeratorChanged_Callback(const SystemAddress&, ModeratorChanged_Notification*) {}
  virtual void InformationMsg_Callback(const SystemAddress&, InformationMsg_Notification*) {}
  virtual void SlotCountsSet_Callback(const SystemAddress&, SlotCountsSet_Notification*) {}
  virtual void CustomRoomPropertiesSet_Callback(const SystemAddress&, CustomRoomPropertiesSet_Notification*) {}
  virtual void CustomMatchPropertiesSet_Callback(const SystemAddress&, CustomMatchPropertiesSet_Notification*) {}
  virtual void RoomNameSet_Callback(const SystemAddress&, RoomNameSet_Notification*) {}
  virtual void HiddenFromSearchesSet_Callback(const SystemAddress&, HiddenFromSearchesSet_Notification*) {}
  virtual void RoomMemberReadyStatusSet_Callback(const SystemAddress&, RoomMemberReadyStatusSet_Notification*) {}
  virtual void RoomMemberUserInfoSet_Callback(const SystemAddress&, RoomMemberUserInfoSet_Notification*) {}
  virtual void RoomLockStateSet_Callback(const SystemAddress&, RoomLockStateSet_Notification*) {}
  virtual void RoomMemberKicked_Callback(const SystemAddress&, RoomMemberKicked_Notification*) {}
  virtual void RoomMemberKickedForBackground_Callback(const SystemAddress&, RoomMemberKickedForBackground_Notification*) {}
  virtual void RoomMemberKickedForInactivity_Callback(const SystemAddress&, RoomMemberKickedForInactivity_Notification*) {}
  virtual void RoomMemberHandleSet_Callback(const SystemAddress&, RoomMemberHandleSet_Notification*) {}
  virtual void RoomMemberLeftRoom_Callback(const SystemAddress&, RoomMemberLeftRoom_Notification*) {}
  virtual void PartyMemberLeftParty_Callback(const SystemAddress&, PartyMemberLeftParty_Notification*) {}
  virtual void PartyModeratorChanged_Callback(const SystemAddress&, PartyModeratorChanged_Notification*) {}
  virtual void PartyExternalQuickMatch_Callback(const SystemAddress&, PartyExternalQuickMatch_Notification*) {}
  virtual void RoomMemberJoinedRoom_Callback(const SystemAddress&, RoomMemberJoinedRoom_Notification*) {}
  virtual void RoomInvitationSent_Callback(const SystemAddress&, RoomInvitationSent_Notification*) {}
  virtual void RoomInvitationWithdrawn_Callback(const SystemAddress&, RoomInvitationWithdrawn_Notification*) {}
  virtual void RoomDestroyedOnModeratorLeft_Callback(const SystemAddress&, RoomDestroyedOnModeratorLeft_Notification*) {}
  virtual void ChatNotification_Callback(const SystemAddress&, Chat_Notification*) {}
  virtual void BitstreamNotification_Callback(const SystemAddress&, Bitstream_Notification*) {}
  virtual void UsersChanged_Callback() {}
  virtual void RoomsChanged_Callback() {}
  virtual void PlayersChanged_Callback() {}
  virtual void PartyMemberJoinedParty_Callback(const SystemAddress&, PartyMemberJoinedParty_Notification*) {}
  virtual void PartyMemberMigratedToParty_Callback(const SystemAddress&, PartyMemberMigratedToParty_Notification*) {}
  virtual void PartyMemberKicked_Callback(const SystemAddress&, PartyMemberKicked_Notification*) {}
};

class RoomsPlugin : public PluginInterface2, public RoomsCallback {
 public:
  static constexpr PacketPriority kDefaultPriority = HIGH_PRIORITY;

  RoomsPlugin();
  ~RoomsPlugin() override;
  RoomsPlugin(const RoomsPlugin&) = delete;
  RoomsPlugin& operator=(const RoomsPlugin&) = delete;

  const char* GetName() const { return "RoomsPlugin"; }

  // An assigned address makes the plug-in a client of that server (its own callback leaves the
  // list); the unassigned address is only stored.
  void SetServerAddress(const SystemAddress& address);
  const SystemAddress& GetServerAddress() const { return mServerAddress; }
  bool IsServer() const { return !mClient; }
  void SetPriority(PacketPriority priority) { mPriority = priority; }
  void SetOrderingChannel(char channel) { mOrderingChannel = channel; }

  // Sends the record (its request half from a client, the whole record from a server) and returns
  // at once: the answer comes through the callback of the record's code. False when nothing went:
  // no peer, no address, a record that cannot be written or a send the peer refused.
  bool ExecuteFunc(RoomsPluginFunc* func);
  bool ExecuteFunc(RoomsPluginFunc* func, const SystemAddress& recipient);

  // A callback is listed once; adding it again changes nothing.
  void AddRoomsCallback(RoomsCallback* callback);
  void RemoveRoomsCallback(RoomsCallback* callback);
  void ClearRoomsCallbacks();
  // Callbacks listed now.
  u32 GetRoomsCallbackCount() const;

  PluginReceiveResult OnReceive(Packet* packet) override;
  void Update() override;
  void OnDetach() override;
  void OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) override;

  // ---- server side ----

  // A message by language.
  struct TExternalMsg {
    RakString language;
    RakString text;
  };

  // The rooms; the host adds its titles and their quick-match settings here.
  AllGamesRoomsContainer roomsContainer;

  void SetProfanityFilter(const ProfanityFilter* filter) { mProfanityFilter = filter; }
  // A participant flagged in the background longer than this leaves its room.
  void SetBackgroundTimeout(u64 ms) { mBackgroundTimeoutMs = ms; }
  void SetMaxPartyMembers(u32 count) { mMaxPartyMembers = count; }
  u32 GetMaxPartyMembers() const { return mMaxPartyMembers; }
  // Login servers may send logon statuses (82) and handle changes (83); none are registered unless
  // the host adds them.
  void AddLoginServerAddress(const SystemAddress& address);
  void ClearLoginServerAdddresses() { mLoginServers.clear(); }

  // 0: logins accepted; 1: accepted and answered with the login message; 2: refused with it.
  void SetLoginMode(s32 mode) { mLoginMode = mode; }
  s32 GetLoginMode() const { return mLoginMode; }
  void AddLoginMessage(const char* language, const char* text);
  void AddInformationMessage(const char* language, const char* text);
  // Login mode back to 0 and no login messages.
  void ClearLoginMessages();
  void ClearInformationMessages() { mInformationMessages.clear(); }
  // The text of the last entry of the language (ignoring case), else of "en"; "" when none.
  RakString GetLoginMessage(const char* language) const;
  RakString GetInformationMessage(const char* language) const;
  // Code 57 to every participant with the information message of its language.
  void SendInformationMessages();

  // The login of both roads (call 31 and message 82). loginServer unassigned: the call. partyToJoin
  // unassigned: a new party led by the participant; on success it holds the party's id.
  RoomsErrorCode LoginRoomsParticipant(const RakString& language, const RakString& name, u32 clientValue,
                                       const dtl::vector<u16>& list1, const dtl::vector<u16>& list2,
                                       const dtl::vector<u16>& list3, const SystemAddress& address,
                                       const RakNetGUID& guid, const SystemAddress& loginServer, RakString* message,
                                       RakNetGUID* partyToJoin, const CPropTable* userInfo,
                                       PartyDescriptor* partyDescriptor);
  // True when a participant was removed.
  bool LogoffRoomsParticipant(const RakNetGUID& guid, const SystemAddress& loginServer);
  // The participant leaves its party (the party goes when empty); with createNewParty it then
  // leads a party of its own, with notifyKicked it hears it was kicked.
  void RemoveFromParty(const RakNetGUID& guid, bool createNewParty, bool notifyKicked);

  RoomsParticipant* GetParticipantByGuid(const RakNetGUID& guid) const;
  Party* GetPartyById(const RakNetGUID& id) const;
  u32 GetParticipantCount() const { return mParticipants.size(); }
  u32 GetPartyCount() const { return mParties.size(); }
  // The container's "RoomElo", "RoomInfo", "RoomParty" and "RoomList"; 0 when the command is
  // "PARTYS" (ignoring case).
  s32 Report(const char* command, IRoomsReportOutput* output);

  // The server's handlers of the calls (every one checks its caller first).
  void CreateRoom_Callback(const SystemAddress& sender, CreateRoom_Func* func) override;
  void EnterRoom_Callback(const SystemAddress& sender, EnterRoom_Func* func) override;
  void JoinByFilter_Callback(const SystemAddress& sender, JoinByFilter_Func* func) override;
  void LeaveRoom_Callback(const SystemAddress& sender, LeaveRoom_Func* func) override;
  void GetInvitesToParticipant_Callback(const SystemAddress& sender, GetInvitesToParticipant_Func* func) override;
  void SendInvite_Callback(const SystemAddress& sender, SendInvite_Func* func) override;
  void AcceptInvite_Callback(const SystemAddress& sender, AcceptInvite_Func* func) override;
  void StartSpectating_Callback(const SystemAddress& sender, StartSpectating_Func* func) override;
  void StopSpectating_Callback(const SystemAddress& sender, StopSpectating_Func* func) override;
  void GrantModerator_Callback(const SystemAddress& sender, GrantModerator_Func* func) override;
  void ChangeSlotCounts_Callback(const SystemAddress& sender, ChangeSlotCounts_Func* func) override;
  void SetCustomRoomProperties_Callback(const SystemAddress& sender, SetCustomRoomProperties_Func* func) override;
  void SetCustomMatchProperties_Callback(const SystemAddress& sender, SetCustomMatchProperties_Func* func) override;
  void GetRoomProperties_Callback(const SystemAddress& sender, GetRoomProperties_Func* func) override;
  void Login_Callback(const SystemAddress& sender, Login_Func* func) override;
  void Logout_Callback(const SystemAddress& sender, Logout_Func* func) override;
  void KickPartyMember_Callback(const SystemAddress& sender, KickPartyMember_Func* func) override;
  void ChangeRoomName_Callback(const SystemAddress& sender, ChangeRoomName_Func* func) override;
  void SetHiddenFromSearches_Callback(const SystemAddress& sender, SetHiddenFromSearches_Func* func) override;
  void SetDestroyOnModeratorLeave_Callback(const SystemAddress& sender, SetDestroyOnModeratorLeave_Func* func) override;
  void SetReadyStatus_Callback(const SystemAddress& sender, SetReadyStatus_Func* func) override;
  void SetUserInfo_Callback(const SystemAddress& sender, SetUserInfo_Func* func) override;
  void GetReadyStatus_Callback(const SystemAddress& sender, GetReadyStatus_Func* func) override;
  void SetRoomLockState_Callback(const SystemAddress& sender, SetRoomLockState_Func* func) override;
  void GetRoomLockState_Callback(const SystemAddress& sender, GetRoomLockState_Func* func) override;
  void AreAllMembersReady_Callback(const SystemAddress& sender, AreAllMembersReady_Func* func) override;
  void KickMember_Callback(const SystemAddress& sender, KickMember_Func* func) override;
  void UnbanMember_Callback(const SystemAddress& sender, UnbanMember_Func* func) override;
  void GetBanReason_Callback(const SystemAddress& sender, GetBanReason_Func* func) override;
  void AddUserToQuickJoin_Callback(const SystemAddress& sender, AddUserToQuickJoin_Func* func) override;
  void AddUserToQuickJoinInvitedParty_Callback(const SystemAddress& sender,
                                               AddUserToQuickJoinInvitedParty_Func* func) override;
  void RemoveUserFromQuickJoin_Callback(const SystemAddress& sender, RemoveUserFromQuickJoin_Func* func) override;
  void IsInQuickJoin_Callback(const SystemAddress& sender, IsInQuickJoin_Func* func) override;
  void SearchByFilter_Callback(const SystemAddress& sender, SearchByFilter_Func* func) override;
  void ChangeHandle_Callback(const SystemAddress& sender, ChangeHandle_Func* func) override;
  void Chat_Callback(const SystemAddress& sender, Chat_Func* func) override;
  void Bitstream_Callback(const SystemAddress& sender, Bitstream_Func* func) override;

 protected:
  // Calls call on each callback listed when the delivery starts and still listed.
  template <class Record>
  void Deliver(void (RoomsCallback::*call)(const SystemAddress&, Record*), const SystemAddress& from, Record* record);
  // Byte 81: decodes the record of the code and delivers it.
  void OnExecuteFunc(Packet* packet);
  // Every callback's event with no record.
  void DeliverEvent(void (RoomsCallback::*call)());

  PacketPriority mPriority = kDefaultPriority;
  char mOrderingChannel = 0;

 private:
  friend struct RoomsPluginReceive;
  void CompactCallbacks();

  // Null entries are callbacks removed during a delivery, dropped once it ends.
  dtl::vector<RoomsCallback*> mCallbacks;
  u32 mDelivering = 0;
  bool mRemovedDuringDelivery = false;
  SystemAddress mServerAddress;
  bool mClient = false;

  // Server side.
  struct TServer;
  // The caller's participant, or null once the record went back with 1 or 2.
  RoomsParticipant* CheckCaller(RoomsPluginFunc* func, const SystemAddress& sender);
  void Reply(RoomsPluginFunc* func, const SystemAddress& sender);
  void SendTo(RoomsPluginNotification* notification, const RoomsParticipant* participant,
              PacketReliability reliability = RELIABLE_ORDERED);
  void RoomBroadcast(RoomsPluginNotification* notification, const Room* room, const RoomsParticipant* exclude);
  void PartyBroadcast(RoomsPluginNotification* notification, const Party* party, const RoomsParticipant* exclude);
  void ProcessRemoveUserResult(RemoveUserResult& result);
  void DestroyParticipant(RoomsParticipant* participant);
  Party* NewParty(RoomsParticipant* leader);
  void FreeParty(Party* party);
  bool IsLoginServer(const SystemAddress& address) const;
  void OnLogonStatus(Packet* packet);
  void OnBackgroundForeground(Packet* packet);
  void UpdateServer();

  dtl::vector<SystemAddress> mLoginServers;
  // By GUID value.
  dtl::vector<RoomsParticipant*> mParticipants;
  // By party id.
  dtl::vector<Party*> mParties;
  u64 mNextPartyId = 1;
  u32 mMaxPartyMembers = 4;
  s32 mLoginMode = 0;
  dtl::vector<TExternalMsg> mLoginMessages;
  dtl::vector<TExternalMsg> mInformationMessages;
  u64 mBackgroundTimeoutMs = 0;
  // The participants flagged in the background now.
  u32 mInBackground = 0;
  u64 mLastUpdateTime = 0;
  const ProfanityFilter* mProfanityFilter = nullptr;
  // The GUID the kit bound to the connection the record came from: the only caller it may name.
  RakNetGUID mSenderGuid;
  // The tables of the records this plug-in reads: members' tables come again in every record about
  // a room.
  RoomsTableCache mTableCache;
};

}  // namespace qoz::com::kit
