#pragma once
// Owns the device's user profile: reads "save/profile.dat" at Init and writes it one second after a
// change once the application allows saving (not in an unpaused match), at once on focus loss, and
// at End. Premium coins go to the user profile's wallets; the active player profile dresses the
// entities the level builds for it (TMsgApplyProfile), other players' profiles are found by network
// id. Other systems reach the module through its instance pointer.
//
// A file that does not load (damaged, cut short, another record) gives way to its backup, and the
// player is told. When neither copy loads, the file is kept aside as "save/profile_damaged.dat", the
// player is told and starts again, and the new profile is written as any other.
#include "Game/WeakPtr.h"
#include "Profile/CUserProfile.h"
#include "Modules/Profile/CPlayerOutfitProvider.h"
#include "Modules/Profile/CProfileProviders.h"
#include "Modules/Profile/ProfilesOnlineData.h"
#include "Profile/CUserProfileProvider.h"
#include "gut/CSaveStore.h"
#include "gut/IGameModule.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/svector.h"
#include "qot/net/qotNetInt64.h"
#include "res/CRes.h"

namespace qoz::game {

class CChannel;
struct TMsgAddCoins;
struct TMsgApplyProfile;
struct TMsgBuyResponse;
struct TMsgEndMatch;
struct TMsgStartMatch;
struct TMsgFinishedMatchResults;
struct TMsgEquipResponse;
struct TMsgLevelStatusChanged;
struct TMsgOnAppFocusChanged;
struct TMsgQueryCoins;
struct TMsgQueryPlayerProfile;
struct TMsgSetPlayerProfile;
struct TMsgQueryProfileFacts;
struct TMsgAddProfileStat;
struct TMsgRemoveCoins;
struct TMsgTokenSet;
struct TMsgQueryUserProfileData;
struct TMsgSetUserProfileData;

class CProfilesGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "ProfilesGameModule";
  static constexpr u32 kSaveDelayMs = 1000;
  // Where a profile file that neither it nor its backup could load is kept when a new one starts.
  static constexpr const char* kDamagedCopyName = "save/profile_damaged.dat";

  static CProfilesGameModule* GetInstance();
  // Whether the application lets the profile be written now (not in an unpaused match); tests may
  // replace the application's answer (null restores it).
  using TSaveAllowed = bool (*)();
  static void SetSaveAllowedCheck(TSaveAllowed check);

  CProfilesGameModule();
  ~CProfilesGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CProfilesGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  CUserProfile* GetUserProfile() const { return mProfile; }
  CPlayerProfile* GetActivePlayerProfile() const { return mProfile ? mProfile->GetActivePlayerProfile() : nullptr; }
  s32 GetActiveIndex() const { return mProfile ? mProfile->GetActiveIndex() : -1; }
  void SetActivePlayerProfile(s32 index);
  // The first player profile of that name (ignoring case) becomes active; its index, -1 when none.
  s32 SelectProfileByName(const char* name);

  const CPlayerProfile* FindPlayerProfile(const qotNetInt64& id) const;
  // The local player's (the invalid, offline, host-address or local id) is the active profile.
  const CPlayerProfile* FindMatchPlayerProfile(const qotNetInt64& id) const;
  void SetPlayerProfile(const qotNetInt64& id, const CPlayerProfile* profile);
  void UnregisterPlayerProfile(const qotNetInt64& id);

