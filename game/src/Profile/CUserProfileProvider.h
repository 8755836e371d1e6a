#pragma once
// Shows a whole user profile to GUI layouts: its active player's level, experience, name and coins, its Premium
// coins, any user stat by name, and the date of its last counted save. The profiles module makes two,
// "OnlineProfileProvider" for the online copy and "DeviceProfileProvider" for the device's profile,
// so that the player can compare them.
#include "gui/widgets/IInformationProvider.h"

namespace qoz::game {

class CUserProfile;

class CUserProfileProvider : public gui::IInformationProvider {
 public:
  // Registered under the name.
  explicit CUserProfileProvider(const TKey& name);
  ~CUserProfileProvider() override;

  // Null shows nothing. The profile is not owned and must outlive its showing.
  void SetUserProfile(const CUserProfile* profile);
  const CUserProfile* GetUserProfile() const { return mProfile; }

  // "lvl", "cash", "gold", "xp" (the active player's experience), else the user stat of the key's
  // name; 0 without a profile.
  float GetValue(const TKey& key) override;
  // "lvl": the next level (the last at the last); else the value of "<key>_max".
  float GetMaxValue(const TKey& key) override;
  // "player_name" and "date"; the key's own text otherwise.
  const char* GetText(const TKey& key) override;
  const dtl::TTypeIdInfo* GetTypeId() const override { return dtl::TypeId<CUserProfileProvider>::Get(); }

 private:
  const CUserProfile* mProfile = nullptr;
};

}  // namespace qoz::game
