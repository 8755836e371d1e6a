#include "Modules/Multiplayer/CMultiplayerPartyGameModule.h"

#include <cstdio>

#include "Modules/Notifications/CNotificationsGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Multiplayer/InvitationMessages.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Modules/Multiplayer/PartyInvitation.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Game/WeakPtr.h"
#include "Hud/NotificationMessages.h"
#include "Hud/OverlayMessages.h"
#include "Level/CNetAdapter.h"
#include "Multiplayer/CMultiplayerGameModule.h"
#include "Social/CCommunityManagerModule.h"
#include "com/comInvitations.h"
#include "com/comPlayerInfo.h"
#include "gut/CExitFlowModule.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "gut/GuiServices.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CCommandLine.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "sal/net/interfaces.h"
#include "sal/clock.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

const char* Translate(const char* key) {
  CGameApp* app = CGameApp::GetInstance();
  CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  return translate ? translate->Translate(key) : nullptr;
}

// The action named by the argument; nothing for an empty name.
void RaiseArgument(const CPropTable& arguments, const char* key) {
  const NS action = GetPropHashString(NS(key), arguments, NS());
  if (!action.IsEmpty()) script::Raise(action);
}

bool IsCurrentState(const char* name) {
  CGameStates* states = script::States();
  return states && states->GetCurrentState() == NS(name);
}

void ReportAnswer(bool fromSystem, const char* answer) {
  if (CSingleton<CTarvockMetrics>::Exists()) CSingleton<CTarvockMetrics>::Get()->OnInvitationReceived(fromSystem, answer);
}

gut::CMultiplayerGameModule* MultiplayerModule() {
  CGameModuleManager* modules = script::Modules();
  return modules ? modules->FindModule<gut::CMultiplayerGameModule>() : nullptr;
}

CNetAdapter* ExistingAdapter() { return CSingleton<CNetAdapter>::Exists() ? CSingleton<CNetAdapter>::Get() : nullptr; }

const qot::HashStringCS* MemberUserId(const CPropTable& properties, qot::HashStringCS& scratch) {
  if (const CS* id = properties.FindValue<CS>(NS("UserId"))) return id;
  if (const NS* id = properties.FindValue<NS>(NS("UserId"))) {
    scratch = CS(id->c_str());
    return &scratch;
  }
  return nullptr;
}

}  // namespace

// ---- the record ----

struct CMultiplayerPartyGameModule::TData : CWeakRefTarget {
  // "InvitationPopUpProvider": the pop-up's texts.
  struct TPopUpProvider final : gui::IGameDataProvider {
    static constexpr u32 kTextBytes = 64;
    u32 mStamp = 0;
    CS mInviter;
    gui::CGameDataManager* mManager = nullptr;
    char mText[kTextBytes] = {};

    NS GetName() override { return NS(kPopUpProviderName); }
    void OnRegister(gui::CGameDataManager* manager) override { mManager = manager; }
    u32 GetChangeStamp() override { return mStamp; }
    const char* GetString(const gui::CGameDataQuery& query) override {
      const char* key = query.mKey.c_str();
      const char* translation = Translate(key);
      if (!translation) return key;
      if (query.mKey != NS("XX_INVITED_YOU_POPUP")) return translation;
      FormatNotificationText(translation, mInviter.c_str(), mText, kTextBytes);
      return mText;
    }
  };

  using TScriptFunction = script::TMemberScriptFunction<TData>;
  static const TScriptFunction kScriptFunctions[14];

  res::CRes mPending;
  bool mHasPending = false;
  res::CRes mReceived;
  bool mHasReceived = false;
  s32 mType = kInvitationUnknown;
  TPopUpProvider mPopUp;
  CPartyProvider mParty;
  bool mFromSystem = false;
  bool mDelayedPopUp = false;
  WeakPtr<CNetAdapter> mPartyAdapter;
  bool mRegistered = false;
  CMultiplayerPartyGameModule* mOwner = nullptr;

