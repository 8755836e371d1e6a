#include "Modules/Profile/CSkillsGameModule.h"

#include "Modules/Profile/CProfileProviders.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/GameTranslate.h"
#include "Data/StatIds.h"
#include "Game/CChannelRegistry.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CSkill.h"
#include "Profile/CSkillMap.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/UnlockPrice.h"
#include "Shop/ShopMessages.h"
#include "gui/guiAPI.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/GuiServices.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

constexpr char kEnterSkills[] = "TARVOCK_Enter_Skills";
constexpr char kBackFromSkills[] = "TARVOCK_BackFromSkills";

const qot::HashStringConst kOwned("owned");
const qot::HashStringConst kHasSkill("has_skill");
const qot::HashStringConst kLocked("locked");
const qot::HashStringConst kAvailable("available");
const qot::HashStringConst kShowGrindPrice("show_grind_price");
const qot::HashStringConst kShowPremiumPrice("show_premium_price");
const qot::HashStringConst kEarlyUnlockEnabled("early_unlock_enabled");
const qot::HashStringConst kNameKey("name");
const qot::HashStringConst kDescription("description");
const qot::HashStringConst kLevel("level");
const qot::HashStringConst kGrindPrice("grind_price");
const qot::HashStringConst kPremiumPrice("premium_price");
const qot::HashStringConst kIcon("icon");
const qot::HashStringConst kPrice("price");

const CPlayerProfile* ActivePlayer() {
  const CUserProfile* user = CUserProfile::GetDeviceProfile();
  return user ? user->GetActivePlayerProfileConst() : nullptr;
}

}  // namespace

// ---- the selected skill ----

void CSkillDetailsProvider::SetSkill(const CSkill* skill, s32 nodeIndex) {
  mSkill = skill;
  mNodeIndex = nodeIndex;
  MarkChanged();
}

float CSkillDetailsProvider::GetValue(const TKey& key) {
  if (!mSkill || mNodeIndex == -1) return 0.0f;
  if (key == kHasSkill.Get()) return 1.0f;
  const CSkillMap* map = CSingleton<CSkillMap>::Get();
  const s32 state = map ? map->GetNodeState(u32(mNodeIndex)) : -1;
  if (key == kOwned.Get()) return state == 0 ? 1.0f : 0.0f;
  if (key == kLocked.Get()) return state == 1 ? 1.0f : 0.0f;
  if (key == kAvailable.Get()) {
    if (map && map->IsNodeLocked(u32(mNodeIndex)) == 0) return 1.0f;
    const CPlayerProfile* player = ActivePlayer();
    return player && player->IsItemUnlocked(SLOT_TYPE_SKILL, mSkill->GetId()) ? 1.0f : 0.0f;
  }
  if (key == kShowGrindPrice.Get()) return state != 0 && mSkill->GetGrindPrice() != 0 ? 1.0f : 0.0f;
  if (key == kShowPremiumPrice.Get()) return state != 0 && mSkill->GetPremiumPrice() != 0 ? 1.0f : 0.0f;
  if (key == kEarlyUnlockEnabled.Get()) {
    const CGameParams* params = CSingleton<CGameParams>::Get();
    if (!params || !params->GetData()) return 1.0f;
    return params->GetParam(STAT_SKILLS_EARLY_UNLOCK_ENABLED);
  }
  return 0.0f;
}

const char* CSkillDetailsProvider::GetText(const TKey& key) {
  if (!mSkill) return key.c_str();
  if (key == kNameKey.Get()) return mSkill->GetName() ? mSkill->GetName() : "";
  if (key == kDescription.Get()) {
    sal::SPrintf(mText, s32(sizeof mText), "%s_desc", mSkill->GetName() ? mSkill->GetName() : "");
    return mText;
  }
  if (key == kLevel.Get()) {
    // The translation is data: it gets the level in its one number and is never a printf format.
    FormatNumberLabel(TranslateGameText("LVL_XX"), s32(mSkill->GetLevel()), mText, sizeof mText);
    return mText;
  }
  if (key == kGrindPrice.Get()) {
    sal::SPrintf(mText, s32(sizeof mText), "%d", mSkill->GetGrindPrice());
    return mText;
  }
  if (key == kPremiumPrice.Get()) {
    sal::SPrintf(mText, s32(sizeof mText), "%d", mSkill->GetPremiumPrice());
    return mText;
  }
  if (key == kIcon.Get()) return mSkill->GetIcon() ? mSkill->GetIcon() : "";
  return key.c_str();
}

// ---- unlocking early ----

