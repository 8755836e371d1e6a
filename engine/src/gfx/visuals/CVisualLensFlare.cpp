#include "gfx/visuals/CVisualLensFlare.h"

#include <cmath>

#include "gal/CRenderTarget.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScnObj.h"
#include "gfx/desc/EffectDesc.h"
#include "qot/tick/Screen.h"
#include "res/EType.h"
#include "visuals/VisualStreams.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kVisLensFlare("visLENSFLARE"), kGeometryName("CVisualLensFlare");

bool ReadLensFlare(CVisualLensFlare& visual, const resLock& description) {
  if (description.GetType() == u32(res::TYPE_NONE)) return visual.Init(0) != 0;
  return LoadLensFlareDesc(description, visual, resLock(), qotTaskQueue());
}

u32 Channel(float c) { return u32((c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f) * 255.0f); }

}  // namespace

CVisualLensFlare::CVisualLensFlare() = default;

CVisualLensFlare::~CVisualLensFlare() {
  mFlares.free_mem();
  mSections.free_mem();
}

int CVisualLensFlare::Init(u32 flags) {
  CVisual::Init((flags & ~0x4Fu) | 0x4Bu);
  mStamp = 0;
  mTestTimer = 0.0f;
  mSphere = CVisualGeometry::TSphere{GVec3<float>(0, 0, 0), 0.0f};
  mBox.mMin = GVec3<float>(3.402823e38f, 3.402823e38f, 3.402823e38f);
  mBox.mMax = -mBox.mMin;
  mVisibility = 0.0f;
  const gal::CGeometry::TRef geometry =
      visuals::MakeOwnGeometry(kGeometryName.c_str(), &visuals::SetUpColouredGeometry, dtl::any());
  if (geometry) {
    SetOwnGeometryResource(geometry);
    RebuildQuads();
  }
  RefreshOwner();
  return GetGeometry() ? 1 : 0;
}

void CVisualLensFlare::RebuildQuads() {
  mQuadsStale = false;
  const CVisualGeometry::TRef& view = GetOwnGeometry();
  gal::CGeometry* g = view ? view->GetResource() : nullptr;
  if (!g || g->GetSubSetCount() == 0) return;
  const u32 n = mFlares.size();
  if (!g->ResizeSubSet(0, 4 * n, 6 * n) || n == 0) return;
  if (g->Lock(gal::CGeometryBuffer::kLockWrite, 0) != 1) return;
  visuals::TStreams out;
  if (out.Open(*g, 0)) {
    for (u32 i = 0; i < n; ++i) {
      const u32 s = mFlares[i]->mSection;
      const CAtlasSection zero;
      const CAtlasSection& a = s < mSections.size() ? *mSections[s] : zero;
      out.UV(4 * i, a.u, a.v + a.dv);
      out.UV(4 * i + 1, a.u + a.du, a.v + a.dv);
      out.UV(4 * i + 2, a.u, a.v);
      out.UV(4 * i + 3, a.u + a.du, a.v);
      out.Quad(6 * i, 4 * i);
    }
  }
  g->Unlock(gal::CGeometry::kBVInfinite, 0, 0, 0, 0, 0, 0, 0);
}

bool CVisualLensFlare::AddAtlasSection(const GVec2<float>& origin, const GVec2<float>& size) {
  // Without a reference size the section has nothing to be a fraction of.
  if (mAtlasWidth == 0 || mAtlasHeight == 0) return false;
  dtl::CRefPtr<CAtlasSection> section(cfg::CreateObject<CAtlasSection>(0));
  if (!section) return false;
  const float w = float(mAtlasWidth), h = float(mAtlasHeight);
  section->u = origin.x / w, section->v = origin.y / h;
  section->du = size.x / w, section->dv = size.y / h;
  if (!mSections.push_back(section)) return false;
  mQuadsStale = true;
  return true;
}

bool CVisualLensFlare::AddFlare(float pos, const GVec2<float>& size, const GColor<float>& color, u32 section) {
  if (section >= mSections.size() || mFlares.size() >= kMaxFlares) return false;
  dtl::CRefPtr<CFlare> flare(cfg::CreateObject<CFlare>(0));
  if (!flare) return false;
  flare->mPos = pos;
  flare->mSizeX = size.x, flare->mSizeY = size.y;
  flare->mColor = color;
  flare->mSection = section;
  if (!mFlares.push_back(flare)) return false;
  // Rebuilt once later: a rebuild per flare would make a description's read quadratic in its flares.
  mQuadsStale = true;
  return true;
}

