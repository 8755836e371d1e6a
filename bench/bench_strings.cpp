// Interning and looking up 100,000 names: the string table against std::unordered_set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "qot/strings/HashString.h"
#include "qot/mem/memory.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using NS = HashString<CHStrMgrNS>;

constexpr size_t kNames = 100000;

// Identifier-like names of 6 to 24 characters, the same every run.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::mt19937 rng(1234);
    static const char kAlpha[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    while (out.size() < kNames) {
      const size_t n = 6 + rng() % 19;
      std::string s;
      for (size_t i = 0; i < n; ++i) s += kAlpha[rng() % (i == 0 ? 52 : 63)];
      // Distinct ignoring case, so both sides hold the same number of names.
      std::string folded = s;
      for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (seen.insert(folded).second) out.push_back(s);
    }
    return out;
  }();
  return names;
}

// Look-ups visit the names in a shuffled order, so neither side gets creation order for free.
const std::vector<u32>& Order() {
  static const std::vector<u32> order = [] {
    std::vector<u32> o(kNames);
    for (u32 i = 0; i < kNames; ++i) o[i] = i;
    std::shuffle(o.begin(), o.end(), std::mt19937(99));
    return o;
  }();
  return order;
}

double AverageTextBytes() {
  double total = 0;
  for (const std::string& s : Names()) total += double(s.size() + 1);
  return total / double(kNames);
}

// The table with the 100,000 names interned, held for the look-up benchmarks; dropped before the
// interning benchmark restarts the table, so that no handle outlives the table it came from.
std::unique_ptr<std::vector<NS>> gInterned;

std::vector<NS>& Interned() {
  if (!gInterned) {
    gInterned = std::make_unique<std::vector<NS>>();
    gInterned->reserve(kNames);
    for (const std::string& s : Names()) gInterned->emplace_back(s.c_str());
  }
  return *gInterned;
}

// Each run starts from an empty table, so growing it is part of the cost, as it is for the set.
// The memory counters include the records, long texts and the slot array.
void BM_Intern_HashString(benchmark::State& state) {
  gInterned.reset();
  const auto& names = Names();
  std::vector<NS> held;
  held.reserve(kNames);
  u64 bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CHStrMgr::Shutdown();
    CHStrMgr::Init();
    const u64 before = CHStrMgr::GetMemoryUsed();
    state.ResumeTiming();
    for (const std::string& s : names) held.emplace_back(s.c_str());
    state.PauseTiming();
    bytes = CHStrMgr::GetMemoryUsed() - before;
    held.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kNames));
  state.counters["bytes_per_name"] = double(bytes) / double(kNames);
  state.counters["beyond_text"] = double(bytes) / double(kNames) - AverageTextBytes();
}
BENCHMARK(BM_Intern_HashString)->Unit(benchmark::kMillisecond);

// Counts what the set's nodes and bucket array take.
u64 gSetBytes = 0;
template <class T>
struct TCounting {
  using value_type = T;
  TCounting() = default;
  template <class U>
  TCounting(const TCounting<U>&) {}
  T* allocate(size_t n) {
    gSetBytes += n * sizeof(T);
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    gSetBytes -= n * sizeof(T);
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const TCounting<U>&) const { return true; }
};
using TCountedSet = std::unordered_set<std::string, std::hash<std::string>, std::equal_to<std::string>,
                                       TCounting<std::string>>;

void BM_Intern_UnorderedSet(benchmark::State& state) {
  const auto& names = Names();
  u64 bytes = 0;
  for (auto _ : state) {
    TCountedSet set;
    for (const std::string& s : names) set.insert(s);
    benchmark::DoNotOptimize(set.size());
    state.PauseTiming();
    bytes = gSetBytes;
    // Texts over 15 characters live in a heap block of their own.
    for (const std::string& s : set) {
      if (s.size() > 15) bytes += s.capacity() + 1;
    }
    set = TCountedSet();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kNames));
  state.counters["bytes_per_name"] = double(bytes) / double(kNames);
  state.counters["beyond_text"] = double(bytes) / double(kNames) - AverageTextBytes();
}
BENCHMARK(BM_Intern_UnorderedSet)->Unit(benchmark::kMillisecond);

// Finding the item of a name already in the table (no reference taken).
void BM_Lookup_TableGet(benchmark::State& state) {
  Interned();
  const auto& names = Names();
  const auto& order = Order();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CHStrMgr::Get(names[order[i]].c_str(), CHStrMgr::kModeNS));
    if (++i == kNames) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Lookup_TableGet);

