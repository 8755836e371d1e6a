#pragma once
// A lens flare for a light source ("visLENSFLARE"): a row of textured quads cut from an atlas,
// placed on the screen along the line from the source's projected position through the screen's
// centre. It brightens and grows as the source nears the centre, vanishes when the game's
// visibility test says the source is hidden, and fades in and out when enabled and disabled.
#include "gfx/api/CVisualFactory.h"
#include "numeric/GColor.h"
#include "numeric/GVec.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"

namespace qoz::gfx {

// A part of the atlas, normalised to the atlas's reference size.
class CAtlasSection : public dtl::CRefCount {
 public:
  float u = 0, v = 0, du = 0, dv = 0;
  u32 mStamp = 0;
};

class CFlare : public dtl::CRefCount {
 public:
  // 0 at the source, 1 at the screen's centre, past 1 beyond it.
  float mPos = 0.0f;
  // Fractions of the reference screen size.
  float mSizeX = 0.0f, mSizeY = 0.0f;
  GColor<float> mColor{1, 1, 1, 1};
  u32 mSection = 0;
  u32 mStamp = 0;
};

class CVisualLensFlare : public CVisual {
 public:
  using TVisibilityTest = dtl::delegate<bool(GVec3<float> camera, GVec3<float> source)>;
  enum EFade : u32 { kSteady = 0, kFadingIn = 1, kFadingOut = 2 };
  static constexpr float kNoTest = 3.402823e38f;
  // Quads of four vertices within 16-bit indices (the graphics layer keeps index 0xFFFF free).
  static constexpr u32 kMaxFlares = 16383;

  CVisualLensFlare();
  ~CVisualLensFlare() override;
  int Init(u32 flags) override;
  int Update(float seconds) override;
  // Fades in or out; a fading-out flare stays enabled until its fade ends.
  void SetEnabled(bool on) override;
  TRef Clone() const override;
  qot::HashStringNS GetType() const override;
  const CVisualGeometry::TBox* GetBoundingBox() const override;
  const CVisualGeometry::TSphere* GetBoundingSphere() const override;
  void BuildGeometry(gal::CRenderTarget& target) override;

  // False (nothing added) without a reference size to divide by. The static quad data is rebuilt
  // once, at the next update or geometry build, however many sections and flares came before it.
  bool AddAtlasSection(const GVec2<float>& origin, const GVec2<float>& size);
  // False (nothing added) for a section index that is not below the section count.
  bool AddFlare(float pos, const GVec2<float>& size, const GColor<float>& color, u32 section);
  // No flares and no sections, as before a description is read.
  void ClearFlares();
  dtl::CRefPtr<CFlare> GetFlare(u32 i) const { return i < mFlares.size() ? mFlares[i] : dtl::CRefPtr<CFlare>(); }
  dtl::CRefPtr<CAtlasSection> GetSection(u32 i) const {
    return i < mSections.size() ? mSections[i] : dtl::CRefPtr<CAtlasSection>();
  }
  u32 GetFlareCount() const { return mFlares.size(); }
  u32 GetSectionCount() const { return mSections.size(); }
  void SetFadeInTime(float seconds) { mFadeIn = seconds; }
  void SetFadeOutTime(float seconds) { mFadeOut = seconds; }
  float GetFadeInTime() const { return mFadeIn; }
  float GetFadeOutTime() const { return mFadeOut; }
  void SetUseHorizontalSize(bool on) { mUseHorizontalSize = on; }
  bool GetUseHorizontalSize() const { return mUseHorizontalSize; }
  void SetAtlasReference(u32 width, u32 height) { mAtlasWidth = width, mAtlasHeight = height; }
  u32 GetAtlasWidth() const { return mAtlasWidth; }
  u32 GetAtlasHeight() const { return mAtlasHeight; }
  void SetSize(const GVec3<float>& size) { mSize = size; }
  const GVec3<float>& GetSize() const { return mSize; }
  void SetVisibilityTest(const TVisibilityTest& test, float interval);
  // The light the flare stands for, set for every flare of a group by the level (the sun's position
  // and a mode of the game's choosing). The drawing projects the owner's position and reads neither.
  void SetLight(const GVec3<float>& position, s32 mode) { mLightPosition = position, mLightMode = mode; }
  const GVec3<float>& GetLightPosition() const { return mLightPosition; }
  s32 GetLightMode() const { return mLightMode; }
  float GetVisibility() const { return mVisibility; }
  float GetFade() const { return mFade; }
  u32 GetFadeState() const { return mFadeState; }

  static const qot::HashStringNS& GetKindName();
  static CVisualFactory<CVisualLensFlare>& GetFactory();
  static CVisual* Create(const resRef& description, const qot::HashStringNS& kind);
  static CVisual* Create(const resLock& description);
  static void Delete(CVisual* visual);

 private:
  void RebuildQuads();

  CVisualGeometry::TSphere mSphere{GVec3<float>(0, 0, 0), 0.0f};
  CVisualGeometry::TBox mBox{GVec3<float>(3.402823e38f, 3.402823e38f, 3.402823e38f),
                             GVec3<float>(-3.402823e38f, -3.402823e38f, -3.402823e38f)};
  GVec3<float> mSize{0, 0, 0};
  u32 mAtlasWidth = 0, mAtlasHeight = 0;
  dtl::vector<dtl::CRefPtr<CFlare>> mFlares;
  dtl::vector<dtl::CRefPtr<CAtlasSection>> mSections;
  u32 mStamp = 0;
  // Sections or flares were added since the static quad data was built.
  bool mQuadsStale = false;
  float mTestTimer = 0.0f;
  // Shown until a test says otherwise: a flare whose source is never tested is drawn.
  bool mVisible = true;
  float mVisibility = 0.0f;
  bool mUseHorizontalSize = false;
  float mTestInterval = kNoTest;
  TVisibilityTest mVisibilityTest;
  u32 mFadeState = kSteady;
  float mFadeIn = 1.0f, mFadeOut = 1.0f;
  float mFadeTimer = 0.0f;
  float mFade = 1.0f;
  GVec3<float> mLightPosition{0, 0, 0};
  s32 mLightMode = 0;
};

}  // namespace qoz::gfx