  void EmptyPending() {
    mPending.Clear();
    mHasPending = false;
  }
  void EmptyReceived() {
    mReceived.Clear();
    mHasReceived = false;
  }

  // ---- script functions ----
  void ConfigInvited();
  void GetHaveInvitedType() {
    script::Raise(mType == kInvitationParty   ? "TARVOCK_HaveInvitedType_PARTY"
                  : mType == kInvitationMatch ? "TARVOCK_HaveInvitedType_MATCH"
                                              : "TARVOCK_HaveInvitedType_NONE");
  }
  void CheckHaveInvited() {
    if (!mHasPending) return script::Raise("TARVOCK_CheckHaveInvited_NONE");
    script::Raise(mType == kInvitationParty   ? "TARVOCK_CheckHaveInvited_PARTY"
                  : mType == kInvitationMatch ? "TARVOCK_CheckHaveInvited_MATCH"
                                              : "TARVOCK_CheckHaveInvited_NONE");
  }
  void CheckPendingInvite(const CPropTable& arguments) {
    RaiseArgument(arguments, mHasReceived ? "OnPendingInvite" : "NoPendingInvite");
  }
  void AcceptInvite();
  void IgnoreInvite() { ReportAnswer(mFromSystem, "ignored"); }
  void CloseInvite() { ReportAnswer(mFromSystem, "closed"); }
  void InGameInvite() {
    if (CChannel* application = script::Channel("Application"))
      application->SendMessage(TMsgShowNotification{"data/gui/uncompressed/notification_panel_Icon.tex",
                                                    "INVITE_NOTIFICATION", mPopUp.mInviter.c_str(),
                                                    kNotificationInvite});
  }
  void CancelInvite() {
    CChannel* application = script::Channel("Application");
    if (!mHasPending || !application) return;
    EmptyPending();
    application->SendMessage(TMsgCancelNotification{kNotificationInvite});
    ReportAnswer(mFromSystem, "ignored");
  }
  void CancelInviteNoInternet() { EmptyPending(); }
  void CheckSplittedParty();
  void RefreshSquadProvider() { mParty.MarkChanged(); }
  void DelayInvitationPopUp() { mDelayedPopUp = true; }
  void CheckIfDelayedInvitation(const CPropTable& arguments) {
    const bool delayed = mDelayedPopUp;
    mDelayedPopUp = false;
    RaiseArgument(arguments, delayed ? "action_if_delayed" : "action_not_delayed");
  }

  // ---- messages ----
  void OnInvitationReceived(const TMsgInvitationReceived* msg);
  void OnQueryPlayerInLocalSquad(const TMsgQueryPlayerInLocalSquad* msg);
  void OnNotifyFriendInvited(const TMsgNotifyFriendInvited* msg) { mParty.OnFriendInvited(msg->mUserId); }
  void OnSendInvitation(const TMsgSendInvitation* msg) {
    if (mOwner) mOwner->SendPartyInvitation(msg->mToken.IsEmpty() ? msg->mUserId : msg->mToken);
  }
  void OnPartyStatusChanged(const TMsgPartyStatusChanged* msg);

  void ReadLaunchOption(const char* option, s32 type);
};

