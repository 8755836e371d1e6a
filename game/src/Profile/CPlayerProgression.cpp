#include "Profile/CPlayerProgression.h"

#include <math.h>

#include "Data/CLocationsRegistry.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "qot/dtl/algorithm.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

constexpr u32 kProgressionEntry = 13;
constexpr u32 kNoTier = 0xFFFFFFFFu;
constexpr const char* kBonusKinds[kMatchBonusKindCount] = {"win",          "lose",        "tie",
                                                          "second_place", "third_place", "fourth_place_onward"};

const char* KeyText(const resLock& key) { return key.AsString(nullptr); }

}  // namespace

s32 MatchBonusKindFromName(const char* name) {
  if (!name) return MATCH_BONUS_NONE;
  for (u32 i = 0; i < kMatchBonusKindCount; ++i)
    if (sal::StrICmp(kBonusKinds[i], name) == 0) return s32(i);
  return MATCH_BONUS_NONE;
}

const char* MatchBonusKindName(s32 kind) { return u32(kind) < kMatchBonusKindCount ? kBonusKinds[kind] : "UNKNOWN"; }

bool CPlayerProgression::TNameOrder::operator()(const TName& a, const TName& b) const {
  return a != b && sal::StrICmp(a.c_str(), b.c_str()) < 0;
}

CPlayerProgression* CPlayerProgression::Get() {
  CSingleton<CPlayerProgression>::Create();
  return CSingleton<CPlayerProgression>::Get();
}

void CPlayerProgression::Clear() {
  mLevels.free_mem();
  mMatchBonuses.free_mem();
  mLocations.free_mem();
  mPrefixMaxXP.free_mem();
  mSuffixMinXP.free_mem();
}

// ---- loading ----

bool CPlayerProgression::Load(const resLock& root) {
  if (root.IsEmpty()) return false;
  const resLock levels = root.DictFind("levels");
  if (levels.GetType() != res::TYPE_ARRAY || levels.GetSize() == 0) return false;
  const u32 count = levels.GetSize();
  if (!mLevels.reserve(mLevels.size() + count)) return false;
  for (u32 i = 0; i < count; ++i) {
    const resLock level = levels.Item(i);
    const u32 previousTier = mLevels.empty() ? 1u : mLevels.back().mTier;
    TLevelInfo info;
    // "level" is there for the reader's eye: the position gives the level.
    (void)level.DictFind("level");
    info.mXP = ResReadUInt(level.DictFind("xp"), 0);
    info.mTier = ResReadUInt(level.DictFind("tier"), previousTier);
    info.mGrindBonus = ResReadUInt(level.DictFind("grind_bonus"), 0);
    mLevels.push_back(info);
  }
  BuildIndexes();

  const resLock bonuses = root.DictFind("match_bonus");
  if (bonuses.GetType() != res::TYPE_DICT) return false;
  LoadMatchBonuses(bonuses);
  LoadLocations(root.DictFind("match_config"));
  return true;
}

void CPlayerProgression::LoadMatchBonuses(const resLock& byGameMode) {
  for (u32 g = 0; g < byGameMode.GetSize(); ++g) {
    const s32 gameMode = GameModeFromName(KeyText(byGameMode.DictKey(g)));
    const resLock byMatchMode = byGameMode.DictVal(g);
    if (gameMode < 0 || byMatchMode.GetType() != res::TYPE_DICT) continue;
    for (u32 m = 0; m < byMatchMode.GetSize(); ++m) {
      const s32 matchMode = MatchModeFromName(KeyText(byMatchMode.DictKey(m)));
      const resLock byKind = byMatchMode.DictVal(m);
      if (matchMode < 0 || byKind.GetType() != res::TYPE_DICT) continue;
      // The elements in tier order (the document's order within a tier), so that the tiers are
      // entered in order: one by one in the document's order, many tiers would shift the map's
      // storage for each.
      struct TElement {
        u32 mTier;
        u32 mOrder;
        s32 mKind;
        resLock mEntry;
      };
      dtl::vector<TElement> elements;
      for (u32 k = 0; k < byKind.GetSize(); ++k) {
        const s32 kind = MatchBonusKindFromName(KeyText(byKind.DictKey(k)));
        const resLock entries = byKind.DictVal(k);
        if (kind < 0 || entries.GetType() != res::TYPE_ARRAY) continue;
        for (u32 e = 0; e < entries.GetSize(); ++e) {
          const resLock entry = entries.Item(e);
          const u32 tier = ResReadUInt(entry.DictFind("tier"), kNoTier);
          if (tier != kNoTier) elements.push_back(TElement{tier, elements.size(), kind, entry});
        }
      }
      dtl::heap_sort(elements.begin(), elements.end(), [](const TElement& a, const TElement& b) {
        return a.mTier < b.mTier || (a.mTier == b.mTier && a.mOrder < b.mOrder);
      });
      TMatchBonusByMatchMode& tiers = mMatchBonuses[gameMode][matchMode];
      for (const TElement& element : elements) {
        TMatchBonus& bonus = tiers[element.mTier].mBonus[element.mKind];
        bonus.mGrind = ResReadUInt(element.mEntry.DictFind("grind"), bonus.mGrind);
        bonus.mXP = ResReadUInt(element.mEntry.DictFind("xp"), bonus.mXP);
      }
    }
  }
}

