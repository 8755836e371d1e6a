// The command language: a material program (a Switch over a material id with a default) compiled once
// and run, against a naive evaluator that walks the same resource cells on every run, looking the
// commands and the property up by name each time.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cstdio>
#include <cstdlib>

#include "qot/cmd/Types.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using qot::Types;
using TId = qot::HashStringNS;

const char kProgram[] =
    "( Switch ( Get Material ) Stone ( Return +0 ) Wood ( Return +1 ) Metal ( Return +2 ) Glass ( Return +3 )"
    " Water ( Return +4 ) Cloth ( Return +5 ) Skin ( Return +6 ) Ice ( Return +7 ) ( Return -1 ) )";

struct TFixture {
  res::CRes resource;
  CPropTable table;
  Types types;
  Types::TProgram program;

  TFixture() {
    if (!CreatePropHolder()) std::abort();
    Types::RegisterAll();
    res::EditRes edit;
    qot::CMemInputStream in(kProgram, sizeof(kProgram) - 1);
    if (!res::ParseTextToEditRes(&in, edit) || !res::EditRes::ToRes(edit, resource)) std::abort();
    table.Add<float>("Scale", 1.0f);
    table.Add<unsigned int>("Count", 2u);
    table.Add<TId>("Material", TId("Skin"));
    if (!types.CompileProgram(resLock(&resource), dtl::any_ptr(&table), program)) std::abort();
  }
};

TFixture& Fixture() {
  static TFixture* sFixture = new TFixture();
  return *sFixture;
}

// ---- the naive evaluator ----

struct TNames {
  TId get{"Get"}, ret{"Return"}, sw{"Switch"};
};

struct TWalk {
  const CPropTable& table;
  const TNames& names;
  int result = -1;
  bool returned = false;
};

// The id a cell evaluates to (literals and Get of an id property).
TId EvalId(const resLock& cell, TWalk& w) {
  if (cell.GetType() == res::TYPE_ID) return cell.GetId();
  if (cell.GetType() != res::TYPE_FUNCTION) return TId();
  if (cell.cell->Val<res::FnHnd>(*cell.res).mName != w.names.get) return TId();
  const TId name = cell.Item(0u).GetId();
  for (u32 i = 0; i < w.table.Size(); ++i)
    if (w.table.GetName(i) == name) {
      const TId* value = w.table.GetValue<TId>(i);
      return value ? *value : TId();
    }
  return TId();
}

void Run(const resLock& cell, TWalk& w) {
  if (cell.GetType() != res::TYPE_FUNCTION) return;
  const TId command = cell.cell->Val<res::FnHnd>(*cell.res).mName;
  if (command == w.names.ret) {
    const resLock value = cell.Item(0u);
    if (value.GetType() == res::TYPE_INT) w.result = value.GetInt();
    w.returned = true;
  } else if (command == w.names.sw) {
    const u32 n = cell.GetSize();
    const TId selector = EvalId(cell.Item(0u), w);
    u32 k = 1;
    for (; k + 1 < n; k += 2) {
      if (cell.Item(k).GetId() == selector) {
        Run(cell.Item(k + 1), w);
        return;
      }
    }
    if (n % 2 == 0) Run(cell.Item(n - 1), w);
  }
}

void BM_SwitchCompiled(benchmark::State& state) {
  TFixture& f = Fixture();
  const dtl::any_ptr context(&f.table);
  int result = -1;
  const dtl::any_ptr out(&result);
  Types::Execute(f.program, context, out);
  if (result != 6) state.SkipWithError("wrong variant");
  for (auto _ : state) {
    result = -1;
    Types::Execute(f.program, context, out);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SwitchCompiled);

// Checked once before timing: reading a value back after DoNotOptimize is not reliable with this
// compiler and library pair.
void BM_SwitchWalkedCells(benchmark::State& state) {
  TFixture& f = Fixture();
  static const TNames sNames;
  const resLock root(&f.resource);
  TWalk check{f.table, sNames};
  Run(root, check);
  if (check.result != 6) state.SkipWithError("wrong variant");
  for (auto _ : state) {
    TWalk walk{f.table, sNames};
    Run(root, walk);
    benchmark::DoNotOptimize(walk.result);
  }
}
BENCHMARK(BM_SwitchWalkedCells);

}  // namespace
