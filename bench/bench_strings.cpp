// Interning and looking up 100,000 names: the string table against std::unordered_set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// Each run starts from an empty table, so growing it is part of the cost, as it is for the set.
// The memory counters include the records, long texts and the bucket array.
void BM_Intern_HashString(benchmark::State& state) {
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

// The table with the 100,000 names interned, held for the look-up benchmarks.
std::vector<NS>& Interned() {
  static std::vector<NS> held = [] {
    std::vector<NS> v;
    v.reserve(kNames);
    for (const std::string& s : Names()) v.emplace_back(s.c_str());
    return v;
  }();
  return held;
}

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

// A set keyed by interned strings: the stored hash and an identity comparison, no text touched.
struct THashByItem {
  size_t operator()(const NS& s) const { return s.GetHash(); }
};
using TInternedSet = std::unordered_set<NS, THashByItem>;

// The look-ups in alternating batches of 10,000, so that the load of the machine weighs on all of
// them alike. speedup: the string table's Get from text against the std::string set's find;
// interned_speedup: a set of interned strings searched with a name already interned, against the
// same std::string find.
void BM_Lookup_Speedup(benchmark::State& state) {
  const auto& held = Interned();
  const auto& names = Names();
  const auto& order = Order();
  std::unordered_set<std::string> set(names.begin(), names.end());
  TInternedSet interned(held.begin(), held.end());
  constexpr size_t kBatch = 10000;
  double tableNs = 0, setNs = 0, internedNs = 0;
  size_t i = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < kBatch; ++k) {
      benchmark::DoNotOptimize(CHStrMgr::Get(names[order[(i + k) % kNames]].c_str(), CHStrMgr::kModeNS));
    }
    auto t1 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < kBatch; ++k) benchmark::DoNotOptimize(set.find(names[order[(i + k) % kNames]]));
    auto t2 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < kBatch; ++k) benchmark::DoNotOptimize(interned.find(held[order[(i + k) % kNames]]));
    auto t3 = std::chrono::steady_clock::now();
    tableNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    setNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    internedNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
    i = (i + kBatch) % kNames;
  }
  const double n = double(state.iterations() * kBatch);
  state.counters["table_ns"] = tableNs / n;
  state.counters["set_ns"] = setNs / n;
  state.counters["interned_ns"] = internedNs / n;
  state.counters["speedup"] = setNs / tableNs;
  state.counters["interned_speedup"] = setNs / internedNs;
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
