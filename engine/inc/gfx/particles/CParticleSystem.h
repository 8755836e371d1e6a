#pragma once
// The emitter and simulator behind a particle visual: the settings its description gives, sixteen
// pre-drawn variants of each property curve, the particle pool and the emission state. The scene
// steps it once per frame after every node has moved; its quads are built for each camera.
#include "gfx/particles/CParticlePool.h"
#include "gfx/particles/RangedValue.h"
#include "numeric/GMat.h"
#include "qot/dtl/CRefPtr.h"

namespace qoz::gfx {

// Where BuildVertices writes: one element per vertex of each stream (stride bytes apart) and 16-bit
// indices, which hold baseVertex + the particle's vertex numbers.
struct TParticleStreams {
  u8* position = nullptr;
  u32 positionStride = 12;
  u8* color = nullptr;
  u32 colorStride = 4;
  u8* uv = nullptr;
  u32 uvStride = 8;
  u8* index = nullptr;
  u32 baseVertex = 0;
  // Room of the streams: particles past it are not written.
  u32 vertexCapacity = 0;
  u32 indexCapacity = 0;
};

class CParticleSystem : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CParticleSystem>;
  static constexpr u32 kVariants = 16;
  // Four vertices a particle must stay within 16-bit indices.
  static constexpr u32 kMaxParticles = 16384;
  // A frame number is the top 16 bits of a 16.16 sprite frame, so a sheet holds at most this many
  // cells (in any shape: a long strip is as good as a square); the grid held per system stays small.
  static constexpr u32 kMaxSpriteCells = 65536;
  // Bounds on the work of one step whatever the data says: emissions per step and prewarm steps.
  // One step never places more than a full pool, so a pool's worth of rounds keeps every burst; past
  // kBusyEmissionsPerStep rounds a full pool ends the step's emission (the rounds left place nothing).
  static constexpr u32 kMaxEmissionsPerStep = kMaxParticles;
  static constexpr u32 kBusyEmissionsPerStep = 1024;
  // Prewarm runs at least this many steps (60 s), and longer while its work stays within the work of
  // that many steps over a full pool: a small, slow emitter may prewarm for an hour.
  static constexpr u32 kMaxPrewarmSteps = 1800;
  static constexpr u64 kPrewarmWork = u64(kMaxPrewarmSteps) * kMaxParticles;
  enum ELimit : u32 { kLimitNone = 0, kLimitTime = 1, kLimitCount = 2 };

  // Everything a description sets; copied whole by CopySettings.
  struct TSettings {
    float mScale = 1.0f;
    float mGravity = 0.0f;
    bool mRelativeToParent = true;
    bool mEmitterAlign2Cam = false;
    bool mParticleAlign2Cam = true;
    bool mRadial = false;
    bool mEmitting = true;
    float mEmissionsPerSecond = 0.0f;
    u32 mParticlesPerEmission[2] = {0, 0};
    GVec3<float> mAreaMin{0, 0, 0};
    GVec3<float> mAreaMax{1, 1, 1};
    float mRadialArea[2] = {0, 0};
    u32 mLimitMode = kLimitNone;
    float mMaxElapsedTime = 0.0f;
    u32 mMaxEmitted = 0;
    bool mLoop = false;
    float mLoopDelay = 0.0f;
    float mStartWait = 0.0f;
    float mStartTimeOffset = 0.0f;
    bool mSparks = false;
    float mSparkLength = 0.0f;
    bool mSparkSpeedDependant = false;
    u32 mSpriteColumns = 1;
    u32 mSpriteRows = 1;
    float mSpriteFramerate = 0.0f;
    bool mRandomInitialSprite = false;
    bool mSpriteRepetitions = true;
    bool mFlipU = false;
    bool mFlipV = false;
    float mLifetime[2] = {0, 0};
    float mStartSpeed[2] = {0, 0};
    GVec3<float> mRotatedDirection{0, 0, 1};
    GVec3<float> mDirection{0, 0, 1};
    float mDirRand[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    float mExpansiveSpeed[2] = {0, 0};
    float mAngularSpeed[2] = {0, 0};
    CRangedValue<float> mSizeX, mSizeY;
    CRangedValue<GColor<float>> mColor;
    CRangedValue<float> mAlpha, mAcceleration, mRotationSpeed;
    // Quaternion (x, y, z, w).
    GVec4<float> mRotation{0, 0, 0, 1};
  };

  CParticleSystem();
  ~CParticleSystem() override;

  // One simulation step with the owner's world matrix; true.
  bool Step(float dt, const GMat3x4<float>& world);
  void Restart();
  void CopySettings(const CParticleSystem& other);
  void InitVariants();
  // 4n vertices and 6n indices for the n live particles in drawing order; view: the camera's view
  // matrix (rows 0 and 1 its right and up axes); frontFace 1 counter-clockwise, 0 clockwise.
  bool BuildVertices(const TParticleStreams& streams, const GMat3x4<float>& view, s32 frontFace);

