#include "Modules/Multiplayer/CPartyProvider.h"

#include "Modules/Social/FriendProfile.h"
#include "Data/CGameParams.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Level/CNetAdapter.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/IGameCenter.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "com/comPlayerInfo.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"

namespace qoz::game {

namespace {

using TKey = gui::IInformationProvider::TKey;

// The level a member announced: the game writes it as 32 bits, the community layer as 16.
float MemberLevel(const CPropTable& properties) {
  const TKey key("PlayerLevel");
  if (const u16* level = properties.FindValue<u16>(key)) return float(*level);
  if (const u32* level = properties.FindValue<u32>(key)) return float(u16(*level > 0xFFFFu ? 0xFFFFu : *level));
  if (const s32* level = properties.FindValue<s32>(key)) return float(u16(*level < 0 ? 0 : (*level > 0xFFFF ? 0xFFFF : *level)));
  return 1.0f;
}

qot::HashStringCS MemberUserId(const CPropTable& properties) {
  const TKey key("UserId");
  if (const qot::HashStringCS* id = properties.FindValue<qot::HashStringCS>(key)) return *id;
  if (const qot::HashStringNS* id = properties.FindValue<qot::HashStringNS>(key)) return qot::HashStringCS(id->c_str());
  return qot::HashStringCS();
}

social::CCommunityManagerModule* CommunityManager() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  return modules ? modules->FindModule<social::CCommunityManagerModule>() : nullptr;
}

}  // namespace

const comParty& CPartyProvider::Party() {
  static const comParty kNone;
  CNetAdapter* adapter = CSingleton<CNetAdapter>::Exists() ? CSingleton<CNetAdapter>::Get() : nullptr;
  return adapter ? adapter->GetParty() : kNone;
}

const comParty::TMember* CPartyProvider::CurrentMember() const {
  const comParty& party = Party();
  if (!party.IsValid() || mData.mCurrentRow < 0) return nullptr;
  const dtl::vector<comParty::TMember>& members = party.GetMembers();
  return u32(mData.mCurrentRow) < members.size() ? &members[u32(mData.mCurrentRow)] : nullptr;
}

CFriendProfile* CPartyProvider::FindFriendProfile() const {
  const comParty::TMember* member = CurrentMember();
  if (!member) return nullptr;
  TMsgQueryFriendProfile query;
  query.mUserId = MemberUserId(member->mProperties);
  if (query.mUserId.IsEmpty()) return nullptr;
  CChannelRegistry* registry = CChannelRegistry::Get();
  CChannel* application = registry ? registry->FindChannel("Application") : nullptr;
  if (!application) return nullptr;
  application->SendMessage(query);
  return query.mAnswer;
}

bool CPartyProvider::IsLocalMember(const comParty::TMember& member) const {
  return member.mId == Party().GetLocalMemberId();
}

float CPartyProvider::GetValue(const TKey& key) {
  if (key == TKey("invite_disabled")) return 1.0f;
  const comParty::TMember* member = CurrentMember();
  if (key == TKey("slot_available")) return member ? 0.0f : 1.0f;
  if (!member) {
    if (key != TKey("waiting_response")) return 0.0f;
    const comParty& party = Party();
    return party.IsValid() && !mData.mWaiting.empty() && mData.mCurrentRow == s32(party.GetMembers().size()) ? 1.0f
                                                                                                              : 0.0f;
  }
  if (key == TKey("Player_lvl")) return MemberLevel(member->mProperties);
  if (key == TKey("is_leader")) return member->mId == Party().GetLeaderId() ? 1.0f : 0.0f;
  if (key == TKey("selected")) return IsLocalMember(*member) ? 1.0f : 0.0f;
  if (key == TKey("has_the_game")) return 1.0f;
  if (CFriendProfile* profile = FindFriendProfile()) return profile->GetNumber(key);
  if (IsLocalMember(*member)) return CFriendProfile::GetLocalUserValue(key);
  return 0.0f;
}

const char* CPartyProvider::GetText(const TKey& key) {
  const comParty::TMember* member = CurrentMember();
  if (key == TKey("Player_name")) {
    if (!member) return key.c_str();
    const char* name = comPlayerInfo::GetPlayerName(member->mProperties).c_str();
    return name ? name : "";
  }
  CFriendProfile* profile = FindFriendProfile();
  if (key == TKey("Player_p_name")) return profile ? profile->GetSocialName() : "";
  return key.c_str();
}

s32 CPartyProvider::GetTexture(const TKey& key, galTexture& out) {
  const comParty::TMember* member = CurrentMember();
  if (!member) return 0;
  if (!IsLocalMember(*member)) {
    CFriendProfile* profile = FindFriendProfile();
    return profile && profile->GetPicture(key, out) ? 1 : 0;
  }
  social::CCommunityManagerModule* community = CommunityManager();
  if (key == TKey("facebook_image")) {
    const char* user = community ? community->GetFacebookUserId() : "";
    if (!user || !*user || !social::facebook::CFacebookPublisher::Exists()) return 0;
    out = social::facebook::CFacebookPublisher::GetInstance()->GetUserTexture(user);
    return out.GetTexture().get() ? 1 : 0;
  }
  if (key == TKey("gamecenter_image")) {
    char player[256] = "";
    social::GameCenter_GetPlayerID(player, s32(sizeof player));
    if (!community || !player[0]) return 0;
    out = community->GetLocalPlayerImage(player);
    return out.GetTexture().get() ? 1 : 0;
  }
  return 0;
}

void CPartyProvider::Update(u32 elapsedMs) {
  if (mData.mWaiting.empty()) return;
  const s32 elapsed = elapsedMs > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(elapsedMs);
  for (auto& entry : mData.mWaiting)
    entry.second = entry.second < -0x7FFFFFFF + elapsed ? -0x7FFFFFFF : entry.second - elapsed;
  for (auto it = mData.mWaiting.begin(); it != mData.mWaiting.end();) {
    if (it->second <= 0) {
      it = mData.mWaiting.erase(it);
      MarkChanged();
    } else {
      ++it;
    }
  }
}

void CPartyProvider::OnFriendInvited(const qot::HashStringCS& userId) {
  const CGameParams* params = CGameParams::Get();
  const float value = params ? params->GetFloat(TKey("friend_waiting_for_response_timer"), 0.0f) : 0.0f;
  // Milliseconds, truncated; a value that is no number waits not at all, one beyond 32 bits longest.
  s32 ms = 0;
  if (value == value) ms = value >= 2147483647.0f ? 0x7FFFFFFF : (value <= 0.0f ? 0 : s32(value));
  mData.mWaiting.set(userId, ms);
  MarkChanged();
}

void CPartyProvider::OnPartyStatusChanged(s32 status, const comParty* party) {
  if ((status == kStatusMemberJoined || status == kStatusMemberLeft) && party && party->IsValid()) {
    for (const comParty::TMember& member : party->GetMembers()) {
      const qot::HashStringCS id = MemberUserId(member.mProperties);
      if (!id.IsEmpty()) mData.mWaiting.erase(id);
    }
  }
  MarkChanged();
}

}  // namespace qoz::game
