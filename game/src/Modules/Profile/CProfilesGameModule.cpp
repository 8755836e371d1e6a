#include "Modules/Profile/CProfilesGameModule.h"

#include <cmath>

#include "App/AppMessages.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Entities/CEntityDesc.h"
#include "Entities/EntityTypes.h"
#include "Game/BundleInfo.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannelRegistry.h"
#include "Game/CTagList.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "Level/CLevel.h"
#include "Level/CNetAdapter.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelMessages.h"
#include "Profile/ProfileMessages.h"
#include "Hud/HudText.h"
#include "gut/CGameStates.h"
#include "gut/CSaveRecordCheck.h"
#include "gut/CSaveStore.h"
#include "res/StrData.h"
#include "gut/GuiServices.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileId.h"
#include "qot/io/CFileSystem.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

namespace qoz::game {

namespace {

// The file's pair holding the online profile's secret, beside "user_id".
const char* const kSecretKey = "user_secret";

using TName = qot::HashStringNS;

CProfilesGameModule* gInstance = nullptr;
CProfilesGameModule::TSaveAllowed gSaveAllowed = nullptr;

// Sources whose Premium coins the Premium booster doubles: match wins in both modes, the body
// converter and mission rewards.
bool IsBoostedSource(s32 source) { return source == 0 || source == 2 || source == 3 || source == 24; }

float UserProfileVersion() {
  const CGameParams* params = CGameParams::Get();
  return params ? params->GetParam(GetStatId("user_profile_version")) : 0.0f;
}

const char* HeaderKey() {
  gui::CGameDataManager* manager = GetGameDataManager();
  return manager ? manager->GetHeaderKey() : "";
}
const char* BodyKey() {
  gui::CGameDataManager* manager = GetGameDataManager();
  return manager ? manager->GetBodyKey() : "";
}

// The HUD's names: the alias of a match player's profile (the active profile's for the local player).
const char* MatchPlayerAlias(const qotNetInt64* id) {
  const CPlayerProfile* profile = gInstance ? gInstance->FindMatchPlayerProfile(id ? *id : qotNetInt64()) : nullptr;
  return profile ? profile->GetAlias() : nullptr;
}

}  // namespace

CProfilesGameModule* CProfilesGameModule::GetInstance() { return gInstance; }

qot::io::CFileId CProfilesGameModule::GetProfileFile() {
  return qot::io::MakeInstanceFileId(qot::io::CFileId(CTarvockGameApp::kProfileSaveFile));
}

CProfilesGameModule::CProfilesGameModule()
    : mProfile(cfg::CreateObject<CUserProfile>(0)),
      mOnlineProvider(TName("OnlineProfileProvider")),
      mDeviceProvider(TName("DeviceProfileProvider")),
      mLastLocalSave(ProfileTimeMs()) {
  gInstance = this;
  CUserProfile::SetDeviceProfile(mProfile);
  mDeviceProvider.SetUserProfile(mProfile);
  // Only the profile stats are taken from the file now; the profile waits for Init.
  res::CRes tree;
  const qot::io::CFileId file = GetProfileFile();
  if (gut::CSaveStore::ReadOne(file, tree, BodyKey(), HeaderKey()) ||
      gut::CSaveStore::ReadOne(gut::CSaveStore::BackupOf(file), tree, BodyKey(), HeaderKey())) {
    if (mProfileStats.UnSerialize(resLock(&tree).DictFind("profile_stats")))
      if (CChannel* application = ApplicationChannel())
        application->SendMessage(TMsgProfileStatsChanged{mProfileStats.mRegisterDate, mProfileStats.mSegments});
  }
}

CProfilesGameModule::~CProfilesGameModule() {
  EndOnline();
  mPlayers.clear();
  mPlayerProvider.SetProfiles(nullptr, nullptr);
  mEquipmentProvider.SetProfiles(nullptr, nullptr);
  mOutfitProvider.SetPlayer(nullptr);
  mDeviceProvider.SetUserProfile(nullptr);
  if (mProfile) mProfile->SetActivePlayerProfile(-1);
  cfg::DestroyObject(0, mProfile);
  mProfile = nullptr;
  if (gInstance == this) gInstance = nullptr;
}

int CProfilesGameModule::Init() {
  if (mProfile) mProfile->SetVersion(UserProfileVersion());
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgAddCoins>(this, &CProfilesGameModule::OnAddCoins);
    application->RegisterCallback<TMsgRemoveCoins>(this, &CProfilesGameModule::OnRemoveCoins);
    application->RegisterCallback<TMsgLevelStatusChanged>(this, &CProfilesGameModule::OnLevelStatusChanged);
    application->RegisterCallback<TMsgQueryCoins>(this, &CProfilesGameModule::OnQueryCoins);
    application->RegisterCallback<TMsgBuyResponse>(this, &CProfilesGameModule::OnBuyResponse);
    application->RegisterCallback<TMsgStartMatch>(this, &CProfilesGameModule::OnStartMatch);
    application->RegisterCallback<TMsgEndMatch>(this, &CProfilesGameModule::OnEndMatch);
    application->RegisterCallback<TMsgFinishedMatchResults>(this, &CProfilesGameModule::OnFinishedMatchResults);
    application->RegisterCallback<TMsgOnAppFocusChanged>(this, &CProfilesGameModule::OnAppFocusChanged);
    application->RegisterCallback<TMsgEquipResponse>(this, &CProfilesGameModule::OnEquipResponse);
    RegisterOnlineHandlers(application);
    application->RegisterCallback<TMsgQueryPlayerProfile>(this, &CProfilesGameModule::OnQueryPlayerProfile);
    application->RegisterCallback<TMsgSetPlayerProfile>(this, &CProfilesGameModule::OnSetPlayerProfile);
    application->RegisterCallback<TMsgQueryProfileFacts>(this, &CProfilesGameModule::OnQueryProfileFacts);
    application->RegisterCallback<TMsgAddProfileStat>(this, &CProfilesGameModule::OnAddProfileStat);
  }
  // Enabled again, the module keeps the lookup it first replaced.
  const TPlayerNameLookup previous = SetPlayerNameLookup(&MatchPlayerAlias);
  if (previous != &MatchPlayerAlias) mPreviousNameLookup = previous;
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(&mProfilesProvider);
  LoadProfile();
  Refresh();
  return 1;
}

