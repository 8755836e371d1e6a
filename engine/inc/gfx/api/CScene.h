#pragma once
// One loaded 3D scene: its named groups, the group of its free cameras, its animation entries,
// triggers and sequences, its spatial index, and the per-frame update of all of them. Scenes belong
// to the world; the game reaches them through gfxScene handles.
#include "anm/CAnimRes.h"
#include "gfx/api/CScnAction.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/NamedList.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"
#include "res/resRef.h"

namespace qoz {
class gfxScene;
}

namespace qoz::gfx {

class CWorld;
class CScnCam;
class CVisualPS;

class CScene : public dtl::CRefCount {
 public:
  struct TGroup {
    dtl::CRefPtr<CScnGrp> group;
    resFileId file;
    resRef resource;
  };
  struct TAnimInfo {
    qot::HashStringNS name;
    resFileId file;
    u32 offset = 0;
    u32 types = 3;
    float animTime = 0.0f;
    float speed = 1.0f;
    u8 loop = 0;
    u8 smooth = 1;
    u8 reserved = 0;
    anm::CAnimResRef animation;
  };
  using TSource = dtl::pair<resFileId, resRef>;
  using TTriggerEntry = dtl::pair<dtl::CRefPtr<CScnTrigger>, TSource>;
  using TSequenceEntry = dtl::pair<dtl::CRefPtr<CScnSequence>, TSource>;
  using TPostUpdate = dtl::delegate<void(gfxScene, int)>;

  static constexpr const char* kDefaultCameraGroupName = "<Default Camera Group>";

  explicit CScene(CWorld* world);
  // A scene's file or one it names, through the graphics manager or, without graphics, the
  // resource manager.
  static resRef LoadResource(const resFileId& file);
  ~CScene() override;
  // The last reference gone: back to the world, or destroyed when the scene has none.
  void Destroy() override;

  int Init(const qot::HashStringNS& name);
  void Clear();
  // Modes: 0 read everything, 1 read the scene with group contents deferred then start every group
  // loading, 2 the same without starting them; any other mode reads nothing and answers 1.
  int Load(const resFileId& file, int mode);
  void Unload(const resFileId& file);
  void Update(s32 elapsedMs);

  // The group, also when its contents could not be read: read (when given) tells which.
  CScnGrp* AddGroup(const qot::HashStringNS& name, const resFileId& file, u8 layer, int* read = nullptr);
  CScnGrp* GetOrCreateGroup(const qot::HashStringNS& name);
  int RemoveGroup(const qot::HashStringNS& name);
  CScnGrp* FindGroup(const qot::HashStringNS& name) const;
  u32 GetGroupCount() const { return mGroups.Size(); }
  CScnGrp* GetGroupAt(u32 index) const { return mGroups.At(index).group.get(); }
  TSource GetGroupSource(const CScnGrp* group) const;
  dtl::CRefPtr<CScnGrp> GetDefaultCameraGroup() const { return mCameraGroup; }

  u32 GetCameraCount() const;
  dtl::CRefPtr<CScnCam> GetCamera(u32 index) const;
  dtl::CRefPtr<CScnCam> FindCamera(const qot::HashStringNS& searchName) const;
  // The default camera group's nodes by search name, for a run of look-ups (reading or unloading a
  // scene file): the group is walked once for the run, not once per look-up. FindCamera with an
  // index answers as FindCamera while the run keeps the index up to date (NoteCamera, ForgetCamera).
  using TCameraIndex = TNamedList<CScnNode*>;
  void IndexCameras(TCameraIndex& index) const;
  dtl::CRefPtr<CScnCam> FindCamera(const qot::HashStringNS& searchName, TCameraIndex& index) const;

  s32 AddAnim(const qot::HashStringNS& name, const resFileId& file, float animTime, float speed, u32 flags,
              u32 offset, u32 types);
  s32 FindAnim(const qot::HashStringNS& name) const;
  u32 GetAnimCount() const { return mAnims.Size(); }
  const TAnimInfo& GetAnimAt(u32 index) const { return mAnims.At(index); }
  // The entry of that name to change in place; null when none.
  TAnimInfo* FindAnimInfo(const qot::HashStringNS& name) { return mAnims.Get(name); }
  int RemoveAnim(const qot::HashStringNS& name);

  // A new entry is read from its file (when one is named); read (when given) tells whether it was.
  dtl::CRefPtr<CScnTrigger> GetOrCreateTrigger(const qot::HashStringNS& name, const resFileId& file,
                                               bool* read = nullptr);
  u32 FindTrigger(const qot::HashStringNS& name) const;
  u32 GetTriggerCount() const { return mTriggers.Size(); }
  dtl::CRefPtr<CScnTrigger> GetTriggerAt(u32 index) const { return mTriggers.At(index).first; }
  TSource GetTriggerSource(const CScnTrigger* trigger) const;
  // Reads the trigger's file again (a changed file) into the trigger it made, keeping the actions
  // that did not change; false for a trigger made without a file, or a file that does not read.
  bool ReloadTrigger(u32 index);
  void RemoveTrigger(const qot::HashStringNS& name);

  dtl::CRefPtr<CScnSequence> GetOrCreateSequence(const qot::HashStringNS& name, const resFileId& file,
                                                 bool* read = nullptr);
  u32 FindSequence(const qot::HashStringNS& name) const;
  u32 GetSequenceCount() const { return mSequences.Size(); }
  dtl::CRefPtr<CScnSequence> GetSequenceAt(u32 index) const { return mSequences.At(index).first; }
  TSource GetSequenceSource(const CScnSequence* sequence) const;
  // The same for a sequence: a playing sequence carries on.
  bool ReloadSequence(u32 index);
  void RemoveSequence(const qot::HashStringNS& name);

  void AddActiveParticleSystem(CVisualPS* system);
  u32 GetActiveParticleSystemCount() const { return mActiveParticleSystems.size(); }

  void AddPostUpdateCallback(const TPostUpdate& callback);
  void RemovePostUpdateCallback(const TPostUpdate& callback);
  // Checks the groups named "...effects" for unsaved changes.
  int SaveModifiedGroups();

  CWorld* GetWorld() const { return mWorld; }
  void ForgetWorld() { mWorld = nullptr; }
  CSpatialMgr* GetSpatialMgr() const { return mSpatial; }
  const qot::HashStringNS& GetName() const { return mName; }
  const resFileId& GetFileId() const { return mFileId; }
  const resRef& GetResource() const { return mResource; }

 private:
  void TakeOut(const qot::HashStringNS& name);

  CWorld* mWorld;
  CSpatialMgr* mSpatial = nullptr;
  qot::HashStringNS mName;
  // Found by name; positions are closed up when looked at (hence mutable).
  mutable TNamedList<TGroup> mGroups;
  mutable TNamedList<TAnimInfo> mAnims;
  mutable TNamedList<TTriggerEntry> mTriggers;
  mutable TNamedList<TSequenceEntry> mSequences;
  dtl::CRefPtr<CScnGrp> mCameraGroup;
  resFileId mFileId;
  resRef mResource;
  dtl::vector<dtl::CRefPtr<CVisualPS>> mActiveParticleSystems;
  dtl::vector<TPostUpdate> mPostUpdate;
  // One id per registration beside mPostUpdate: a pass calls only the registrations it began with
  // that are still there.
  dtl::vector<u32> mPostUpdateIds;
  u32 mNextPostUpdateId = 0;
};

}  // namespace qoz::gfx