const char* CUnlockSkillProvider::GetString(const gui::CGameDataQuery& query) {
  const CSkill* skill = mDetails ? mDetails->GetSkill() : nullptr;
  if (!skill) return "";
  if (query.mKey == kIcon.Get()) return skill->GetIcon() ? skill->GetIcon() : "";
  if (query.mKey == kPrice.Get()) {
    sal::SPrintf(mText, s32(sizeof mText), "%d", GetEarlyUnlockPrice(skill->GetId()));
    return mText;
  }
  return "";
}

// ---- the module ----

CSkillsGameModule::CSkillsGameModule() {
  mData = cfg::CreateObject<TData>(0);
  if (!mData) return;
  mData->mStates = GetGameStatesService();
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(&mData->mUnlock);
  gui::IInformationProvider::Register(NS(CSkillDetailsProvider::kName), &mData->mDetails);
  if (CGameStates* states = mData->mStates) {
    using TCallback = gut::TTriggerCallback;
    states->RegisterTrigger(NS(kEnterSkills), TCallback(TCallback::TWithTable(this, &CSkillsGameModule::OnEnterSkills)));
    states->RegisterTrigger(NS(kBackFromSkills), TCallback(TCallback::TPlain(this, &CSkillsGameModule::OnBackFromSkills)));
  }
  if (CChannel* application = ApplicationChannel())
    application->RegisterCallback<TMsgGetSelectedItem>(this, &CSkillsGameModule::OnGetSelectedItem);
}

CSkillsGameModule::~CSkillsGameModule() {
  if (mData) {
    if (CGameStates* states = mData->mStates) {
      states->UnregisterTrigger(NS(kEnterSkills));
      states->UnregisterTrigger(NS(kBackFromSkills));
    }
    if (gui::CGameDataManager* manager = GetGameDataManager(); manager && manager->IsRegistered(&mData->mUnlock))
      manager->UnregisterProvider(&mData->mUnlock);
    gui::IInformationProvider::Unregister(&mData->mDetails);
    cfg::DestroyObject(0, mData);
    mData = nullptr;
  }
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
}

int CSkillsGameModule::Init() {
  if (guiAPI::IsAvailable()) guiAPI::Get().AddAtlas(resFileId(kAtlasFile));
  if (CChannel* application = ApplicationChannel())
    application->RegisterCallback<TMsgBuyResponse>(this, &CSkillsGameModule::OnBuyResponse);
  return 1;
}

void CSkillsGameModule::End() {
  if (CChannel* application = ApplicationChannel()) application->RemoveCallback(this, &CSkillsGameModule::OnBuyResponse);
  if (guiAPI::IsAvailable()) guiAPI::Get().RemoveAtlas(NS(kAtlasName));
}

void CSkillsGameModule::OnEnterSkills(const CPropTable& arguments) {
  if (CTarvockMetrics* metrics = CSingleton<CTarvockMetrics>::Get()) {
    const NS state = mData && mData->mStates ? mData->mStates->GetCurrentState() : NS();
    metrics->OnShopEntered(state.IsEmpty() ? "" : state.c_str());
  }
  const NS back = GetPropHashString(NS("back"), arguments, NS());
  const NS dest = GetPropHashString(NS("dest"), arguments, NS());
  if (!mData || back.IsEmpty() || dest.IsEmpty()) return;
  mData->mBackAction = back;
  if (mData->mStates) mData->mStates->RaiseAction(dest);
}

void CSkillsGameModule::OnBackFromSkills() {
  if (!mData || mData->mBackAction.IsEmpty()) return;
  const NS back = mData->mBackAction;
  mData->mBackAction = NS();
  if (mData->mStates) mData->mStates->RaiseAction(back);
  if (CTarvockMetrics* metrics = CSingleton<CTarvockMetrics>::Get()) metrics->OnShopLeft();
}

void CSkillsGameModule::OnGetSelectedItem(const TMsgGetSelectedItem* msg) {
  const CSkill* skill = mData ? mData->mDetails.GetSkill() : nullptr;
  if (msg->mKind == 0 && skill) const_cast<TMsgGetSelectedItem*>(msg)->mItemId = s32(skill->GetId());
}

void CSkillsGameModule::OnBuyResponse(const TMsgBuyResponse* msg) {
  const CSkill* skill = mData ? mData->mDetails.GetSkill() : nullptr;
  if (!skill || msg->mResult != 0 || msg->mItemId != s32(skill->GetId())) return;
  if (msg->mFlags & kBuyFlagUnlock) mData->mUnlock.Stamp();
  mData->mDetails.MarkChanged();
}

}  // namespace qoz::game