void CVisualLensFlare::ClearFlares() {
  mFlares.clear();
  mSections.clear();
  mQuadsStale = true;
}

void CVisualLensFlare::SetVisibilityTest(const TVisibilityTest& test, float interval) {
  mVisibilityTest = test;
  mTestInterval = interval;
}

void CVisualLensFlare::SetEnabled(bool on) {
  if (!IsEnabled() && on) {
    mFadeTimer = 0.0f, mFade = 0.0f, mFadeState = kFadingIn;
    CVisual::SetEnabled(true);
  } else if (IsEnabled() && !on) {
    mFadeTimer = 0.0f, mFade = 0.0f, mFadeState = kFadingOut;
  } else {
    mFadeState = kSteady;
    CVisual::SetEnabled(on);
  }
}

int CVisualLensFlare::Update(float seconds) {
  // A fade of no time is over at once rather than a division by zero.
  if (mFadeState == kSteady) {
    mFade = 1.0f;
  } else if (mFadeState == kFadingOut) {
    const float ratio = mFadeOut > 0.0f ? mFadeTimer / mFadeOut : 1.0f;
    mFade = ratio < 1.0f ? 1.0f - ratio : 0.0f;
    if (mFadeOut < mFadeTimer || !(mFadeOut > 0.0f)) {
      mFadeState = kSteady;
      CVisual::SetEnabled(false);
    }
  } else {
    const float ratio = mFadeIn > 0.0f ? mFadeTimer / mFadeIn : 1.0f;
    mFade = ratio < 1.0f ? ratio : 1.0f;
    if (mFadeIn < mFadeTimer || !(mFadeIn > 0.0f)) mFadeState = kSteady;
  }
  mFadeTimer += seconds;
  const int base = CVisual::Update(seconds);
  mTestTimer += seconds;
  bool rebuild = false;
  for (const dtl::CRefPtr<CAtlasSection>& s : mSections)
    if (s->mStamp > mStamp) mStamp = s->mStamp, rebuild = true;
  for (const dtl::CRefPtr<CFlare>& f : mFlares)
    if (f->mStamp > mStamp) mStamp = f->mStamp, rebuild = true;
  if (mVisible && mVisibility < 1.0f) mVisibility = std::fmin(1.0f, mVisibility + seconds * 1000.0f);
  else if (!mVisible && mVisibility > 0.0f) mVisibility = std::fmax(0.0f, mVisibility - seconds * 1000.0f);
  if (!(mVisibility >= 0.0f && mVisibility <= 1.0f)) return 0;
  if (rebuild || mQuadsStale) RebuildQuads();
  if (!(mBox.mMin == -mSize) || !(mBox.mMax == mSize)) {
    mBox.mMin = -mSize, mBox.mMax = mSize;
    mSphere.mCenter = GVec3<float>(0, 0, 0);
    mSphere.mRadius = std::fmax(mSize.x, std::fmax(mSize.y, mSize.z));
    NotifyBoundsChanged();
  }
  return base;
}

CVisual::TRef CVisualLensFlare::Clone() const {
  CManager* manager = CManager::Get();
  TRef copy = manager ? manager->CreateVisual(resRef(), GetType()) : TRef();
  if (!copy) return copy;
  CVisualLensFlare& flare = static_cast<CVisualLensFlare&>(*copy);
  flare.Init(0);
  for (const TMaterialEntry& m : mMaterials) flare.AddMaterial(m.first, m.second ? m.second->Clone() : nullptr);
  flare.mBox = mBox, flare.mSphere = mSphere;
  flare.mSize = mSize;
  flare.mAtlasWidth = mAtlasWidth, flare.mAtlasHeight = mAtlasHeight;
  flare.mFlares.clear();
  flare.mSections.clear();
  for (const auto& f : mFlares) flare.mFlares.push_back(f);
  for (const auto& s : mSections) flare.mSections.push_back(s);
  flare.RebuildQuads();
  return copy;
}

qot::HashStringNS CVisualLensFlare::GetType() const { return kVisLensFlare.Get(); }

const CVisualGeometry::TBox* CVisualLensFlare::GetBoundingBox() const { return &mBox; }

const CVisualGeometry::TSphere* CVisualLensFlare::GetBoundingSphere() const { return &mSphere; }

