// A session registry's id tables: adding one table of N {name, id} items to a started registry, and
// taking half of them away again. Names and ids come in no particular order (the name lookup is
// ordered by interned item, the id lookup by id), as a generated table of a big game gives them.
// The largest case is every id a registry can hold. Then registering every name of such a table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "com/comMsgDesc.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;

struct Table {
  std::vector<std::string> names;
  std::vector<comMsgReg::TIdTableData> items;
};

const Table& MakeTable(u32 count) {
  static std::vector<Table*> made(65536, nullptr);
  if (made[count]) return *made[count];
  Table* t = new Table;
  std::mt19937 random(count);
  std::vector<u16> ids(count);
  for (u32 i = 0; i < count; ++i) ids[i] = u16(i);
  std::shuffle(ids.begin(), ids.end(), random);
  t->names.resize(count);
  for (u32 i = 0; i < count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "Msg_%08x", u32(random()));
    t->names[i] = text + std::to_string(i);
  }
  for (u32 i = 0; i < count; ++i) t->items.push_back({t->names[i].c_str(), ids[i]});
  made[count] = t;
  return *t;
}

void BM_AddIdTable(benchmark::State& state) {
  qot::CHStrMgr::Init();
  const Table& t = MakeTable(u32(state.range(0)));
  comMsgReg reg;
  for (auto _ : state) {
    state.PauseTiming();
    reg.Init();
    state.ResumeTiming();
    reg.AddIdTable(t.items.data(), s32(t.items.size()));
  }
  if (reg.Get()->GetIdTableSize() != t.items.size()) state.SkipWithError("items were lost");
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AddIdTable)->Arg(64)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_RemoveHalfIdTable(benchmark::State& state) {
  qot::CHStrMgr::Init();
  const Table& t = MakeTable(u32(state.range(0)));
  comMsgReg reg;
  const s32 half = s32(t.items.size() / 2);
  for (auto _ : state) {
    state.PauseTiming();
    reg.Init();
    reg.AddIdTable(t.items.data(), s32(t.items.size()));
    state.ResumeTiming();
    reg.RemoveIdTable(t.items.data(), half);
  }
  if (reg.Get()->GetIdTableSize() != t.items.size() - u32(half)) state.SkipWithError("wrong entries removed");
  state.SetItemsProcessed(int64_t(state.iterations()) * half);
}
BENCHMARK(BM_RemoveHalfIdTable)->Arg(64)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);

// Every listed name registered, one descriptor each, up to the registry's 65533.
void BM_RegisterEveryName(benchmark::State& state) {
  qot::CHStrMgr::Init();
  const Table& t = MakeTable(u32(state.range(0)));
  std::vector<HashStringNS> names;
  for (const std::string& n : t.names) names.emplace_back(n.c_str());
  comMsgReg reg;
  for (auto _ : state) {
    state.PauseTiming();
    reg.Init();
    reg.AddIdTable(t.items.data(), s32(t.items.size()));
    state.ResumeTiming();
    for (const HashStringNS& name : names) benchmark::DoNotOptimize(reg.FindMsg(name, nullptr, 0));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RegisterEveryName)->Arg(64)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace
