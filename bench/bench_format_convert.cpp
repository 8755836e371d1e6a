// Converting a 5 MB JSON or XML document into an editable resource, against the parser alone on
// the same text (cJSON's parse and delete, RapidXML's in-place parse), each on the engine's memory.
// The conversion of a parsed document (building the tree and freeing it) should reach at least half
// the parser's speed: the figure is the parse time over the conversion time. The whole path (parse,
// convert, free) runs beside them, and shapes that once took quadratic or cubic time: 2,000
// repeated XML siblings, one JSON object of 1 MB of members, and one whose members are objects.
//
// Both sides run on warm memory. The conversion's large tables come back from the engine
// allocator's kept blocks; RapidXML's 64 KiB pool blocks come from the C heap, which by default
// gives the top of the heap back to the system after each parse, so that every parse would pay
// thousands of page faults and the figure would compare faults, not work. The set-up below has the
// C heap keep what it frees (the faults counter shows ~0 on both sides).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cjson/cJSON.h>
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>
#include <string>

#include "BenchMain.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

namespace {
using namespace qoz;

constexpr size_t kTarget = 5u << 20;

// Fresh pages cost a fault each, and on some machines a fault costs as much as converting a
// hundred cells: each run reports the faults per iteration beside its time.
class CFaultCount {
 public:
  explicit CFaultCount(benchmark::State& state) : mState(state), mStart(Faults()) {}
  ~CFaultCount() {
    if (mState.iterations())
      mState.counters["faults"] = double(Faults() - mStart) / double(mState.iterations());
  }

 private:
  static long Faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
  }
  benchmark::State& mState;
  long mStart;
};

// Records as a web service sends them: objects with names, numbers, flags, lists and nesting.
const std::string& JSONText() {
  static const std::string text = [] {
    std::string s = "{\"records\":[";
    for (int i = 0; s.size() < kTarget; ++i) {
      if (i) s += ',';
      s += "{\"id\":" + std::to_string(i) + ",\"name\":\"player" + std::to_string(i) +
           "\",\"score\":" + std::to_string(i * 0.75) + ",\"active\":" + (i % 2 ? "true" : "false") +
           ",\"tags\":[\"a\",\"b\",null],\"pos\":{\"x\":" + std::to_string(i % 100) + ",\"y\":-3.5}}";
    }
    return s + "]}";
  }();
  return text;
}

// Device and service descriptions: elements with attributes, texts and repeated siblings.
const std::string& XMLText() {
  static const std::string text = [] {
    std::string s = "<?xml version=\"1.0\"?><root>";
    int group = 0;
    while (s.size() < kTarget) {
      s += "<group n=\"" + std::to_string(group++) + "\">";
      for (int i = 0; i < 20; ++i)
        s += "<service type=\"urn:x:" + std::to_string(i) + "\"><name>svc" + std::to_string(i) +
             "</name><port>" + std::to_string(8000 + i) + "</port><load>0." + std::to_string(i) + "</load></service>";
      s += "</group>";
    }
    return s + "</root>";
  }();
  return text;
}

const bench::TSetUp kWarmHeap([] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
});

void* EngineAlloc(size_t size) { return qot::mem::Alloc(u32(size), 0, nullptr); }
void EngineFree(void* block) { qot::mem::Free(block, nullptr); }

qot::CUtilTypes* Types() {
  static qot::CUtilTypes* types = [] {
    auto* t = new qot::CUtilTypes();
    qot::FillFormatConverters(*t);
    // The parser alone works on the memory the conversion gives it.
    cJSON_Hooks hooks = {&EngineAlloc, &EngineFree};
    cJSON_InitHooks(&hooks);
    return t;
  }();
  return types;
}

