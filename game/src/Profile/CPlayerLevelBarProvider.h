#pragma once
// The experience bar's source for a player profile: the whole XP (mode 1) or the XP gained since a
// start point (mode 0, the match bar). The progression module makes "XPLevelBar" and
// "MatchXPLevelBar" and is told every level the match bar's display reaches.
#include "Data/ILevelBarProvider.h"

namespace qoz::game {

class CPlayerProfile;

// Told each whole level an experience bar's display reaches.
class ILevelShownListener {
 public:
  virtual ~ILevelShownListener() = default;
  virtual void ShowLevelUp(s32 level) = 0;
};

class CPlayerLevelBarProvider final : public ILevelBarProvider {
 public:
  enum EMode : s32 { kSinceStart = 0, kWhole = 1 };

  // Registered under the name.
  CPlayerLevelBarProvider(const TName& name, s32 mode, ILevelShownListener* listener);

  float GetStartLevel() const override;
  float GetEndLevel() const override;
  bool IsAtMaximum() const override;
  const char* GetMaximumText() const override;
  u32 GetStartXP() const override;
  u32 GetEndXP() const override;
  float GetLevelProgress(u32 xp) const override;
  u32 GetLevelThreshold(u32 level) const override;
  bool IsPaused() const override { return mScriptPause || mHeld; }
  void LevelReached(s32 level) override;

  // The profile is not owned; null shows nothing. Marks the bar changed.
  void SetProfile(const CPlayerProfile* profile);
  const CPlayerProfile* GetProfile() const { return mProfile; }
  // Mode 0 with a profile: the profile's XP now becomes the start point.
  void CaptureStartXP();
  void SetHeld(bool held) { mHeld = held; }
  bool IsHeld() const { return mHeld; }
  void SetScriptPause(bool paused) { mScriptPause = paused; }
  s32 GetLastLevelShown() const { return mLastLevelShown; }

 private:
  u32 ProfileXP() const;

  const CPlayerProfile* mProfile = nullptr;
  bool mHeld = false;
  s32 mMode;
  u32 mStartXP = 0;
  ILevelShownListener* mListener;
  s32 mLastLevelShown = 0;
  bool mScriptPause = false;
};

}  // namespace qoz::game
