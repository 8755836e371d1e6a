#include "Modules/Profile/CPlayerCreationGameModule.h"

#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Data/CDirtyWordsChecker.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/EType.h"
#include "sal/crt.h"
#include "sal/net/interfaces.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;

// Names are made at each use: the string tables may be restarted (tests) under a kept name.
const char* const kTextBox = "ProfileName_TextBox";
const char* const kShowBack = "Profile_ShowBACK";
const char* const kIconFolder = "gui/uncompressed/";

const char* const kTriggers[] = {
    "CheckPlayerNameProfile", "SetPlayerNameProfile", "SetDefaultPlayerNameControl", "SetActivePlayerNameControl",
    "DeleteNewProfile",       "CreateDefaultProfile", "SaveProfile",                 "SelectActiveProfile",
    "SelectProfile",          "DeleteProfile",        "ResetPlayerNameProfile",
};

// Said once per run: the character screens do nothing without the profiles module.
bool gNoProfilesReported = false;

CProfilesGameModule* Profiles() {
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  if (!profiles && !gNoProfilesReported) {
    gNoProfilesReported = true;
    QOZ_ASSERT_MSG(false, "%s: there is no profiles module: the character screens do nothing",
                   CPlayerCreationGameModule::kName);
  }
  return profiles;
}

CUserProfile* User() {
  CProfilesGameModule* profiles = Profiles();
  return profiles ? profiles->GetUserProfile() : nullptr;
}

CSettings* Settings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

CDirtyWordsChecker* WordFilter() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (!modules) return nullptr;
  const u32 index = modules->FindModuleByType(dtl::TypeId<CDirtyWordsChecker>::Id());
  if (index == CGameModuleManager::kNoModule || modules->GetDesc(index).mState == CGameModuleManager::kRemoved)
    return nullptr;
  return static_cast<CDirtyWordsChecker*>(modules->GetModule(index));
}

void Raise(const char* action) {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(NS(action));
}

void SetShowBack(float value) {
  if (CSettings* settings = Settings()) settings->SetFloat(NS(kShowBack), value);
}

void SetTextBox(const char* text) {
  if (CSettings* settings = Settings()) settings->SetString(NS(kTextBox), text);
}

void WriteIcon(char* out, const char* name) {
  sal::SPrintf(out, s32(CPlayerCreationGameModule::kIconCapacity), "%s%s", kIconFolder, name ? name : "");
}

}  // namespace

// ---- "PlayerProfilesProvider" ----

s32 CPlayerCreationGameModule::CProfilesProvider::GetCount() {
  const CUserProfile* user = User();
  return s32(user ? user->GetPlayerProfileCount() : 0) + 1;
}

float CPlayerCreationGameModule::CProfilesProvider::GetValue(const TKey& key) {
  if (key == NS("selected")) return mCurrent == mSelected ? 1.0f : 0.0f;
  if (key == NS("new_character")) return mCurrent == 0 ? 1.0f : 0.0f;
  return 0.0f;
}

const char* CPlayerCreationGameModule::CProfilesProvider::GetText(const TKey& key) {
  const bool name = key == NS("menu_name"), icon = key == NS("icon");
  if (!name && !icon) return "";
  if (mCurrent == 0) return name ? "NEW_PLAYER" : "gui/uncompressed/SP_profile_category_icon-NEW-CHARACTERS.tex";
  // The row's character is the user profile's player profile one place before it.
  const CUserProfile* user = User();
  const CPlayerProfile* profile = user ? user->GetPlayerProfile(mCurrent - 1) : nullptr;
  if (!profile) return "";
  if (name) return profile->GetName() ? profile->GetName() : "";
  WriteIcon(mIcon, profile->GetBodyType() == 1 ? "SP_profile_category_icon-CHARACTERS-FEMALE.tex"
                                               : "SP_profile_category_icon-CHARACTERS-MALE.tex");
  return mIcon;
}

// ---- "DefaultProfilesProvider" ----

s32 CPlayerCreationGameModule::CDefaultProfilesProvider::GetCount() {
  return mDefaults.GetType() == res::TYPE_ARRAY ? s32(mDefaults.GetSize()) : 0;
}

