// The profile save tree on the path a game meets: a user profile of three player profiles, each owning
// 600 shop items (a few worn, skinned, unlocked or rented) and keeping a missions tree of about 30 KB,
// written in full, flattened as the save file holds it, and read back into a fresh user profile: one
// round trip a save of the main thread makes (and a start-up's load). BM_ProfileSaveToFile is the
// whole of the profiles module's save: the tree with its check, flattening, sealing, compression,
// cipher, and the new file written under a temporary name and renamed into place (the backup is
// brought up to date by the first save only, as in a run).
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
constexpr u32 kOwned = 600;
const char* const kSlots[] = {"weapon", "head", "body", "legs", "gadget", "armor", "skill", "weapon_skin"};

struct TDoc {
  res::CRes res;
  explicit TDoc(const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    res::ParseTextToRes(&in, res);
  }
};

std::string Catalogue() {
  std::string text = "{ .shop_items {";
  for (u32 i = 0; i < kProfiles * kOwned; ++i) {
    const std::string name = "item_" + std::to_string(i);
    text += " ." + name + " { .name \"" + name + "\" .level 1 .price 10 .coin Grind .slot " + kSlots[i % 8];
    if (i % 8 == 7) text += " .bundles [ \"item_" + std::to_string(i - 7) + "\" ]";
    text += " }";
  }
  return text + " } }";
}

// About 20 KB of missions state: slots, progress by objective, history.
std::string Missions(u32 seed) {
  std::string text = "{ .slots [ 1 2 3 ] .objectives {";
  for (u32 i = 0; i < 240; ++i)
    text += " .objective_" + std::to_string(i) + " { .progress " + std::to_string((seed + i) % 97) +
            " .state active .counts [ 1 2 3 4 ] }";
  return text + " } .history [ \"first\" \"second\" \"third\" ] }";
}

std::string PlayerProfile(u32 p) {
  std::string text = "{ .name \"player_" + std::to_string(p) + "\" .Alias \"Player " + std::to_string(p) +
                     "\" .body_type male .stats { .experience_points [ add 4200 ] .matchmaking_elo [ add 1600 ]"
                     " .score [ add 99 ] .grind_coins [ add 12 ] } .new_items [ \"item_1\" \"item_2\" ]"
                     " .equipment { .owned {";
  for (u32 k = 0; k < kOwned; ++k) {
    const u32 i = p * kOwned + k;
    text += " .item_" + std::to_string(i) + " { .count " + std::to_string(1 + k % 3);
    if (k < 8) text += " .equipped_slot 0";
    if (k % 8 == 0) text += " .skin \"item_" + std::to_string(i + 7) + "\"";
    text += " }";
  }
  text += " } .unlocked [ \"item_" + std::to_string(p * kOwned + 3) + "\" ] .active_rentals { .item_" +
          std::to_string(p * kOwned + 5) + " 1800000000 } .expired_rentals_pending { } }";
  text += " .missions " + Missions(p) + " .ELO_timestamp_HI 0 .ELO_timestamp_LO 1765000000";
  text += " .coin_wallets { .coin_type \"Grind\" .total_money 900 .wallets { .GameGrindSP { .amount 400 }"
          " .GameGrindMP { .amount 500 } } } .missions_claims [ 1 4 9 ] }";
  return text;
}

std::string UserProfile() {
  std::string text = "{ .version 3.0 .user_stats { .score [ add 9 ] } .active 0 .profiles [";
  for (u32 p = 0; p < kProfiles; ++p) text += " " + PlayerProfile(p);
  text += " ] .coin_wallets { .coin_type \"Premium\" .total_money 60 .wallets { .Deals { .amount 60 } } }"
          " .daily_reward { .daily_reward_reward 3 } .game_center \"G:1\" .push_notification [ \"tok\" ]"
          " .achievements { .done [ 1 2 3 ] } .upload_date_time [ 1062617419 167772160 ] .upload_count { .\"dev\" 4 } }";
  return text;
}

struct TFixture {
  TDoc catalogue{Catalogue()};
  TDoc profile{UserProfile()};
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

bool Check(benchmark::State& state, const CUserProfile& profile) {
  if (profile.GetPlayerProfileCount() == kProfiles && profile.GetPlayerProfile(2)->GetEquipment()->mOwned[0].size() == kOwned / 8)
    return true;
  state.SkipWithError("the profile was not read whole");
  return false;
}

void BM_ProfileSaveLoadRoundTrip(benchmark::State& state) {
  TFixture& f = Fixture();
  CUserProfile start;
  start.Load(resLock(&f.profile.res), 1);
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
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileSaveLoadRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_ProfileSaveOnly(benchmark::State& state) {
  TFixture& f = Fixture();
  CUserProfile start;
  start.Load(resLock(&f.profile.res), 1);
  if (!Check(state, start)) return;
  for (auto _ : state) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    benchmark::DoNotOptimize(start.Save(root, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileSaveOnly)->Unit(benchmark::kMicrosecond);

// The tree as the profile writes it, flattened once and read again and again.
void BM_ProfileLoadSaved(benchmark::State& state) {
  TFixture& f = Fixture();
  CUserProfile start;
  start.Load(resLock(&f.profile.res), 1);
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
BENCHMARK(BM_ProfileLoadSaved)->Unit(benchmark::kMicrosecond);

void BM_ProfileSaveAndFlatten(benchmark::State& state) {
  TFixture& f = Fixture();
  CUserProfile start;
  start.Load(resLock(&f.profile.res), 1);
  for (auto _ : state) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    start.Save(root, 1);
    res::CRes flat;
    benchmark::DoNotOptimize(res::EditRes::ToRes(tree, flat));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileSaveAndFlatten)->Unit(benchmark::kMicrosecond);

void BM_ProfileLoadOnly(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    CUserProfile back;
    benchmark::DoNotOptimize(back.Load(resLock(&f.profile.res), 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileLoadOnly)->Unit(benchmark::kMicrosecond);

void BM_ProfileSaveToFile(benchmark::State& state) {
  TFixture& f = Fixture();
  CUserProfile start;
  start.Load(resLock(&f.profile.res), 1);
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
BENCHMARK(BM_ProfileSaveToFile)->Unit(benchmark::kMillisecond);

}  // namespace