// The same through a HashString made from the text and dropped (reference in and out).
void BM_Lookup_HashString(benchmark::State& state) {
  Interned();
  const auto& names = Names();
  const auto& order = Order();
  size_t i = 0;
  for (auto _ : state) {
    NS s(names[order[i]].c_str());
    benchmark::DoNotOptimize(s.GetItem());
    if (++i == kNames) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Lookup_HashString);

void BM_Lookup_UnorderedSet(benchmark::State& state) {
  const auto& names = Names();
  const auto& order = Order();
  std::unordered_set<std::string> set(names.begin(), names.end());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set.find(names[order[i]]));
    if (++i == kNames) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Lookup_UnorderedSet);

// The names in the shuffled look-up order, laid out one after the other (their long texts too, as
// they are allocated in that order): a program looks up a name it has just read, so the text is
// at hand and the cost measured is the table's, for both sides alike.
const std::vector<std::string>& Queries() {
  static const std::vector<std::string> queries = [] {
    std::vector<std::string> q;
    q.reserve(kNames);
    for (u32 i : Order()) q.push_back(Names()[i]);
    return q;
  }();
  return queries;
}

// The look-ups in alternating batches of 10,000, so that the load of the machine weighs on all of
// them alike, each against its standard counterpart, over the same names in the same order:
// speedup: the table's Get from a text against std::unordered_set<std::string>::find;
// speedup_n: the same with the text's length passed along (GetN), as the set's strings carry it;
// identity_speedup: the table's look-up of a name already interned by its item (GetHashed with
// the item's own text, hash and length) against std::unordered_set<const void*>::find of the item.
// Each kind reads its own slice of the names, so none finds the entries another has just cached.
void BM_Lookup_Speedup(benchmark::State& state) {
  const auto& held = Interned();
  const auto& names = Names();
  const auto& order = Order();
  const auto& queries = Queries();
  std::unordered_set<std::string> set(names.begin(), names.end());
  std::unordered_set<const void*> pointers;
  for (const NS& s : held) pointers.insert(s.GetItem());
  constexpr size_t kBatch = 10000;
  double tableNs = 0, tableNNs = 0, setNs = 0, identityNs = 0, pointerNs = 0;
  size_t i = 0;
  auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t).count();
  };
  auto at = [&](size_t kind, size_t k) { return (i + kind * kBatch + k) % kNames; };
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    for (size_t k = 0; k < kBatch; ++k) {
      benchmark::DoNotOptimize(CHStrMgr::Get(queries[at(0, k)].c_str(), CHStrMgr::kModeNS));
    }
    tableNs += since(t);
    t = std::chrono::steady_clock::now();
    for (size_t k = 0; k < kBatch; ++k) {
      const std::string& name = queries[at(1, k)];
      benchmark::DoNotOptimize(CHStrMgr::GetN(name.c_str(), u32(name.size()), CHStrMgr::kModeNS));
    }
    tableNNs += since(t);
    t = std::chrono::steady_clock::now();
    for (size_t k = 0; k < kBatch; ++k) benchmark::DoNotOptimize(set.find(queries[at(2, k)]));
    setNs += since(t);
    // The held strings are in creation order: visited through the shuffled order, as the names are.
    t = std::chrono::steady_clock::now();
    for (size_t k = 0; k < kBatch; ++k) {
      const NS& s = held[order[at(3, k)]];
      benchmark::DoNotOptimize(CHStrMgr::GetHashed(s.c_str(), s.GetHash(), s.GetLength(), CHStrMgr::kModeNS));
    }
    identityNs += since(t);
    t = std::chrono::steady_clock::now();
    for (size_t k = 0; k < kBatch; ++k) benchmark::DoNotOptimize(pointers.find(held[order[at(4, k)]].GetItem()));
    pointerNs += since(t);
    i = (i + 7 * kBatch) % kNames;
  }
  const double n = double(state.iterations() * kBatch);
  state.counters["table_ns"] = tableNs / n;
  state.counters["set_ns"] = setNs / n;
  state.counters["identity_ns"] = identityNs / n;
  state.counters["pointer_set_ns"] = pointerNs / n;
  state.counters["speedup"] = setNs / tableNs;
  state.counters["speedup_n"] = setNs / tableNNs;
  state.counters["identity_speedup"] = pointerNs / identityNs;
}
BENCHMARK(BM_Lookup_Speedup)->Unit(benchmark::kMillisecond);

// Equality of two interned strings: one pointer comparison.
void BM_Compare_HashString(benchmark::State& state) {
  const auto& held = Interned();
  const auto& order = Order();
  size_t i = 0;
  for (auto _ : state) {
    const NS& a = held[order[i]];
    const NS& b = held[i];
    benchmark::DoNotOptimize(a == b);
    if (++i == kNames) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Compare_HashString);

void BM_Compare_StdString(benchmark::State& state) {
  const auto& names = Names();
  const auto& order = Order();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(names[order[i]] == names[i]);
    if (++i == kNames) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Compare_StdString);

static_assert(sizeof(NS) == sizeof(void*), "an interned string is one pointer");

}  // namespace
