// Animation-set documents and animation-table files come from data files: whatever the input holds
// (a binary resource or its text form), its "sets" read as the sets document, its "table" read as the
// table file of every set it names, then every look-up of the tables (variants by mode, effects,
// links, blend times), and its "animation", "actions", "visuals", "add_visuals" and "shader_params"
// read as the parts of a description, must stay within bounds.
#include <cstdint>

#include "Data/StatIds.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CAnimDesc.h"
#include "Entities/CAnimationsTable.h"
#include "Entities/CAnimationsTableLibrary.h"
#include "Entities/CVisualDesc.h"
#include "Game/CSingletonRepository.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "FuzzResDocument.h"

using namespace qoz;
using namespace qoz::game;

namespace {

using TName = CAnimationsTable::TName;

void WalkTable(const CAnimationsTable& table, const resLock& animations, const TName* modes, u32 modeCount) {
  for (u32 i = 0; animations.GetType() == res::TYPE_DICT && i < animations.GetSize(); ++i) {
    const TName name = animations.DictKey(i).AsId(TName());
    table.FindAnimation(name.c_str(), modes, modeCount);
    table.GetEffects(name.c_str(), modes, modeCount);
    for (s32 event = -1; event <= ANIM_EVENT_COUNT; ++event) {
      float blend = 0;
      const CAnimationsTable::TLinkNode link = table.FindLink(name, event, &blend);
      table.GetBlendTime(name, link.target);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sReady =
      (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), CreatePropHolder(), InitStatIds(), true);
  if (!sReady || size > 0xFFFFFu) return 0;
  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  const resLock root(&resource);

  CAnimationsTableLibrary* library = CAnimationsTableLibrary::Get();
  library->LoadAnimSets(root.DictFind("sets"));
  const resLock sets = root.DictFind("sets");
  const resLock table = root.DictFind("table");
  for (u32 s = 0; sets.GetType() == res::TYPE_DICT && s < sets.GetSize() && s < 8; ++s) {
    const TName setName = sets.DictKey(s).AsId(TName());
    CAnimationsTable loaded;
    if (!loaded.Load(setName.c_str(), resFileId("data/fuzz_links.bin"), table)) continue;
    const resLock modesOfSet = sets.DictVal(s);
    TName modes[4];
    u32 count = 0;
    for (u32 m = 0; modesOfSet.GetType() == res::TYPE_DICT && m < modesOfSet.GetSize() && count < 4; ++m)
      modes[count++] = modesOfSet.DictKey(m).AsId(TName());
    WalkTable(loaded, table.DictFind("animations"), modes, count);
  }

  CAnimDesc anim;
  if (anim.Load(root.DictFind("animation"))) {
    CAnimDesc merged;
    merged.Merge(anim);
    res::EditRes tree;
    res::CEditResRef top = tree.GetRoot();
    top.SetType(res::TYPE_DICT);
    merged.Save(top);
  }
  CActionsDesc actions;
  if (actions.Load("fuzz", root.DictFind("actions"))) {
    CActionsDesc copy(actions);
    CActionsDesc::ActionsView view;
    for (s32 bank = -1; bank <= 2; ++bank)
      for (s64 event = -1; event <= 6; ++event)
        if (copy.GetView(bank, event, 4, &view))
          for (u32 i = 0; i <= view.GetCount(); ++i) view.GetFile(i);
    res::EditRes tree;
    res::CEditResRef top = tree.GetRoot();
    top.SetType(res::TYPE_DICT);
    copy.Save(top);
  }
  CVisualDesc visuals;
  if (visuals.Load(root.DictFind("visuals"))) {
    CTagList tags;
    tags.Load(root.DictFind("tags"));
    resFileId file;
    visuals.FindVisual(tags, &file);
    visuals.FindDefaultVisual(&file);
  }
  CAddVisualsDesc added;
  if (added.Load(root.DictFind("add_visuals"))) {
    added.AddTag(CTagList::TTag("female"));
    for (s32 kind = 0; kind < 2; ++kind)
      for (u32 i = 0; i < added.GetCount(kind); ++i) added.GetVisualFile(kind, i);
  }
  CShaderParamsDesc params;
  params.Load(root.DictFind("shader_params"));
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}