const CMultiplayerPartyGameModule::TData::TScriptFunction CMultiplayerPartyGameModule::TData::kScriptFunctions[14] = {
    {"TARVOCK_ConfigInvited", &TData::ConfigInvited, nullptr},
    {"TARVOCK_GetHaveInvitedType", &TData::GetHaveInvitedType, nullptr},
    {"TARVOCK_CheckHaveInvited", &TData::CheckHaveInvited, nullptr},
    {"TARVOCK_CheckPendingInvite", nullptr, &TData::CheckPendingInvite},
    {"TARVOCK_AcceptInvite", &TData::AcceptInvite, nullptr},
    {"TARVOCK_IgnoreInvite", &TData::IgnoreInvite, nullptr},
    {"TARVOCK_CloseInvite", &TData::CloseInvite, nullptr},
    {"TARVOCK_InGameInvite", &TData::InGameInvite, nullptr},
    {"TARVOCK_CancelInvite", &TData::CancelInvite, nullptr},
    {"TARVOCK_CancelInviteNOInternet", &TData::CancelInviteNoInternet, nullptr},
    {"TARVOCK_CheckSplittedParty", &TData::CheckSplittedParty, nullptr},
    {"TARVOCK_RefreshSquadProvider", &TData::RefreshSquadProvider, nullptr},
    {"TARVOCK_DelayInvitationPopUp", &TData::DelayInvitationPopUp, nullptr},
    {"TARVOCK_CheckIfDelayedInvitation", nullptr, &TData::CheckIfDelayedInvitation},
};

void CMultiplayerPartyGameModule::TData::ConfigInvited() {
  CPropTable config;
  config.CreateBody();
  const resLock root(&mPending);
  bool converted = false;
  if (mHasPending && mType == kInvitationMatch)
    converted = comMatchInviteToConfig(config, root) == 1;
  else if (mHasPending && mType == kInvitationParty)
    converted = comPartyInviteToConfig(config, root.DictFind("InviteParty")) == 1;
  // A match invitation's parameters may name a room server too (the back end logs in to whatever
  // server the join configuration holds): either way the address came from outside, and only a
  // room server this game is configured for is joined.
  const char* address = converted ? comTableInfo::GetServerAddr(config) : "";
  if (address[0]) {
    const u16 port = comTableInfo::GetServerPort(config);
    CGameApp* app = CGameApp::GetInstance();
    converted = app && party::IsConfiguredRelay(app->GetConfigRoot(), address, port);
    if (converted) {
      char id[32] = "none";
      const qotNetInt64 partyId = comTableInfo::GetPartyId(config);
      if (partyId.IsValid()) partyId.ToStr(id, sizeof id);
      std::printf("party: the invitation joins party %s through the room server %s:%u\n", id, address, unsigned(port));
    } else {
      std::fprintf(stderr, "party: an invitation names the room server %s:%u, which the configuration does not list; "
                           "it is not joined\n", address, unsigned(port));
    }
    std::fflush(stdout);
  }
  if (converted)
    if (gut::CMultiplayerGameModule* multiplayer = MultiplayerModule()) multiplayer->SetJoinConfig(config);
  EmptyPending();
}

void CMultiplayerPartyGameModule::TData::AcceptInvite() {
  if (!mHasReceived) return;
  if (!mHasPending) {
    mPending = mReceived;
    mHasPending = true;
    mType = kInvitationParty;
    if (IsCurrentState("MainMenu_Home")) {
      CheckHaveInvited();
    } else {
      gut::CMultiplayerGameModule* multiplayer = MultiplayerModule();
      CExitFlowModule* exits = script::ExitFlows();
      if (multiplayer && multiplayer->GetMultiplayer().IsValid() && exits &&
          exits->SelectExitFlow(NS("Multiplayer"), NS("EXIT_MULTIPLAYER"), NS("LEAVING_TEXT"), NS(),
                                NS("EXIT_MULTIPLAYER_TEXT")) == 1)
        script::Raise("TARVOCK_INVITED_TO_PARTY_ACCEPTED");
    }
  }
  EmptyReceived();
  ReportAnswer(mFromSystem, "accepted");
}

void CMultiplayerPartyGameModule::TData::CheckSplittedParty() {
  CNetAdapter* adapter = ExistingAdapter();
  if (!adapter || !adapter->GetGameSession().IsValid()) return;
  const comGameSession& session = adapter->GetGameSession();
  const comPlayerInfo* local = session.FindPlayer(adapter->GetLocalPlayerId());
  if (!local) return;
  const u16 faction = local->GetFaction();
  const qotNetInt64 partyId = comTableInfo::GetPartyId(local->mProperties);
  if (faction == 0xFFFF || !partyId.IsValid()) return;
  for (const comPlayerInfo& player : session.GetPlayers()) {
    if (!(comTableInfo::GetPartyId(player.mProperties) == partyId) || player.GetFaction() == faction) continue;
    if (CChannel* application = script::Channel("Application"))
      application->SendMessage(TMsgShowNotification{"", "%s", "SPLIT_PARTY_NOTIFICATION", 3});
    return;
  }
}