void CPlayerProgression::LoadLocations(const resLock& configs) {
  if (configs.GetType() != res::TYPE_ARRAY) return;
  // The registry's available locations, once: every level's "other" covers the same ones.
  dtl::vector<TName> available;
  const CLocationsRegistry* registry = CSingleton<CLocationsRegistry>::Get();
  for (u32 i = 0, n = registry ? registry->GetLocationCount() : 0; i < n; ++i) {
    const CLocationDesc* location = registry->GetLocation(i);
    if (location && location->IsAvailable()) available.push_back(location->GetName());
  }
  const TName other("other");
  if (!mLocations.reserve(mLocations.size() + configs.GetSize())) return;
  for (u32 i = 0; i < configs.GetSize(); ++i) {
    const resLock config = configs.Item(i);
    TLocationsProbability* level = mLocations.emplace_back();
    if (!level) return;
    level->mBotCount = ResReadUInt(config.DictFind("bot_count"), 0);
    const resLock weights = config.DictFind("locations");
    float otherWeight = 0.0f;
    bool otherGiven = false;
    // The weights kept, entered in name order once read (the last of a name counts): one by one in
    // the document's order, many names would shift the map's storage for each.
    struct TWeight {
      TName mName;
      u32 mOrder;
      float mWeight;
    };
    dtl::vector<TWeight> kept;
    for (u32 w = 0; weights.GetType() == res::TYPE_DICT && w < weights.GetSize(); ++w) {
      const resLock key = weights.DictKey(w);
      const TName name = key.AsId(TName());
      const float weight = ResReadFloat(weights.DictVal(w), 0.0f);
      // A weight that is no number, or one that would take the sum past the float range, would
      // make every draw of the level meaningless: it is refused.
      if (name.IsEmpty() || !isfinite(weight) || !isfinite(level->mTotal + weight)) continue;
      if (name == other) {
        otherWeight = weight;
        otherGiven = true;
        continue;
      }
      if (weight >= 0.0f) kept.push_back(TWeight{name, w, weight});
      level->mTotal += weight;
    }
    const TNameOrder order;
    dtl::heap_sort(kept.begin(), kept.end(), [&order](const TWeight& a, const TWeight& b) {
      return order(a.mName, b.mName) || (a.mName == b.mName && a.mOrder < b.mOrder);
    });
    for (const TWeight& weight : kept) level->mWeights.set(weight.mName, weight.mWeight);
    // Nothing listed: every available location is on offer, at the weight "other" gives when that
    // is one, else 1. An "other" of 0 or less here would lock the whole level while a draw still
    // picked from it.
    if (level->mWeights.empty()) {
      if (!otherGiven || !(otherWeight > 0.0f)) otherWeight = 1.0f;
    } else if (!otherGiven) {
      continue;
    }
    for (const TName& name : available) {
      if (level->mWeights.contains(name) || !isfinite(level->mTotal + otherWeight)) continue;
      level->mWeights.set(name, otherWeight);
      level->mTotal += otherWeight;
    }
  }
}

void CPlayerProgression::BuildIndexes() {
  const u32 n = mLevels.size();
  mPrefixMaxXP.clear();
  mSuffixMinXP.clear();
  if (!mPrefixMaxXP.resize(n) || !mSuffixMinXP.resize(n)) {
    mPrefixMaxXP.free_mem();
    mSuffixMinXP.free_mem();
    return;
  }
  u32 high = 0;
  for (u32 i = 0; i < n; ++i) {
    if (i >= 1 && mLevels[i].mXP > high) high = mLevels[i].mXP;
    mPrefixMaxXP[i] = high;
  }
  u32 low = 0xFFFFFFFFu;
  for (u32 i = n; i-- > 0;) {
    if (mLevels[i].mXP < low) low = mLevels[i].mXP;
    mSuffixMinXP[i] = low;
  }
}

// ---- levels and tiers ----