  // Setters of the description reader: they clamp and derive as the simulation needs.
  void SetSizeX(unsigned count, const float (&ranges)[8]);
  void SetSizeY(unsigned count, const float (&ranges)[8]);
  void SetColor(unsigned count, const GColor<float> (&ranges)[8]);
  void SetAlpha(unsigned count, const float (&ranges)[8]);
  void SetAcceleration(unsigned count, const float (&ranges)[8]);
  void SetRotationSpeed(unsigned count, const float (&ranges)[8]);
  // Degrees in, radians kept.
  void SetDirRand(unsigned axis, float minDegrees, float maxDegrees);
  void SetEmissionsPerSecond(float value);
  void SetLimitNone() { mSet.mLimitMode = kLimitNone; }
  void SetLimitByTime(float seconds, bool keep);
  void SetLimitByCount(u32 count, bool keep);
  void SetSparks(bool on, float length, bool fixed);
  void SetNumSprites(u32 columns, u32 rows);
  void SetLifetime(float min, float max);
  void SetStartSpeed(float min, float max);
  void SetDirection(const GVec3<float>& direction);
  void SetRotation(const GVec4<float>& rotation);
  void SetFlip(bool u, bool v);
  // Capped at kMaxParticles.
  void SetMaxParticles(u32 capacity);
  void SetSortType(u32 type) { mPool.SetSortType(type); }
  void SetEmitting(bool on) { mSet.mEmitting = on; }
  void SetLoop(bool on, float delay) {
    mSet.mLoop = on;
    mSet.mLoopDelay = delay;
  }

  // Plain fields without derived state.
  TSettings& Settings() { return mSet; }
  const TSettings& GetSettings() const { return mSet; }
  CParticlePool& GetPool() { return mPool; }
  const CParticlePool& GetPool() const { return mPool; }
  bool IsAlive() const { return mSet.mLoop || mPool.GetCount() > 0; }

  const CInterpolableProperty<float>& GetSizeXVariant(u32 v) const { return mSizeXVar[v & 15]; }
  const CInterpolableProperty<GColor<float>>& GetColorVariant(u32 v) const { return mColorVar[v & 15]; }
  const GVec3<float>& GetBoxMin() const { return mBoxMin; }
  const GVec3<float>& GetBoxMax() const { return mBoxMax; }
  const GVec3<float>& GetSphereCentre() const { return mSphereCentre; }
  float GetSphereRadius() const { return mSphereRadius; }
  const GMat3x4<float>& GetMatrix() const { return mMatrix; }
  const GVec3<float>& GetEmitterPos() const { return mEmitterPos; }
  u32 GetEmitted() const { return mEmitted; }
  float GetElapsed() const { return mElapsed; }
  float GetStartTimer() const { return mStartTimer; }
  bool IsPrewarmed() const { return mPrewarmed; }
  const u8* GetCornerOrder() const { return mCornerOrder; }
  const GVec2<float>* GetUVGrid() const { return mUVGrid.data(); }
  float GetBoundsMargin() const { return mBoundsMargin; }
  // The shared variant counter; tests set it to make a run reproducible.
  static void SetVariantCounter(u8 value);

 private:
  void StepOnce(float dt, const GMat3x4<float>& world);
  void Emit(float period);
  void Simulate(float dt);
  void RebuildUVGrid();
  void UpdateCornerOrder();
  void UpdateBoundsMargin();
  void UpdateRotatedDirection();
  void RadialOffset(float angle, float radius, GVec3<float>& out) const;
  void RebuildCornerTable(const GVec3<float>& u, const GVec3<float>& v);

  TSettings mSet;
  CParticlePool mPool;
  CInterpolableProperty<float> mSizeXVar[kVariants], mSizeYVar[kVariants], mAlphaVar[kVariants];
  CInterpolableProperty<float> mAccelerationVar[kVariants], mRotationSpeedVar[kVariants];
  CInterpolableProperty<GColor<float>> mColorVar[kVariants];

  float mLoopTimer = 0.0f, mEmitTimer = 0.0f, mStartTimer = 0.0f;
  float mElapsed = 0.0f;
  u32 mEmitted = 0;
  u32 mShuffleOffset = 0, mShuffleCounter = 0;
  bool mPrewarmed = false;
  dtl::svector<GVec2<float>> mUVGrid;
  dtl::svector<GVec3<float>> mCornerTable;
  GVec3<float> mCornerAxes[2];
  float mBoundsMargin = 0.0f;
  u8 mCornerOrder[4] = {0, 1, 2, 3};
  GVec3<float> mAxisU{1, 0, 0}, mAxisV{0, 1, 0};
  // The emission box as turned by the rotation at the last step.
  GVec3<float> mBoxCorner[2];
  GVec3<float> mBoxMin{1, 1, 1}, mBoxMax{-1, -1, -1};
  GVec3<float> mSphereCentre{0, 0, 0};
  float mSphereRadius = 0.0f;
  GMat3x4<float> mMatrix = GMat3x4<float>::Identity();
  GVec3<float> mEmitterPos{0, 0, 0};
};

}  // namespace qoz::gfx
