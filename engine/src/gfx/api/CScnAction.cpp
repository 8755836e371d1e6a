#include "gfx/api/CScnAction.h"

#include "gal/galTexture.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/Handles.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

namespace {

using HS = qot::HashStringNS;
using TNames = dtl::vector<HS>;

bool Pending(const char* action) { return NotAvailable(action) != 0; }

struct TBuilder {
  const dtl::delegate<void(const CScnAction::TConstRef&)>& store;

  void Make(const char* name, const CPropTable& parameters, const CScnAction::TExecute& execute,
            const CScnAction::TPrepare& prepare, const CScnAction::TIsReady& isReady,
            const CScnAction::TUndo& undo) const {
    CScnAction* action = cfg::CreateObject<CScnAction>(0, cfg::TMemoryMonitorInfo(), HS(name), execute, prepare,
                                                       isReady, undo, parameters);
    if (action) store(CScnAction::TConstRef(action));
  }
};

const GVec3<float> kZero(0, 0, 0);

}  // namespace

// Each names itself, so a test or a log shows which action was asked for before it exists.
#define QOZ_PENDING_EXECUTE(Name) \
  bool Name(gfxScene, const HS&, const CPropTable&, dtl::any&) { return Pending("scene action " #Name); }
#define QOZ_PENDING_PREPARE(Name) \
  bool Name(gfxScene, const HS&, const CPropTable&, qotTaskQueue&) { return Pending("scene action " #Name); }
#define QOZ_PENDING_READY(Name) \
  bool Name(gfxScene, const HS&, const CPropTable&) { return Pending("scene action " #Name); }
#define QOZ_PENDING_UNDO(Name) \
  bool Name(gfxScene, const HS&, const CPropTable&, const dtl::any&) { return Pending("scene action " #Name); }

QOZ_PENDING_EXECUTE(ExecuteSetAnimation)
QOZ_PENDING_PREPARE(PrepareSetAnimation)
QOZ_PENDING_READY(IsSetAnimationReady)
QOZ_PENDING_UNDO(Undo_Set_Stop_Animation)
QOZ_PENDING_EXECUTE(ExecuteLoadGroup)
QOZ_PENDING_PREPARE(PrepareLoadGroup)
QOZ_PENDING_READY(IsLoadGroupReady)
QOZ_PENDING_UNDO(UndoLoadGroup)
QOZ_PENDING_EXECUTE(ExecuteUnloadGroup)
QOZ_PENDING_UNDO(UndoUnloadGroup)
QOZ_PENDING_EXECUTE(ExecuteStopAnimation)
QOZ_PENDING_EXECUTE(ExecuteSetAnimSpeed)
QOZ_PENDING_UNDO(UndoSetAnimSpeed)
QOZ_PENDING_EXECUTE(ExecuteSetFlags)
QOZ_PENDING_UNDO(UndoSetFlags)
QOZ_PENDING_EXECUTE(ExecuteEnableGroup)
QOZ_PENDING_UNDO(UndoEnableGroup)
QOZ_PENDING_EXECUTE(ExecuteSetActiveCamera)
QOZ_PENDING_UNDO(UndoSetActiveCamera)
QOZ_PENDING_EXECUTE(ExecuteSetTransform)
QOZ_PENDING_UNDO(UndoSetTransform)
QOZ_PENDING_EXECUTE(ExecuteSetCameraProperties)
QOZ_PENDING_UNDO(UndoSetCameraProperties)
QOZ_PENDING_EXECUTE(ExecuteInitPhyCharacter)
QOZ_PENDING_UNDO(UndoInitPhyCharacter)

#undef QOZ_PENDING_EXECUTE
#undef QOZ_PENDING_PREPARE
#undef QOZ_PENDING_READY
#undef QOZ_PENDING_UNDO

void MakeBuiltInActions(const dtl::delegate<void(const CScnAction::TConstRef&)>& store) {
  // Action descriptions name these value types; their descriptors must exist before the first is read.
  BuildPropTypes<CScnAnimEntity, TScnEvents, galTexture>();
  const TBuilder b{store};
  const CScnAction::TPrepare noPrepare;
  const CScnAction::TIsReady noReady;

  CPropTable setAnimation;
  setAnimation.Add(HS("Anim"), HS());
  setAnimation.Add(HS("Entity"), CScnAnimEntity());
  setAnimation.Add(HS("Object"), HS());
  setAnimation.Add(HS("Speed"), 1.0f);
  setAnimation.Add(HS("Delay"), s32(0));
  setAnimation.Add(HS("AnimTypes"), u32(0));
  setAnimation.Add(HS("Events"), TScnEvents());
  b.Make("SetAnimation", setAnimation, &ExecuteSetAnimation, &PrepareSetAnimation, &IsSetAnimationReady,
         &Undo_Set_Stop_Animation);

  CPropTable groups;
  groups.Add(HS("Groups"), TNames());
  b.Make("LoadGroup", groups, &ExecuteLoadGroup, &PrepareLoadGroup, &IsLoadGroupReady, &UndoLoadGroup);
  b.Make("UnloadGroup", groups, &ExecuteUnloadGroup, noPrepare, noReady, &UndoUnloadGroup);

  CPropTable stopAnimation;
  stopAnimation.Add(HS("Entity"), CScnAnimEntity());
  stopAnimation.Add(HS("AnimTypes"), u32(0));
  b.Make("StopAnimation", stopAnimation, &ExecuteStopAnimation, noPrepare, noReady, &Undo_Set_Stop_Animation);

  CPropTable animSpeed;
  animSpeed.Add(HS("Entity"), CScnAnimEntity());
  animSpeed.Add(HS("Speed"), 1.0f);
  animSpeed.Add(HS("AnimTypes"), u32(0));
  b.Make("SetAnimSpeed", animSpeed, &ExecuteSetAnimSpeed, noPrepare, noReady, &UndoSetAnimSpeed);

  CPropTable flags;
  flags.Add(HS("Groups"), TNames());
  flags.Add(HS("Object"), HS());
  flags.Add(HS("Visuals"), TNames());
  flags.Add(HS("Flags"), u32(0));
  flags.Add(HS("FlagsValue"), u32(0));
  b.Make("SetFlags", flags, &ExecuteSetFlags, noPrepare, noReady, &UndoSetFlags);

  CPropTable enable;
  enable.Add(HS("Groups"), TNames());
  enable.Add(HS("DisableOthers"), false);
  b.Make("EnableGroup", enable, &ExecuteEnableGroup, noPrepare, noReady, &UndoEnableGroup);

  CPropTable camera;
  camera.Add(HS("Group"), HS());
  camera.Add(HS("Camera"), HS());
  b.Make("SetActiveCamera", camera, &ExecuteSetActiveCamera, noPrepare, noReady, &UndoSetActiveCamera);

  CPropTable transform;
  transform.Add(HS("Group"), HS());
  transform.Add(HS("Camera"), HS());
  transform.Add(HS("Position"), kZero);
  transform.Add(HS("Rotation"), numeric::TQuaternion<float>(0, 0, 0, 1));
  b.Make("SetTransform", transform, &ExecuteSetTransform, noPrepare, noReady, &UndoSetTransform);

  CPropTable properties;
  properties.Add(HS("Group"), HS());
  properties.Add(HS("Camera"), HS());
  properties.Add(HS("Eye"), kZero);
  properties.Add(HS("Up"), GVec3<float>(0, 0, 1));
  properties.Add(HS("LookAt"), GVec3<float>(1, 0, 0));
  properties.Add(HS("Fov"), 0.0f);
  properties.Add(HS("Aspect"), 0.0f);
  properties.Add(HS("Near"), 0.0f);
  properties.Add(HS("Far"), 0.0f);
  b.Make("SetCameraProperties", properties, &ExecuteSetCameraProperties, noPrepare, noReady,
         &UndoSetCameraProperties);

  CPropTable character;
  character.Add(HS("Group"), HS());
  character.Add(HS("Object"), HS());
  character.Add(HS("Gravity"), GVec3<float>(0, 0, -5));
  b.Make("InitPhyCharacter", character, &ExecuteInitPhyCharacter, noPrepare, noReady, &UndoInitPhyCharacter);
}

}  // namespace qoz::gfx