float CPlayerCreationGameModule::CDefaultProfilesProvider::GetValue(const TKey& key) {
  return key == NS("selected") && mCurrent == GetHighlightObject() ? 1.0f : 0.0f;
}

const char* CPlayerCreationGameModule::CDefaultProfilesProvider::GetText(const TKey& key) {
  const resLock element = mCurrent >= 0 && mCurrent < GetCount() ? mDefaults.Item(u32(mCurrent)) : resLock();
  if (key == NS("profile_name")) return ResReadString(element.DictFind("name"), "");
  if (key == NS("icon")) {
    WriteIcon(mIcon, ResReadString(element.DictFind("icon"), ""));
    return mIcon;
  }
  return "";
}

bool CPlayerCreationGameModule::CDefaultProfilesProvider::RemovePending(CUserProfile* user) {
  const bool held = user && mPendingProfile >= 0 && mPendingPlayer &&
                    user->GetPlayerProfile(mPendingProfile) == mPendingPlayer;
  if (held) user->RemovePlayerProfile(mPendingProfile);
  mPendingProfile = -1;
  mPendingPlayer = nullptr;
  return held;
}

void CPlayerCreationGameModule::CDefaultProfilesProvider::SetHighlightObject(s32 index) {
  CProfilesGameModule* profiles = Profiles();
  CUserProfile* user = profiles ? profiles->GetUserProfile() : nullptr;
  if (!user) return;
  RemovePending(user);
  const resLock element = index >= 0 && index < GetCount() ? mDefaults.Item(u32(index)) : resLock();
  const s32 added = element.IsValid() ? user->AddPlayerProfile(element) : -1;
  if (CPlayerProfile* profile = user->GetPlayerProfile(added)) {
    if (CPlayerProfile::TEquipmentList* equipment = profile->GetEquipment())
      for (s32 slot : {SLOT_TYPE_HEAD, SLOT_TYPE_BODY, SLOT_TYPE_LEGS, SLOT_TYPE_WEAPON})
        equipment->AutoEquipRandomItemOnSlot(slot);
    // Nothing is written while a default is only being looked at.
    profiles->SetSaveEnabled(false);
  }
  profiles->SetActivePlayerProfile(added);
  IInformationProvider::SetHighlightObject(index);
  Raise("SELECTED");
  mPendingProfile = added;
  mPendingPlayer = user->GetPlayerProfile(added);
}

// ---- the triggers ----

void CPlayerCreationGameModule::Data::OnCheckPlayerNameProfile(const CPropTable&) {
  CProfilesGameModule* profiles = Profiles();
  if (!profiles || !profiles->GetActivePlayerProfile()) return;
  CSettings* settings = Settings();
  const char* name = settings ? settings->GetString(NS(kTextBox)) : nullptr;
  if (!name || !*name) return Raise("ALIAS_IS_INVALID");
  if (CDirtyWordsChecker* filter = WordFilter())
    Raise(filter->IsTextClean(dtl::string(name)) ? "ALIAS_IS_OK" : "ALIAS_IS_INVALID");
}

void CPlayerCreationGameModule::Data::OnSetPlayerNameProfile(const CPropTable& arguments) {
  CProfilesGameModule* profiles = Profiles();
  CPlayerProfile* active = profiles ? profiles->GetActivePlayerProfile() : nullptr;
  CSettings* settings = Settings();
  if (!active || !settings) return;
  const char* name = settings->GetString(NS(kTextBox));
  // The alias is what other players and the match show: a copy of the name the player typed.
  active->SetName(name ? name : "");
  active->SetAlias(name ? name : "");
  if (GetPropHashString(NS("location"), arguments, NS()) == NS("intro"))
    if (CTarvockMetrics* metrics = CTarvockMetrics::Get()) metrics->OnPlayerNameSet(active->GetName());
}

