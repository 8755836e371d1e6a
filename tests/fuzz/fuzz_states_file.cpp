// States files over arbitrary text: loading one into a state graph and driving it by its own names
// (entering every state, raising every action it names) must neither overrun nor run without end.
#include <cstdint>

#include "gut/CStateGraph.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), CreatePropHolder());
  if (!ready || size > (1u << 16)) return 0;

  res::CRes resource;
  qot::CMemInputStream in(data, u32(size));
  if (!res::ParseTextToRes(&in, resource)) return 0;
  const resLock root(&resource);

  gut::CStateGraph graph;
  graph.AddTrigger("Trig", gut::TTriggerCallback(+[] {}));
  graph.LoadDocument(root, qot::io::CFileId("fuzz.states"));
  const char* actions[] = {"START", "INIT", "FINISH", "clock", "GO", "BACK"};
  for (u32 i = 0; i < graph.GetStateCount() && i < 64; ++i) {
    graph.SetState(graph.GetState(i)->mName);
    for (const char* action : actions) graph.ProcessAction(qot::HashStringNS(action), false);
    const gut::CStateGraphNode* node = graph.GetState(i);
    for (u32 a = 0; a < node->mActions.size() && a < 16; ++a) graph.ProcessAction(node->mActions[a].mName, false);
  }
  return 0;
}
