// The profile save tree on the path a game meets: a user profile of three player profiles, each owning
// shop items (a few worn, skinned, unlocked or rented) and keeping a missions tree, written in full,
// flattened as the save file holds it, and read back into a fresh user profile: one round trip a save
// of the main thread makes (and a start-up's load). Two workloads, the benchmark's argument: 0 is 600
// items and about 26 KB of missions a player profile, 1 is 400 items and about 20 KB (the size the
// round-trip goal of 500 a second is set on). BM_ProfileSaveToFile is the whole of the profiles
// module's save: the tree with its check, flattening, sealing, compression, cipher, and the new file
// written under a temporary name and renamed into place (the backup is brought up to date by the
// first save only, as in a run).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchMain.h"
#include "Data/StatIds.h"
#include "Game/CSingletonRepository.h"
#include "Profile/CUserProfile.h"
#include "Shop/CShopInventory.h"
#include "gut/CSaveRecordCheck.h"
#include "gut/CSaveStore.h"
#include "qot/io/CFileSystem.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace qoz::game;

constexpr u32 kProfiles = 3;
const char* const kSlots[] = {"weapon", "head", "body", "legs", "gadget", "armor", "skill", "weapon_skin"};

struct TWorkload {
  u32 owned;       // shop items a player profile owns
  u32 objectives;  // entries of its missions tree
};
constexpr TWorkload kWorkloads[] = {{600, 240}, {400, 186}};
constexpr u32 kMostOwned = 600;

struct TDoc {
  res::CRes res;
  explicit TDoc(const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::ParseTextToRes(&in, res);
  }
};

// Every item a workload may own, once.
std::string Catalogue() {
  std::string text = "{ .shop_items {";
  for (u32 i = 0; i < kProfiles * kMostOwned; ++i) {
    const std::string name = "item_" + std::to_string(i);
    text += " ." + name + " { .name \"" + name + "\" .level 1 .price 10 .coin Grind .slot " + kSlots[i % 8];
    if (i % 8 == 7) text += " .bundles [ \"item_" + std::to_string(i - 7) + "\" ]";
    text += " }";
  }
  return text + " } }";
}

// The missions state: slots, progress by objective, history.
std::string Missions(u32 seed, u32 objectives) {
  std::string text = "{ .slots [ 1 2 3 ] .objectives {";
  for (u32 i = 0; i < objectives; ++i)
    text += " .objective_" + std::to_string(i) + " { .progress " + std::to_string((seed + i) % 97) +
            " .state active .counts [ 1 2 3 4 ] }";
  return text + " } .history [ \"first\" \"second\" \"third\" ] }";
}

std::string PlayerProfile(u32 p, const TWorkload& w) {
  std::string text = "{ .name \"player_" + std::to_string(p) + "\" .Alias \"Player " + std::to_string(p) +
                     "\" .body_type male .stats { .experience_points [ add 4200 ] .matchmaking_elo [ add 1600 ]"
                     " .score [ add 99 ] .grind_coins [ add 12 ] } .new_items [ \"item_1\" \"item_2\" ]"
                     " .equipment { .owned {";
  for (u32 k = 0; k < w.owned; ++k) {
    const u32 i = p * kMostOwned + k;
    text += " .item_" + std::to_string(i) + " { .count " + std::to_string(1 + k % 3);
    if (k < 8) text += " .equipped_slot 0";
    if (k % 8 == 0) text += " .skin \"item_" + std::to_string(i + 7) + "\"";
    text += " }";
  }
  text += " } .unlocked [ \"item_" + std::to_string(p * kMostOwned + 3) + "\" ] .active_rentals { .item_" +
          std::to_string(p * kMostOwned + 5) + " 1800000000 } .expired_rentals_pending { } }";
  text += " .missions " + Missions(p, w.objectives) + " .ELO_timestamp_HI 0 .ELO_timestamp_LO 1765000000";
  text += " .coin_wallets { .coin_type \"Grind\" .total_money 900 .wallets { .GameGrindSP { .amount 400 }"
          " .GameGrindMP { .amount 500 } } } .missions_claims [ 1 4 9 ] }";
  return text;
}

std::string UserProfile(const TWorkload& w) {
  std::string text = "{ .version 3.0 .user_stats { .score [ add 9 ] } .active 0 .profiles [";
  for (u32 p = 0; p < kProfiles; ++p) text += " " + PlayerProfile(p, w);
  text += " ] .coin_wallets { .coin_type \"Premium\" .total_money 60 .wallets { .Deals { .amount 60 } } }"
          " .daily_reward { .daily_reward_reward 3 } .game_center \"G:1\" .push_notification [ \"tok\" ]"
          " .achievements { .done [ 1 2 3 ] } .upload_date_time [ 1062617419 167772160 ] .upload_count { .\"dev\" 4 } }";
  return text;
}

