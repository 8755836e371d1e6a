#include "gfx/desc/ActionDesc.h"

#include <algorithm>
#include <cstring>

#include "DescValues.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnAnimPlayer.h"
#include "gfx/api/Flags.h"
#include "numeric/TQuaternion.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::gfx {

namespace {

using HS = qot::HashStringNS;
using TNames = dtl::vector<HS>;

// Events carry parameters that may hold events again; no real description nests them, and the bound
// keeps a hostile one off the stack.
constexpr u32 kMaxEventDepth = 8;

bool IsDict(const resLock& c) { return c.GetType() == res::TYPE_DICT; }
bool IsArray(const resLock& c) { return c.GetType() == res::TYPE_ARRAY && c.GetElemSize() == 0; }

bool ReadId(const resLock& cell, HS& out) {
  if (cell.GetType() == res::TYPE_ID) {
    out = cell.GetId();
    return true;
  }
  if (cell.GetType() == res::TYPE_STRING && cell.GetString()) {
    out = HS(cell.GetString());
    return true;
  }
  return false;
}

bool ReadNames(const resLock& cell, TNames& out) {
  if (!IsArray(cell)) return false;
  TNames names;
  for (u32 i = 0; i < cell.GetSize(); ++i) {
    HS name;
    if (!ReadId(cell.Item(i), name) || !names.push_back(name)) return false;
  }
  out = names;
  return true;
}

struct TFlagName {
  const char* name;
  u32 bit;
  u32 position;
};
const TFlagName kFlagNames[] = {
    {"Visible", kFlagVisible, 0},         {"Cullable", kFlagCullable, 1},
    {"ShadowCast", kFlagShadowCast, 2},   {"ShadowRecv", kFlagShadowRecv, 3},
    {"Align2Camera", kFlagAlign2Camera, 4}, {"AlignBone2Camera", kFlagAlignBone2Camera, 5},
    {"Align2CameraLockZ", kFlagAlign2CameraLockZ, 6}, {"Enabled", kFlagEnabled, 7},
    {"Enable", kFlagEnabled, 7},          {"Static", kFlagStatic, 8},
    {"DynamicLOD", kFlagDynamicLOD, 9},   {"ForceVisOrder", kFlagForceVisOrder, 10},
};

// The value is not masked: a description may set bits outside the flags it names, and content
// relies on that.
bool ReadFlags(const resLock& dict, u32& flags, u32& value) {
  if (!IsDict(dict)) return false;
  flags = 0;
  value = 0;
  for (u32 i = 0; i < dict.GetSize(); ++i) {
    const resLock key = dict.DictKey(i);
    if (key.GetType() != res::TYPE_ID) return false;
    const HS name = key.GetId();
    u32 bit = 0xC, position = 10;
    for (const TFlagName& f : kFlagNames) {
      if (name == HS(f.name)) {
        bit = f.bit;
        position = f.position;
        break;
      }
    }
    flags |= bit;
    value |= desc::UIntOr(dict.DictVal(i), 0) << position;
  }
  return true;
}

bool LoadParamsAt(CScene* scene, const HS& kind, const resLock& params, CScnActionInstance& instance, u32 depth);

bool LoadEventAt(CScene* scene, const resLock& entry, CScnEvent& event, u32 depth) {
  if (depth >= kMaxEventDepth || !IsDict(entry) || entry.GetSize() != 1 ||
      entry.DictKey(0).GetType() != res::TYPE_ID || entry.DictKey(0).GetId() != HS("OnAnimTime"))
    return false;
  const resLock body = entry.DictVal(0);
  const resLock time = desc::Find(body, HS("Time"));
  HS name;
  if ((time.GetType() != res::TYPE_UINT && time.GetType() != res::TYPE_INT) ||
      !ReadId(desc::Find(body, HS("Name")), name))
    return false;
  // Times past the largest int are no animation time.
  if (time.GetType() == res::TYPE_UINT && time.GetUInt() > 0x7FFFFFFFu) return false;
  event.mTime = time.GetInt();
  event.mSlotMask = s32(ParseAnimTypes(desc::Find(body, HS("Types"))));
  return LoadParamsAt(scene, name, desc::Find(body, HS("Params")), event, depth + 1);
}

bool ReadEvents(CScene* scene, const resLock& cell, TScnEvents& out, u32 depth) {
  if (!IsArray(cell)) return false;
  TScnEvents events;
  for (u32 i = 0; i < cell.GetSize(); ++i) {
    CScnEvent::TRef event(cfg::CreateObject<CScnEvent>(0));
    if (!event || !events.push_back(event)) return false;
    if (!LoadEventAt(scene, cell.Item(i), *event, depth)) return false;
  }
  out = events;
  return true;
}

// One parameter of the table from the description's cell; true when absent (the default stays).
bool ReadParam(CScene* scene, CPropTable& table, u32 pos, const resLock& cell, u32 depth) {
  const HS& name = table.GetName(pos);
  if (HS* v = table.GetValueW<HS>(pos)) {
    if (!cell.IsValid()) return true;
    return ReadId(cell, *v);
  }
  if (float* v = table.GetValueW<float>(pos)) {
    if (!cell.IsValid()) return true;
    return desc::ReadFloat(cell, *v);
  }
  if (GVec3<float>* v = table.GetValueW<GVec3<float>>(pos)) {
    if (!cell.IsValid()) return true;
    float f[3];
    if (!desc::ReadFloats(cell, f, 3)) return false;
    *v = GVec3<float>(f[0], f[1], f[2]);
    return true;
  }
  if (numeric::TQuaternion<float>* v = table.GetValueW<numeric::TQuaternion<float>>(pos)) {
    if (!cell.IsValid()) return true;
    float f[4];
    if (!desc::ReadFloats(cell, f, 4)) return false;
    *v = numeric::TQuaternion<float>(f[0], f[1], f[2], f[3]);
    return true;
  }
  if (bool* v = table.GetValueW<bool>(pos)) {
    if (!cell.IsValid()) return true;
    if (!desc::IsNumber(cell) && cell.GetType() != res::TYPE_ID && cell.GetType() != res::TYPE_STRING) return false;
    *v = cell.AsBool(*v);
    return true;
  }
  if (TNames* v = table.GetValueW<TNames>(pos)) {
    if (!cell.IsValid()) return true;
    return ReadNames(cell, *v);
  }
  if (CScnAnimEntity* v = table.GetValueW<CScnAnimEntity>(pos)) {
    if (!cell.IsValid()) return true;
    return LoadAnimEntity(cell, *v);
  }
  if (TScnEvents* v = table.GetValueW<TScnEvents>(pos)) {
    if (!cell.IsValid()) return true;
    return ReadEvents(scene, cell, *v, depth);
  }
  if (table.GetValue<u32>(pos)) {
    if (name == HS("AnimTypes")) {
      *table.GetValueW<u32>(pos) = ParseAnimTypes(cell);
      return true;
    }
    // "Flags" is read with "FlagsValue" from the one dictionary; other unsigned parameters keep
    // their defaults.
    return true;
  }
  return true;
}

bool ReadParamDict(CScene* scene, const resLock& dict, CScnActionInstance& instance, u32 depth) {
  CPropTable& table = instance.mParams;
  for (u32 pos = 0; pos < table.Size(); ++pos) {
    const HS name = table.GetName(pos);
    if (name == HS("Flags") && table.GetValue<u32>(pos)) {
      const resLock cell = dict.DictFind(name);
      if (!cell.IsValid()) continue;
      u32 flags = 0, value = 0;
      if (!ReadFlags(cell, flags, value)) return false;
      *table.GetValueW<u32>(pos) = flags;
      const int at = table.Find<u32>(HS("FlagsValue"));
      if (at >= 0) *table.GetValueW<u32>(u32(at)) = value;
      continue;
    }
    if (name == HS("FlagsValue")) continue;
    resLock cell = dict.DictFind(name);
    if (!cell.IsValid() && name == HS("Groups")) cell = dict.DictFind(HS("Group"));
    if (!ReadParam(scene, table, pos, cell, depth)) return false;
  }
  return true;
}

HS ListKind(const HS& kind) {
  static const char* const kLists[][2] = {{"SetAnimationList", "SetAnimation"},
                                          {"LoadGroupList", "LoadGroup"},
                                          {"UnloadGroupList", "UnloadGroup"},
                                          {"SetFlagsList", "SetFlags"}};
  for (const auto& l : kLists)
    if (kind == HS(l[0])) return HS(l[1]);
  return kind;
}

bool LoadParamsAt(CScene* scene, const HS& kindName, const resLock& params, CScnActionInstance& instance,
                  u32 depth) {
  const HS kind = ListKind(kindName);
  CManager* manager = CManager::Get();
  CScnAction::TConstRef action = manager ? manager->FindAction(kind) : MakeBuiltInAction(kind);
  bool ok = true;
  if (!action) {
    instance.mAction.reset();
    instance.mParams = CPropTable();
    ok = !params.IsValid() || CPropTable::LoadFromRes(instance.mParams, params) != 0;
  } else {
    instance.mAction = action;
    instance.mParams = action->GetParameters().Clone();
    if (IsDict(params)) {
      ok = ReadParamDict(scene, params, instance, depth);
    } else if (IsArray(params)) {
      // The array fills the first parameter, which must be a list of ids or of events.
      CPropTable& table = instance.mParams;
      if (table.Size() > 0 && table.GetValue<TNames>(0)) ok = ReadNames(params, *table.GetValueW<TNames>(0));
      else if (table.Size() > 0 && table.GetValue<TScnEvents>(0))
        ok = ReadEvents(scene, params, *table.GetValueW<TScnEvents>(0), depth);
      else ok = false;
    }
  }
  instance.mEndWithReference = true;
  if (IsDict(params)) {
    const resLock end = params.DictFind(HS("EndWithReference"));
    if (end.IsValid()) instance.mEndWithReference = desc::UIntOr(end, 0) == 1;
  }
  return ok;
}

// A content hash of an instance: equal instances hash alike, so a re-read pairs actions in
// n log n instead of comparing every pair.
u32 Mix(u32 h, u32 v) { return (h ^ v) * 16777619u; }

u32 HashInstance(const CScnActionInstance& a);

u32 HashValue(const CPropTable& t, u32 pos) {
  if (const TNames* v = t.GetValue<TNames>(pos)) {
    u32 h = 2166136261u;
    for (const HS& n : *v) h = Mix(h, n.GetHash());
    return h;
  }
  if (const TScnEvents* v = t.GetValue<TScnEvents>(pos)) {
    u32 h = 2166136261u;
    for (const CScnEvent::TRef& e : *v)
      h = e ? Mix(Mix(Mix(h, u32(e->mTime)), u32(e->mSlotMask)), HashInstance(*e)) : Mix(h, 0);
    return h;
  }
  if (const HS* v = t.GetValue<HS>(pos)) return v->GetHash();
  if (const CScnAnimEntity* v = t.GetValue<CScnAnimEntity>(pos)) return Mix(v->mName.GetHash(), u32(v->mKind));
  const CPropType* type = t.GetType(pos);
  const u8* bytes = static_cast<const u8*>(t.GetValuePtr(pos));
  u32 h = 2166136261u;
  for (u32 i = 0; bytes && type && i < type->GetSize(); ++i) h = Mix(h, bytes[i]);
  return h;
}

u32 HashInstance(const CScnActionInstance& a) {
  u32 h = Mix(2166136261u, a.mAction ? a.mAction->GetName().GetHash() : 0);
  // Order-free over the keys, as equality is.
  u32 sum = 0;
  for (u32 i = 0; i < a.mParams.Size(); ++i) sum += Mix(a.mParams.GetName(i).GetHash(), HashValue(a.mParams, i));
  return Mix(Mix(h, sum), a.mParams.Size());
}

struct TKeyed {
  u32 hash;
  u32 index;
  bool operator<(const TKeyed& o) const { return hash < o.hash || (hash == o.hash && index < o.index); }
};

dtl::vector<TKeyed> Keyed(const TScnInstances& set) {
  dtl::vector<TKeyed> keyed;
  keyed.reserve(set.size());
  for (u32 i = 0; i < set.size(); ++i) keyed.push_back(TKeyed{HashInstance(*set[i]), i});
  std::sort(keyed.begin(), keyed.end());
  return keyed;
}

bool Contains(const dtl::vector<TKeyed>& keyed, const TScnInstances& set, const CScnActionInstance& a) {
  const u32 h = HashInstance(a);
  auto it = std::lower_bound(keyed.begin(), keyed.end(), TKeyed{h, 0});
  for (; it != keyed.end() && it->hash == h; ++it)
    if (*set[it->index] == a) return true;
  return false;
}

}  // namespace

