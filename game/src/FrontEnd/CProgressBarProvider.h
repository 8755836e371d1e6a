#pragma once
// The simplest level-bar source: a value and a maximum a bar draws as a filling bar. Both are kept in
// thousandths of the owner's unit, so a complete bar reads one thousandth short of its maximum (a full
// bar of 100 shows 0.99999, never a whole "next level").
#include "Data/ILevelBarProvider.h"

namespace qoz::game {

class CProgressBarProvider final : public ILevelBarProvider {
 public:
  // Registered under the name; value and maximum are the owner's to set (the maximum first: a bar
  // read with maximum 0 has no finite fraction).
  explicit CProgressBarProvider(const TName& name);

  void SetValue(u32 n);
  void SetMaximum(u32 n);
  u32 GetValue() const { return mValue; }
  u32 GetMaximum() const { return mMaximum; }

  // The fraction of the current value (the same for every entry).
  float GetStartLevel() const override { return GetLevelProgress(GetStartXP()); }
  float GetEndLevel() const override { return GetLevelProgress(GetEndXP()); }
  bool IsAtMaximum() const override { return mValue == mMaximum; }
  const char* GetMaximumText() const override;
  u32 GetStartXP() const override { return IsAtMaximum() && mValue > 0 ? mValue - 1 : mValue; }
  u32 GetEndXP() const override { return GetStartXP(); }
  float GetLevelProgress(u32 value) const override { return float(value) / float(mMaximum); }
  u32 GetLevelThreshold(u32) const override { return 0; }
  bool IsPaused() const override { return false; }
  void LevelReached(s32) override {}

 private:
  u32 mValue = 0;
  u32 mMaximum = 0;
};

}  // namespace qoz::game
