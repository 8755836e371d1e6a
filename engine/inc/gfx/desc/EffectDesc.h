#pragma once
// The descriptions of the effect visuals, each after the common head ("type" and "Materials"):
//   tail:   { .type visTail .tailLength 15 .tailWidth 0.1 .fadeOut -1 .fadeRange 0
//             .minRange [ 0 0 0 ] .maxRange [ 0 0 0 ] }
//   trace:  { .type visTRACE .trace { .width 0.2 .length 0.5 .offset [ 0 0 ] .speed 5 .color [ 1 1 1 1 ]
//                                     .visible 0.5 .max_traces 10 .life_time 300 } }   (life_time in ms)
//   ray:    { .type visRay .SegmentCount 100 .MeshComplexity 1 .MeshType Planes .RayWidth 0.25 .RayLength 1
//             .RayColor [ 1 1 1 1 ] .UVScaleX 1 .UVRaySize 1 .NoiseTexelVariation 1 .UVVelocity 1
//             .NoiseVelocity 1 .NoiseOffset 0 .Frequency 8 .Amplitude 1 .Velocity 1 .Aligned2Camera 1 .Angle 0 }
//           (a missing ray key keeps the visual's current value)
//   bone tail: { .type visBoneTail .tailMaxSamples 15 .tailDuration 1 .tailBones [ hand_r blade_tip ] }
//   lens flare: { .type visLENSFLARE .fadeInTime 1 .fadeOutTime 1 .useHorizontalSize 0 .size [ 1 1 1 ]
//                 .atlas_reference [ 256 128 ] .atlas_textures [ { .origin [ 0 0 ] .size [ 64 32 ] } ]
//                 .flares [ { .pos 0.5 .size_x 0.2 .size_y 0.2 .color [ 1 1 1 1 ] .texture_index 0 } ] }
// A missing key takes its default; a value that is no finite number counts as missing.
#include "numeric/GColor.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/CEditResRef.h"
#include "res/resLock.h"

namespace qoz::gfx {

class CVisualBoneTail;
class CVisualLensFlare;
class CVisualRay;
class CVisualTail;
class CVisualTrace;

// What a "trace" dictionary sets on a tracer, in its order.
struct TTracerSettings {
  float mWidth = 0.2f;
  float mLength = 0.5f;
  float mOffset[2] = {0.0f, 0.0f};
  float mSpeed = 5.0f;
  GColor<float> mColor{1, 1, 1, 1};
  float mVisible = 0.5f;
  u32 mMaxTraces = 10;
  float mLifeTime = 0.3f;  // seconds
};

// False with more than one material (no tail key read then), or when the materials list fails.
bool LoadTailDesc(const resLock& description, CVisualTail& visual, const resLock& parent, const qotTaskQueue& queue);
bool LoadTraceDesc(const resLock& description, CVisualTrace& visual, const resLock& parent,
                   const qotTaskQueue& queue);
// The "trace" dictionary (or nothing: every default) into the settings; true.
bool LoadTraceSettings(const resLock& trace, TTracerSettings& settings);
bool SaveTraceDesc(const CVisualTrace& visual, res::CEditResRef& dict);
bool SaveTraceSettings(const TTracerSettings& settings, res::CEditResRef& trace);

// The materials list's result, or false when the visual's Init fails; the ray keys are applied either way.
bool LoadRayDesc(const resLock& description, CVisualRay& visual, const resLock& parent, const qotTaskQueue& queue);
// The header's result.
bool SaveRayDesc(const CVisualRay& visual, res::CEditResRef& dict);

// False without "tailBones" (no material read then), when the materials list fails or with more
// than one material.
bool LoadBoneTailDesc(const resLock& description, CVisualBoneTail& visual, const resLock& parent,
                      const qotTaskQueue& queue);

// False when the materials fail, with more than one material, when "atlas_textures" is no array or
// an entry lacks "origin" or "size" (the list ends there), or when a flare lacks one of its five
// keys (no later flare is added); a flare naming a section that does not exist is left out quietly.
bool LoadLensFlareDesc(const resLock& description, CVisualLensFlare& visual, const resLock& parent,
                       const qotTaskQueue& queue);
// The materials list's result.
bool SaveLensFlareDesc(const CVisualLensFlare& visual, res::CEditResRef& dict);

}  // namespace qoz::gfx