  void SetSaveEnabled(bool enabled) { mSaveEnabled = enabled; }
  // Writes the file (a counted save counts one more upload of this device); false when saving is
  // off, the profile is deprecated or could not be loaded, or the file was not written.
  bool SaveProfile(bool counted);
  // Reads the file, else its backup; false (an empty profile kept) when neither loads.
  bool LoadProfile();
  // The profile is replaced by a new empty one and written (the unloadable file first copied aside).
  void EraseLocalUserProfile();
  // The latest change of the user profile or its active player profile.
  u64 GetChangeStamp() const;
  u64 GetLastLocalSave() const { return mLastLocalSave; }
  // A file that could not be kept aside: the new profile is not written over it.
  bool IsProfileUnloadable() const { return mUnloadable; }
  // What the player is told about the profile file this run.
  enum EFileNotice : u8 { kFileNoticeNone, kFileNoticeBackupUsed, kFileNoticeNotRead };
  EFileNotice GetFileNotice() const { return mFileNotice; }
  bool IsProfileChanged() const { return mProfileChanged; }
  // Whether the loadout changed since the player's entity was built; clears it.
  bool TakeProfileChanged() {
    const bool changed = mProfileChanged;
    mProfileChanged = false;
    return changed;
  }
  // The boosters that ran in the last match (kept at its end).
  bool GetLastMatchXPBooster() const { return mLastMatchXPBooster; }
  bool GetLastMatchGrindBooster() const { return mLastMatchGrindBooster; }
  // The file the profile is kept in (with this game instance's number).
  static qot::io::CFileId GetProfileFile();

  void OnAddCoins(const TMsgAddCoins* msg, CChannel* channel);
  void OnRemoveCoins(const TMsgRemoveCoins* msg);
  void OnQueryCoins(const TMsgQueryCoins* msg);
  // A completed purchase adds the item's user stats to the user profile (boosters act through them).
  void OnBuyResponse(const TMsgBuyResponse* msg);
  void OnStartMatch(const TMsgStartMatch* msg);
  void OnEndMatch(const TMsgEndMatch* msg);
  // A match's results went into the active player profile: the online copy is brought up to date at
  // the next update that may send (not held back for the upload schedule).
  void OnFinishedMatchResults(const TMsgFinishedMatchResults* msg);
  void OnAppFocusChanged(const TMsgOnAppFocusChanged* msg);
  void OnEquipResponse(const TMsgEquipResponse* msg);
  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnApplyProfile(const TMsgApplyProfile* msg);
  void OnQueryPlayerProfile(const TMsgQueryPlayerProfile* msg);
  void OnSetPlayerProfile(const TMsgSetPlayerProfile* msg);
  void OnQueryProfileFacts(const TMsgQueryProfileFacts* msg);
  void OnAddProfileStat(const TMsgAddProfileStat* msg);

  // ---- the online copy (its exchanges with the online storage module) ----
  const TOnlineProfileData& GetOnlineData() const { return mOnline; }
  const qot::HashStringCS& GetOnlineUserId() const { return mOnlineUserId; }
  // The secret the services issued when this device registered its profile: every write to the
  // online profile carries it. Kept in the file beside "user_id" ("user_secret"), never uploaded.
  const qot::HashStringCS& GetOnlineSecret() const { return mOnlineSecret; }
  s32 GetOnlineProfileStatus() const { return mOnline.mStatus; }
  void SetOnlineProfileStatus(s32 status, s32 error);
  // The platform's token of the type (empty when nobody answers) and, when the issuer gives one,
  // its proof.
  qot::HashStringCS GetPlatformToken(s32 type, TTokenProof* proof = nullptr) const;
  const TProfileStats& GetProfileStats() const { return mProfileStats; }

  // The script functions' work.
  void InitOnlineProfile();
  void EndOnlineProfile();
  void CheckPrimaryKeyToken();
  void CheckOnlineToken(const char* typeName);
  void SelectProfileSide(const char* side);
  void ResolveProfileConflict();
  void RetrieveOnlineStats(bool ignoreStatus);
  void QueryPrimaryTokenChanged(const char* typeName);
  void CheckPrimaryTokenIsAvailable();
  // At the program's end: an upload awaited, or one the last match made due, goes up and its answer
  // (with the retries of a failed one) is waited for at most maxMs of real time, the network run
  // meanwhile; true when nothing was left unsent.
  static constexpr u32 kExitUploadMs = 3000;
  bool FlushUploadBeforeExit(IGameModule& storage, u32 maxMs = kExitUploadMs);

