#pragma once
// Readers of scene action lists, their action instances and events, shots and sequences from scene
// descriptions. Given the previous description of the same list, a reader keeps the actions that
// did not change (with their state) and replaces only the others; a playing sequence carries on.
#include "gfx/api/CScnAction.h"
#include "res/resLock.h"

namespace qoz::gfx {

using TScnInstances = dtl::vector<CScnActionInstance::TRef>;

// The list brought in line with its new description.
bool LoadActionList(const resLock& description, CScnActionList& list, const resLock& previous);
// A trigger's description: its action list, or a dictionary holding it under "Actions".
bool LoadTriggerDesc(const resLock& description, CScnTrigger& trigger, const resLock& previous);
// New instances for every entry, appended to out; false at the first entry that fails.
bool ParseActionList(CScene* scene, TScnInstances& out, const resLock& description);
bool LoadActionParams(CScene* scene, const qot::HashStringNS& kind, const resLock& params,
                      CScnActionInstance& instance);
bool LoadEventDesc(CScene* scene, const resLock& entry, CScnEvent& event);
// "Hierarchy" is bit 0, "Property" bit 1; no array gives both.
u32 ParseAnimTypes(const resLock& types);
bool LoadAnimEntity(const resLock& value, CScnAnimEntity& entity);
bool LoadShotDesc(const resLock& description, CScnShot& shot, const resLock& previous, const qotTaskQueue& queue);
bool LoadSequenceDesc(const resLock& description, CScnSequence& sequence, const resLock& previous,
                      const qotTaskQueue& queue);

}  // namespace qoz::gfx
