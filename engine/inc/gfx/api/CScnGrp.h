#pragma once
// The group node: roots one named part of a scene, registers every node below it in the scene's
// spatial index, keeps a flat list of those nodes for the per-frame update, makes new nodes below
// itself, and loads and unloads its contents as a unit.
#include "gfx/api/AnimSlots.h"
#include "gfx/api/CScnFrame.h"
#include "qot/dtl/svector.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/resFileId.h"
#include "res/resRef.h"

namespace qoz::gfx {

class CScene;
class CScnCam;
class CScnObj;

class CScnGrp : public CScnNode {
 public:
  CScnGrp();
  ~CScnGrp() override;

  void Update(s32 elapsedMs) override;
  void Invalidate() override;

  // Name (as both names) and scene; 0 for a null scene (with an assertion report) or when the frame
  // cannot be initialised.
  int Init(const qot::HashStringNS& name, CScene* scene);
  void Register(CScnFrame* root);
  void Unregister(CScnFrame* root);
  void LeaveScene();
  void RemoveFromScene();
  void Clear();
  void DetachAll();
  void SetLayer(u8 layer);
  void SetEnabled(bool enabled);
  CScnCam* CreateCamera(const qot::HashStringNS& searchName, const qot::HashStringNS& name);
  CScnObj* FindObject(const qot::HashStringNS& searchName, int option);
  CScnCam* FindCamera(const qot::HashStringNS& searchName, int option);
  void RemoveCamera(CScnCam* camera);
  resFileId GetFileId() const;
  // Every texture the materials of the subtree's objects refer to is unloaded, or loaded again;
  // textures shared with other groups follow wherever they are used.
  void UnloadTextures() { VisitTextures(false); }
  void LoadTextures() { VisitTextures(true); }

  // The contents from the group's file in its scene's table. At once: false for a group without a
  // file, else whether the description read. In the background: the node tree now, the visuals as
  // tasks of the queue "AsyncGroupLoad" (normal priority) that the queue manager runs each frame;
  // false when a load is running already.
  bool Load();
  bool LoadAsync();
  bool IsLoading() const { return mLoadQueue.IsValid(); }
  // Runs what is left of a background load now and marks the group loaded (also after failed tasks,
  // which the queue reported); true.
  bool FinishLoad();
  // Drops a background load's remaining tasks and empties the group; nothing without one.
  void CancelLoad();

  CScene* GetScene() const { return mScene; }
  // The group's animation slots (1 node player, 2 property player), made on first use when asked.
  CScnAnimPlayer* GetAnimSlot(u32 slot, bool create) { return mAnimSlots.Get(slot, this, create); }
  void ReleaseAnimSlots() { mAnimSlots.Release(); }
  const dtl::svector<CScnFrame*>& GetNodes() const {
    CloseNodeHoles();
    return mNodes;
  }
  u8 GetLayer() const { return mLayer; }
  // Loaded, or a background load whose tasks are all done (FinishLoad still to be called).
  bool IsLoaded() const;
  void SetLoaded(bool loaded) { mLoaded = loaded ? 1 : 0; }
  // The last load read its file at once and failed (a missing or broken group file): waiting on the
  // group would wait for ever.
  bool HasLoadFailed() const { return mLoadFailed != 0; }
  // Kept for the group loading of the node readers.
  u32 GetLoadWord() const { return mLoadWord; }
  void SetLoadWord(u32 word) { mLoadWord = word; }

 private:
  void VisitTextures(bool load);
  // Nodes leave the list as holes (null), closed together once they are half of it, so that taking n
  // nodes out one by one costs n, not n times the list.
  void CloseNodeHoles() const;
  void ForgetNodes();
  void RenumberNodes();

  CScene* mScene = nullptr;
  qotTaskQueue mLoadQueue;
  TAnimSlots mAnimSlots;
  mutable dtl::svector<CScnFrame*> mNodes;
  // The registration serial of each entry of mNodes: increasing, so a node is found by its serial.
  mutable dtl::svector<u32> mSerials;
  mutable u32 mNodeHoles = 0;
  u32 mLoadWord = 0;
  u8 mLayer = 255;
  u8 mLoaded = 0;
  u8 mLoadFailed = 0;
  u32 mNextSerial = 0;
};

}  // namespace qoz::gfx