void CVisualLensFlare::BuildGeometry(gal::CRenderTarget& target) {
  GVec3<float> p(0, 0, 0);
  if (CScnObj* source = GetOwner()) {
    p = source->GetWorldPosition();
    // The game's test runs before the geometry and the flares are taken: it may change this visual
    // (read it again, which replaces its geometry and flares) or take it off its object.
    if (mTestTimer > mTestInterval) {
      mVisible = mVisibilityTest ? mVisibilityTest(visuals::CameraPosition(target.GetView()), p) : true;
      mTestTimer = 0.0f;
    }
  }
  CScnObj* owner = GetOwner();
  const CVisualGeometry::TRef view = GetOwnGeometry();
  gal::CGeometry* g = view ? view->GetResource() : nullptr;
  const u32 n = mFlares.size();
  if (!g || g->GetSubSetCount() == 0) return;
  if (mQuadsStale || g->GetSubSet(0).GetVertexCount() != 4 * n) RebuildQuads();
  if (!owner || n == 0) return;
  const float width = float(qot::GetScreenWidth()), height = float(qot::GetScreenHeight());
  const GVec4<float> clip = target.GetViewProjection() * GVec4<float>(p.x, p.y, p.z, 1.0f);
  // A source behind the eye (or on its plane) has no place on the screen: its flares are not seen.
  const bool inFront = clip.w > 0.0f;
  const float x = inFront ? (clip.x / clip.w + 1.0f) * width / 2.0f : width / 2.0f;
  const float y = inFront ? (1.0f - clip.y / clip.w) * height / 2.0f : height / 2.0f;
  const float dx = width / 2.0f - x, dy = height / 2.0f - y;
  const float r = height > 0.0f ? std::sqrt(dx * dx + dy * dy) / height : 1.0f;
  const float nearness = r < 1.0f ? 1.0f - r : 0.0f;
  const float a = inFront && std::isfinite(x) && std::isfinite(y) ? mVisibility * nearness : 0.0f;
  const float s = (mUseHorizontalSize ? width : height) * 0.5f;
  if (g->Lock(gal::CGeometryBuffer::kLockWrite, 0) != 1) return;
  visuals::TStreams out;
  if (out.Open(*g, 0)) {
    for (u32 i = 0; i < n; ++i) {
      const CFlare& f = *mFlares[i];
      const float cx = x + dx * f.mPos, cy = y + dy * f.mPos;
      const float hw = s * f.mSizeX * 0.5f * (1.0f + a), hh = s * f.mSizeY * 0.5f * (1.0f + a);
      const float left = cx - hw, right = cx + hw, bottom = cy + hh, top = cy - hh;
      const u32 alpha = Channel(f.mColor.a * a * a * mFade);
      const u32 colour = Channel(f.mColor.r) | Channel(f.mColor.g) << 8 | Channel(f.mColor.b) << 16 | alpha << 24;
      // Texture coordinates and indices stay as the static quad data wrote them.
      const GVec3<float> corners[4] = {{left, bottom, 0.1f}, {right, bottom, 0.1f}, {left, top, 0.1f}, {right, top, 0.1f}};
      for (u32 k = 0; k < 4; ++k) {
        out.Position(4 * i + k, corners[k]);
        out.Color(4 * i + k, colour);
      }
    }
  }
  g->Unlock(gal::CGeometry::kBVGiven, mBox.mMin.x, mBox.mMin.y, mBox.mMin.z, mBox.mMax.x, mBox.mMax.y, mBox.mMax.z,
            mSphere.mRadius);
}

const qot::HashStringNS& CVisualLensFlare::GetKindName() { return kVisLensFlare.Get(); }

CVisualFactory<CVisualLensFlare>& CVisualLensFlare::GetFactory() {
  // Never destroyed: visuals held by statics may be released after the program's statics go.
  static CVisualFactory<CVisualLensFlare>* sFactory = ::new CVisualFactory<CVisualLensFlare>(&ReadLensFlare);
  return *sFactory;
}

CVisual* CVisualLensFlare::Create(const resRef& description, const qot::HashStringNS& kind) {
  return GetFactory().visual_create(description, kind);
}

CVisual* CVisualLensFlare::Create(const resLock& description) {
  return GetFactory().visual_create(description, kVisLensFlare.Get());
}

void CVisualLensFlare::Delete(CVisual* visual) { GetFactory().visual_delete(visual); }

}  // namespace qoz::gfx