  void OnRegisterResponse(const TMsgRegisterOnlineProfileResponse* msg, CChannel* channel);
  void OnGetResponse(const TMsgGetOnlineProfileResponse* msg);
  void OnTokenSet(const TMsgTokenSet* msg);
  void OnAddTokenResponse(const TMsgAddTokenOnlineProfileResponse* msg);
  void OnMergeResponse(const TMsgMergeOnlineProfileResponse* msg, CChannel* channel);
  void OnStatsResponse(const TMsgGetOnlineProfileStatsResponse* msg, CChannel* channel);
  void OnOrdersProcessedResponse(const TMsgOnlineOrdersProcessedResponse* msg);
  void OnUpdateResponse(const TMsgUpdateOnlineProfileResponse* msg);
  // The user profile's data slots other modules keep in it (slot 1 the tutorials').
  void OnQueryUserProfileData(const TMsgQueryUserProfileData* msg);
  void OnSetUserProfileData(const TMsgSetUserProfileData* msg);

 private:
  void RegisterOnlineHandlers(CChannel* application);
  void EndOnline();
  void UpdateOnline();
  // A registered or merged profile's id becomes this device's online user id.
  void AcceptOnlineUserId(const qot::HashStringCS& id, CChannel* channel);
  // "local" or "online" wins a conflict; any other side changes nothing.
  void Resolve(const char* side, bool withEvent);
  void Merge(const char* side);
  // Prints both copies' level, experience and coins (a conflict the player settles).
  void ReportConflict();
  void SetOnlineCopy(CUserProfile* copy);
  // The user profile is replaced (the old one destroyed) and shown.
  void ReplaceUserProfile(CUserProfile* profile);
  void SendUpload();
  void SendToken(s32 type, const qot::HashStringCS& token, const TTokenProof& proof);
  void LookForLatePrimaryToken();

  bool SaveAllowed() const;
  void Refresh();
  // What reading one copy of the file found.
  struct TCopyRead {
    gut::CSaveStore::ECopy mCopy = gut::CSaveStore::kCopyMissing;
    bool mForeign = false;         // a record, but not of a profile
    bool mProfileRefused = false;  // a profile record whose profile does not load
    const char* Text() const;
  };
  // A fresh user profile read from the copy; null when it holds no loadable profile.
  CUserProfile* ReadCopy(const qot::io::CFileId& file, TCopyRead* read, res::CRes* tree);
  // The file's bytes as they lie, copied to the damaged copy's name; false when nothing was kept.
  static bool KeepDamagedCopy(const qot::io::CFileId& file);

  CUserProfile* mProfile = nullptr;
  CUserProfileProvider mOnlineProvider;
  CUserProfileProvider mDeviceProvider;
  CPlayerProfilesProvider mProfilesProvider{this};
  CPlayerProfileProvider mPlayerProvider;
  CPlayerEquipmentProvider mEquipmentProvider;
  CPlayerOutfitProvider mOutfitProvider;
  dtl::svector<dtl::pair<qotNetInt64, const CPlayerProfile*>> mPlayers;  // by id
  qot::HashStringCS mOnlineUserId;
  qot::HashStringCS mOnlineSecret;
  TProfileStats mProfileStats;
  WeakPtr<CChannel> mLevelChannel;
  // Starts at construction: a profile nobody changed is not written at start-up.
  u64 mLastLocalSave = 0;
  bool mProfileChanged = false;
  bool mSaveEnabled = true;
  bool mUnloadable = false;
  // The backup has been brought up to date this run: later saves replace only the file.
  bool mBackupRefreshed = false;
  EFileNotice mFileNotice = kFileNoticeNone;
  bool mLastMatchGrindBooster = false;
  bool mLastMatchXPBooster = false;
  // Between a match's start and its end: a late login token, which may bring a merged profile in
  // place of this one, waits for the end.
  bool mInMatch = false;
  TOnlineProfileData mOnline;
  // The HUD's name lookup this module replaced while it runs.
  const char* (*mPreviousNameLookup)(const qotNetInt64*) = nullptr;
};

}  // namespace qoz::game