void CPlayerCreationGameModule::Data::OnSetDefaultPlayerNameControl() {
  const CGameParams* params = CGameParams::Get();
  const s32 length = params ? params->GetInt(NS("player_name_length"), 0) : 0;
  char host[256] = {};
  if (!sal::GetHostName(host, s32(sizeof host))) host[0] = '\0';
  host[sizeof host - 1] = '\0';
  const u32 cut = length > 0 ? u32(length) : 0;
  if (cut < sal::StrLen(host)) host[cut] = '\0';
  if (CDirtyWordsChecker* filter = WordFilter())
    if (!filter->IsTextClean(dtl::string(host))) host[0] = '\0';
  SetTextBox(host);
}

void CPlayerCreationGameModule::Data::OnSetActivePlayerNameControl() {
  CProfilesGameModule* profiles = Profiles();
  const CPlayerProfile* active = profiles ? profiles->GetActivePlayerProfile() : nullptr;
  if (active) SetTextBox(active->GetName() ? active->GetName() : "");
}

void CPlayerCreationGameModule::Data::OnResetPlayerNameProfile() { SetTextBox(""); }

void CPlayerCreationGameModule::Data::OnDeleteNewProfile() {
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  if (mDefaults.mPendingProfile < 0 || !profiles || !profiles->GetUserProfile()) return;
  if (mDefaults.RemovePending(profiles->GetUserProfile())) profiles->SetActivePlayerProfile(-1);
}

void CPlayerCreationGameModule::Data::OnCreateDefaultProfile() { mDefaults.SetHighlightObject(0); }

void CPlayerCreationGameModule::Data::OnSaveProfile() {
  CProfilesGameModule* profiles = Profiles();
  CPlayerProfile* active = profiles ? profiles->GetActivePlayerProfile() : nullptr;
  if (!active) return;
  profiles->SetSaveEnabled(true);
  mDefaults.mPendingProfile = -1;
  CChannelRegistry* registry = CChannelRegistry::Get();
  if (CChannel* application = registry ? registry->FindChannel("Application") : nullptr) {
    TMsgPlayerProfileCreated created;
    created.mProfile = active;
    application->SendMessage(created);
  }
}

void CPlayerCreationGameModule::Data::OnSelectActiveProfile() {
  CProfilesGameModule* profiles = Profiles();
  CUserProfile* user = profiles ? profiles->GetUserProfile() : nullptr;
  if (!user) return;
  s32 active = user->GetActiveIndex();
  if (active == -1 && mDefaults.mRememberedActive != -1) {
    profiles->SetActivePlayerProfile(mDefaults.mRememberedActive);
    active = mDefaults.mRememberedActive;
  }
  mProfiles.mSelected = user->MovePlayerProfileToFront(active) == 0 ? 1 : 0;
  mProfiles.MarkChanged();
}

void CPlayerCreationGameModule::Data::OnSelectProfile() {
  CProfilesGameModule* profiles = Profiles();
  CUserProfile* user = profiles ? profiles->GetUserProfile() : nullptr;
  if (!user) return;
  const s32 highlighted = mProfiles.GetHighlightObject();
  mDefaults.mRememberedActive = user->GetActiveIndex();
  if (highlighted != 0) {
    mProfiles.mSelected = highlighted;
    profiles->SetActivePlayerProfile(highlighted - 1);
  } else {
    Raise("CREATE_PROFILE");
  }
  mProfiles.MarkChanged();
}

void CPlayerCreationGameModule::Data::OnDeleteProfile() {
  CProfilesGameModule* profiles = Profiles();
  CUserProfile* user = profiles ? profiles->GetUserProfile() : nullptr;
  const s32 highlighted = mProfiles.GetHighlightObject();
  if (!user || highlighted < 1) return;
  const s32 index = highlighted - 1;
  if (!user->GetPlayerProfile(index)) return;
  user->RemovePlayerProfile(index);
  if (mDefaults.mPendingProfile == index) mDefaults.mPendingProfile = -1;
  else if (mDefaults.mPendingProfile > index) --mDefaults.mPendingProfile;
  // The removal is written with the next save even when no profile is left to activate.
  user->MarkChanged(1);
  if (user->GetPlayerProfileCount() == 0) SetShowBack(1.0f);
  const s32 active = user->GetActiveIndex();
  mProfiles.mSelected = active + 1;
  if (active == index) profiles->SetActivePlayerProfile(mDefaults.mRememberedActive == -1 ? 0 : mDefaults.mRememberedActive);
  else profiles->SetActivePlayerProfile(active);
  mProfiles.MarkChanged();
}

