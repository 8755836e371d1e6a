#pragma once
// The effect visual kinds as the manager and the node readers and writers meet them: how one is
// made, destroyed, read again in place and written.
#include "gfx/api/CVisual.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/CEditResRef.h"
#include "res/resLock.h"
#include "res/resRef.h"

namespace qoz::gfx {

struct TEffectKind {
  const qot::HashStringNS& (*mName)();
  CVisual* (*mCreate)(const resRef& description, const qot::HashStringNS& kind);
  CVisual* (*mCreateFrom)(const resLock& description);
  void (*mDelete)(CVisual* visual);
  bool (*mRead)(const resLock& description, CVisual& visual, const resLock& parent, const qotTaskQueue& queue);
  // Null for kinds the tools do not write.
  bool (*mSave)(const CVisual& visual, res::CEditResRef& dict);
};

// Null for any other kind.
const TEffectKind* FindEffectKind(const qot::HashStringNS& kind);
const TEffectKind* GetEffectKinds(u32& count);

}  // namespace qoz::gfx