void CMultiplayerPartyGameModule::TData::OnInvitationReceived(const TMsgInvitationReceived* msg) {
  if (!msg->mPayload) return;
  if (!msg->mAuthenticated) {
    std::fprintf(stderr, "party: an invitation from a path that does not vouch for its sender is ignored\n");
    return;
  }
  EmptyReceived();
  res::EditRes& tree = const_cast<res::EditRes&>(*msg->mPayload);
  if (tree.FindRoot().IsEmpty() || !res::EditRes::ToRes(tree, mReceived)) return;
  mHasReceived = true;
  party::TInviteParty invite;
  if (!party::ReadInviteParty(resLock(&mReceived), invite)) return;
  if (CNetAdapter* adapter = ExistingAdapter()) {
    const comParty& party = adapter->GetParty();
    if (party.IsValid() && invite.mHasServer && invite.mPartyId.IsValid() && invite.mPartyId == party.GetId()) return;
  }
  if (IsCurrentState("multiplayer_connecting_invited")) return;
  if (mHasPending) return;
  mPopUp.mInviter = invite.mInviter;
  mPopUp.mStamp = u32(sal::GetTimeMs());
  mFromSystem = msg->mFromSystem;
  if (CGameStates* states = script::States()) states->QueueAction(NS("INVITE_RECEIVED"), kInviteReceivedDelayMs);
}

void CMultiplayerPartyGameModule::TData::OnQueryPlayerInLocalSquad(const TMsgQueryPlayerInLocalSquad* msg) {
  CNetAdapter* adapter = ExistingAdapter();
  if (!adapter || !adapter->GetParty().IsValid() || msg->mInSquad) return;
  auto* query = const_cast<TMsgQueryPlayerInLocalSquad*>(msg);
  const dtl::vector<comParty::TMember>& members = adapter->GetParty().GetMembers();
  if (msg->mNetId.IsValid()) {
    for (const comParty::TMember& member : members)
      if (member.mId == msg->mNetId) {
        query->mInSquad = true;
        return;
      }
    return;
  }
  if (msg->mUserId.IsEmpty()) return;
  CS scratch;
  for (const comParty::TMember& member : members) {
    const CS* id = MemberUserId(member.mProperties, scratch);
    if (id && *id == msg->mUserId) {
      query->mInSquad = true;
      return;
    }
  }
}

void CMultiplayerPartyGameModule::TData::OnPartyStatusChanged(const TMsgPartyStatusChanged* msg) {
  mParty.OnPartyStatusChanged(msg->mStatus, msg->mParty);
  // The party screen's rows, as the provider answers them, go to the log with each change.
  const s32 row = mParty.GetData().mCurrentRow;
  std::printf("party: status %d, \"PartyProvider\":", int(msg->mStatus));
  for (s32 slot = 0; slot < mParty.GetCount(); ++slot) {
    mParty.SetCurrentItem(slot);
    if (mParty.GetValue(NS("slot_available")) != 0.0f) {
      std::printf(" [%s]", mParty.GetValue(NS("waiting_response")) != 0.0f ? "waiting" : "free");
      continue;
    }
    std::printf(" [%s level %d%s%s]", mParty.GetText(NS("Player_name")), int(mParty.GetValue(NS("Player_lvl"))),
                mParty.GetValue(NS("is_leader")) != 0.0f ? " leader" : "", mParty.GetValue(NS("selected")) != 0.0f ? " you" : "");
  }
  std::printf("\n");
  std::fflush(stdout);
  mParty.SetCurrentItem(row);
}