void CProfilesGameModule::End() {
  if (mLastLocalSave < GetChangeStamp()) SaveProfile(true);
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  // Switched off, the module no longer hears the owners of the match players' profiles take them
  // away (a match that goes with the state that switched it off destroys them): it forgets them all.
  mPlayers.clear();
  SetPlayerNameLookup(mPreviousNameLookup);
  mPreviousNameLookup = nullptr;
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(&mProfilesProvider);
  if (CChannel* level = mLevelChannel.Get()) level->RemoveAllCallbacks(this);
  mLevelChannel = nullptr;
}

void CProfilesGameModule::Update(u32 ms) {
  (void)ms;
  const u64 now = ProfileTimeMs();
  const u64 stamp = GetChangeStamp();
  if (mLastLocalSave < stamp && now > stamp + kSaveDelayMs && SaveAllowed()) SaveProfile(true);
  UpdateOnline();
}

void CProfilesGameModule::SetSaveAllowedCheck(TSaveAllowed check) { gSaveAllowed = check; }

bool CProfilesGameModule::SaveAllowed() const {
  if (gSaveAllowed) return gSaveAllowed();
  const CTarvockGameApp* app = CTarvockGameApp::GetInstance();
  return app && app->CanSave();
}

u64 CProfilesGameModule::GetChangeStamp() const { return mProfile ? mProfile->GetLastChangeTime() : 0; }

void CProfilesGameModule::Refresh() {
  mProfileChanged = false;
  CPlayerProfile* active = GetActivePlayerProfile();
  mPlayerProvider.SetProfiles(mProfile, active);
  mEquipmentProvider.SetProfiles(mProfile, active);
  mOutfitProvider.SetPlayer(active);
  mProfilesProvider.Changed();
}

void CProfilesGameModule::SetActivePlayerProfile(s32 index) {
  if (!mProfile) return;
  mProfile->SetActivePlayerProfile(index);
  Refresh();
}

s32 CProfilesGameModule::SelectProfileByName(const char* name) {
  if (!mProfile || !name) return -1;
  const s32 index = mProfile->SelectPlayerProfileByName(name);
  Refresh();
  return index;
}

// ---- the file ----

