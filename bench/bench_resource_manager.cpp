// Loading 1,000 binary resources through the resource manager from a mounted package: cold (every
// file read and decoded) against cached (every load a hit). After each run every reference is
// dropped and the cache emptied; the counter "held" reports cached resources still alive then.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CCachedRes.h"
#include "res/CResManager.h"
#include "res/EditRes.h"
#include "res/ResFile.h"

using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;

namespace {

constexpr int kResources = 1000;

// One small document per file, each different: a name, a few numbers, a list and a nested record.
bool MakeDocument(int i, CDynamicMemOutputStream& out) {
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  char name[32];
  std::snprintf(name, sizeof name, "item_%04d", i);
  bool ok = root.AddPair(HashStringNS("name"), res::StrData(name)).ok;
  ok = ok && root.AddPair(HashStringNS("level"), u32(i % 50)).ok;
  ok = ok && root.AddPair(HashStringNS("weight"), float(i) * 0.25f).ok;
  float curve[16];
  for (int k = 0; k < 16; ++k) curve[k] = float(i + k);
  ok = ok && root.AddPair(HashStringNS("curve"), res::TypedArray<float>(curve, 16)).ok;
  res::CEditResRef tags = edit.NewCell(res::TYPE_ARRAY);
  ok = ok && root.AddPairCells(edit.Create<HashStringNS>(HashStringNS("tags")), tags);
  for (int k = 0; k < 8; ++k) ok = ok && tags.Add(HashStringNS(k % 2 ? "rare" : "common")).ok;
  res::CEditResRef stats = edit.NewCell(res::TYPE_DICT);
  ok = ok && root.AddPairCells(edit.Create<HashStringNS>(HashStringNS("stats")), stats);
  ok = ok && stats.AddPair(HashStringNS("hp"), u32(100 + i)).ok && stats.AddPair(HashStringNS("dmg"), s32(-i)).ok;
  out.mSize = 0;
  return ok && res::SaveEditResStream(&out, edit, res::ECompressionType::NONE);
}

struct TFixture {
  std::string folder;
  std::vector<resFileId> ids;
  CMountHandle mount;
  res::CResManager manager;
  bool ready = false;

  TFixture() {
    folder = bench::MakeScratchFolder("resmgr");
    SetBasePath(CPath::Normalize(folder.c_str()));
    CPackagerFileSystem* pak = CPackagerFileSystem::Create(CFileId("pkg/game"), CPath(), 0, 1, false, false, false, 1.0f);
    CDynamicMemOutputStream doc;
    for (int i = 0; i < kResources; ++i) {
      char path[64];
      std::snprintf(path, sizeof path, "res/r%04d.qzb", i);
      if (!MakeDocument(i, doc)) return;
      pak->WriteFileData(CFileId(path), doc.mData, doc.mSize, doc.mSize, nullptr, true);
      std::snprintf(path, sizeof path, "pak/res/r%04d.qzb", i);
      ids.push_back(resFileId(path));
    }
    delete pak;  // writes the header and the data files
    ready = MountPackage(mount, CPath::Normalize("pak"), CFileId("pkg/game"), "", 0) && manager.Init();
  }
  ~TFixture() {
    manager.Shutdown();
    mount.Release();
    CFileSystem::DestroyInstance();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // Loads every resource; false when one is missing.
  bool LoadAll(std::vector<resRef>& held) {
    held.clear();
    for (const resFileId& id : ids) {
      held.push_back(manager.Load(id));
      if (held.back().IsEmpty()) return false;
    }
    return true;
  }

  // Drops every reference and empties the cache; the cached resources still alive afterwards.
  u32 ReleaseAll(std::vector<resRef>& held) {
    held.clear();
    while (manager.ReleaseUnused(-1) != 0) {
    }
    return res::CCachedRes::GetLiveCount();
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_ManagerLoad_Cold(benchmark::State& state) {
  TFixture& f = Fixture();
  if (!f.ready) return state.SkipWithError("no package");
  std::vector<resRef> held;
  held.reserve(kResources);
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    f.ReleaseAll(held);
    state.ResumeTiming();
    ok = f.LoadAll(held) && ok;
  }
  if (!ok) state.SkipWithError("a resource did not load");
  state.SetItemsProcessed(state.iterations() * kResources);
  state.counters["held"] = double(f.ReleaseAll(held));
}

void BM_ManagerLoad_Cached(benchmark::State& state) {
  TFixture& f = Fixture();
  if (!f.ready) return state.SkipWithError("no package");
  std::vector<resRef> held, again;
  held.reserve(kResources);
  again.reserve(kResources);
  bool ok = f.LoadAll(held);
  for (auto _ : state) ok = f.LoadAll(again) && ok;
  if (!ok) state.SkipWithError("a resource did not load");
  for (int i = 0; i < kResources && ok; ++i)
    if (again[size_t(i)].GetRes() != held[size_t(i)].GetRes()) state.SkipWithError("a cached load read again");
  state.SetItemsProcessed(state.iterations() * kResources);
  again.clear();
  state.counters["held"] = double(f.ReleaseAll(held));
}

}  // namespace

BENCHMARK(BM_ManagerLoad_Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerLoad_Cached)->Unit(benchmark::kMillisecond);
