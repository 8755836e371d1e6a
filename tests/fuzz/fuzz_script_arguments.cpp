// The game's script functions called by a states file over arbitrary text: every action of every
// state runs with the argument tables the file gives, however their values are typed, and must
// neither overrun nor run without end. No application runs, so the functions read their arguments
// and find only the channels made here.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Modules/Script/TarvockScriptFunctions.h"
#include "Game/CChannel.h"
#include "gut/CStateGraph.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // "TARVOCK_RemoveCache" empties the game's cache folder: the runs get folders of their own, never
  // the user's (the cache folder beside the saves, not holding them, so that it is emptied).
  static const bool folders = [] {
    char folder[] = "/tmp/fuzz_script_arguments.XXXXXX";
    if (!mkdtemp(folder)) return false;
    const std::string root(folder);
    return setenv("QOZ_CACHE_DIR", (root + "/cache/").c_str(), 1) == 0 &&
           setenv("QOZ_SAVE_DIR", (root + "/save/").c_str(), 1) == 0;
  }();
  static const bool ready =
      folders && (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), CreatePropHolder());
  if (!ready || size > (1u << 16)) return 0;
  // The in-match channels the functions send on; "Application" is left out, so nothing delayed
  // piles up between inputs.
  static game::CChannel controls("Controls");
  static game::CChannel level("Level");
  static game::CChannel player("PlayerChannel");

  res::CRes resource;
  qot::CMemInputStream in(data, u32(size));
  if (!res::ParseTextToRes(&in, resource)) return 0;
  const resLock root(&resource);

  gut::CStateGraph graph;
  for (u32 i = 0; i < game::GetScriptFunctionCount(); ++i) {
    const game::TScriptFunction& f = game::GetScriptFunction(i);
    graph.AddTrigger(qot::HashStringNS(f.mName), f.mWithTable ? gut::TTriggerCallback(f.mWithTable)
                                                                : gut::TTriggerCallback(f.mPlain));
  }
  graph.LoadDocument(root, qot::io::CFileId("fuzz.states"));
  for (u32 i = 0; i < graph.GetStateCount() && i < 64; ++i) {
    graph.SetState(graph.GetState(i)->mName);
    const gut::CStateGraphNode* node = graph.GetState(i);
    for (u32 a = 0; a < node->mActions.size() && a < 32; ++a) graph.ProcessAction(node->mActions[a].mName, false);
  }
  return 0;
}