CUserProfile* CProfilesGameModule::ReadCopy(const qot::io::CFileId& file, TCopyRead* read, res::CRes* tree) {
  read->mCopy = gut::CSaveStore::ReadCopy(file, *tree, BodyKey(), HeaderKey());
  if (!gut::CSaveStore::IsUsable(read->mCopy)) return nullptr;
  const resLock root(tree);
  // Every save of the profile holds its stats or its profiles: a record with neither is some other
  // file. (A profile written by hand or by a tool may hold only its "profile" tree.)
  if (!root.DictFind("profile_stats").IsValid() && !root.DictFind("profile").IsValid()) {
    read->mForeign = true;
    return nullptr;
  }
  CUserProfile* profile = cfg::CreateObject<CUserProfile>(0);
  if (!profile) return nullptr;
  // A file without "profile" is a whole save of an empty profile (one never made, or erased).
  if (!root.DictFind("profile").IsValid() || ReadProfileSaveTree(root, nullptr, nullptr, profile)) return profile;
  read->mProfileRefused = true;
  cfg::DestroyObject(0, profile);
  return nullptr;
}

const char* CProfilesGameModule::TCopyRead::Text() const {
  if (mForeign) return "not a profile (another record)";
  if (mProfileRefused) return "a profile that does not load";
  return gut::CSaveStore::CopyText(mCopy);
}

bool CProfilesGameModule::KeepDamagedCopy(const qot::io::CFileId& file) {
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  u32 size = 0;
  if (!files || !files->GetFileSize(file, &size) || size == 0) return false;
  if (size > gut::CSaveStore::kMaxFileBytes) return false;
  dtl::vector<u8> bytes;
  if (!bytes.resize(size)) return false;
  qot::IInputStream* in = files->OpenRead(file);
  if (!in) return false;
  u32 got = 0;
  while (got < size) {
    const u32 n = in->Read(bytes.data() + got, size - got);
    if (n == 0) break;
    got += n;
  }
  files->CloseRead(in);
  u32 written = 0;
  // The bytes as they lie: whoever looks into them later sees what the device held.
  return got == size && gut::CSaveStore::WriteEncryptedFile(qot::io::MakeInstanceFileId(qot::io::CFileId(kDamagedCopyName)),
                                                            bytes.data(), size, "", "", written);
}

bool CProfilesGameModule::LoadProfile() {
  const qot::io::CFileId file = GetProfileFile();
  const qot::io::CFileId backup = gut::CSaveStore::BackupOf(file);
  res::CRes tree;
  TCopyRead main, kept;
  CUserProfile* loaded = ReadCopy(file, &main, &tree);
  bool fromBackup = !loaded;
  if (!loaded) {
    loaded = ReadCopy(backup, &kept, &tree);
  } else if (main.mCopy == gut::CSaveStore::kCopyUnchecked) {
    // A file without a check beside a backup whose check holds was not left by an older build: the
    // backup's check says this build saved since, and its every save writes the file with a check.
    // The file's check's own key was damaged; the backup is taken.
    res::CRes checked;
    CUserProfile* other = ReadCopy(backup, &kept, &checked);
    if (other && kept.mCopy == gut::CSaveStore::kCopyGood) {
      cfg::DestroyObject(0, loaded);
      loaded = other;
      tree = checked;
      fromBackup = true;
    } else {
      cfg::DestroyObject(0, other);
    }
  }
  const bool mainThere = main.mCopy != gut::CSaveStore::kCopyMissing;
  const bool backupThere = kept.mCopy != gut::CSaveStore::kCopyMissing;
  if (!loaded) {
    mFileNotice = kFileNoticeNone;
    mUnloadable = false;
    if (!mainThere && !backupThere) return false;
    // Something was there and nothing of it loads. The player starts again, and what could not be
    // read is kept aside first: the new profile may be written over both copies.
    const bool keptAside = KeepDamagedCopy(mainThere ? file : backup);
    QOZ_ASSERT_MSG(false, "profile: \"%s\" is %s and its backup is %s: a new profile starts; the old file %s \"%s\"",
                   file.GetFullPath(), main.Text(), kept.Text(), keptAside ? "is kept as" : "could NOT be kept as",
                   kDamagedCopyName);
    // Without a copy aside the file stays as it is: the new profile is not written over it.
    mUnloadable = !keptAside;
    mFileNotice = kFileNoticeNotRead;
    mProfilesProvider.Changed();
    return false;
  }
  mUnloadable = false;
  mFileNotice = kFileNoticeNone;
  if (fromBackup) {
    QOZ_ASSERT_MSG(false, "profile: \"%s\" is %s: its backup was loaded", file.GetFullPath(), main.Text());
    // A missing file after a cut is no news to the player; a damaged one is.
    if (mainThere) mFileNotice = kFileNoticeBackupUsed;
  }
  mDeviceProvider.SetUserProfile(nullptr);
  if (mProfile) mProfile->SetActivePlayerProfile(-1);
  cfg::DestroyObject(0, mProfile);
  mProfile = loaded;
  CUserProfile::SetDeviceProfile(mProfile);
  mDeviceProvider.SetUserProfile(mProfile);
  mProfile->SetActivePlayerProfile(mProfile->GetActiveIndex());
  Refresh();
  const resLock root(&tree);
  mProfileStats = TProfileStats();
  mProfileStats.UnSerialize(root.DictFind("profile_stats"));
  const resLock user = root.DictFind("user_id");
  if (user.GetType() == res::TYPE_STRING) mOnlineUserId = qot::HashStringCS(user.AsString(""));
  const resLock secret = root.DictFind(kSecretKey);
  mOnlineSecret = secret.GetType() == res::TYPE_STRING ? qot::HashStringCS(secret.AsString("")) : qot::HashStringCS();
  // Nothing changed since what was just read.
  mLastLocalSave = GetChangeStamp();
  return true;
}

