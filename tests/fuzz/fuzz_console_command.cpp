// A developer-console line comes from the remote console tool: whatever it says, splitting off the
// command's name and reading the rest as dictionary pairs must stay in bounds, and the command
// ("CfgSets" here) must get a dictionary it can walk or nothing at all.
#include <cstdint>
#include <string>

#include "gut/CCfgSetsMgr.h"

using namespace qoz;

namespace {
int gRuns = 0;
void Count() { ++gRuns; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x1FFFFu) return 0;
  const std::string line(reinterpret_cast<const char*>(data), size);
  CCfgSetsMgr sets;
  sets.AddSet(qot::HashStringNS("A"), CCfgSetsMgr::TStartFn(&Count));
  sets.AddSet(qot::HashStringNS("B"), CCfgSetsMgr::TStartFn(&Count));
  qot::CTextWriter writer;
  writer.Begin();
  gut::RunCommandLine(line.c_str(), writer);
  return 0;
}
