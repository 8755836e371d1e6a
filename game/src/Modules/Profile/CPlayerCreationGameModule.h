#pragma once
// The character screens: a new player profile is made from one of the ready-made default characters
// (data/qzb default_profiles), named in the settings' "ProfileName_TextBox" (the screen's text box is
// bound there), checked by the word filter and saved; existing player profiles of the user profile
// are picked, made active or deleted. Two list providers show the screens their rows:
// "DefaultProfilesProvider" (the ready-made characters) and "PlayerProfilesProvider" (a "new player"
// entry, then the user's characters). While a default is previewed the profiles module does not
// save; "SaveProfile" keeps it, another pick, "DeleteNewProfile" or leaving the screens drops it.
#include "Game/WeakPtr.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/IGameModule.h"
#include "res/resLock.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

class CProfilesGameModule;
class CPlayerProfile;
class CUserProfile;

class CPlayerCreationGameModule final : public IGameModule {
 public:
  static constexpr const char* kName = "PlayerCreationGameModule";
  static constexpr u32 kIconCapacity = 120;

  // The user's characters behind the "new player" entry (entry 0; entry i is player profile i - 1).
  class CProfilesProvider final : public gui::IInformationProvider {
   public:
    s32 GetCount() override;
    void SetCurrentItem(s32 index) override { mCurrent = index; }
    float GetValue(const TKey& key) override;
    const char* GetText(const TKey& key) override;
    const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CProfilesProvider>::Get(); }

    s32 mCurrent = 0;
    s32 mSelected = 0;
    char mIcon[kIconCapacity] = {};
  };

  // The ready-made characters of the default-profile document.
  class CDefaultProfilesProvider final : public gui::IInformationProvider {
   public:
    s32 GetCount() override;
    void SetCurrentItem(s32 index) override { mCurrent = index; }
    // Previews the character: a player profile made from it becomes active (the one previewed before
    // goes), dressed at random, with the profiles module's save off.
    void SetHighlightObject(s32 index) override;
    float GetValue(const TKey& key) override;
    const char* GetText(const TKey& key) override;
    const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CDefaultProfilesProvider>::Get(); }

    s32 mCurrent = 0;
    resLock mDefaults;
    s32 mPendingProfile = -1;    // the previewed profile's index in the user profile
    // The previewed profile itself: the user profile may be replaced while the screen shows (an online
    // copy taken in its place), and the index then points at another profile, which is not removed.
    const CPlayerProfile* mPendingPlayer = nullptr;
    // Removes the previewed profile when `user` still holds it at its index; true when removed.
    bool RemovePending(CUserProfile* user);
    s32 mRememberedActive = -1;  // the active index when the player started choosing
    char mIcon[kIconCapacity] = {};
  };

  struct Data {
    CWeakRefTarget mAnchor;
    CProfilesProvider mProfiles;
    CDefaultProfilesProvider mDefaults;

    void OnCheckPlayerNameProfile(const CPropTable& arguments);
    void OnSetPlayerNameProfile(const CPropTable& arguments);
    void OnSetDefaultPlayerNameControl();
    void OnSetActivePlayerNameControl();
    void OnDeleteNewProfile();
    void OnCreateDefaultProfile();
    void OnSaveProfile();
    void OnSelectActiveProfile();
    void OnSelectProfile();
    void OnDeleteProfile();
    void OnResetPlayerNameProfile();
  };

  CPlayerCreationGameModule();
  ~CPlayerCreationGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CPlayerCreationGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // True when the lock holds an array (the characters); the list starts at its first one.
  bool SetDefaultProfiles(const resLock& defaults);
  Data* GetData() const { return mData; }

 private:
  Data* mData = nullptr;
  bool mTriggers = false;
};

}  // namespace qoz::game