bool CProfilesGameModule::SaveProfile(bool counted) {
  if (!mSaveEnabled || !mProfile || mProfile->IsDeprecated() || mUnloadable) return false;
  if (counted) {
    qot::HashStringCS device;
    GetDeviceUniqueId(device);
    mProfile->CountUpload(device);
  }
  mProfile->SetVersion(UserProfileVersion());
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  res::CRes record;
  if (!root.SetType(res::TYPE_DICT) || !gut::CSaveRecordCheck::Begin(root) ||
      !WriteProfileSaveTree(root, mProfileStats, mOnlineUserId.IsEmpty() ? nullptr : mOnlineUserId.c_str(), mProfile) ||
      (!mOnlineSecret.IsEmpty() && !root.AddPair(qot::HashStringNS(kSecretKey), res::StrData(mOnlineSecret.c_str())).ok) ||
      !res::EditRes::ToRes(tree, record))
    return false;
  // The backup is brought up to date once a run, from the last copy that verifies; every later save
  // replaces only the file.
  if (!gut::CSaveStore::WriteFileKeepingPrevious(resFileId(GetProfileFile()), record, BodyKey(), HeaderKey(),
                                                 !mBackupRefreshed)) {
    QOZ_ASSERT_MSG(false, "profile: \"%s\" could not be written", GetProfileFile().GetFullPath());
    return false;
  }
  mBackupRefreshed = true;
  // What was written is as new as its last change: any later change, even in this same millisecond,
  // carries a newer stamp and is written in its turn.
  mLastLocalSave = GetChangeStamp();
  return true;
}

void CProfilesGameModule::EraseLocalUserProfile() {
  // A file that could not be read and was not kept aside yet is kept aside before a new profile
  // takes its place.
  if (mUnloadable) mUnloadable = !KeepDamagedCopy(GetProfileFile());
  mDeviceProvider.SetUserProfile(nullptr);
  if (mProfile) mProfile->SetActivePlayerProfile(-1);
  cfg::DestroyObject(0, mProfile);
  mProfile = cfg::CreateObject<CUserProfile>(0);
  CUserProfile::SetDeviceProfile(mProfile);
  mDeviceProvider.SetUserProfile(mProfile);
  SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_NONE, PROFILE_ERROR_NONE);
  mOnlineUserId = qot::HashStringCS();
  mOnlineSecret = qot::HashStringCS();
  if (mProfile) mProfile->SetVersion(UserProfileVersion());
  Refresh();
  SaveProfile(false);
}

// ---- other players ----

