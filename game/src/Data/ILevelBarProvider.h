#pragma once
// The source an experience bar reads: where the bar starts and ends (as level + fraction), whether the
// player is at the last level with the text shown then, the XP at both ends, how an amount of XP maps
// to a level, and whether the bar waits. The bar animates from start to end, tells OnLevelChanged
// whenever the whole level it shows changes (by default LevelReached for every level passed), and
// starts again whenever the change stamp moves. Providers are entered by name in a registry of their
// own; a provider leaves it when it is destroyed. Bars hold only the name and look the provider up
// whenever they read it, so a provider may go away first.
#include "qot/dtl/map.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

class ILevelBarProvider {
 public:
  using TName = qot::HashStringNS;

  ILevelBarProvider() = default;
  // Leaves the registry under every name it holds.
  virtual ~ILevelBarProvider();
  ILevelBarProvider(const ILevelBarProvider&) = delete;
  ILevelBarProvider& operator=(const ILevelBarProvider&) = delete;

  // A spare slot of the base; no bar asks it.
  virtual s32 GetAuxFlag() const { return 0; }
  virtual float GetStartLevel() const = 0;
  virtual float GetEndLevel() const = 0;
  virtual bool IsAtMaximum() const = 0;
  // The translation of "max_level_reached" (the key itself without one).
  virtual const char* GetMaximumText() const;
  virtual u32 GetStartXP() const = 0;
  virtual u32 GetEndXP() const = 0;
  virtual float GetLevelProgress(u32 xp) const = 0;
  virtual u32 GetLevelThreshold(u32 level) const = 0;
  // While true, bars neither draw nor animate.
  virtual bool IsPaused() const { return false; }
  virtual void LevelReached(s32 level) { (void)level; }
  // The whole level a bar shows went from one to the other. Climbing, every level passed is reached
  // in turn (at most kMaxLevelsReported of them, the last one always); falling reports nothing.
  virtual void OnLevelChanged(u32 oldLevel, u32 newLevel);
  // Called once when the provider leaves the registry (not when a later registration took its name).
  virtual void OnUnregister() {}
  static constexpr u32 kMaxLevelsReported = 64;

  // 0 until the first change.
  u32 GetChangeStamp() const { return mStamp; }
  // The stamp becomes the game clock's milliseconds, at least one step on from the last.
  void MarkChanged();

  // Enters the provider under the name, replacing whatever was there.
  static void Register(const TName& name, ILevelBarProvider* provider);
  // Null when nothing is registered under the name.
  static ILevelBarProvider* Find(const TName& name);
  // Every entry holding the provider goes; the registry's memory goes with its last entry.
  static void Unregister(ILevelBarProvider* provider);
  static u32 GetRegistryEntryCount();

 protected:
  u32 mStamp = 0;
};

}  // namespace qoz::game
