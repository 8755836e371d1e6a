#pragma once
// The lights that reach one scene object in the current frame: the dominant light, kept apart for
// the shaders to evaluate exactly, and every other light folded into nine spherical-harmonic
// coefficients per colour channel. Irradiance volumes always go into the harmonics.
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::gfx {

class CScnLight;
class CScnObj;

class CObjLightCache {
 public:
  static constexpr float kNoImportance = -3.4028235e38f;
  static constexpr float kDirectionalImportance = 3.4028235e38f;
  // The analytic lights' constant and linear band factors.
  static constexpr float kSH0 = 0.282095f;
  static constexpr float kSH1 = 0.488603f;

  explicit CObjLightCache(CScnObj* owner) : mOwner(owner) {}

  // A new frame: no lights, harmonics zero. The tetrahedron index stays, so the next walk through a
  // volume starts where the last one ended.
  void Reset(s32 stamp);
  void SetSH(const float (&sh)[27]);
  // Folds the light into the harmonics (clearing the dominant slot when it is that light).
  void AddLight(CScnLight* light);
  // Counts the light and keeps it as the dominant one when it matters more than the current one;
  // the one that loses is folded into the harmonics.
  void ConsiderLight(CScnLight* light);

  CScnLight* GetDominant() const { return mDominant; }
  float GetImportance() const { return mImportance; }
  CScnObj* GetOwner() const { return mOwner; }
  const float* GetSH() const { return mSH; }
  s32 GetStamp() const { return mStamp; }
  u32 GetCount() const { return mCount; }
  s32 GetTetrahedron() const { return mTetrahedron; }
  // The object's lighting position: its frame's world position plus its bounding sphere's centre.
  GVec3<float> GetPosition() const;

 private:
  CScnLight* mDominant = nullptr;
  float mImportance = kNoImportance;
  CScnObj* mOwner;
  s32 mTetrahedron = 0;
  float mSH[27] = {};
  s32 mStamp = 0;
  u8 mCount = 0;
};

}  // namespace qoz::gfx
