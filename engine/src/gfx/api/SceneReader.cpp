#include "SceneReader.h"

#include "desc/DescValues.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/Names.h"
#include "gfx/desc/ActionDesc.h"
#include "gfx/desc/NodeDesc.h"

namespace qoz::gfx::reader {

namespace {

using TId = qot::HashStringNS;
using desc::Find;

const qot::HashStringConst kGroups("Groups");
const qot::HashStringConst kCameras("Cameras");
const qot::HashStringConst kAnims("Anims");
const qot::HashStringConst kTriggers("Triggers");
const qot::HashStringConst kSequences("Sequences");
const qot::HashStringConst kPrepareSequences("PrepareSequences");
const qot::HashStringConst kPrepareTriggers("PrepareTriggers");
const qot::HashStringConst kSendTriggers("SendTriggers");
const qot::HashStringConst kPlaySequences("PlaySequences");
const qot::HashStringConst kFile("File");
const qot::HashStringConst kLayer("Layer");
const qot::HashStringConst kPositionKey("Position");
const qot::HashStringConst kRotationKey("Rotation");
const qot::HashStringConst kGroupKey("Group");
const qot::HashStringConst kAnimName("AnimName");
const qot::HashStringConst kFovKey("Fov");
const qot::HashStringConst kAspect("Aspect");
const qot::HashStringConst kNearKey("Near");
const qot::HashStringConst kFarKey("Far");
const qot::HashStringConst kEye("Eye");
const qot::HashStringConst kLookAt("LookAt");
const qot::HashStringConst kUp("Up");
const qot::HashStringConst kOffset("Offset");
const qot::HashStringConst kFlags("Flags");
const qot::HashStringConst kAnimTime("AnimTime");
const qot::HashStringConst kSpeed("Speed");
const qot::HashStringConst kLoop("Loop");
const qot::HashStringConst kSmooth("Smooth");
const qot::HashStringConst kTypes("Types");
const qot::HashStringConst kHierarchy("Hierarchy");
const qot::HashStringConst kProperty("Property");

// A section, or the entry of a section, given in place or as a file id (kept alive by keep).
struct TSection {
  resRef keep;
  resLock dict;
};

bool Keep() { return Options().keepVisuals != 0; }

// The names a section lists, found at once rather than by a search of its dictionary each.
void ListNames(const resLock& dict, TNamedList<u8>& out) {
  for (u32 i = 0; dict.GetType() == res::TYPE_DICT && i < dict.GetSize(); ++i) {
    const resLock key = dict.DictKey(i);
    if (key.GetType() == res::TYPE_ID && !out.Get(key.GetId())) out.Append(key.GetId(), 1);
  }
}

bool ReadGroups(const resLock& dict, const resLock& previous, CScene& scene) {
  if (!Keep()) {
    TNamedList<u8> listed;
    ListNames(dict, listed);
    dtl::vector<TId> dropped;
    for (u32 i = 0; i < scene.GetGroupCount(); ++i) {
      CScnGrp* group = scene.GetGroupAt(i);
      if (!listed.Get(group->GetName()) && !scene.GetGroupSource(group).first.IsEmpty())
        dropped.push_back(group->GetName());
    }
    for (const TId& name : dropped) {
      if (CScnGrp* group = scene.FindGroup(name); group && group->IsLoading()) group->CancelLoad();
      scene.RemoveGroup(name);
    }
  }
  bool ok = true;
  desc::TDictIndex before(previous);
  for (u32 i = 0; dict.GetType() == res::TYPE_DICT && i < dict.GetSize(); ++i) {
    const resLock key = dict.DictKey(i);
    if (key.GetType() != res::TYPE_ID) {
      ok = false;
      continue;
    }
    const TId name = key.GetId();
    const resLock entry = dict.DictVal(i);
    if (scene.FindGroup(name) && (previous.GetType() != res::TYPE_DICT || before.Has(name)))
      continue;
    // A file id alone names the group's file with the defaults.
    const resLock file = entry.GetType() == res::TYPE_FILEID ? entry : Find(entry, kFile.Get());
    if (file.GetType() == res::TYPE_FILEID) {
      const resLock layerCell = Find(entry, kLayer.Get());
      u32 layer = 0;
      if (layerCell.IsValid()) {
        if (!desc::IsNumber(layerCell) || layerCell.AsUInt(16) > 15) ok = false;
        else layer = layerCell.AsUInt(0);
      }
      int read = 0;
      if (!scene.AddGroup(name, file.GetFileId(), u8(layer), &read) || !read) ok = false;
    } else if (entry.GetType() != res::TYPE_DICT || file.IsValid()) {
      ok = false;
    }
    if (CScnGrp* group = scene.FindGroup(name)) {
      group->SetLocalPosition(desc::Vec3Or(Find(entry, kPositionKey.Get()), GVec3<float>(0, 0, 0)));
      group->SetLocalRotation(desc::QuatOr(Find(entry, kRotationKey.Get()), TQuat(0, 0, 0, 1)));
    }
  }
  return ok;
}

bool ApplyCamera(const resLock& entry, CScnCam& camera) {
  float fov = 0.5388f, aspect = desc::ScreenAspect(4.0f / 3.0f), nearZ = 0.5f, farZ = 1000.0f;
  bool ok = true;
  struct TValue {
    const qot::HashStringConst* key;
    float* out;
  };
  for (const TValue& v : {TValue{&kFovKey, &fov}, TValue{&kAspect, &aspect}, TValue{&kNearKey, &nearZ},
                          TValue{&kFarKey, &farZ}}) {
    const resLock cell = entry.DictFind(v.key->Get());
    if (cell.IsValid() && !desc::ReadFloat(cell, *v.out)) ok = false;
  }
  if (!ok || !camera.SetProjection(fov, aspect, nearZ, farZ, CScnCam::kVertical)) return false;
  const GVec3<float> eye = desc::Vec3Or(entry.DictFind(kEye.Get()), GVec3<float>(0, 0, 0));
  const GVec3<float> at = desc::Vec3Or(entry.DictFind(kLookAt.Get()), GVec3<float>(1, 0, 0));
  const GVec3<float> up = desc::Vec3Or(entry.DictFind(kUp.Get()), GVec3<float>(0, 0, 1));
  return camera.SetLookAt(eye, at, up);
}

bool ReadCameras(const resLock& dict, const resLock& previous, CScene& scene) {
  dtl::CRefPtr<CScnGrp> root = scene.GetDefaultCameraGroup();
  if (!root) return dict.GetSize() == 0;
  CScene::TCameraIndex index;
  scene.IndexCameras(index);
  if (!Keep()) {
    TNamedList<u8> listed;
    ListNames(dict, listed);
    dtl::vector<dtl::CRefPtr<CScnCam>> dropped;
    for (CScnFrame* c = root->GetFirstChild(); c; c = c->GetNextSibling())
      if (CScnCam* cam = CScnFrame::AsCamera(c); cam && !listed.Get(cam->GetUserName())) dropped.push_back(cam);
    for (const dtl::CRefPtr<CScnCam>& cam : dropped) {
      index.Remove(cam->GetUserName());
      root->RemoveCamera(cam.get());
    }
  }
  bool ok = true;
  desc::TDictIndex before(previous);
  for (u32 i = 0; dict.GetType() == res::TYPE_DICT && i < dict.GetSize(); ++i) {
    const resLock key = dict.DictKey(i);
    if (key.GetType() != res::TYPE_ID) {
      ok = false;
      continue;
    }
    const TId name = key.GetId();
    resRef keep, keepOld;
    const resLock entry = Resolve(dict.DictVal(i), keep);
    if (entry.GetType() != res::TYPE_DICT) {
      ok = false;
      continue;
    }
    const resLock old = Resolve(before.Find(name), keepOld);
    const TId groupName = entry.DictFind(kGroupKey.Get()).AsId(TId());
    CScnGrp* found = groupName.IsEmpty() ? nullptr : scene.FindGroup(groupName);
    CScnGrp* home = found ? found : root.get();
    dtl::CRefPtr<CScnCam> camera = scene.FindCamera(name, index);
    if (!camera && old.GetType() == res::TYPE_DICT) {
      const TId oldGroup = old.DictFind(kGroupKey.Get()).AsId(TId());
      if (CScnGrp* g = oldGroup.IsEmpty() ? nullptr : scene.FindGroup(oldGroup)) camera = g->FindCamera(name, 0);
    }
    if (!camera && home != root.get()) camera = home->FindCamera(name, 0);
    if (camera && camera->GetParent() != home) {
      // Moved to another group: made anew there.
      index.Remove(name);
      CScnFrame::Detach(camera.get());
      camera.reset();
    } else if (camera && old.IsValid() && desc::SameContent(entry, old)) {
      continue;
    }
    if (!camera) {
      camera = home->CreateCamera(name, entry.DictFind(kAnimName.Get()).AsId(name));
      if (camera && home == root.get() && !index.Get(name)) index.Append(name, camera.get());
    }
    if (!camera || !ApplyCamera(entry, *camera)) ok = false;
  }
  return ok;
}

bool ReadAnims(const resLock& dict, CScene& scene) {
  if (!Keep()) {
    TNamedList<u8> listed;
    ListNames(dict, listed);
    dtl::vector<TId> dropped;
    for (u32 i = 0; i < scene.GetAnimCount(); ++i)
      if (!listed.Get(scene.GetAnimAt(i).name)) dropped.push_back(scene.GetAnimAt(i).name);
    for (const TId& name : dropped) scene.RemoveAnim(name);
  }
  bool ok = true;
  for (u32 i = 0; dict.GetType() == res::TYPE_DICT && i < dict.GetSize(); ++i) {
    const resLock key = dict.DictKey(i);
    resRef keep;
    const resLock entry = Resolve(dict.DictVal(i), keep);
    if (key.GetType() != res::TYPE_ID || entry.GetType() != res::TYPE_DICT) {
      ok = false;
      continue;
    }
    const TId name = key.GetId();
    u32 types = 0;
    const resLock list = entry.DictFind(kTypes.Get());
    for (u32 t = 0; list.GetType() == res::TYPE_ARRAY && t < list.GetSize(); ++t) {
      const TId type = list.Item(t).AsId(TId());
      if (type == kHierarchy.Get()) types |= 1;
      else if (type == kProperty.Get()) types |= 2;
    }
    if (!list.IsValid()) types = 3;
    const resLock fileCell = entry.DictFind(kFile.Get());
    if (fileCell.IsValid() && fileCell.GetType() != res::TYPE_FILEID) {
      ok = false;
      continue;
    }
    const resFileId file = fileCell.AsFileId(resFileId());
    float offset = 0.0f;
    const resLock offsetCell = entry.DictFind(kOffset.Get());
    // Seconds to whole milliseconds, within what the entry holds.
    if (offsetCell.IsValid() && (!desc::ReadFloat(offsetCell, offset) || !(offset >= 0.0f && offset <= 4294967.0f))) {
      ok = false;
      continue;
    }
    u8 smooth = 1, loop = 0;
    float speed = 1.0f, animTime = 0.0f;
    const resLock flags = entry.DictFind(kFlags.Get());
    if (flags.GetType() == res::TYPE_DICT) {
      smooth = flags.DictFind(kSmooth.Get()).AsUInt(1) != 0 ? 1 : 0;
      const resLock loopCell = flags.DictFind(kLoop.Get());
      loop = loopCell.IsValid() && loopCell.AsUInt(1) != 0 ? 1 : 0;
      speed = desc::FloatOr(flags.DictFind(kSpeed.Get()), 1.0f);
      animTime = desc::FloatOr(flags.DictFind(kAnimTime.Get()), 0.0f);
    }
    const u32 ms = u32(double(offset) * 1000.0);
    if (CScene::TAnimInfo* info = scene.FindAnimInfo(name)) {
      info->file = file;
      info->animTime = animTime;
      info->speed = speed;
      info->loop = loop;
      info->smooth = smooth;
      info->offset = ms;
      info->types = types;
      info->animation = file.IsEmpty() ? anm::CAnimResRef() : anm::LoadAnimRes(file);
    } else if (scene.AddAnim(name, file, animTime, speed, u32(loop) | (u32(smooth) << 8), ms, types) < 0) {
      ok = false;
    }
  }
  return ok;
}

// Triggers and sequences: a file id names the file they are made from, a description is read into
// them by the scene-action readers.
bool ReadEntries(const resLock& dict, const resLock& previous, CScene& scene, bool triggers) {
  bool ok = true;
  for (u32 i = 0; dict.GetType() == res::TYPE_DICT && i < dict.GetSize(); ++i) {
    const resLock key = dict.DictKey(i);
    const resLock value = dict.DictVal(i);
    if (key.GetType() != res::TYPE_ID) {
      ok = false;
      continue;
    }
    const TId name = key.GetId();
    if (value.GetType() == res::TYPE_FILEID) {
      const resFileId file = value.GetFileId();
      const resFileId current = triggers ? scene.GetTriggerSource(scene.FindTrigger(name) < scene.GetTriggerCount()
                                                                      ? scene.GetTriggerAt(scene.FindTrigger(name)).get()
                                                                      : nullptr).first
                                         : scene.GetSequenceSource(scene.FindSequence(name) < scene.GetSequenceCount()
                                                                       ? scene.GetSequenceAt(scene.FindSequence(name)).get()
                                                                       : nullptr).first;
      if (current != file) {
        if (triggers) scene.RemoveTrigger(name);
        else scene.RemoveSequence(name);
      }
      bool read = true;
      const bool made = triggers ? bool(scene.GetOrCreateTrigger(name, file, &read))
                                 : bool(scene.GetOrCreateSequence(name, file, &read));
      if (!made || !read) ok = false;
    } else if (value.GetType() == res::TYPE_DICT) {
      const resLock before = Find(previous, name);
      if (triggers) {
        const dtl::CRefPtr<CScnTrigger> trigger = scene.GetOrCreateTrigger(name, resFileId());
        if (!trigger || !LoadTriggerDesc(value, *trigger, before)) ok = false;
      } else {
        const dtl::CRefPtr<CScnSequence> sequence = scene.GetOrCreateSequence(name, resFileId());
        if (!sequence || !LoadSequenceDesc(value, *sequence, before, qotTaskQueue())) ok = false;
      }
    } else {
      ok = false;
    }
  }
  return ok;
}

// A list of names: each an id or a string; false at the first that is neither or that act refuses.
template <class F>
bool ForEachName(const resLock& list, F&& act) {
  if (!list.IsValid()) return true;
  if (list.GetType() != res::TYPE_ARRAY) return false;
  for (u32 i = 0; i < list.GetSize(); ++i) {
    const resLock item = list.Item(i);
    TId name;
    if (item.GetType() == res::TYPE_ID) name = item.GetId();
    else if (item.GetType() == res::TYPE_STRING && item.GetString()) name = TId(item.GetString());
    else return false;
    if (!act(name)) return false;
  }
  return true;
}

}  // namespace

TOptions& Options() {
  static TOptions sOptions;
  return sOptions;
}

resLock Resolve(const resLock& cell, resRef& keep) {
  if (cell.GetType() != res::TYPE_FILEID) return cell;
  CManager* manager = CManager::Get();
  keep = manager ? manager->LoadResource(cell.GetFileId()) : resRef();
  // Followed once: a file whose root is again a file id names nothing usable here.
  const resLock root(keep);
  return root.GetType() == res::TYPE_FILEID ? resLock() : root;
}

int ReadScene(const resLock& root, CScene& scene, const resLock& previous) {
  if (!root.IsValid()) {
    // No scene file: the scene keeps nothing of what was loaded before.
    scene.Unload(resFileId());
    return 1;
  }
  if (root.GetType() != res::TYPE_DICT) return 0;
  const qot::HashStringConst* const keys[] = {&kGroups, &kCameras, &kAnims, &kTriggers, &kSequences};
  TSection now[5], before[5];
  bool ok = true;
  for (u32 k = 0; k < 5; ++k) {
    const resLock cell = root.DictFind(keys[k]->Get());
    now[k].dict = Resolve(cell, now[k].keep);
    if (cell.IsValid() && now[k].dict.GetType() != res::TYPE_DICT) ok = false;
    before[k].dict = Resolve(Find(previous, keys[k]->Get()), before[k].keep);
  }
  if (!ReadGroups(now[0].dict, before[0].dict, scene)) return 0;
  ok = ReadCameras(now[1].dict, before[1].dict, scene) && ok;
  ok = ReadAnims(now[2].dict, scene) && ok;
  if (!ReadEntries(now[3].dict, before[3].dict, scene, true)) return 0;
  if (!ReadEntries(now[4].dict, before[4].dict, scene, false)) return 0;
  const auto trigger = [&scene](const TId& name) {
    const u32 at = scene.FindTrigger(name);
    return at < scene.GetTriggerCount() ? scene.GetTriggerAt(at) : dtl::CRefPtr<CScnTrigger>();
  };
  const auto sequence = [&scene](const TId& name) {
    const u32 at = scene.FindSequence(name);
    return at < scene.GetSequenceCount() ? scene.GetSequenceAt(at) : dtl::CRefPtr<CScnSequence>();
  };
  if (!ForEachName(root.DictFind(kPrepareSequences.Get()), [&](const TId& name) {
        const dtl::CRefPtr<CScnSequence> s = sequence(name);
        return s && s->StartPreparation();
      }))
    return 0;
  if (!ForEachName(root.DictFind(kPrepareTriggers.Get()), [&](const TId& name) {
        const dtl::CRefPtr<CScnTrigger> t = trigger(name);
        return t && t->StartPreparation();
      }))
    return 0;
  const resLock send = root.DictFind(kSendTriggers.Get());
  if (send.IsValid()) Options().deferGroupContents = 0;
  // A trigger that is missing or fails is no reason to leave the others unsent; the load reports it.
  bool sent = true;
  if (!ForEachName(send, [&](const TId& name) {
        const dtl::CRefPtr<CScnTrigger> t = trigger(name);
        if (!t || !t->ExecuteActions()) sent = false;
        return true;
      }))
    return 0;
  ok = sent && ok;
  const bool played = ForEachName(root.DictFind(kPlaySequences.Get()), [&](const TId& name) {
    const dtl::CRefPtr<CScnSequence> s = sequence(name);
    return s && s->Play(1.0f, 0, 0);
  });
  return played && ok ? 1 : 0;
}

int ReadGroup(const resLock& description, CScnGrp& group, const resLock& previous) {
  return LoadGroupDesc(description, group, previous, qotTaskQueue()) ? 1 : 0;
}

}  // namespace qoz::gfx::reader