void CMultiplayerPartyGameModule::TData::ReadLaunchOption(const char* option, s32 type) {
  CGameApp* app = CGameApp::GetInstance();
  if (!app || !app->GetCommandLine().HasOption(option) || mHasPending) return;
  char text[party::kMaxOptionText + 1];
  app->GetCommandLine().GetOptionString(option, text, s32(sizeof text), "");
  res::CRes invitation;
  if (!party::ParseInvitationOption(text, invitation)) {
    std::fprintf(stderr, "party: the option -%s holds no invitation (a dictionary in resource text of at most %u bytes)\n",
                 option, party::kMaxOptionText);
    return;
  }
  mPending = invitation;
  mHasPending = true;
  mType = type;
}

// ---- the module ----

CMultiplayerPartyGameModule::CMultiplayerPartyGameModule() {
  mData = cfg::CreateObject<TData>(0);
  if (mData) mData->mOwner = this;
  if (mData)
    if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(&mData->mPopUp);
}

CMultiplayerPartyGameModule::~CMultiplayerPartyGameModule() {
  if (!mData) return;
  if (mData->mRegistered) End();
  gui::CGameDataManager* manager = mData->mPopUp.mManager;
  if (manager && GetGameDataManager() == manager) manager->UnregisterProvider(&mData->mPopUp);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CMultiplayerPartyGameModule::Init() {
  if (!mData) return 0;
  TData& d = *mData;
  if (CGameStates* states = script::States())
    for (const TData::TScriptFunction& f : TData::kScriptFunctions)
      states->RegisterTrigger(NS(f.mName), f.mPlain ? gut::TTriggerCallback(gut::TTriggerCallback::TPlain(&d, f.mPlain))
                                                    : gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(&d, f.mWithTable)));
  gui::IInformationProvider::Register(NS(CPartyProvider::kName), &d.mParty);
  d.ReadLaunchOption("PN_Party", kInvitationParty);
  d.ReadLaunchOption("PN_Match", kInvitationMatch);
  if (CChannel* application = script::Channel("Application")) {
    application->RegisterCallback<TMsgInvitationReceived>(&d, &TData::OnInvitationReceived);
    application->RegisterCallback<TMsgSendInvitation>(&d, &TData::OnSendInvitation);
    application->RegisterCallback<TMsgQueryPlayerInLocalSquad>(&d, &TData::OnQueryPlayerInLocalSquad);
    application->RegisterCallback<TMsgNotifyFriendInvited>(&d, &TData::OnNotifyFriendInvited);
  }
  CNetAdapter* adapter = CNetAdapter::Get();
  if (adapter && d.mPartyAdapter.Get() != adapter) {
    if (CNetAdapter* previous = d.mPartyAdapter.Get()) previous->GetInputChannel().RemoveAllCallbacks(&d);
    adapter->GetInputChannel().RegisterCallback<TMsgPartyStatusChanged>(&d, &TData::OnPartyStatusChanged);
    d.mPartyAdapter = adapter;
  }
  d.mRegistered = true;
  return 1;
}

void CMultiplayerPartyGameModule::End() {
  if (!mData) return;
  TData& d = *mData;
  if (CGameStates* states = script::States())
    for (const TData::TScriptFunction& f : TData::kScriptFunctions) states->UnregisterTrigger(NS(f.mName));
  if (CChannelRegistry* registry = CChannelRegistry::Get())
    if (CChannel* application = registry->FindChannel("Application")) {
      application->RemoveAllCallbacks(&d);
    }
  if (CNetAdapter* adapter = d.mPartyAdapter.Get()) adapter->GetInputChannel().RemoveAllCallbacks(&d);
  d.mPartyAdapter = nullptr;
  gui::IInformationProvider::Unregister(&d.mParty);
  d.mRegistered = false;
}

void CMultiplayerPartyGameModule::Update(u32 ms) {
  if (mData) mData->mParty.Update(ms);
}