u32 ParseAnimTypes(const resLock& types) {
  if (!IsArray(types)) return 3;
  u32 mask = 0;
  for (u32 i = 0; i < types.GetSize(); ++i) {
    HS name;
    if (!ReadId(types.Item(i), name)) continue;
    if (name == HS("Hierarchy")) mask |= 1;
    else if (name == HS("Property")) mask |= 2;
  }
  return mask;
}

bool LoadAnimEntity(const resLock& value, CScnAnimEntity& entity) {
  HS name;
  if (ReadId(value, name)) {
    if (name.IsEmpty()) return false;
    entity = CScnAnimEntity{name, CScnAnimEntity::kGroup};
    return true;
  }
  if (!IsDict(value)) return false;
  HS group, camera;
  ReadId(value.DictFind(HS("Group")), group);
  ReadId(value.DictFind(HS("Camera")), camera);
  if (group.IsEmpty() == camera.IsEmpty()) return false;
  entity = group.IsEmpty() ? CScnAnimEntity{camera, CScnAnimEntity::kCamera} : CScnAnimEntity{group, CScnAnimEntity::kGroup};
  return true;
}

bool LoadActionParams(CScene* scene, const HS& kind, const resLock& params, CScnActionInstance& instance) {
  return LoadParamsAt(scene, kind, params, instance, 0);
}

