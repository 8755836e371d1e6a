// The community manager's backup file is outside data on disk: whatever it holds (a binary resource
// or its text form), its switches are read only from a version 0.1 dictionary, each one on or off,
// and a refused file leaves them untouched. The report packager's part keeps at most two
// communities, its bounded players and reports, one report per name and no progress that is not a
// number, and what it holds is written back and read again unchanged.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "Social/CAchievements.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CPackager.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/CRes.h"
#include "res/resLock.h"

using namespace qoz;
using social::CCommunityManagerModule;
using social::CPackager;

namespace {

void Check(const CPackager& packager) {
  const auto& communities = packager.GetCommunities();
  if (communities.size() > 2) abort();
  for (const auto& community : communities) {
    if (community.mCommunity != 0 && community.mCommunity != 1) abort();
    if (community.mPlayers.size() > CPackager::kMaxPlayers) abort();
    for (const auto& player : community.mPlayers) {
      if (player.mAchievementReports.size() > CPackager::kMaxReports ||
          player.mLeaderboardReports.size() > CPackager::kMaxReports)
        abort();
      for (const auto& report : player.mAchievementReports)
        if (!std::isfinite(report.second)) abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  constexpr u32 kCount = CCommunityManagerModule::kUsabilityCount;
  bool switches[kCount];
  unsigned char* bytes = reinterpret_cast<unsigned char*>(switches);
  for (u32 i = 0; i < kCount; ++i) bytes[i] = 7;  // neither true nor false: what a refusal must keep
  const bool read = CCommunityManagerModule::ReadUsability(resLock(&resource), switches);
  for (u32 i = 0; i < kCount; ++i)
    if (read ? bytes[i] > 1 : bytes[i] != 7) abort();

  if (!CCommunityManagerModule::IsBackupRoot(resLock(&resource))) return 0;
  social::CAchievements* achievements = social::CAchievements::GetInstance();
  CPackager packager;
  packager.Load(resLock(&resource), true);
  Check(packager);
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  res::CRes saved;
  if (!root.SetType(res::TYPE_DICT) || !packager.Save(root) || !res::EditRes::ToRes(tree, saved)) abort();
  CPackager again;
  again.Load(resLock(&saved), true);
  Check(again);
  if (again.GetCommunities().size() != packager.GetCommunities().size()) abort();
  for (u32 c = 0; c < again.GetCommunities().size(); ++c)
    if (again.GetCommunities()[c].mPlayers.size() != packager.GetCommunities()[c].mPlayers.size()) abort();
  (void)achievements;
  social::CAchievements::DestroyInstance();
  return 0;
}
