#pragma once
// "MultiplayerPartyModule": invitations to the local party. It sends them as push notifications
// through the community manager ({"InviteParty": [inviter, [relay address, port, party id]]}),
// receives them (TMsgInvitationReceived from the push path, or the launch options "PN_Party" and
// "PN_Match" at Init), keeps one pending invitation, drives the invitation pop-up and the in-game
// banner through the game states' script functions, and hands an accepted invitation to the
// multiplayer module, which joins the inviter's party. It owns "PartyProvider" and the GUI data
// provider "InvitationPopUpProvider", and answers whether a player is in the local party.
//
// What an invitation may do is bounded: only an authenticated push (the gateway's, or in developer
// builds the local network's) or the platform's launch options are taken, and an invitation joins
// only a room server the application's configuration names. The application makes the module at
// start-up and keeps it enabled.
#include "Modules/Multiplayer/CPartyProvider.h"
#include "gut/IGameModule.h"
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CMultiplayerPartyGameModule final : public IGameModule {
 public:
  static constexpr const char* kName = "MultiplayerPartyModule";
  static constexpr const char* kPopUpProviderName = "InvitationPopUpProvider";
  // The pending invitation's type; kInvitationUnknown until the first one.
  enum EInvitationType : s32 { kInvitationUnknown = -1, kInvitationParty = 0, kInvitationMatch = 1 };
  // The test invitations of the developer keys (developer builds only).
  static constexpr s32 kFirstTestKey = 31;
  static constexpr s32 kLastTestKey = 38;
  static constexpr s32 kInviteReceivedDelayMs = 250;

  struct TData;

  CMultiplayerPartyGameModule();
  ~CMultiplayerPartyGameModule() override;

  // Registers the script functions, the providers and the handlers, and reads the launch options.
  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent& event) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CMultiplayerPartyGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // ---- for the screens that invite and the push transport ----
  // Sends an invitation to the local party to that user id (what TMsgSendInvitation asks); false
  // when there is no multiplayer module, party or local member, or no community manager to send it.
  bool SendPartyInvitation(const qot::HashStringCS& userId);
  // Whether the player (by network id, else by user id) is a member of the local party.
  bool IsInLocalParty(const qotNetInt64& playerId, const qot::HashStringCS& userId) const;
  bool HasPendingInvitation() const;
  bool HasReceivedInvitation() const;
  s32 GetInvitationType() const;
  // The inviter of the last invitation that raised the pop-up.
  qot::HashStringCS GetInviterName() const;
  bool IsFromSystem() const;
  CPartyProvider& GetPartyProvider();

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game