bool LoadEventDesc(CScene* scene, const resLock& entry, CScnEvent& event) {
  return LoadEventAt(scene, entry, event, 0);
}

bool ParseActionList(CScene* scene, TScnInstances& out, const resLock& description) {
  if (!IsArray(description)) return false;
  for (u32 i = 0; i < description.GetSize(); ++i) {
    const resLock entry = description.Item(i);
    if (!IsDict(entry) || entry.GetSize() != 1 || entry.DictKey(0).GetType() != res::TYPE_ID) return false;
    HS kind = entry.DictKey(0).GetId();
    resLock params = entry.DictVal(0);
    if (kind == HS("CustomAction")) {
      if (!ReadId(desc::Find(params, HS("Name")), kind)) return false;
      params = desc::Find(params, HS("Params"));
    }
    bool each = IsArray(params) && params.GetSize() > 0;
    for (u32 k = 0; each && k < params.GetSize(); ++k) each = IsDict(params.Item(k));
    const u32 count = each ? params.GetSize() : 1;
    for (u32 k = 0; k < count; ++k) {
      CScnActionInstance::TRef instance(cfg::CreateObject<CScnActionInstance>(0));
      if (!instance || !out.push_back(instance)) return false;
      if (!LoadActionParams(scene, kind, each ? params.Item(k) : params, *instance)) return false;
    }
  }
  return true;
}

