#include "SceneReader.h"

#include <cmath>

#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/Names.h"
#include "gfx/desc/NodeDesc.h"

namespace qoz::gfx::reader {

namespace {

const qot::HashStringConst kGroups("Groups");
const qot::HashStringConst kCameras("Cameras");
const qot::HashStringConst kAnims("Anims");
const qot::HashStringConst kTriggers("Triggers");
const qot::HashStringConst kSequences("Sequences");
const qot::HashStringConst kFile("File");
const qot::HashStringConst kOffset("Offset");
const qot::HashStringConst kAnimTime("AnimTime");
const qot::HashStringConst kSpeed("Speed");
const qot::HashStringConst kLoop("Loop");
const qot::HashStringConst kSmooth("Smooth");
const qot::HashStringConst kTypes("Types");
const qot::HashStringConst kHierarchy("Hierarchy");
const qot::HashStringConst kProperty("Property");
const qot::HashStringConst kLayer("Layer");

bool IsNumber(const resLock& v) {
  const u32 t = v.GetType();
  return t == res::TYPE_FLOAT || t == res::TYPE_INT || t == res::TYPE_UINT;
}

float ToFloat(const resLock& v) {
  switch (v.GetType()) {
    case res::TYPE_FLOAT: return v.GetFloat();
    case res::TYPE_INT: return float(v.GetInt());
    case res::TYPE_UINT: return float(v.GetUInt());
    default: return 0.0f;
  }
}

// A finite number, or the default when the key is absent; false when present but not a finite number.
bool ReadNumber(const resLock& dict, const qot::HashStringNS& key, float& out) {
  const resLock v = dict.DictFind(key);
  if (!v.IsValid()) return true;
  if (!IsNumber(v)) return false;
  const float f = ToFloat(v);
  if (!std::isfinite(f)) return false;
  out = f;
  return true;
}

bool ReadFlag(const resLock& dict, const qot::HashStringNS& key, u8& out) {
  const resLock v = dict.DictFind(key);
  if (!v.IsValid()) return true;
  if (!IsNumber(v)) return false;
  out = ToFloat(v) != 0.0f ? 1 : 0;
  return true;
}

bool HasKey(const resLock& dict, const qot::HashStringNS& name) {
  return dict.GetType() == res::TYPE_DICT && dict.DictFind(name).IsValid();
}

// Hands every entry of a section to read, by its name; false when an entry's key is not a name or
// read refused the entry. A bad entry does not stop the others from being read.
template <class F>
bool ForEachNamedEntry(const resLock& dict, F&& read) {
  bool ok = true;
  for (u32 i = 0; i < dict.GetSize(); ++i) {
    const resLock key = dict.DictKey(i);
    if (key.GetType() != res::TYPE_ID) {
      ok = false;
      continue;
    }
    const qot::HashStringNS name = key.GetId();
    if (!read(name, dict.DictVal(i))) ok = false;
  }
  return ok;
}

bool ReadGroups(const resLock& dict, CScene& scene) {
  return ForEachNamedEntry(dict, [&scene](const qot::HashStringNS& name, const resLock& value) {
    // A group whose contents were not read is kept, but the load did not read everything.
    int read = 0;
    if (value.GetType() == res::TYPE_FILEID) return scene.AddGroup(name, value.GetFileId(), 0, &read) && read;
    if (value.GetType() != res::TYPE_DICT) return false;
    // A description written in place: its "File" names the group file, "Layer" its render layer.
    bool ok = true;
    u8 layer = 0;
    float l = 0.0f;
    if (!ReadNumber(value, kLayer, l) || l < 0.0f || l > 15.0f) ok = false;
    else layer = u8(l);
    const resLock file = value.DictFind(kFile);
    if (file.IsValid() && file.GetType() != res::TYPE_FILEID) return false;
    CScnGrp* group = scene.AddGroup(name, file.IsValid() ? file.GetFileId() : resFileId(), layer, &read);
    if (!group || (file.IsValid() && !read)) return false;
    if (!file.IsValid() && !ReadGroup(value, *group, resLock())) return false;
    return ok;
  });
}

bool ReadCameras(const resLock& dict, CScene& scene) {
  dtl::CRefPtr<CScnGrp> cameras = scene.GetDefaultCameraGroup();
  if (!cameras) return dict.GetSize() == 0;
  CScene::TCameraIndex index;
  scene.IndexCameras(index);
  return ForEachNamedEntry(dict, [&scene, &cameras, &index](const qot::HashStringNS& name, const resLock& cell) {
    resRef keep;
    const resLock value = Resolve(cell, keep);
    if (value.GetType() != res::TYPE_DICT) return false;
    dtl::CRefPtr<CScnCam> camera = scene.FindCamera(name, index);
    if (!camera) {
      camera = cameras->CreateCamera(name, name);
      // Attached last: the first of its name unless an earlier node has it.
      if (camera && !index.Get(name)) index.Append(name, camera.get());
    }
    if (!camera) return false;
    float fov = camera->GetFov(CScnCam::kHorizontal), aspect = camera->GetAspect();
    float nearZ = camera->GetNear(), farZ = camera->GetFar();
    const bool read = ReadNumber(value, names::kFov, fov) && ReadNumber(value, names::kAspectratio, aspect) &&
                      ReadNumber(value, names::kNear, nearZ) && ReadNumber(value, names::kFar, farZ);
    const bool any = HasKey(value, names::kFov) || HasKey(value, names::kAspectratio) ||
                     HasKey(value, names::kNear) || HasKey(value, names::kFar);
    if (!read) return false;
    return !any || camera->SetProjection(fov, aspect, nearZ, farZ, CScnCam::kHorizontal);
  });
}

bool ReadAnims(const resLock& dict, CScene& scene) {
  return ForEachNamedEntry(dict, [&scene](const qot::HashStringNS& name, const resLock& value) {
    if (value.GetType() == res::TYPE_FILEID) {
      scene.AddAnim(name, value.GetFileId(), 0.0f, 1.0f, 1u << 8, 0, 3);
      return true;
    }
    if (value.GetType() != res::TYPE_DICT) return false;
    const resLock file = value.DictFind(kFile);
    float offset = 0.0f, animTime = 0.0f, speed = 1.0f;
    u8 loop = 0, smooth = 1;
    bool entry = !file.IsValid() || file.GetType() == res::TYPE_FILEID;
    entry = ReadNumber(value, kOffset, offset) && entry;
    entry = ReadNumber(value, kAnimTime, animTime) && entry;
    entry = ReadNumber(value, kSpeed, speed) && entry;
    entry = ReadFlag(value, kLoop, loop) && entry;
    entry = ReadFlag(value, kSmooth, smooth) && entry;
    // Seconds to whole milliseconds, within what the entry can hold.
    const double ms = double(offset) * 1000.0;
    if (!(ms >= 0.0 && ms <= 4294967295.0)) entry = false;
    u32 types = 0;
    const resLock list = value.DictFind(kTypes);
    if (list.IsValid()) {
      if (list.GetType() != res::TYPE_ARRAY) entry = false;
      for (u32 t = 0; entry && t < list.GetSize(); ++t) {
        const resLock type = list.Item(t);
        if (type.GetType() != res::TYPE_ID) entry = false;
        else if (type.GetId() == kHierarchy.Get()) types |= 1;
        else if (type.GetId() == kProperty.Get()) types |= 2;
        else entry = false;
      }
    }
    if (types == 0) types = 3;
    if (!entry) return false;
    scene.AddAnim(name, file.IsValid() ? file.GetFileId() : resFileId(), animTime, speed,
                  u32(loop) | (u32(smooth) << 8), u32(ms), types);
    return true;
  });
}

bool ReadEntries(const resLock& dict, CScene& scene, bool triggers) {
  return ForEachNamedEntry(dict, [&scene, triggers](const qot::HashStringNS& name, const resLock& value) {
    const resFileId file = value.GetType() == res::TYPE_FILEID ? value.GetFileId() : resFileId();
    if (triggers) scene.GetOrCreateTrigger(name, file);
    else scene.GetOrCreateSequence(name, file);
    return value.GetType() == res::TYPE_FILEID || value.GetType() == res::TYPE_DICT;
  });
}

// Removes what the previous version listed and the new one no longer does.
void RemoveDropped(const resLock& previous, const resLock& current, CScene& scene, u32 kind) {
  // The names the new version lists, found at once rather than by a search of its dictionary each.
  TNamedList<u8> listed;
  for (u32 i = 0; current.GetType() == res::TYPE_DICT && i < current.GetSize(); ++i) {
    const resLock key = current.DictKey(i);
    if (key.GetType() == res::TYPE_ID && !listed.Get(key.GetId())) listed.Append(key.GetId(), 1);
  }
  CScene::TCameraIndex cameras;
  if (kind == 1) scene.IndexCameras(cameras);
  for (u32 i = 0; i < previous.GetSize(); ++i) {
    const resLock key = previous.DictKey(i);
    if (key.GetType() != res::TYPE_ID) continue;
    const qot::HashStringNS name = key.GetId();
    if (listed.Get(name)) continue;
    switch (kind) {
      case 0: scene.RemoveGroup(name); break;
      case 1:
        if (dtl::CRefPtr<CScnCam> cam = scene.FindCamera(name, cameras)) {
          cameras.Remove(name);
          scene.GetDefaultCameraGroup()->RemoveCamera(cam.get());
        }
        break;
      case 2: scene.RemoveAnim(name); break;
      case 3: scene.RemoveTrigger(name); break;
      default: scene.RemoveSequence(name); break;
    }
  }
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
  const qot::HashStringNS* const keys[] = {&kGroups.Get(), &kCameras.Get(), &kAnims.Get(), &kTriggers.Get(),
                                          &kSequences.Get()};
  bool ok = true;
  for (u32 k = 0; k < 5; ++k) {
    resRef keepNew, keepOld;
    const resLock cell = root.DictFind(*keys[k]);
    const resLock dict = Resolve(cell, keepNew);
    if (cell.IsValid() && dict.GetType() != res::TYPE_DICT) ok = false;
    if (previous.GetType() == res::TYPE_DICT) {
      const resLock old = Resolve(previous.DictFind(*keys[k]), keepOld);
      if (old.GetType() == res::TYPE_DICT) RemoveDropped(old, dict, scene, k);
    }
    if (dict.GetType() != res::TYPE_DICT) continue;
    switch (k) {
      case 0: ok = ReadGroups(dict, scene) && ok; break;
      case 1: ok = ReadCameras(dict, scene) && ok; break;
      case 2: ok = ReadAnims(dict, scene) && ok; break;
      default: ok = ReadEntries(dict, scene, k == 3) && ok; break;
    }
  }
  return ok ? 1 : 0;
}

int ReadGroup(const resLock& description, CScnGrp& group, const resLock& previous) {
  return LoadGroupDesc(description, group, previous, qotTaskQueue()) ? 1 : 0;
}

}  // namespace qoz::gfx::reader