struct TFixture {
  TDoc catalogue{Catalogue()};
  TDoc profiles[2]{TDoc(UserProfile(kWorkloads[0])), TDoc(UserProfile(kWorkloads[1]))};
  TFixture() {
    InitStatIds();
    CShopInventory* shop = CShopInventory::Get();
    shop->Clear();
    shop->Load(resLock(&catalogue.res));
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// The workload of the benchmark's argument, loaded into a user profile.
const TWorkload& Workload(const benchmark::State& state) { return kWorkloads[state.range(0) ? 1 : 0]; }
res::CRes& Profile(const benchmark::State& state) { return Fixture().profiles[state.range(0) ? 1 : 0].res; }

bool Check(benchmark::State& state, const CUserProfile& profile) {
  if (profile.GetPlayerProfileCount() == kProfiles &&
      profile.GetPlayerProfile(2)->GetEquipment()->mOwned[0].size() == Workload(state).owned / 8)
    return true;
  state.SkipWithError("the profile was not read whole");
  return false;
}

void BM_ProfileSaveLoadRoundTrip(benchmark::State& state) {
  CUserProfile start;
  start.Load(resLock(&Profile(state)), 1);
  if (!Check(state, start)) return;
  u64 bytes = 0;
  for (auto _ : state) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    start.Save(root, 1);
    res::CRes flat;
    res::EditRes::ToRes(tree, flat);
    bytes = flat.GetApproxSize();
    CUserProfile back;
    benchmark::DoNotOptimize(back.Load(resLock(&flat), 1));
    if (back.GetPlayerProfileCount() != kProfiles) state.SkipWithError("a profile was lost");
  }
  state.counters["tree_bytes"] = double(bytes);
  // The missions tree of one player profile, as text and as the resource the profile holds.
  const std::string missions = Missions(0, Workload(state).objectives);
  state.counters["missions_text_bytes"] = double(missions.size());
  state.counters["missions_bytes"] = double(TDoc(missions).res.GetApproxSize());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileSaveLoadRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ProfileSaveOnly(benchmark::State& state) {
  CUserProfile start;
  start.Load(resLock(&Profile(state)), 1);
  if (!Check(state, start)) return;
  for (auto _ : state) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    benchmark::DoNotOptimize(start.Save(root, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileSaveOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The tree as the profile writes it, flattened once and read again and again.
void BM_ProfileLoadSaved(benchmark::State& state) {
  CUserProfile start;
  start.Load(resLock(&Profile(state)), 1);
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  start.Save(root, 1);
  res::CRes flat;
  res::EditRes::ToRes(tree, flat);
  for (auto _ : state) {
    CUserProfile back;
    benchmark::DoNotOptimize(back.Load(resLock(&flat), 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileLoadSaved)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ProfileSaveAndFlatten(benchmark::State& state) {
  CUserProfile start;
  start.Load(resLock(&Profile(state)), 1);
  for (auto _ : state) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    start.Save(root, 1);
    res::CRes flat;
    benchmark::DoNotOptimize(res::EditRes::ToRes(tree, flat));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileSaveAndFlatten)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ProfileLoadOnly(benchmark::State& state) {
  res::CRes& profile = Profile(state);
  for (auto _ : state) {
    CUserProfile back;
    benchmark::DoNotOptimize(back.Load(resLock(&profile), 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileLoadOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ProfileSaveToFile(benchmark::State& state) {
  CUserProfile start;
  start.Load(resLock(&Profile(state)), 1);
  if (!Check(state, start)) return;
  qot::io::SetBasePath(qot::io::CPath::Normalize(bench::MakeScratchFolder("profile_save").c_str()));
  const resFileId file(qot::io::CFileId("save/profile.dat"));
  TProfileStats stats;
  u64 bytes = 0;
  bool first = true;
  for (auto _ : state) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    root.SetType(res::TYPE_DICT);
    // As the module writes it: the record's check first, sealed in place.
    gut::CSaveRecordCheck::Begin(root);
    WriteProfileSaveTree(root, stats, "0123456789abcdef", &start);
    res::CRes record;
    res::EditRes::ToRes(tree, record);
    bytes = record.GetApproxSize();
    // The backup is brought up to date by a run's first save only; later ones replace the file.
    if (!gut::CSaveStore::WriteFileKeepingPrevious(file, record, "bench-body-key", "bench-header-key", first))
      state.SkipWithError("the profile was not written");
    first = false;
  }
  state.counters["tree_bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileSaveToFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