bool LoadActionList(const resLock& description, CScnActionList& list, const resLock& previous) {
  if (desc::SameContent(description, previous)) return true;
  TScnInstances now, before;
  bool ok = ParseActionList(list.GetScene(), now, description);
  if (ok && previous.IsValid()) ok = ParseActionList(list.GetScene(), before, previous);
  const dtl::vector<TKeyed> nowKeys = Keyed(now);
  // Actions the new description no longer has go (those of the previous one among them).
  for (u32 i = list.GetActionCount(); i-- > 0;) {
    const CScnActionInstance::TRef a = list.GetAction(i);
    if (!Contains(nowKeys, now, *a)) list.RemoveAction(i);
  }
  TScnInstances kept;
  for (u32 i = 0; i < list.GetActionCount(); ++i) kept.push_back(list.GetAction(i));
  const dtl::vector<TKeyed> keptKeys = Keyed(kept);
  for (const CScnActionInstance::TRef& n : now)
    if (!Contains(keptKeys, kept, *n)) list.AddAction(n);
  return ok;
}

bool LoadTriggerDesc(const resLock& description, CScnTrigger& trigger, const resLock& previous) {
  if (IsDict(description)) {
    return LoadActionList(description.DictFind(HS("Actions")), trigger, desc::Find(previous, HS("Actions")));
  }
  return LoadActionList(description, trigger, IsDict(previous) ? resLock() : previous);
}

