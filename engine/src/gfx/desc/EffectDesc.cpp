#include "gfx/desc/EffectDesc.h"

#include "desc/DescValues.h"
#include "gfx/desc/MaterialDesc.h"
#include "gfx/visuals/CVisualBoneTail.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/CVisualRay.h"
#include "gfx/visuals/CVisualTail.h"
#include "gfx/visuals/CVisualTrace.h"

namespace qoz::gfx {

namespace {

using desc::Find;
using desc::FloatOr;
using desc::UIntOr;
using desc::Vec3Or;

const qot::HashStringConst kTailLength("tailLength"), kTailWidth("tailWidth"), kFadeOut("fadeOut"),
    kFadeRange("fadeRange"), kMinRange("minRange"), kMaxRange("maxRange");
const qot::HashStringConst kTrace("trace"), kWidth("width"), kLength("length"), kOffset("offset"), kSpeed("speed"),
    kColor("color"), kVisible("visible"), kMaxTraces("max_traces"), kLifeTime("life_time");
const qot::HashStringConst kSegmentCount("SegmentCount"), kMeshComplexity("MeshComplexity"), kMeshType("MeshType"),
    kRayWidth("RayWidth"), kRayLength("RayLength"), kRayColor("RayColor"), kAligned2Camera("Aligned2Camera"),
    kAngle("Angle");
const qot::HashStringConst kPlanes("Planes"), kRegularPolygon("RegularPolygon"), kInvalidType("InvalidType");
const qot::HashStringConst kWaveKeys[CVisualRay::kWaveCount] = {
    qot::HashStringConst("UVScaleX"),    qot::HashStringConst("UVRaySize"), qot::HashStringConst("NoiseTexelVariation"),
    qot::HashStringConst("UVVelocity"),  qot::HashStringConst("NoiseVelocity"), qot::HashStringConst("NoiseOffset"),
    qot::HashStringConst("Frequency"),   qot::HashStringConst("Amplitude"), qot::HashStringConst("Velocity")};
const qot::HashStringConst kTailMaxSamples("tailMaxSamples"), kTailDuration("tailDuration"), kTailBones("tailBones");
const qot::HashStringConst kFadeInTime("fadeInTime"), kFadeOutTime("fadeOutTime"),
    kUseHorizontalSize("useHorizontalSize"), kAtlasReference("atlas_reference"), kAtlasTextures("atlas_textures"),
    kFlares("flares"), kSize("size"), kOrigin("origin"), kPos("pos"), kSizeX("size_x"), kSizeY("size_y"),
    kTextureIndex("texture_index");

// Two finite numbers, else the defaults.
void PairOr(const resLock& cell, float (&out)[2]) {
  if (cell.GetType() != res::TYPE_ARRAY || cell.GetSize() != 2) return;
  float v[2];
  if (!desc::ReadFloat(cell.Item(0u), v[0]) || !desc::ReadFloat(cell.Item(1u), v[1])) return;
  out[0] = v[0], out[1] = v[1];
}

GColor<float> ColorOr(const resLock& cell, const GColor<float>& def) {
  float v[4];
  return desc::ReadFloats(cell, v, 4) ? GColor<float>(v[0], v[1], v[2], v[3]) : def;
}

bool BoolOr(const resLock& cell, bool def) {
  float v = 0.0f;
  return desc::ReadFloat(cell, v) ? v != 0.0f : def;
}

// Three numbers keep the alpha; four set it too.
GColor<float> RayColorOr(const resLock& cell, const GColor<float>& def) {
  float v[4];
  if (desc::ReadFloats(cell, v, 4)) return GColor<float>(v[0], v[1], v[2], v[3]);
  if (desc::ReadFloats(cell, v, 3)) return GColor<float>(v[0], v[1], v[2], def.a);
  return def;
}

bool ReadPair(const resLock& cell, GVec2<float>& out) {
  float v[2] = {0, 0};
  if (cell.GetType() != res::TYPE_ARRAY || cell.GetSize() != 2) return false;
  if (!desc::ReadFloat(cell.Item(0u), v[0]) || !desc::ReadFloat(cell.Item(1u), v[1])) return false;
  out = GVec2<float>(v[0], v[1]);
  return true;
}

// An unsigned value of a pixel count: truncated, negative 0.
u32 Pixels(float v) { return v <= 0.0f ? 0u : (v >= 4294967040.0f ? 4294967040u : u32(v)); }

// One flare entry: every key present as a finite number (the colour as four).
bool ReadFlare(const resLock& entry, float& pos, GVec2<float>& size, GColor<float>& color, u32& section) {
  if (entry.GetType() != res::TYPE_DICT) return false;
  const resLock index = entry.DictFind(kTextureIndex.Get());
  float v[4];
  if (!desc::ReadFloat(entry.DictFind(kPos.Get()), pos) || !desc::ReadFloat(entry.DictFind(kSizeX.Get()), size.x) ||
      !desc::ReadFloat(entry.DictFind(kSizeY.Get()), size.y) || !desc::ReadFloats(entry.DictFind(kColor.Get()), v, 4) ||
      !desc::IsNumber(index))
    return false;
  color = GColor<float>(v[0], v[1], v[2], v[3]);
  // A negative index names no section (as the unsigned it stands for, it is past them all).
  float at = 0.0f;
  section = desc::ReadFloat(index, at) && at < 0.0f ? 0xFFFFFFFFu : UIntOr(index, 0xFFFFFFFFu);
  return true;
}

}  // namespace

bool LoadTailDesc(const resLock& description, CVisualTail& visual, const resLock& parent, const qotTaskQueue& queue) {
  bool read = false;
  if (visual.Init(0)) read = LoadVisualMaterials(description, visual, parent, queue);
  if (visual.GetMaterialCount() > 1) return false;
  visual.SetLength(UIntOr(Find(description, kTailLength.Get()), 15));
  visual.SetWidth(FloatOr(Find(description, kTailWidth.Get()), 0.1f));
  visual.SetFadeOut(FloatOr(Find(description, kFadeOut.Get()), -1.0f));
  visual.SetFadeRange(FloatOr(Find(description, kFadeRange.Get()), 0.0f));
  visual.SetRangeMin(Vec3Or(Find(description, kMinRange.Get()), GVec3<float>(0, 0, 0)));
  visual.SetRangeMax(Vec3Or(Find(description, kMaxRange.Get()), GVec3<float>(0, 0, 0)));
  return read;
}

bool LoadTraceSettings(const resLock& trace, TTracerSettings& s) {
  s = TTracerSettings();
  s.mWidth = FloatOr(Find(trace, kWidth.Get()), s.mWidth);
  s.mLength = FloatOr(Find(trace, kLength.Get()), s.mLength);
  PairOr(Find(trace, kOffset.Get()), s.mOffset);
  s.mSpeed = FloatOr(Find(trace, kSpeed.Get()), s.mSpeed);
  s.mColor = ColorOr(Find(trace, kColor.Get()), s.mColor);
  s.mVisible = FloatOr(Find(trace, kVisible.Get()), s.mVisible);
  s.mMaxTraces = UIntOr(Find(trace, kMaxTraces.Get()), s.mMaxTraces);
  s.mLifeTime = FloatOr(Find(trace, kLifeTime.Get()), 300.0f) / 1000.0f;
  return true;
}

bool LoadTraceDesc(const resLock& description, CVisualTrace& visual, const resLock& parent,
                   const qotTaskQueue& queue) {
  if (!visual.Init(0) || !LoadVisualMaterials(description, visual, parent, queue)) return false;
  CTracer* tracer = visual.GetTracer();
  if (!tracer) return false;
  TTracerSettings s;
  LoadTraceSettings(Find(description, kTrace.Get()), s);
  tracer->mWidth = s.mWidth;
  tracer->mLength = s.mLength;
  tracer->mOffset[0] = s.mOffset[0], tracer->mOffset[1] = s.mOffset[1];
  tracer->mSpeed = s.mSpeed;
  tracer->SetColor(s.mColor);
  tracer->mVisibleChance = s.mVisible;
  tracer->SetMaxTraces(s.mMaxTraces);
  tracer->mLifeTime = s.mLifeTime;
  return true;
}

bool SaveTraceSettings(const TTracerSettings& s, res::CEditResRef& trace) {
  trace.AddPair(kWidth.Get(), s.mWidth);
  trace.AddPair(kLength.Get(), s.mLength);
  desc::AddFloats(trace, kOffset.Get(), s.mOffset, 2);
  trace.AddPair(kSpeed.Get(), s.mSpeed);
  const float c[4] = {s.mColor.r, s.mColor.g, s.mColor.b, s.mColor.a};
  desc::AddFloats(trace, kColor.Get(), c, 4);
  trace.AddPair(kVisible.Get(), s.mVisible);
  trace.AddPair(kMaxTraces.Get(), s32(s.mMaxTraces));
  trace.AddPair(kLifeTime.Get(), s.mLifeTime * 1000.0f);
  return true;
}

bool SaveTraceDesc(const CVisualTrace& visual, res::CEditResRef& dict) {
  const bool header = SaveVisualHeader(visual, dict);
  const auto added = dict.AddPair(kTrace.Get(), res::TYPE_DICT);
  if (!header || !added.ok) return false;
  const CTracer* tracer = visual.GetTracer();
  if (!tracer) return false;
  TTracerSettings s;
  s.mWidth = tracer->mWidth;
  s.mLength = tracer->mLength;
  s.mOffset[0] = tracer->mOffset[0], s.mOffset[1] = tracer->mOffset[1];
  s.mSpeed = tracer->mSpeed;
  s.mColor = GColor<float>(float(tracer->mColor[0]) / 255.0f, float(tracer->mColor[1]) / 255.0f,
                           float(tracer->mColor[2]) / 255.0f, float(tracer->mColor[3]) / 255.0f);
  s.mVisible = tracer->mVisibleChance;
  s.mMaxTraces = tracer->GetMaxTraces();
  s.mLifeTime = tracer->mLifeTime;
  res::CEditResRef trace = added.value;
  return SaveTraceSettings(s, trace);
}

bool LoadRayDesc(const resLock& description, CVisualRay& visual, const resLock& parent, const qotTaskQueue& queue) {
  bool read = false;
  if (visual.Init(0)) read = LoadVisualMaterials(description, visual, parent, queue);
  visual.SetSegmentCount(UIntOr(Find(description, kSegmentCount.Get()), visual.GetSegmentCount()));
  visual.SetMeshComplexity(UIntOr(Find(description, kMeshComplexity.Get()), visual.GetMeshComplexity()));
  const resLock type = Find(description, kMeshType.Get());
  if (type.GetType() == res::TYPE_ID) {
    const qot::HashStringNS name = type.GetId();
    visual.SetMeshType(name == kPlanes.Get() ? CVisualRay::kPlanes
                                             : (name == kRegularPolygon.Get() ? CVisualRay::kRegularPolygon
                                                                              : CVisualRay::kInvalidType));
  }
  visual.SetRayWidth(FloatOr(Find(description, kRayWidth.Get()), visual.GetRayWidth()));
  visual.SetRayLength(FloatOr(Find(description, kRayLength.Get()), visual.GetRayLength()));
  visual.SetRayColor(RayColorOr(Find(description, kRayColor.Get()), visual.GetRayColor()));
  float* wave = visual.GetWaveSettings();
  for (u32 k = 0; k < CVisualRay::kWaveCount; ++k) wave[k] = FloatOr(Find(description, kWaveKeys[k].Get()), wave[k]);
  visual.SetRayLength(visual.GetRayLength());
  visual.SetAligned2Camera(BoolOr(Find(description, kAligned2Camera.Get()), visual.IsAligned2Camera()));
  visual.SetAngle(FloatOr(Find(description, kAngle.Get()), visual.GetAngle()));
  return read;
}

bool SaveRayDesc(const CVisualRay& visual, res::CEditResRef& dict) {
  const bool header = SaveVisualHeader(visual, dict);
  dict.AddPair(kSegmentCount.Get(), s32(visual.GetSegmentCount() > 0x7FFFFFFFu ? 0x7FFFFFFFu : visual.GetSegmentCount()));
  const u32 type = visual.GetMeshType();
  dict.AddPair(kMeshType.Get(), type == CVisualRay::kPlanes ? kPlanes.Get()
                                : (type == CVisualRay::kRegularPolygon ? kRegularPolygon.Get() : kInvalidType.Get()));
  dict.AddPair(kMeshComplexity.Get(),
               s32(visual.GetMeshComplexity() > 0x7FFFFFFFu ? 0x7FFFFFFFu : visual.GetMeshComplexity()));
  dict.AddPair(kRayWidth.Get(), visual.GetRayWidth());
  dict.AddPair(kRayLength.Get(), visual.GetRayLength());
  const GColor<float>& c = visual.GetRayColor();
  const float colour[4] = {c.r, c.g, c.b, c.a};
  desc::AddFloats(dict, kRayColor.Get(), colour, 4);
  for (u32 k = 0; k < CVisualRay::kWaveCount; ++k) dict.AddPair(kWaveKeys[k].Get(), visual.GetWaveSettings()[k]);
  dict.AddPair(kAligned2Camera.Get(), s32(visual.IsAligned2Camera() ? 1 : 0));
  dict.AddPair(kAngle.Get(), visual.GetAngle());
  return header;
}

bool LoadBoneTailDesc(const resLock& description, CVisualBoneTail& visual, const resLock& parent,
                      const qotTaskQueue& queue) {
  // Read again in place (a reloaded scene), the description's bones replace the ones there were.
  visual.ClearBones();
  visual.SetMaxSamples(UIntOr(Find(description, kTailMaxSamples.Get()), 15));
  visual.SetDuration(FloatOr(Find(description, kTailDuration.Get()), 1.0f));
  const resLock bones = Find(description, kTailBones.Get());
  if (!bones.IsValid()) return false;
  bool read = bones.GetType() == res::TYPE_ARRAY;
  if (read) {
    visual.Reserve(bones.GetSize());
    for (u32 i = 0; i < bones.GetSize(); ++i) {
      const qot::HashStringNS name = bones.Item(i).AsId(qot::HashStringNS());
      // A bone past what the rings may hold is not followed, and the read says so.
      if (!name.IsEmpty() && !visual.AddBone(name)) read = false;
    }
  }
  bool materials = false;
  if (visual.Init(0)) materials = LoadVisualMaterials(description, visual, parent, queue);
  return read && materials && visual.GetMaterialCount() <= 1;
}

bool LoadLensFlareDesc(const resLock& description, CVisualLensFlare& visual, const resLock& parent,
                       const qotTaskQueue& queue) {
  bool result = false;
  if (visual.Init(0)) result = LoadVisualMaterials(description, visual, parent, queue);
  result = result && visual.GetMaterialCount() <= 1;
  // Read again in place (a reloaded scene), the description's atlas and flares replace the old ones.
  visual.ClearFlares();
  visual.SetFadeInTime(FloatOr(Find(description, kFadeInTime.Get()), 1.0f));
  visual.SetFadeOutTime(FloatOr(Find(description, kFadeOutTime.Get()), 1.0f));
  visual.SetUseHorizontalSize(BoolOr(Find(description, kUseHorizontalSize.Get()), false));
  GVec2<float> reference;
  if (ReadPair(Find(description, kAtlasReference.Get()), reference)) {
    visual.SetAtlasReference(Pixels(reference.x), Pixels(reference.y));
    const resLock atlas = Find(description, kAtlasTextures.Get());
    if (atlas.IsValid()) {
      // A failed read before stays failed: an array of sections does not make it a success.
      result = result && atlas.GetType() == res::TYPE_ARRAY;
      for (u32 i = 0; result && i < atlas.GetSize(); ++i) {
        const resLock entry = atlas.Item(i);
        GVec2<float> origin, size;
        if (!ReadPair(Find(entry, kOrigin.Get()), origin) || !ReadPair(Find(entry, kSize.Get()), size) ||
            !visual.AddAtlasSection(origin, size))
          result = false;
      }
    }
  }
  const resLock flares = Find(description, kFlares.Get());
  if (flares.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < flares.GetSize(); ++i) {
      float pos = 0.0f;
      GVec2<float> size;
      GColor<float> color;
      u32 section = 0;
      if (!result || !ReadFlare(flares.Item(i), pos, size, color, section)) {
        result = false;
        continue;
      }
      // A flare naming no section is dropped quietly; one the visual cannot hold fails the read.
      if (section < visual.GetSectionCount() && !visual.AddFlare(pos, size, color, section)) result = false;
    }
  }
  const resLock size = Find(description, kSize.Get());
  float v[3];
  if (desc::ReadFloats(size, v, 3)) visual.SetSize(GVec3<float>(v[0], v[1], v[2]));
  return result;
}