int CMultiplayerPartyGameModule::OnKey(const qot::input::TInputEvent& event) {
#ifdef NDEBUG
  // The test invitations are a developer's tool: a player's build sends none.
  (void)event;
  return 0;
#else
  if (event.mKind != qot::input::EInputEventKind_Button) return 0;
  const auto& key = static_cast<const qot::input::TInputEventButton&>(event);
  if (key.mAction != qot::input::EButtonAction_Pressed || !(key.mModifiers & 1)) return 0;
  if (key.mKey < kFirstTestKey || key.mKey > kLastTestKey) return 0;
  char address[256] = "";
  if (!sal::GetLocalIpAddress(address, s32(sizeof address))) address[0] = '\0';
  char user[256 + 16];
  std::snprintf(user, sizeof user, "%s:4000%d", address, int(key.mKey - kFirstTestKey + 1));
  SendPartyInvitation(CS(user));
  return 1;
#endif
}

bool CMultiplayerPartyGameModule::SendPartyInvitation(const qot::HashStringCS& userId) {
  gut::CMultiplayerGameModule* multiplayer = MultiplayerModule();
  if (!multiplayer || !multiplayer->GetMultiplayer().IsValid()) return false;
  comParty party;
  multiplayer->GetMultiplayer().GetParty(party);
  const comParty::TMember* local = party.FindMember(party.GetLocalMemberId());
  if (!local) return false;
  qotNetInt64 partyId;
  NS address;
  u16 port = 0;
  party.GetServerInfo(&partyId, &address, &port);
  const CS name = comPlayerInfo::GetPlayerName(local->mProperties);
  res::EditRes payload;
  if (!party::BuildPartyInvitation(payload, name.c_str(), address.c_str(), port, partyId)) return false;
  const char* format = Translate("ID_PUSH_NOTIFICATION_INVITE_TEXT");
  const char* button = Translate("ID_PUSH_NOTIFICATION_INVITE_BUTTON");
  CGameModuleManager* modules = script::Modules();
  auto* community = modules ? modules->FindModule<social::CCommunityManagerModule>() : nullptr;
  if (!format || !button || !community) return false;
  char message[1024];
  FormatNotificationText(format, name.c_str(), message, sizeof message);
  char json[512] = "";
  const res::CEditResRef root = payload.FindRoot();
  if (!qot::EditResToJSONText(json, sizeof json, root, false)) json[0] = '\0';
  const bool queued = community->SendPushNotification(userId.c_str(), message, button, "", "", payload, 1);
  // The recipient's token is his push address and stays out of the log; the payload is the party's.
  std::printf("party: invitation %s as a push notification: %s\n", queued ? "queued" : "not queued", json);
  std::fflush(stdout);
  return queued;
}

bool CMultiplayerPartyGameModule::IsInLocalParty(const qotNetInt64& playerId, const qot::HashStringCS& userId) const {
  if (!mData) return false;
  TMsgQueryPlayerInLocalSquad query;
  query.mNetId = playerId;
  query.mUserId = userId;
  mData->OnQueryPlayerInLocalSquad(&query);
  return query.mInSquad;
}

bool CMultiplayerPartyGameModule::HasPendingInvitation() const { return mData && mData->mHasPending; }
bool CMultiplayerPartyGameModule::HasReceivedInvitation() const { return mData && mData->mHasReceived; }
s32 CMultiplayerPartyGameModule::GetInvitationType() const { return mData ? mData->mType : kInvitationUnknown; }
qot::HashStringCS CMultiplayerPartyGameModule::GetInviterName() const { return mData ? mData->mPopUp.mInviter : CS(); }
bool CMultiplayerPartyGameModule::IsFromSystem() const { return mData && mData->mFromSystem; }
CPartyProvider& CMultiplayerPartyGameModule::GetPartyProvider() { return mData->mParty; }

}  // namespace qoz::game