bool LoadShotDesc(const resLock& description, CScnShot& shot, const resLock& previous, const qotTaskQueue&) {
  const bool actions =
      LoadActionList(desc::Find(description, HS("Actions")), shot, desc::Find(previous, HS("Actions")));
  CScnAnimEntity reference;
  const resLock ref = desc::Find(description, HS("ReferenceGroup"));
  const bool entity = !ref.IsValid() || LoadAnimEntity(ref, reference);
  shot.SetReference(entity ? reference : CScnAnimEntity());
  return actions && entity;
}

bool LoadSequenceDesc(const resLock& description, CScnSequence& sequence, const resLock& previous,
                      const qotTaskQueue& queue) {
  if (!IsDict(description)) return false;
  const bool playing = sequence.IsPlaying();
  const float speed = sequence.GetSpeed();
  HS current;
  s32 offset = 0;
  if (playing) {
    if (CScnShot* shot = sequence.GetShot(sequence.GetCurrent())) {
      current = shot->GetName();
      offset = shot->GetReferenceTime();
    }
    sequence.Stop(false);
    sequence.Invalidate();
  }
  const resLock shots = description.DictFind(HS("Shots"));
  desc::TDictIndex before(desc::Find(previous, HS("Shots")));
  bool ok = shots.IsValid() ? IsDict(shots) : true;
  for (u32 i = 0; ok && i < shots.GetSize(); ++i) {
    const resLock key = shots.DictKey(i);
    if (key.GetType() != res::TYPE_ID) {
      ok = false;
      break;
    }
    const HS name = key.GetId();
    s32 at = sequence.FindShot(name);
    CScnShot* shot = at >= 0 ? sequence.GetShot(u32(at)) : sequence.AddShot(name, CScnAnimEntity());
    if (!shot || !LoadShotDesc(shots.DictVal(i), *shot, before.Find(name), queue)) ok = false;
  }
  const resLock loop = description.DictFind(HS("Loop"));
  sequence.SetLoop(loop.IsValid() ? loop.AsBool(false) : false);
  if (playing) {
    const s32 at = current.IsEmpty() ? -1 : sequence.FindShot(current);
    s32 resume = 0;
    if (at >= 0) {
      // The offset is kept only when the animation did not move past it with the re-read.
      const CScnShot* shot = sequence.GetShot(u32(at));
      resume = shot && shot->GetReferenceTime() < offset ? offset : 0;
    }
    sequence.Play(speed, at >= 0 ? at : 0, at >= 0 ? resume : 0);
  }
  return ok;
}

}  // namespace qoz::gfx
