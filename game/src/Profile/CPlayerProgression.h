#pragma once
// The game's table of player levels, read once from the data document "player_progression" (entry
// 13 of the data-file table) and read-only afterwards. It turns experience points into a level and a
// tier, and gives per level the grind coins granted on reaching it, the locations a match may be
// played in (weights for a random pick) and the match's bot count; per game mode, match mode and
// tier it gives the match bonuses by outcome.
//
// Levels are 1-based: level 1 is element 0, and level 0 means there is no level. The first level's
// XP is never compared: any XP reaches level 1.
#include "Data/MatchNames.h"
#include "Game/CSingleton.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

// The outcomes a match bonus is given for; the texts are the document's keys.
enum EMatchBonusKind : s32 {
  MATCH_BONUS_NONE = -1,
  MATCH_BONUS_WIN = 0,
  MATCH_BONUS_LOSE,
  MATCH_BONUS_TIE,
  MATCH_BONUS_SECOND_PLACE,
  MATCH_BONUS_THIRD_PLACE,
  MATCH_BONUS_FOURTH_PLACE_ONWARD,
};
constexpr u32 kMatchBonusKindCount = 6;

// "win", "lose", "tie", "second_place", "third_place", "fourth_place_onward", without regard to case;
// -1 for any other text.
s32 MatchBonusKindFromName(const char* name);
// "UNKNOWN" outside the table.
const char* MatchBonusKindName(s32 kind);

class CPlayerProgression {
 public:
  struct TLevelInfo {
    u32 mXP = 0;
    u32 mTier = 0;
    u32 mGrindBonus = 0;
  };
  using TLevelList = dtl::vector<TLevelInfo>;

  struct TMatchBonus {
    u32 mGrind = 0;
    u32 mXP = 0;
  };
  struct TMatchBonuses {
    TMatchBonus mBonus[kMatchBonusKindCount];
  };
  using TMatchBonusByMatchMode = dtl::map<u32, TMatchBonuses>;
  using TMatchBonusByGameMode = dtl::map<s32, TMatchBonusByMatchMode>;
  using TMatchBonusList = dtl::map<s32, TMatchBonusByGameMode>;

  // Location names in the order of their texts (ignoring case): the same order every run, so that a
  // seeded run picks the same locations.
  struct TNameOrder {
    bool operator()(const qot::HashStringNS& a, const qot::HashStringNS& b) const;
  };
  struct TLocationsProbability {
    dtl::map<qot::HashStringNS, float, TNameOrder> mWeights;
    u32 mBotCount = 0;
    float mTotal = 0.0f;
  };
  using TLocationByLevel = dtl::vector<TLocationsProbability>;

  // The singleton, created on first use.
  static CPlayerProgression* Get();

  CPlayerProgression() = default;
  CPlayerProgression(const CPlayerProgression&) = delete;
  CPlayerProgression& operator=(const CPlayerProgression&) = delete;

  // Empties the three tables.
  void Clear();
  // True when "levels" (a non-empty array) and "match_bonus" (a dictionary) were read; the per-level
  // locations come from "match_config" whatever it holds. Meant for a fresh table: it appends.
  // The locations that every level's "other" weight covers are those available when it is called.
  bool Load(const resLock& root);

  u32 GetNumLevels() const { return mLevels.size(); }
  // 0 only for an empty table.
  u32 GetLevelForXP(u32 xp) const;
  // 0 for level 0 and an empty table; a level above the last counts as the last.
  u32 GetXPForLevel(u32 level) const;
  // The last level's threshold; 0 for an empty table.
  u32 GetMaxXP() const;
  // The tier of the last level whose threshold is at or below the XP, else the first level's tier;
  // 0 for an empty table.
  u32 GetTierForXP(u32 xp) const;
  u32 GetTierForLevel(u32 level) const;
  // Levels from this one to the first of another tier; 0 when the level's tier is the last level's
  // or above it.
  u32 GetLevelsToNextTier(u32 level) const;
  // 0 for level 0 and above the last level (not clamped).
  u32 GetGrindBonus(u32 level) const;
  // False, with out untouched, when the table has no entry for the game mode, match mode and tier.
  bool GetMatchBonuses(u32 tier, s32 gameMode, s32 matchMode, TMatchBonuses* out) const;

  // Locked for level 0, a level without "match_config" element or without weights, and a name with
  // no weight above 0 at that level.
  bool IsLocationLocked(const qot::HashStringNS& name, u32 level) const;
  // The position among the available locations of a location drawn by weight (RandomUnit); 0 for
  // level 0, a level without element, or a name that is not available now.
  s32 PickLocation(u32 level) const;
  // The first level holding the name with a weight above 0; 0 when none does.
  u32 GetFirstLevelWithLocation(const qot::HashStringNS& name) const;
  u32 GetBotCount(u32 level) const;

  const TLevelList& GetLevels() const { return mLevels; }
  const TMatchBonusList& GetMatchBonusList() const { return mMatchBonuses; }
  const TLocationByLevel& GetLocationsByLevel() const { return mLocations; }

 private:
  void LoadMatchBonuses(const resLock& byGameMode);
  void LoadLocations(const resLock& configs);
  // The thresholds' running maximum from level 2 on and running minimum from the last level down,
  // so that the level and tier of an amount of XP are binary searches whatever the thresholds do.
  void BuildIndexes();

  TLevelList mLevels;
  TMatchBonusList mMatchBonuses;
  TLocationByLevel mLocations;
  dtl::vector<u32> mPrefixMaxXP;  // element i: the highest threshold of levels 2 .. i + 1
  dtl::vector<u32> mSuffixMinXP;  // element i: the lowest threshold of levels i + 1 .. last
};

// The data loader's step: reads data-file entry 13 into the singleton (emptied first), the locations
// registry read first when it holds nothing. False when the entry or its document is missing, or
// the table's Load is false.
bool LoadPlayerProgression();

}  // namespace qoz::game
