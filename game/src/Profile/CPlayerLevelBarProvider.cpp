#include "Profile/CPlayerLevelBarProvider.h"

#include "Data/DataReaders.h"
#include "Data/GameTranslate.h"
#include "Data/StatIds.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"

namespace qoz::game {

CPlayerLevelBarProvider::CPlayerLevelBarProvider(const TName& name, s32 mode, ILevelShownListener* listener)
    : mMode(mode), mListener(listener) {
  Register(name, this);
}

u32 CPlayerLevelBarProvider::ProfileXP() const {
  return mProfile ? ClampFloatToUInt(mProfile->GetStat(STAT_EXPERIENCE_POINTS, 0.0f)) : 0;
}

bool CPlayerLevelBarProvider::IsAtMaximum() const {
  const CPlayerProgression* table = CSingleton<CPlayerProgression>::Get();
  return mProfile && table && ProfileXP() >= table->GetMaxXP();
}

const char* CPlayerLevelBarProvider::GetMaximumText() const { return TranslateGameText("max_level_reached"); }

u32 CPlayerLevelBarProvider::GetEndXP() const {
  if (!mProfile) return 0;
  const u32 xp = ProfileXP();
  return IsAtMaximum() && xp > 0 ? xp - 1 : xp;
}

u32 CPlayerLevelBarProvider::GetStartXP() const {
  if (!mProfile) return 0;
  if (mMode == kWhole) return GetEndXP();
  return IsAtMaximum() ? GetEndXP() : mStartXP;
}

float CPlayerLevelBarProvider::GetLevelProgress(u32 xp) const {
  const CPlayerProgression* table = CSingleton<CPlayerProgression>::Get();
  if (!table) return 0.0f;
  const u32 level = table->GetLevelForXP(xp);
  const u32 low = table->GetXPForLevel(level);
  const u32 high = table->GetXPForLevel(level + 1);
  if (high <= low || xp < low) return float(level);
  return float(level) + float(xp - low) / float(high - low);
}

float CPlayerLevelBarProvider::GetStartLevel() const { return GetLevelProgress(GetStartXP()); }
float CPlayerLevelBarProvider::GetEndLevel() const { return GetLevelProgress(GetEndXP()); }

u32 CPlayerLevelBarProvider::GetLevelThreshold(u32 level) const {
  const CPlayerProgression* table = CSingleton<CPlayerProgression>::Get();
  return table ? table->GetXPForLevel(level) : 0;
}

void CPlayerLevelBarProvider::LevelReached(s32 level) {
  mLastLevelShown = level;
  if (mListener) mListener->ShowLevelUp(level);
}

void CPlayerLevelBarProvider::SetProfile(const CPlayerProfile* profile) {
  mProfile = profile;
  MarkChanged();
}

void CPlayerLevelBarProvider::CaptureStartXP() {
  if (mMode != kSinceStart || !mProfile) return;
  mStartXP = ProfileXP();
  MarkChanged();
}

}  // namespace qoz::game