// ---- the module ----

CPlayerCreationGameModule::CPlayerCreationGameModule() : mData(cfg::CreateObject<Data>(0)) {
  if (!mData) return;
  gui::IInformationProvider::Register(NS("PlayerProfilesProvider"), &mData->mProfiles);
  gui::IInformationProvider::Register(NS("DefaultProfilesProvider"), &mData->mDefaults);
}

CPlayerCreationGameModule::~CPlayerCreationGameModule() {
  if (mTriggers) End();
  if (!mData) return;
  gui::IInformationProvider::Unregister(&mData->mProfiles);
  gui::IInformationProvider::Unregister(&mData->mDefaults);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

bool CPlayerCreationGameModule::SetDefaultProfiles(const resLock& defaults) {
  if (!mData) return false;
  mData->mDefaults.mDefaults = defaults;
  mData->mDefaults.mCurrent = 0;
  return defaults.GetType() == res::TYPE_ARRAY;
}

int CPlayerCreationGameModule::Init() {
  if (!mData) return 0;
  if (CGameStates* states = GetGameStatesService()) {
    using TCallback = gut::TTriggerCallback;
    using TTable = TCallback::TWithTable;
    using TPlain = TCallback::TPlain;
    Data* d = mData;
    states->RegisterTrigger(NS(kTriggers[0]), TCallback(TTable(d, &Data::OnCheckPlayerNameProfile)));
    states->RegisterTrigger(NS(kTriggers[1]), TCallback(TTable(d, &Data::OnSetPlayerNameProfile)));
    states->RegisterTrigger(NS(kTriggers[2]), TCallback(TPlain(d, &Data::OnSetDefaultPlayerNameControl)));
    states->RegisterTrigger(NS(kTriggers[3]), TCallback(TPlain(d, &Data::OnSetActivePlayerNameControl)));
    states->RegisterTrigger(NS(kTriggers[4]), TCallback(TPlain(d, &Data::OnDeleteNewProfile)));
    states->RegisterTrigger(NS(kTriggers[5]), TCallback(TPlain(d, &Data::OnCreateDefaultProfile)));
    states->RegisterTrigger(NS(kTriggers[6]), TCallback(TPlain(d, &Data::OnSaveProfile)));
    states->RegisterTrigger(NS(kTriggers[7]), TCallback(TPlain(d, &Data::OnSelectActiveProfile)));
    states->RegisterTrigger(NS(kTriggers[8]), TCallback(TPlain(d, &Data::OnSelectProfile)));
    states->RegisterTrigger(NS(kTriggers[9]), TCallback(TPlain(d, &Data::OnDeleteProfile)));
    states->RegisterTrigger(NS(kTriggers[10]), TCallback(TPlain(d, &Data::OnResetPlayerNameProfile)));
    mTriggers = true;
  }
  const CUserProfile* user = User();
  SetShowBack(user && user->GetPlayerProfileCount() > 0 ? 0.0f : 1.0f);
  return 1;
}

void CPlayerCreationGameModule::End() {
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  CUserProfile* user = profiles ? profiles->GetUserProfile() : nullptr;
  if (mData && user) {
    if (mData->mDefaults.RemovePending(user)) profiles->SetActivePlayerProfile(-1);
    if (user->GetActiveIndex() < 0 && user->GetPlayerProfileCount() > 0) profiles->SetActivePlayerProfile(0);
  }
  if (profiles) profiles->SetSaveEnabled(true);
  if (mTriggers)
    if (CGameStates* states = GetGameStatesService())
      for (const char* trigger : kTriggers) states->UnregisterTrigger(NS(trigger));
  mTriggers = false;
}

}  // namespace qoz::game