void BM_JSONParseOnly(benchmark::State& state) {
  Types();
  const std::string& text = JSONText();
  CFaultCount faults(state);
  for (auto _ : state) {
    cJSON* root = cJSON_Parse(text.c_str());
    benchmark::DoNotOptimize(root);
    cJSON_Delete(root);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JSONParseOnly)->Unit(benchmark::kMillisecond);

// The same on the C library's heap, cJSON's own default: the stricter reference.
void BM_JSONParseOnlyCHeap(benchmark::State& state) {
  Types();
  const std::string& text = JSONText();
  cJSON_InitHooks(nullptr);
  CFaultCount faults(state);
  for (auto _ : state) {
    cJSON* root = cJSON_Parse(text.c_str());
    benchmark::DoNotOptimize(root);
    cJSON_Delete(root);
  }
  cJSON_Hooks hooks = {&EngineAlloc, &EngineFree};
  cJSON_InitHooks(&hooks);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JSONParseOnlyCHeap)->Unit(benchmark::kMillisecond);

void BM_JSONConvertParsed(benchmark::State& state) {
  Types();
  const std::string& text = JSONText();
  cJSON* root = cJSON_Parse(text.c_str());
  CFaultCount faults(state);
  u32 cells = 0;
  for (auto _ : state) {
    res::EditRes edit;
    if (!root || !qot::JSONNodeToEditRes(&edit, root)) state.SkipWithError("the document did not convert");
    cells = edit.GetCellCount();
  }
  state.counters["cells"] = cells;
  cJSON_Delete(root);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JSONConvertParsed)->Unit(benchmark::kMillisecond);

// Parse, convert and free.
void BM_JSONToEditRes(benchmark::State& state) {
  Types();
  const std::string& text = JSONText();
  CFaultCount faults(state);
  for (auto _ : state) {
    res::EditRes edit;
    if (qot::JSONToEditRes(&edit, text.c_str()) != 1) state.SkipWithError("the document did not convert");
    benchmark::DoNotOptimize(edit.GetCellCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JSONToEditRes)->Unit(benchmark::kMillisecond);

// The parser works in place: each run parses a fresh copy, made outside the timing.
void BM_XMLParseOnly(benchmark::State& state) {
  Types();
  const std::string& text = XMLText();
  qot::TXMLDocument* document = qot::CreateXMLDocument();
  std::string copy;
  CFaultCount faults(state);
  for (auto _ : state) {
    state.PauseTiming();
    copy = text;
    state.ResumeTiming();
    document->clear();
    document->parse<992>(copy.data());
    benchmark::DoNotOptimize(document->first_node());
  }
  qot::DestroyXMLDocument(document);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_XMLParseOnly)->Unit(benchmark::kMillisecond);

void BM_XMLConvertParsed(benchmark::State& state) {
  Types();
  const std::string& text = XMLText();
  std::string copy = text;
  qot::TXMLDocument* document = qot::CreateXMLDocument();
  const bool parsed = qot::ParseXML(copy.data(), document) == 1;
  CFaultCount faults(state);
  u32 cells = 0;
  for (auto _ : state) {
    res::EditRes edit;
    if (!parsed || qot::XMLToEditRes(&edit, document) != 1) state.SkipWithError("the document did not convert");
    cells = edit.GetCellCount();
  }
  state.counters["cells"] = cells;
  qot::DestroyXMLDocument(document);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_XMLConvertParsed)->Unit(benchmark::kMillisecond);

// The figure itself, on a machine whose speed shifts under other work: a parse and a conversion in
// turn in every iteration, so that a slow spell falls on both. The time reported is the
// conversion's; the counters are the medians of the parse's and the conversion's CPU times and of
// their ratio in each iteration (parse over conversion: at least 0.5 is the aim).
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_XMLConversionOverParse(benchmark::State& state) {
  Types();
  const std::string& text = XMLText();
  std::string parsedText = text;
  std::string copy;
  qot::TXMLDocument* parsed = qot::CreateXMLDocument();
  qot::TXMLDocument* document = qot::CreateXMLDocument();
  if (qot::ParseXML(parsedText.data(), parsed) != 1) state.SkipWithError("the document did not parse");
  std::vector<double> parses, conversions, ratios;
  for (auto _ : state) {
    copy = text;
    const double start = ThreadSeconds();
    document->clear();
    document->parse<992>(copy.data());
    benchmark::DoNotOptimize(document->first_node());
    const double parsedAt = ThreadSeconds();
    {
      res::EditRes edit;
      if (qot::XMLToEditRes(&edit, parsed) != 1) state.SkipWithError("the document did not convert");
    }
    const double convertedAt = ThreadSeconds();
    parses.push_back((parsedAt - start) * 1e3);
    conversions.push_back((convertedAt - parsedAt) * 1e3);
    ratios.push_back((parsedAt - start) / (convertedAt - parsedAt));
    state.SetIterationTime(convertedAt - parsedAt);
  }
  state.counters["parse_ms"] = Median(parses);
  state.counters["convert_ms"] = Median(conversions);
  state.counters["ratio"] = Median(ratios);
  qot::DestroyXMLDocument(document);
  qot::DestroyXMLDocument(parsed);
}
BENCHMARK(BM_XMLConversionOverParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

// Parses a fresh copy of the text (made outside the timing), converts it and frees both.
void ConvertXML(benchmark::State& state, const std::string& text) {
  Types();
  qot::TXMLDocument* document = qot::CreateXMLDocument();
  std::string copy;
  CFaultCount faults(state);
  for (auto _ : state) {
    state.PauseTiming();
    copy = text;
    state.ResumeTiming();
    document->clear();
    res::EditRes edit;
    if (qot::ParseXML(copy.data(), document) != 1 || qot::XMLToEditRes(&edit, document) != 1)
      state.SkipWithError("the document did not convert");
    benchmark::DoNotOptimize(edit.GetCellCount());
  }
  qot::DestroyXMLDocument(document);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_XMLToEditRes(benchmark::State& state) { ConvertXML(state, XMLText()); }
BENCHMARK(BM_XMLToEditRes)->Unit(benchmark::kMillisecond);

void BM_XMLRepeatedSiblings(benchmark::State& state) {
  std::string text = "<r>";
  for (int i = 0; i < 2000; ++i) text += "<item>" + std::to_string(i) + "</item>";
  ConvertXML(state, text + "</r>");
}
BENCHMARK(BM_XMLRepeatedSiblings)->Unit(benchmark::kMillisecond);

// Converts one JSON text again and again. Items: members converted, so the rate stays put while the
// work grows in step with the members.
void ConvertJSONMembers(benchmark::State& state, const std::string& text, int members) {
  Types();
  CFaultCount faults(state);
  for (auto _ : state) {
    res::EditRes edit;
    if (qot::JSONToEditRes(&edit, text.c_str()) != 1) state.SkipWithError("the document did not convert");
    benchmark::DoNotOptimize(edit.GetCellCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * members);
}

// One object of n distinct members.
void BM_JSONWideObject(benchmark::State& state) {
  const int members = int(state.range(0));
  std::string text = "{";
  for (int i = 0; i < members; ++i) text += (i ? ",\"member" : "\"member") + std::to_string(i) + "\":" + std::to_string(i);
  ConvertJSONMembers(state, text + "}", members);
}
BENCHMARK(BM_JSONWideObject)->Arg(250)->Arg(2000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The same with every member's value an object of its own ({"a":[1,2,3],"b":"x"}), as a service's
// records keyed by id are sent.
void BM_JSONWideObjectOfObjects(benchmark::State& state) {
  const int members = int(state.range(0));
  std::string text = "{";
  for (int i = 0; i < members; ++i)
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":{\"a\":[1,2,3],\"b\":\"x\"}";
  ConvertJSONMembers(state, text + "}", members);
}
BENCHMARK(BM_JSONWideObjectOfObjects)->Arg(250)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// And back: the tree of that text written out as JSON text again. Items: members written.
void BM_JSONWideObjectOfObjectsWritten(benchmark::State& state) {
  Types();
  const int members = int(state.range(0));
  std::string text = "{";
  for (int i = 0; i < members; ++i)
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":{\"a\":[1,2,3],\"b\":\"x\"}";
  text += "}";
  res::EditRes edit;
  if (qot::JSONToEditRes(&edit, text.c_str()) != 1) state.SkipWithError("the document did not convert");
  CFaultCount faults(state);
  for (auto _ : state) {
    qot::CDynamicMemOutputStream out(u32(text.size() + 64));
    if (qot::EditResToJSON(&out, edit.GetRoot(), false) != 1) state.SkipWithError("the tree was not written");
    benchmark::DoNotOptimize(out.mSize);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * members);
}
BENCHMARK(BM_JSONWideObjectOfObjectsWritten)->Arg(250)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