u32 CPlayerProgression::GetLevelForXP(u32 xp) const {
  const u32 n = mLevels.size();
  if (n < 2) return n;
  // The first level from the second on whose threshold is above the XP; the running maximum rises
  // past the XP exactly there.
  if (mPrefixMaxXP.size() != n) {
    for (u32 i = 1; i < n; ++i)
      if (mLevels[i].mXP > xp) return i;
    return n;
  }
  u32 lo = 1, hi = n;
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (mPrefixMaxXP[mid] > xp) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

u32 CPlayerProgression::GetXPForLevel(u32 level) const {
  if (level == 0 || mLevels.empty()) return 0;
  return mLevels[(level > mLevels.size() ? mLevels.size() : level) - 1].mXP;
}

u32 CPlayerProgression::GetMaxXP() const { return mLevels.empty() ? 0 : mLevels.back().mXP; }

u32 CPlayerProgression::GetTierForXP(u32 xp) const {
  const u32 n = mLevels.size();
  if (n == 0) return 0;
  // The last level whose threshold is at or below the XP: the running minimum from the end is at or
  // below it up to exactly that level.
  if (mSuffixMinXP.size() != n) {
    for (u32 i = n; i-- > 0;)
      if (mLevels[i].mXP <= xp) return mLevels[i].mTier;
    return mLevels[0].mTier;
  }
  if (mSuffixMinXP[0] > xp) return mLevels[0].mTier;
  u32 lo = 0, hi = n - 1;
  while (lo < hi) {
    const u32 mid = hi - (hi - lo) / 2;
    if (mSuffixMinXP[mid] <= xp) lo = mid;
    else hi = mid - 1;
  }
  return mLevels[lo].mTier;
}

u32 CPlayerProgression::GetTierForLevel(u32 level) const { return GetTierForXP(GetXPForLevel(level)); }

u32 CPlayerProgression::GetLevelsToNextTier(u32 level) const {
  if (mLevels.empty()) return 0;
  const u32 tier = GetTierForLevel(level);
  if (tier >= mLevels.back().mTier) return 0;
  // Levels past the last read as the last, whose tier differs: the walk ends within the table.
  u32 k = 0;
  while (k <= mLevels.size() && GetTierForLevel(level + k) == tier) ++k;
  return k;
}

u32 CPlayerProgression::GetGrindBonus(u32 level) const {
  return (level == 0 || level > mLevels.size()) ? 0 : mLevels[level - 1].mGrindBonus;
}

bool CPlayerProgression::GetMatchBonuses(u32 tier, s32 gameMode, s32 matchMode, TMatchBonuses* out) const {
  const TMatchBonusByGameMode* byGameMode = mMatchBonuses.get(gameMode);
  const TMatchBonusByMatchMode* byMatchMode = byGameMode ? byGameMode->get(matchMode) : nullptr;
  const TMatchBonuses* bonuses = byMatchMode ? byMatchMode->get(tier) : nullptr;
  if (!bonuses) return false;
  if (out) *out = *bonuses;
  return true;
}

// ---- locations and bots ----

bool CPlayerProgression::IsLocationLocked(const TName& name, u32 level) const {
  if (level == 0 || level > mLocations.size()) return true;
  const TLocationsProbability& entry = mLocations[level - 1];
  if (entry.mWeights.empty()) return true;
  const float* weight = entry.mWeights.get(name);
  return !(weight && *weight > 0.0f);
}

s32 CPlayerProgression::PickLocation(u32 level) const {
  if (level == 0 || level > mLocations.size()) return 0;
  const TLocationsProbability& entry = mLocations[level - 1];
  if (entry.mWeights.empty()) return 0;
  float r = RandomUnit();
  const TName* chosen = &entry.mWeights.at_index(0).first;
  // A level whose weights sum to nothing (all 0, or negative ones) has no draw: its first entry.
  if (entry.mTotal > 0.0f) {
    for (const auto& weighted : entry.mWeights) {
      const float e = weighted.second / entry.mTotal;
      if (e > 0.0f && e >= r) {
        chosen = &weighted.first;
        break;
      }
      r -= e;
    }
  }
  const CLocationsRegistry* registry = CSingleton<CLocationsRegistry>::Get();
  s32 position = 0;
  for (u32 i = 0, n = registry ? registry->GetLocationCount() : 0; i < n; ++i) {
    const CLocationDesc* location = registry->GetLocation(i);
    if (!location || !location->IsAvailable()) continue;
    if (sal::StrICmp(location->GetName().c_str(), chosen->c_str()) == 0) return position;
    ++position;
  }
  return 0;
}

u32 CPlayerProgression::GetFirstLevelWithLocation(const TName& name) const {
  for (u32 i = 0; i < mLocations.size(); ++i) {
    const float* weight = mLocations[i].mWeights.get(name);
    if (weight && *weight > 0.0f) return i + 1;
  }
  return 0;
}

u32 CPlayerProgression::GetBotCount(u32 level) const {
  return (level == 0 || level > mLocations.size()) ? 0 : mLocations[level - 1].mBotCount;
}

// ---- the data loader's step ----

bool LoadPlayerProgression() {
  CPlayerProgression* table = CPlayerProgression::Get();
  table->Clear();
  resFileId file;
  if (!CTarvockFileRegistry::Get()->GetFile(kProgressionEntry, &file)) return false;
  resLock document;
  if (!OpenResLock(document, file)) return false;
  CLocationsRegistry* locations = CLocationsRegistry::Get();
  if (locations->GetLocationCount() == 0) locations->Load();
  return table->Load(document);
}

}  // namespace qoz::game