bool SaveLensFlareDesc(const CVisualLensFlare& visual, res::CEditResRef& dict) {
  const bool header = SaveVisualHeader(visual, dict);
  const GVec3<float> size = visual.GetSize();
  desc::AddFloats(dict, kSize.Get(), &size.x, 3);
  const auto reference = dict.AddPair(kAtlasReference.Get(), res::TYPE_ARRAY);
  if (reference.ok) {
    res::CEditResRef r = reference.value;
    r.Add(s32(visual.GetAtlasWidth() > 0x7FFFFFFFu ? 0x7FFFFFFFu : visual.GetAtlasWidth()));
    r.Add(s32(visual.GetAtlasHeight() > 0x7FFFFFFFu ? 0x7FFFFFFFu : visual.GetAtlasHeight()));
  }
  dict.AddPair(kFadeInTime.Get(), visual.GetFadeInTime());
  dict.AddPair(kFadeOutTime.Get(), visual.GetFadeOutTime());
  dict.AddPair(kUseHorizontalSize.Get(), s32(visual.GetUseHorizontalSize() ? 1 : 0));
  const auto flares = dict.AddPair(kFlares.Get(), res::TYPE_ARRAY);
  const auto atlas = dict.AddPair(kAtlasTextures.Get(), res::TYPE_ARRAY);
  if (!flares.ok || !atlas.ok) return false;
  res::CEditResRef sections = atlas.value, entries = flares.value;
  const float w = float(visual.GetAtlasWidth()), h = float(visual.GetAtlasHeight());
  for (u32 i = 0; i < visual.GetSectionCount(); ++i) {
    const dtl::CRefPtr<CAtlasSection> s = visual.GetSection(i);
    const auto one = sections.Add(res::TYPE_DICT);
    if (!one.ok) return false;
    res::CEditResRef entry = one.element;
    const auto origin = entry.AddPair(kOrigin.Get(), res::TYPE_ARRAY);
    const auto extent = entry.AddPair(kSize.Get(), res::TYPE_ARRAY);
    if (!origin.ok || !extent.ok) return false;
    res::CEditResRef o = origin.value, e = extent.value;
    // Pixels back from the normalised values; the small rounding error of the division is not truncated away.
    o.Add(s32(Pixels(s->u * w + 0.001f))), o.Add(s32(Pixels(s->v * h + 0.001f)));
    e.Add(s32(Pixels(s->du * w + 0.001f))), e.Add(s32(Pixels(s->dv * h + 0.001f)));
  }
  for (u32 i = 0; i < visual.GetFlareCount(); ++i) {
    const dtl::CRefPtr<CFlare> f = visual.GetFlare(i);
    const auto one = entries.Add(res::TYPE_DICT);
    if (!one.ok) return false;
    res::CEditResRef entry = one.element;
    entry.AddPair(kPos.Get(), f->mPos);
    entry.AddPair(kSizeX.Get(), f->mSizeX);
    entry.AddPair(kSizeY.Get(), f->mSizeY);
    const float c[4] = {f->mColor.r, f->mColor.g, f->mColor.b, f->mColor.a};
    desc::AddFloats(entry, kColor.Get(), c, 4);
    entry.AddPair(kTextureIndex.Get(), s32(f->mSection));
  }
  return header;
}

}  // namespace qoz::gfx
