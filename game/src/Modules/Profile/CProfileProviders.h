#pragma once
// The active player profile shown to GUI layouts: "PlayerProfile" (stats, coins, the match's gains,
// the level) and "PlayerEquipmentProvider" (one row per consumable the player has running: gadget,
// boosters, power-ups, the Premium booster). The profiles module owns both and points them at its
// profile on every refresh.
#include "gui/widgets/IInformationProvider.h"
#include "Game/WeakPtr.h"
#include "gut/GuiServices.h"

namespace qoz::game {

class CProfilesGameModule;
class CUserProfile;
class CPlayerProfile;
struct TMsgStartMatch;

// Formats a translated label holding one number: "%d" is replaced by the number and "%%" by a percent
// sign. A text with any other placeholder, or more than one number, is copied as it stands, since a
// translation is data and never a printf format. Always terminated; cut to the capacity.
void FormatNumberLabel(const char* text, s32 number, char* out, u32 capacity);

// Writes what the three providers answer for the active player, as layouts read them, one line per
// provider ("profile providers: <name>: ..."): the program prints them once a match's board stands.
using TProviderReportSink = void (*)(const char* text, bool error);
void ReportProfileProviders(TProviderReportSink sink);

class CPlayerProfileProvider final : public gui::IInformationProvider, public CWeakRefTarget {
 public:
  // Registered as "PlayerProfile"; listens for the match start on "Application".
  CPlayerProfileProvider();
  ~CPlayerProfileProvider() override;

  void SetProfiles(CUserProfile* user, CPlayerProfile* player);
  CPlayerProfile* GetPlayerProfile() const { return mPlayerProfile; }
  float GetMatchStartXP() const { return mMatchStartXP; }

  float GetValue(const TKey& key) override;
  float GetMaxValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  u32 GetChangeStamp() const override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CPlayerProfileProvider>::Get(); }

  void OnStartMatch(const TMsgStartMatch* msg);

 private:
  CUserProfile* mUserProfile = nullptr;
  CPlayerProfile* mPlayerProfile = nullptr;
  float mMatchStartXP = 0.0f;
  bool mListening = false;
  char mText[256] = {};
};

class CPlayerEquipmentProvider final : public gui::IInformationProvider {
 public:
  static constexpr u32 kRowTypes = 7;
  enum ERow : s32 {
    kRowGadget = 0,
    kRowGrindBooster,
    kRowXPBooster,
    kRowPowerupHealth,
    kRowPowerupSpeed,
    kRowPowerupAccuracy,
    kRowPremiumBooster,
  };

  // Registered as "PlayerEquipmentProvider".
  CPlayerEquipmentProvider();
  ~CPlayerEquipmentProvider() override;

  // Marks the provider changed.
  void SetProfiles(CUserProfile* user, CPlayerProfile* player);

  // Rebuilds the rows; their number (0 without both profiles).
  s32 GetCount() override;
  // The selected row; kept across rebuilds.
  void SetHighlightObject(s32 index) override { mSelected = index; }
  s32 GetHighlightObject() override { return mSelected; }
  float GetValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;
  u32 GetChangeStamp() const override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CPlayerEquipmentProvider>::Get(); }

  // The type of a row, -1 past the rows.
  s32 GetRowType(s32 row) const;

 private:
  void Rebuild();
  s32 SelectedType() const;

  CUserProfile* mUserProfile = nullptr;
  CPlayerProfile* mPlayerProfile = nullptr;
  s32 mRows[kRowTypes];
  s32 mSelected = -1;
  float mPowerupHealth = 0.0f;
  float mPowerupAccuracy = 0.0f;
  float mPowerupSpeed = 0.0f;
  char mText[32] = {};
};

// "PlayerProfiles": the profiles module's answers to GUI layouts (the query's key is element 1 of its
// parameters). Not persistent: the profile is written by the module alone.
class CPlayerProfilesProvider final : public gui::IGameDataProvider {
 public:
  explicit CPlayerProfilesProvider(const CProfilesGameModule* module) : mModule(module) {}

  qot::HashStringNS GetName() override { return qot::HashStringNS("PlayerProfiles"); }
  bool IsPersistent() override { return false; }
  bool GetBool(const gui::CGameDataQuery& query) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  void SetFloat(const gui::CGameDataQuery& query, float value) override;
  const char* GetString(const gui::CGameDataQuery& query) override;
  u32 GetChangeStamp() override;
  void Changed() { Touch(); }

 private:
  CPlayerProfile* Active() const;

  const CProfilesGameModule* mModule;
  char mText[128] = {};
};

}  // namespace qoz::game
