#include "gfx/desc/ParticleDesc.h"

#include "gfx/api/CVisualPS.h"
#include "gfx/desc/DescValues.h"
#include "gfx/desc/MaterialDesc.h"

namespace qoz::gfx {

namespace {

using TId = qot::HashStringNS;
using desc::Find;
using desc::FloatOr;
using C = GColor<float>;

const qot::HashStringConst kEmitter("emitter"), kParticles("particles"), kType("Type"), kRotation("Rotation"),
    kEmissions("emissions_per_second"), kPerEmission("particles_per_emission"), kAreaMin("emmision_area_min"),
    kAreaMax("emmision_area_max"), kRadArea("rad_emmision_area"), kEmitterAlign("EmitterAlign2Cam"),
    kParticleAlign("ParticleAlign2Cam"), kScale("Scale"), kRelative("RelativeToParent"), kLifetime("lifetime"),
    kStartSpeed("start_speed"), kAngular("angular_speed"), kExpansive("expansive_speed"), kDirection("direction"),
    kSize("size"), kSizeX("SizeX"), kSizeY("SizeY"), kColor("color"), kAlpha("alpha"), kAcceleration("acceleration"),
    kRotationSpeed("rotation_speed"), kValues("values"), kEnabled("Enabled"), kLimit("Emission_Limit"),
    kMaxTime("max_elapsed_time"), kMaxEmitted("max_emitted_particles"), kLoop("Loop"),
    kStartOffset("start_time_offset"), kStartWait("start_wait"), kSparks("Sparks"), kLength("Length"),
    kLengthMode("Length_Mode"), kMaxParticles("max_particles"), kGravity("gravity"), kSorting("sorting_type"),
    kNumSprites("num_sprites"), kFramerate("sprite_framerate"), kFlipH("flipUV_Horizontal"),
    kFlipV("flipUV_Vertical"), kRandomSprite("Random_Initial_Sprite"),
    kRandomRepeat("Random_Initial_Sprite_Repetitions"), kRadial("Radial"), kCubic("Cubic"), kFixed("Fixed"),
    kSpeedDependant("Speed_Dependant");
const qot::HashStringConst kDirRandX("dir_rand_x"), kDirRandY("dir_rand_y"), kDirRandZ("dir_rand_z");

using desc::UIntOr;
s32 IntOr(const resLock& cell, s32 def) {
  float v = 0.0f;
  if (!desc::ReadFloat(cell, v)) return def;
  if (cell.GetType() == res::TYPE_INT) return cell.AsInt(def);
  return v <= -2147483520.0f ? -2147483520 : (v >= 2147483520.0f ? 2147483520 : s32(v));
}
// Two finite numbers, else the defaults.
void PairOr(const resLock& cell, float (&out)[2], float a, float b) {
  out[0] = a, out[1] = b;
  if (cell.GetType() != res::TYPE_ARRAY || cell.GetSize() != 2) return;
  float v[2];
  if (!desc::ReadFloat(cell.Item(0u), v[0]) || !desc::ReadFloat(cell.Item(1u), v[1])) return;
  out[0] = v[0], out[1] = v[1];
}

bool ReadColor(const resLock& cell, C& out) {
  float v[3];
  if (!desc::ReadFloats(cell, v, 3)) return false;
  out = C(v[0], v[1], v[2], 1.0f);
  return true;
}

// The number of "Enabled" flags equal to 1 counted from the first; false unless three entries.
bool ReadEnabled(const resLock& curve, unsigned& count) {
  const resLock enabled = Find(curve, kEnabled.Get());
  if (enabled.GetType() != res::TYPE_ARRAY || enabled.GetSize() != 3) return false;
  count = 0;
  while (count < 3 && IntOr(enabled.Item(count), 0) == 1) ++count;
  return true;
}

template <class T>
bool LoadCurve(const resLock& dict, const TId& key, T (&ranges)[8], unsigned& count) {
  const resLock curve = Find(dict, key);
  if (curve.GetType() != res::TYPE_DICT) return false;
  const resLock values = curve.DictFind(kValues.Get());
  if (values.GetType() != res::TYPE_ARRAY || values.GetSize() != 4) return false;
  unsigned n = 0;
  if (!ReadEnabled(curve, n)) return false;
  for (u32 k = 0; k < 4; ++k) {
    const resLock entry = values.Item(k);
    T pair[2] = {T(), T()};
    if constexpr (std::is_same_v<T, C>) pair[0] = pair[1] = C(0, 0, 0, 1);
    if (entry.GetType() == res::TYPE_ARRAY && entry.GetSize() == 2) {
      bool ok;
      if constexpr (std::is_same_v<T, C>) ok = ReadColor(entry.Item(0u), pair[0]) && ReadColor(entry.Item(1u), pair[1]);
      else ok = desc::ReadFloat(entry.Item(0u), pair[0]) && desc::ReadFloat(entry.Item(1u), pair[1]);
      if (!ok) pair[0] = pair[1] = T();
      if constexpr (std::is_same_v<T, C>)
        if (!ok) pair[0] = pair[1] = C(0, 0, 0, 1);
    }
    ranges[k * 2] = pair[0];
    ranges[k * 2 + 1] = pair[1];
  }
  count = n;
  return true;
}

void AddPair(res::CEditResRef& d, const TId& key, float a, float b) {
  const float v[2] = {a, b};
  desc::AddFloats(d, key, v, 2);
}
void AddVec(res::CEditResRef& d, const TId& key, const GVec3<float>& p) {
  const float v[3] = {p.x, p.y, p.z};
  desc::AddFloats(d, key, v, 3);
}

template <class T>
void SaveCurve(unsigned count, const T (&ranges)[8], res::CEditResRef& dict) {
  const auto values = dict.AddPair(kValues.Get(), res::TYPE_ARRAY);
  if (values.ok) {
    res::CEditResRef list = values.value;
    for (u32 k = 0; k < 4; ++k) {
      const auto entry = list.Add(res::TYPE_ARRAY);
      if (!entry.ok) continue;
      res::CEditResRef pair = entry.element;
      for (u32 e = 0; e < 2; ++e) {
        const T& v = ranges[k * 2 + e];
        if constexpr (std::is_same_v<T, C>) {
          const auto colour = pair.Add(res::TYPE_ARRAY);
          if (!colour.ok) continue;
          res::CEditResRef rgb = colour.element;
          rgb.Add(v.r), rgb.Add(v.g), rgb.Add(v.b);
        } else {
          pair.Add(v);
        }
      }
    }
  }
  const auto enabled = dict.AddPair(kEnabled.Get(), res::TYPE_ARRAY);
  if (!enabled.ok) return;
  res::CEditResRef flags = enabled.value;
  for (unsigned k = 0; k < 3; ++k) flags.Add(s32(k < count ? 1 : 0));
}

template <class T>
void SaveNamedCurve(const TId& key, const CRangedValue<T>& value, res::CEditResRef& dict) {
  const auto added = dict.AddPair(key, res::TYPE_DICT);
  if (!added.ok) return;
  res::CEditResRef curve = added.value;
  unsigned count = 0;
  T ranges[8];
  value.GetRanges(count, ranges);
  SaveCurve(count, ranges, curve);
}

// The emitter and particle keys; false when "emitter" or "particles" is missing (step 8 follows).
bool ReadEmitter(const resLock& description, CParticleSystem& s, bool& curvesRead) {
  curvesRead = false;
  const resLock emitter = Find(description, kEmitter.Get());
  if (emitter.GetType() != res::TYPE_DICT) return false;
  CParticleSystem::TSettings& set = s.Settings();
  set.mRadial = emitter.DictFind(kType.Get()).AsId(kCubic.Get()) == kRadial.Get();
  const TQuat q = desc::QuatOr(emitter.DictFind(kRotation.Get()), TQuat());
  s.SetRotation(GVec4<float>(q.x, q.y, q.z, q.w));
  s.SetEmissionsPerSecond(FloatOr(emitter.DictFind(kEmissions.Get()), 1.0f));
  float pair[2];
  PairOr(emitter.DictFind(kPerEmission.Get()), pair, 1.0f, 1.0f);
  const u32 lo = pair[0] <= 0.0f ? 0u : (pair[0] >= 4294967040.0f ? 4294967040u : u32(pair[0]));
  const u32 hi = pair[1] <= 0.0f ? 0u : (pair[1] >= 4294967040.0f ? 4294967040u : u32(pair[1]));
  set.mParticlesPerEmission[0] = lo;
  set.mParticlesPerEmission[1] = hi < lo ? lo : hi;
  set.mAreaMin = desc::Vec3Or(emitter.DictFind(kAreaMin.Get()), GVec3<float>(0, 0, 0));
  set.mAreaMax = desc::Vec3Or(emitter.DictFind(kAreaMax.Get()), GVec3<float>(1, 1, 1));
  PairOr(emitter.DictFind(kRadArea.Get()), set.mRadialArea, 0.0f, 1.0f);
  set.mEmitterAlign2Cam = UIntOr(emitter.DictFind(kEmitterAlign.Get()), 0) == 1;
  set.mParticleAlign2Cam = UIntOr(emitter.DictFind(kParticleAlign.Get()), 1) == 1;

  const resLock particles = Find(emitter, kParticles.Get());
  if (particles.GetType() != res::TYPE_DICT) return false;
  set.mScale = FloatOr(particles.DictFind(kScale.Get()), 1.0f);
  set.mRelativeToParent = UIntOr(particles.DictFind(kRelative.Get()), 1) == 1;
  PairOr(particles.DictFind(kLifetime.Get()), pair, 4.0f, 5.0f);
  s.SetLifetime(pair[0], pair[1]);
  PairOr(particles.DictFind(kStartSpeed.Get()), pair, 1.0f, 1.0f);
  s.SetStartSpeed(pair[0], pair[1]);
  PairOr(particles.DictFind(kAngular.Get()), set.mAngularSpeed, 0.0f, 0.0f);
  PairOr(particles.DictFind(kExpansive.Get()), set.mExpansiveSpeed, 0.0f, 0.0f);
  s.SetDirection(desc::Vec3Or(particles.DictFind(kDirection.Get()), GVec3<float>(0, 0, 1)));
  const qot::HashStringConst* axes[3] = {&kDirRandX, &kDirRandY, &kDirRandZ};
  for (u32 k = 0; k < 3; ++k) {
    PairOr(particles.DictFind(axes[k]->Get()), pair, 0.0f, 0.0f);
    s.SetDirRand(k, pair[0], pair[1]);
  }

  // The first curve that does not read ends the reading; the setters after it get the data last read.
  float f[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  C c[8] = {C(0, 0, 0, 1), C(0, 0, 0, 1), C(0, 0, 0, 1), C(0, 0, 0, 1),
            C(0, 0, 0, 1), C(0, 0, 0, 1), C(0, 0, 0, 1), C(0, 0, 0, 1)};
  unsigned n = 0, nc = 0;
  bool reading = true;
  auto next = [&](const qot::HashStringConst& key) {
    if (reading && !LoadCurve(particles, key.Get(), f, n)) reading = false;
  };
  if (LoadCurve(particles, kSize.Get(), f, n)) {
    s.SetSizeX(n, f);
    s.SetSizeY(n, f);
  } else {
    next(kSizeX);
    s.SetSizeX(n, f);
    next(kSizeY);
    s.SetSizeY(n, f);
  }
  if (reading && !LoadCurve(particles, kColor.Get(), c, nc)) reading = false;
  s.SetColor(nc, c);
  next(kAlpha);
  s.SetAlpha(n, f);
  next(kAcceleration);
  s.SetAcceleration(n, f);
  next(kRotationSpeed);
  s.SetRotationSpeed(n, f);
  curvesRead = reading;
  return true;
}

void ReadTopLevel(const resLock& d, CParticleSystem& s) {
  CParticleSystem::TSettings& set = s.Settings();
  const resLock limit = d.DictFind(kLimit.Get());
  if (!limit.IsValid()) {
    s.SetLimitNone();
  } else {
    const resLock time = Find(limit, kMaxTime.Get());
    if (time.IsValid()) s.SetLimitByTime(FloatOr(time, 50.0f), false);
    else {
      const resLock count = Find(limit, kMaxEmitted.Get());
      s.SetLimitByCount(count.IsValid() ? UIntOr(count, 50) : 0u, false);
    }
  }
  const resLock loop = d.DictFind(kLoop.Get());
  s.SetLoop(loop.IsValid(), loop.IsValid() ? FloatOr(loop, 0.0f) : 0.0f);
  set.mStartTimeOffset = FloatOr(d.DictFind(kStartOffset.Get()), 0.0f);
  set.mStartWait = FloatOr(d.DictFind(kStartWait.Get()), 0.0f);
  const resLock sparks = d.DictFind(kSparks.Get());
  if (sparks.IsValid())
    s.SetSparks(true, FloatOr(Find(sparks, kLength.Get()), 0.0f),
                Find(sparks, kLengthMode.Get()).AsId(TId()) == kFixed.Get());
  else s.SetSparks(false, 0.0f, false);
  s.SetMaxParticles(UIntOr(d.DictFind(kMaxParticles.Get()), 50));
  set.mGravity = FloatOr(d.DictFind(kGravity.Get()), 0.0f);
  s.SetSortType(UIntOr(d.DictFind(kSorting.Get()), 0));
  float sprites[2];
  PairOr(d.DictFind(kNumSprites.Get()), sprites, 1.0f, 1.0f);
  s.SetNumSprites(sprites[0] <= 0.0f ? 0u : (sprites[0] >= 65536.0f ? 65536u : u32(sprites[0])),
                  sprites[1] <= 0.0f ? 0u : (sprites[1] >= 65536.0f ? 65536u : u32(sprites[1])));
  set.mSpriteFramerate = FloatOr(d.DictFind(kFramerate.Get()), 0.0f);
  set.mFlipU = IntOr(d.DictFind(kFlipH.Get()), 0) != 0;
  set.mFlipV = IntOr(d.DictFind(kFlipV.Get()), 0) != 0;
  set.mRandomInitialSprite = IntOr(d.DictFind(kRandomSprite.Get()), 0) != 0;
  set.mSpriteRepetitions = IntOr(d.DictFind(kRandomRepeat.Get()), 0) != 0;
}

}  // namespace

bool LoadRangedValueDesc(const resLock& dict, const TId& key, float (&ranges)[8], unsigned& count) {
  return LoadCurve(dict, key, ranges, count);
}

bool LoadRangedValueDesc(const resLock& dict, const TId& key, C (&ranges)[8], unsigned& count) {
  return LoadCurve(dict, key, ranges, count);
}

void SaveRangedValueDesc(unsigned count, const float (&ranges)[8], res::CEditResRef& dict) {
  SaveCurve(count, ranges, dict);
}

void SaveRangedValueDesc(unsigned count, const C (&ranges)[8], res::CEditResRef& dict) {
  SaveCurve(count, ranges, dict);
}

bool ReadParticleEmitterDesc(const resLock& description, CParticleSystem& system) {
  bool curves = false;
  if (!ReadEmitter(description, system, curves)) return false;
  if (curves) ReadTopLevel(description, system);
  system.SetFlip(system.GetSettings().mFlipU, system.GetSettings().mFlipV);
  system.InitVariants();
  return curves;
}

bool LoadParticleSystemDesc(const resLock& description, CVisualPS& visual, const resLock& parent,
                            const qotTaskQueue& queue) {
  if (visual.Init(0)) LoadVisualMaterials(description, visual, parent, queue);
  CParticleSystem* system = visual.GetSystem();
  if (!system) return false;
  ReadParticleEmitterDesc(description, *system);
  if (visual.GetMaterialCount() == 1) {
    system->Restart();
    visual.RefreshOwner();
  }
  return visual.GetMaterialCount() <= 1;
}

bool SaveParticleEmitterDesc(const CParticleSystem& system, res::CEditResRef& dict) {
  const CParticleSystem::TSettings& s = system.GetSettings();
  const auto e = dict.AddPair(kEmitter.Get(), res::TYPE_DICT);
  if (!e.ok) return false;
  res::CEditResRef emitter = e.value;
  emitter.AddPair(kType.Get(), s.mRadial ? kRadial.Get() : kCubic.Get());
  const float q[4] = {s.mRotation.x, s.mRotation.y, s.mRotation.z, s.mRotation.w};
  desc::AddFloats(emitter, kRotation.Get(), q, 4);
  emitter.AddPair(kEmissions.Get(), s.mEmissionsPerSecond);
  AddPair(emitter, kPerEmission.Get(), float(s.mParticlesPerEmission[0]), float(s.mParticlesPerEmission[1]));
  AddVec(emitter, kAreaMin.Get(), s.mAreaMin);
  AddVec(emitter, kAreaMax.Get(), s.mAreaMax);
  AddPair(emitter, kRadArea.Get(), s.mRadialArea[0], s.mRadialArea[1]);
  emitter.AddPair(kEmitterAlign.Get(), s32(s.mEmitterAlign2Cam ? 1 : 0));
  emitter.AddPair(kParticleAlign.Get(), s32(s.mParticleAlign2Cam ? 1 : 0));
  const auto p = emitter.AddPair(kParticles.Get(), res::TYPE_DICT);
  if (!p.ok) return false;
  res::CEditResRef particles = p.value;
  particles.AddPair(kScale.Get(), s.mScale);
  particles.AddPair(kRelative.Get(), s32(s.mRelativeToParent ? 1 : 0));
  AddPair(particles, kLifetime.Get(), s.mLifetime[0], s.mLifetime[1]);
  AddPair(particles, kStartSpeed.Get(), s.mStartSpeed[0], s.mStartSpeed[1]);
  AddPair(particles, kAngular.Get(), s.mAngularSpeed[0], s.mAngularSpeed[1]);
  AddPair(particles, kExpansive.Get(), s.mExpansiveSpeed[0], s.mExpansiveSpeed[1]);
  AddVec(particles, kDirection.Get(), s.mDirection);
  const qot::HashStringConst* axes[3] = {&kDirRandX, &kDirRandY, &kDirRandZ};
  constexpr float kDegrees = 180.0f / 3.14159265f;
  for (u32 k = 0; k < 3; ++k)
    AddPair(particles, axes[k]->Get(), s.mDirRand[k][0] * kDegrees, s.mDirRand[k][1] * kDegrees);
  SaveNamedCurve(kSizeX.Get(), s.mSizeX, particles);
  SaveNamedCurve(kSizeY.Get(), s.mSizeY, particles);
  SaveNamedCurve(kColor.Get(), s.mColor, particles);
  SaveNamedCurve(kAlpha.Get(), s.mAlpha, particles);
  SaveNamedCurve(kAcceleration.Get(), s.mAcceleration, particles);
  SaveNamedCurve(kRotationSpeed.Get(), s.mRotationSpeed, particles);

  if (s.mLimitMode == CParticleSystem::kLimitTime || s.mLimitMode == CParticleSystem::kLimitCount) {
    const auto l = dict.AddPair(kLimit.Get(), res::TYPE_DICT);
    if (l.ok) {
      res::CEditResRef limit = l.value;
      if (s.mLimitMode == CParticleSystem::kLimitTime) limit.AddPair(kMaxTime.Get(), s.mMaxElapsedTime);
      else limit.AddPair(kMaxEmitted.Get(), s32(s.mMaxEmitted > 0x7FFFFFFFu ? 0x7FFFFFFFu : s.mMaxEmitted));
    }
  }
  if (s.mLoop) dict.AddPair(kLoop.Get(), s.mLoopDelay);
  dict.AddPair(kStartOffset.Get(), s.mStartTimeOffset);
  dict.AddPair(kStartWait.Get(), s.mStartWait);
  if (s.mSparks) {
    const auto k = dict.AddPair(kSparks.Get(), res::TYPE_DICT);
    if (k.ok) {
      res::CEditResRef sparks = k.value;
      sparks.AddPair(kLength.Get(), s.mSparkLength);
      sparks.AddPair(kLengthMode.Get(), s.mSparkSpeedDependant ? kSpeedDependant.Get() : kFixed.Get());
    }
  }
  dict.AddPair(kMaxParticles.Get(), s32(system.GetPool().GetCapacity()));
  dict.AddPair(kGravity.Get(), s.mGravity);
  dict.AddPair(kSorting.Get(), s32(system.GetPool().GetSortType()));
  AddPair(dict, kNumSprites.Get(), float(s.mSpriteColumns), float(s.mSpriteRows));
  dict.AddPair(kFramerate.Get(), s.mSpriteFramerate);
  dict.AddPair(kFlipH.Get(), s32(s.mFlipU ? 1 : 0));
  dict.AddPair(kFlipV.Get(), s32(s.mFlipV ? 1 : 0));
  dict.AddPair(kRandomSprite.Get(), s32(s.mRandomInitialSprite ? 1 : 0));
  dict.AddPair(kRandomRepeat.Get(), s32(s.mSpriteRepetitions ? 1 : 0));
  return true;
}

bool SaveParticleSystemDesc(const CVisualPS& visual, res::CEditResRef& dict) {
  const bool header = SaveVisualHeader(visual, dict);
  if (const CParticleSystem* system = visual.GetSystem()) SaveParticleEmitterDesc(*system, dict);
  return header;
}

}  // namespace qoz::gfx