const CPlayerProfile* CProfilesGameModule::FindPlayerProfile(const qotNetInt64& id) const {
  u32 lo = 0, hi = mPlayers.size();
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (mPlayers[mid].first < id) lo = mid + 1;
    else hi = mid;
  }
  return lo < mPlayers.size() && mPlayers[lo].first == id ? mPlayers[lo].second : nullptr;
}

void CProfilesGameModule::SetPlayerProfile(const qotNetInt64& id, const CPlayerProfile* profile) {
  u32 at = 0;
  while (at < mPlayers.size() && mPlayers[at].first < id) ++at;
  if (at < mPlayers.size() && mPlayers[at].first == id) mPlayers[at].second = profile;
  else mPlayers.insert(mPlayers.begin() + at, dtl::pair<qotNetInt64, const CPlayerProfile*>(id, profile));
}

void CProfilesGameModule::UnregisterPlayerProfile(const qotNetInt64& id) {
  for (u32 i = 0; i < mPlayers.size(); ++i)
    if (mPlayers[i].first == id) {
      mPlayers.erase(mPlayers.begin() + i);
      return;
    }
}

// ---- handlers ----

void CProfilesGameModule::OnAddCoins(const TMsgAddCoins* msg, CChannel* channel) {
  if (!mProfile || msg->mCoinType != COIN_TYPE_PREMIUM) return;
  CCoinWallets* wallets = mProfile->GetCoinWallets();
  if (!wallets) return;
  u32 amount = msg->mAmount;
  if (IsBoostedSource(msg->mSource) && mProfile->GetUserStat(GetStatId("premium_booster")) > 0.0f)
    amount = amount > 0x7FFFFFFFu ? 0xFFFFFFFFu : amount * 2;
  const ECoinSource source = u32(msg->mSource) < kCoinSourceCount ? ECoinSource(msg->mSource) : COIN_SOURCE_UNKNOWN;
  wallets->AddCoins(amount, source);
  mProfile->MarkChanged(4);
  if (channel) channel->SendMessage(TMsgCoinsAdded{s32(amount), msg->mCoinType, msg->mSource, nullptr});
}

void CProfilesGameModule::OnRemoveCoins(const TMsgRemoveCoins* msg) {
  if (!mProfile || msg->mCoinType != COIN_TYPE_PREMIUM || msg->mSource != COIN_SOURCE_BUY_ITEM) return;
  if (CCoinWallets* wallets = mProfile->GetCoinWallets()) wallets->RemoveCoins(msg->mAmount, msg->mWithdraws);
}

void CProfilesGameModule::OnQueryCoins(const TMsgQueryCoins* msg) {
  TMsgQueryCoins* query = const_cast<TMsgQueryCoins*>(msg);
  if (msg->mCoinType == COIN_TYPE_PREMIUM) {
    const CCoinWallets* wallets = mProfile ? mProfile->GetCoinWallets() : nullptr;
    query->mBalance = s32(wallets ? (wallets->GetTotal() > 0x7FFFFFFFu ? 0x7FFFFFFFu : wallets->GetTotal()) : 0);
    return;
  }
  const CPlayerProfile* active = GetActivePlayerProfile();
  const CCoinWallets* wallets = active ? active->GetGrindWallets() : nullptr;
  query->mBalance = s32(wallets ? (wallets->GetTotal() > 0x7FFFFFFFu ? 0x7FFFFFFFu : wallets->GetTotal()) : 0);
}

void CProfilesGameModule::OnBuyResponse(const TMsgBuyResponse* msg) {
  if (!mProfile || msg->mResult != 0) return;
  const CShopInventory* shop = CShopInventory::Get();
  const CShopDesc* item = shop ? shop->FindItemById(msg->mItemId) : nullptr;
  if (item && item->GetUserStats()) mProfile->AddStats(item->GetUserStats());
}

void CProfilesGameModule::OnStartMatch(const TMsgStartMatch* msg) {
  (void)msg;
  mInMatch = true;
}

void CProfilesGameModule::OnEndMatch(const TMsgEndMatch* msg) {
  (void)msg;
  mInMatch = false;
  const CPlayerProfile* active = GetActivePlayerProfile();
  mLastMatchGrindBooster = active && active->GetStat(GetStatId("remaining_grind_boosts"), 0.0f) > 0.0f;
  mLastMatchXPBooster = active && active->GetStat(GetStatId("remaining_XP_boosts"), 0.0f) > 0.0f;
}

