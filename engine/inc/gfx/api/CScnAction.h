#pragma once
// A named, parameterised operation on a scene that sequences and triggers run: play or stop an
// animation, load, unload or enable groups, change node flags, move or switch cameras, set up a
// physics character. An action holds its parameter table with every default and up to four bound
// functions; a description naming the action gives values for some parameters and inherits the
// rest. The resource manager makes the built-in actions and finds them by name.
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/any.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz {
class gfxScene;
class qotTaskQueue;
}  // namespace qoz

namespace qoz::gfx {

// An animation entity a parameter names: the entity's name and a word whose meaning the action gives.
struct CScnAnimEntity {
  qot::HashStringNS mName;
  u32 mValue = 0;

  bool operator==(const CScnAnimEntity& o) const { return mName == o.mName && mValue == o.mValue; }
};

// An event an animation raises while it plays; what it does belongs to the sequence that runs it.
class CScnEvent : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CScnEvent>;
};
using TScnEvents = dtl::vector<CScnEvent::TRef>;

class CScnAction : public dtl::CRefCount {
 public:
  using TConstRef = dtl::CRefPtrConst<CScnAction>;
  using TExecute = dtl::delegate<bool(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&)>;
  using TPrepare = dtl::delegate<bool(gfxScene, const qot::HashStringNS&, const CPropTable&, qotTaskQueue&)>;
  using TIsReady = dtl::delegate<bool(gfxScene, const qot::HashStringNS&, const CPropTable&)>;
  using TUndo = dtl::delegate<bool(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&)>;
  using TExtra = dtl::delegate<bool(gfxScene, const qot::HashStringNS&, const CPropTable&)>;

  CScnAction(const qot::HashStringNS& name, const TExecute& execute, const TPrepare& prepare,
             const TIsReady& isReady, const TUndo& undo, const CPropTable& parameters)
      : mName(name), mExecute(execute), mPrepare(prepare), mIsReady(isReady), mUndo(undo),
        mParameters(parameters.Clone()) {}

  const qot::HashStringNS& GetName() const { return mName; }
  const TExecute& GetExecute() const { return mExecute; }
  const TPrepare& GetPrepare() const { return mPrepare; }
  const TIsReady& GetIsReady() const { return mIsReady; }
  const TUndo& GetUndo() const { return mUndo; }
  const TExtra& GetExtra(u32 i) const { return mExtra[i < 2 ? i : 0]; }
  // The defaults; an instance read from a description works on a deep copy (CPropTable::Clone).
  const CPropTable& GetParameters() const { return mParameters; }

 private:
  qot::HashStringNS mName;
  TExecute mExecute;
  TPrepare mPrepare;
  TIsReady mIsReady;
  TUndo mUndo;
  TExtra mExtra[2];
  CPropTable mParameters;
};

// The built-in actions' functions. What they do to a scene comes with the built-in actions of the
// scene world; until then each answers false through NotAvailable.
bool ExecuteSetAnimation(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool PrepareSetAnimation(gfxScene, const qot::HashStringNS&, const CPropTable&, qotTaskQueue&);
bool IsSetAnimationReady(gfxScene, const qot::HashStringNS&, const CPropTable&);
bool Undo_Set_Stop_Animation(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteLoadGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool PrepareLoadGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, qotTaskQueue&);
bool IsLoadGroupReady(gfxScene, const qot::HashStringNS&, const CPropTable&);
bool UndoLoadGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteUnloadGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoUnloadGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteStopAnimation(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool ExecuteSetAnimSpeed(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoSetAnimSpeed(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteSetFlags(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoSetFlags(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteEnableGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoEnableGroup(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteSetActiveCamera(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoSetActiveCamera(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteSetTransform(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoSetTransform(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteSetCameraProperties(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoSetCameraProperties(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);
bool ExecuteInitPhyCharacter(gfxScene, const qot::HashStringNS&, const CPropTable&, dtl::any&);
bool UndoInitPhyCharacter(gfxScene, const qot::HashStringNS&, const CPropTable&, const dtl::any&);

// Builds the eleven built-in actions, in their order, and hands each to store.
void MakeBuiltInActions(const dtl::delegate<void(const CScnAction::TConstRef&)>& store);

}  // namespace qoz::gfx