void CProfilesGameModule::OnFinishedMatchResults(const TMsgFinishedMatchResults* msg) {
  (void)msg;
  if (mProfile && !mProfile->IsDeprecated()) mOnline.mUploadAfterMatch = true;
}

void CProfilesGameModule::OnAppFocusChanged(const TMsgOnAppFocusChanged* msg) {
  if (!msg->mHasFocus && mLastLocalSave < GetChangeStamp()) SaveProfile(true);
}

void CProfilesGameModule::OnEquipResponse(const TMsgEquipResponse* msg) {
  if (msg->mResult != TMsgEquipResponse::kEquipped) return;
  mProfileChanged = true;
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(TName("TARVOCK_ProfileChanged"));
}

void CProfilesGameModule::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if ((msg->mStatus != 0 && msg->mStatus != 1) || !msg->mLevel) return;
  CChannel* level = msg->mLevel->GetLevelChannel();
  if (!level) return;
  if (CChannel* old = mLevelChannel.Get()) old->RemoveCallback(this, &CProfilesGameModule::OnApplyProfile);
  level->RegisterCallback<TMsgApplyProfile>(this, &CProfilesGameModule::OnApplyProfile);
  mLevelChannel = level;
}

const CPlayerProfile* CProfilesGameModule::FindMatchPlayerProfile(const qotNetInt64& id) const {
  const CNetAdapter* adapter = CSingleton<CNetAdapter>::Get();
  // The host's address stands for the local player where no network id is known yet.
  const bool local = !id.IsValid() || id == CNetAdapter::HostAddress() || id == CNetAdapter::OfflinePlayerId() ||
                     (adapter && id == adapter->GetLocalPlayerId());
  return local ? GetActivePlayerProfile() : FindPlayerProfile(id);
}

void CProfilesGameModule::OnQueryPlayerProfile(const TMsgQueryPlayerProfile* msg) {
  const_cast<TMsgQueryPlayerProfile*>(msg)->mProfile = FindMatchPlayerProfile(msg->mPlayerId);
}

void CProfilesGameModule::OnQueryProfileFacts(const TMsgQueryProfileFacts* msg) {
  const CPlayerProfile* profile = FindMatchPlayerProfile(msg->mPlayerId);
  if (!profile) return;
  auto* facts = const_cast<TMsgQueryProfileFacts*>(msg);
  facts->mKnown = 1;
  for (u32 i = 0; msg->mTags && i < msg->mTags->GetCount() && !facts->mEquipped; ++i)
    facts->mEquipped = profile->HasEquippedItemWithTag(msg->mTags->GetTag(i), -1) ? 1 : 0;
}

void CProfilesGameModule::OnAddProfileStat(const TMsgAddProfileStat* msg) {
  if (!std::isfinite(msg->mAmount)) return;
  if (msg->mUser) {
    if (mProfile) mProfile->AddUserStat(msg->mStatId, msg->mAmount);
  } else if (CPlayerProfile* active = GetActivePlayerProfile()) {
    active->AddStat(msg->mStatId, msg->mAmount, msg->mReason);
  }
}

void CProfilesGameModule::OnSetPlayerProfile(const TMsgSetPlayerProfile* msg) {
  if (!msg->mRemove) {
    if (msg->mProfile) SetPlayerProfile(msg->mPlayerId, msg->mProfile);
  } else if (!msg->mProfile || FindPlayerProfile(msg->mPlayerId) == msg->mProfile) {
    UnregisterPlayerProfile(msg->mPlayerId);
  }
}

void CProfilesGameModule::OnApplyProfile(const TMsgApplyProfile* msg) {
  CPlayerProfile* active = GetActivePlayerProfile();
  const CPlayerProfile* profile = FindMatchPlayerProfile(msg->mOwner);
  CEntityDesc* desc = msg->mDescription;
  if (!profile || !desc) return;
  profile->ApplySkillsToEntityDesc(desc);
  profile->ApplySkinToEntityDesc(desc);
  if (!IsCharacterType(desc->mType)) return;
  const_cast<CPlayerProfile*>(profile)->ApplyEquipmentToEntityDesc(msg->mFlag, desc);
  if (!msg->mFlag && profile == active) mProfileChanged = false;
}

}  // namespace qoz::game
