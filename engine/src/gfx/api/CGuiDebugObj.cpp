#include "gfx/api/CGuiDebugObj.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "gal/CGeometryBuffer.h"
#include "gal/CGeometryData.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/CTexture.h"
#include "gal/ProceduralGeometry.h"
#include "gal/Stats.h"
#include "gfx/api/CGuiSprite.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/Names.h"
#include "gfx/api/Projection.h"
#include "qot/hash/hash.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"
#include "sal/gpu_device.h"

namespace qoz::gfx {

namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;

constexpr u32 kStreamIndex = 0, kStreamPosition = 1, kStreamColour = 5, kStreamUV = 6;
constexpr u32 kShapeFormat = 35;  // indices, positions, colours
constexpr u32 kListFormat = 34;   // positions, colours
constexpr u32 kTextFormat = 98;   // positions, colours, one texture coordinate
constexpr u32 kOwnBuffer = 2;
constexpr u32 kMaxSimpleVertices = 0xFFFF;

const qot::HashStringConst kDebugShader("Debug");
const qot::HashStringConst kDepthMode("DepthMode");
const qot::HashStringConst kBlendMode("BlendMode");
const qot::HashStringConst kTexture("Texture");
const qot::HashStringConst kTexture2D("Texture2D");
const qot::HashStringConst kTextureCube("TextureCUBE");
const qot::HashStringConst kShowAlpha("ShowAlpha");
const qot::HashStringConst kBlit("Blit");
const qot::HashStringConst kShapeGeometry("DebugPrimitiveGeometry");
const qot::HashStringConst kTextGeometry("DebugGeometry");
const char* const kViewerShader = "data/shaders/common/debug/ShowTexture.shd";

// Depth and blend modes of the four layers, then of the three text rows.
constexpr u32 kLayerModes[4][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}};
constexpr u32 kTextModes[3][2] = {{0, 1}, {1, 0}, {0, 1}};

u8* Element(const gal::CGeometryData::TStream& s, u32 i, u32 bytes) {
  if (!s.mBegin || s.mConst) return nullptr;
  const u64 at = u64(i) * s.mStride;
  return at + bytes <= u64(s.mEnd - s.mBegin) ? s.mBegin + at : nullptr;
}

void Put(const gal::CGeometryData::TStream& s, u32 i, const void* value, u32 bytes) {
  if (u8* at = Element(s, i, bytes)) std::memcpy(at, value, bytes);
}

gal::CParams::TRef ModeParams(const gal::CShader* shader, u32 depthMode, u32 blendMode) {
  if (!shader || !shader->GetParams()) return gal::CParams::TRef();
  gal::CParams::TRef params = gal::CParams::Clone(*shader->GetParams());
  if (!params) return params;
  params->Add<u32>(kDepthMode.Get(), depthMode, true);
  params->Add<u32>(kBlendMode.Get(), blendMode, true);
  return params;
}

s32 CurrentPass(const char* name) {
  gal::CRenderAPI* api = qot::GetRenderAPI();
  gal::CRenderManager* manager = api ? api->GetRenderManager() : nullptr;
  return manager ? manager->FindPass(qot::HashStringNS(name)) : -1;
}

bool TextSetup(gal::CResource* resource, const dtl::any&) {
  gal::CGeometry* g = static_cast<gal::CGeometry*>(resource);
  if (!g || g->IsLoaded()) return g != nullptr;
  if (g->Setup(0, kTextFormat, kOwnBuffer) != 1) return false;
  g->AddSubSet(qot::HashStringNS("Default subset"), nullptr, 0);
  return true;
}

}  // namespace

// The sprites' packing: each channel held to [0, 1], so none carries into its neighbour.
u32 CGuiDebugObj::PackColour(const GColor<float>& colour) { return CGuiSprite::PackColor(colour); }

u32 CGuiDebugObj::EndColumn(const char* text) {
  u32 column = 0;
  for (const char* p = text; p && *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\t')
      column += 4 - column % 4;
    else if (std::isprint(c))
      ++column;
  }
  return column;
}

CGuiDebugObj::TRef CGuiDebugObj::Create(const qot::HashStringNS& name, u8 persistent) {
  return TRef(cfg::CreateObject<CGuiDebugObj>(0, cfg::TMemoryMonitorInfo(), name, persistent));
}

CGuiDebugObj::CGuiDebugObj(const qot::HashStringNS& name, u8 persistent) : CGuiObj(name), mPersistent(persistent) {
  mChars.reserve(4096);
  mPrimitivePool.init(sizeof(TPrimitive), kPrimitiveChunkBytes, "CGuiDebugObj::Primitives");
  mShader = gal::CShader::TRef(gal::CShader::Find(kDebugShader.Get()));
  for (s32 l = 0; l < kLayerCount; ++l) mLayerParams[l] = ModeParams(mShader.get(), kLayerModes[l][0], kLayerModes[l][1]);
  for (u32 r = 0; r < kTextRowCount; ++r) mTextParams[r] = ModeParams(mShader.get(), kTextModes[r][0], kTextModes[r][1]);
}

CGuiDebugObj::~CGuiDebugObj() {
  for (TPrimitive* p : mAll) FreePrimitive(p);
  for (dtl::vector<TTextPrimitive*>& row : mTextPrimitives)
    for (TTextPrimitive* p : row) cfg::DestroyObject(0, p);
}

// ---- shapes ----

void CGuiDebugObj::FreePrimitive(TPrimitive* p) {
  p->~TPrimitive();
  mPrimitivePool.free(p);
}

bool CGuiDebugObj::InitPrimitive(TPrimitive& p, s32 kind, s32 drawMode, s32 layer, const dtl::any& desc) {
  p.mGeometry = gal::CGeometry::Create(kShapeGeometry.Get(), gal::TResourceLoader(), dtl::any(), false);
  p.mRender = gal::CRenderPrimitive::Create();
  if (!p.mGeometry || !p.mRender) return false;
  const bool list = kind >= kTriangleList;
  // The shape generator numbers its lists points, lines, triangles.
  static constexpr u32 kListGenerator[3] = {gal::Primitives::kTriangleList, gal::Primitives::kLineList,
                                            gal::Primitives::kPointList};
  const u32 generator = list ? kListGenerator[kind - kTriangleList] : u32(kind);
  const u32 primitiveType = list ? u32(kind - kTriangleList) : u32(drawMode);
  if (!gal::pg::SetupGeometry(p.mGeometry.get(), generator, list ? kListFormat : kShapeFormat, kOwnBuffer,
                              primitiveType, desc))
    return false;
  p.mKind = kind;
  p.mDrawMode = drawMode;
  p.mLayer = layer;
  p.mTransform = GMat3x4<float>::Identity();
  gal::TPrimitiveTransforms::Set(p.mTransforms, &p.mTransform, gal::TTypedRange<GMat3x4<float>>(),
                                 gal::TTypedRange<u8>(), 0);
  p.mRender->SetGeometry(p.mGeometry.get());
  p.mRender->SetTransforms(p.mTransforms);
  p.mRender->SetSubset(0);
  return true;
}

void CGuiDebugObj::Colour(TPrimitive& p, u32 packed) {
  gal::CGeometry& g = *p.mGeometry;
  if (g.Lock(gal::CGeometryBuffer::kLockWrite, 0) != 1) return;
  if (gal::CGeometryData* data = g.GetVertexFormat()) {
    const u8 bytes[4] = {u8(packed), u8(packed >> 8), u8(packed >> 16), u8(packed >> 24)};
    const gal::CGeometryData::TStream& colour = data->GetStream(kStreamColour);
    const u32 n = g.GetSubSetCount() ? g.GetSubSet(0).GetVertexCount() : 0;
    for (u32 i = 0; i < n; ++i) Put(colour, i, bytes, 4);
  }
  g.Unlock(gal::CGeometry::kBVKeep, 0, 0, 0, 0, 0, 0, 0);
}

CGuiDebugObj::TPrimitive* CGuiDebugObj::Acquire(s32 kind, s32 drawMode, s32 layer, const GColor<float>& colour,
                                                const void* bytes, u32 size, const dtl::any& desc) {
  if (layer < 0 || layer >= kLayerCount || kind < 0 || kind > kPointList) return nullptr;
  u32 hash = u32(kind);
  if (kind < kTriangleList) {
    u32 reg = 0;
    qot::Crc32Update(reg, bytes, size);
    hash = ~reg;
  }
  TPrimitive* p = nullptr;
  for (u32 i = 0; i < mReuse.size(); ++i) {
    TPrimitive* c = mReuse[i];
    if (c->mKind == kind && c->mDrawMode == drawMode && c->mHash == hash) {
      p = c;
      mReuse[i] = mReuse.back();
      mReuse.pop_back();
      break;
    }
  }
  if (!p) {
    void* block = mPrimitivePool.alloc();
    if (!block) return nullptr;
    p = new (block) TPrimitive();
    if (!InitPrimitive(*p, kind, drawMode, layer, desc) || !mAll.push_back(p)) {
      FreePrimitive(p);
      return nullptr;
    }
    p->mHash = hash;
  }
  p->mLayer = layer;
  p->mTransform = GMat3x4<float>::Identity();
  p->mRender->SetShader(mShader.get(), mLayerParams[layer].get());
  if (kind < kTriangleList) Colour(*p, PackColour(colour));
  p->mRender->UpdateCaches();
  return p;
}

void CGuiDebugObj::AddPrimitive(TPrimitive* primitive) {
  if (!primitive || primitive->mLayer < 0 || primitive->mLayer >= kLayerCount) return;
  if (mLayers[primitive->mLayer].push_back(primitive)) mHasContent = true;
}

// ---- simple lists ----

bool CGuiDebugObj::LockSimplePrimitives(u32 count, s32 kind, s32 layer, TStreamWriter& positions,
                                        TStreamWriter& colours) {
  if (count == 0 || kind < 0 || kind >= kSimpleKindCount || layer < 0 || layer >= kLayerCount) return false;
  TSimpleList& list = mSimple[kind][layer];
  const u32 per = 3 - u32(kind);
  const u32 current = list.mPositions.size();
  const u64 wanted = u64(current) + u64(count) * per;
  // One list is one draw of 16-bit vertex numbers.
  if (wanted > kMaxSimpleVertices) return false;
  if (!list.mPositions.resize(u32(wanted), GVec3<float>()) || !list.mColours.resize(u32(wanted), 0u)) {
    list.mPositions.resize(current, GVec3<float>());
    list.mColours.resize(current, 0u);
    return false;
  }
  positions = TStreamWriter{sizeof(GVec3<float>), sizeof(GVec3<float>), reinterpret_cast<u8*>(&list.mPositions[current])};
  colours = TStreamWriter{4, 4, reinterpret_cast<u8*>(&list.mColours[current])};
  list.mLocked = 1;
  return true;
}

bool CGuiDebugObj::UnlockSimplePrimitives() {
  for (auto& kinds : mSimple)
    for (TSimpleList& list : kinds)
      if (list.mLocked) {
        list.mLocked = 0;
        mHasContent = true;
      }
  return true;
}

u32 CGuiDebugObj::GetSimpleVertexCount(s32 kind, s32 layer) const {
  if (kind < 0 || kind >= kSimpleKindCount || layer < 0 || layer >= kLayerCount) return 0;
  return mSimple[kind][layer].mPositions.size();
}

u32 CGuiDebugObj::GetSimpleColour(s32 kind, s32 layer, u32 vertex) const {
  if (kind < 0 || kind >= kSimpleKindCount || layer < 0 || layer >= kLayerCount) return 0;
  const dtl::vector<u32>& colours = mSimple[kind][layer].mColours;
  return vertex < colours.size() ? colours[vertex] : 0;
}

bool CGuiDebugObj::UploadSimpleList(s32 kind, s32 layer) {
  TSimpleList& list = mSimple[kind][layer];
  const u32 n = list.mPositions.size();
  if (n == 0) return false;
  if (!list.mPrimitive) {
    // The list's geometry is made once, for the first frame's count, and then resized.
    list.mPrimitive = Acquire(kTriangleList + kind, 0, layer, GColor<float>(1, 1, 1, 1), nullptr, 0, dtl::any(n));
    if (!list.mPrimitive) return false;
  }
  gal::CGeometry& g = *list.mPrimitive->mGeometry;
  if (g.GetSubSetCount() == 0 || g.ResizeSubSet(0, n, 0) != 1) return false;
  if (g.Lock(gal::CGeometryBuffer::kLockWrite, 0) != 1) return false;
  if (gal::CGeometryData* data = g.GetVertexFormat()) {
    const gal::CGeometryData::TStream& position = data->GetStream(kStreamPosition);
    const gal::CGeometryData::TStream& colour = data->GetStream(kStreamColour);
    for (u32 i = 0; i < n; ++i) {
      Put(position, i, &list.mPositions[i], 12);
      const u32 c = list.mColours[i];
      const u8 bytes[4] = {u8(c), u8(c >> 8), u8(c >> 16), u8(c >> 24)};
      Put(colour, i, bytes, 4);
    }
  }
  g.Unlock(gal::CGeometry::kBVInfinite, 0, 0, 0, 0, 0, 0, 0);
  list.mPrimitive->mRender->UpdateCaches();
  return true;
}

// ---- text ----

void CGuiDebugObj::AddText2D(const GVec2<float>& position, const char* text, s32 centred, const GColor<float>& colour,
                             float scale) {
  if (!text || !mText.IsInitialised() || colour.a == 0.0f) return;
  const float w = scale * float(mText.GetCellWidth()), h = scale * float(mText.GetCellHeight());
  const u32 columns = EndColumn(text);
  const float left = centred == 1 ? position.x - w * float(columns) * 0.5f : position.x;
  const u32 packed = PackColour(colour);
  u32 column = 0;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isgraph(c)) {
      const float x0 = left + w * float(column);
      mText2d.push_back(TText2d{packed, x0, position.y, x0 + w, position.y + h, c});
    }
    if (c == '\t')
      column += 4 - column % 4;
    else if (std::isprint(c))
      ++column;
  }
  if (!mText2d.empty()) mHasContent = true;
}

void CGuiDebugObj::AddText3D(const GVec3<float>& position, const char* text, float size, const GColor<float>& colour,
                             s32 centred, s32 overlay) {
  if (!text) return;
  const u32 offset = mChars.size();
  const u32 length = u32(std::strlen(text));
  if (!mChars.resize(offset + length + 1, '\0')) return;
  std::memcpy(&mChars[offset], text, length);
  mText3dCamera[overlay == 1 ? 1 : 0].push_back(TText3dCamera{PackColour(colour), position, size, centred, offset});
  mHasContent = true;
}

CGuiDebugObj::TTextPrimitive* CGuiDebugObj::CreateTextPrimitive(u32 row) {
  TTextPrimitive* t = cfg::CreateObject<TTextPrimitive>(0, cfg::TMemoryMonitorInfo());
  if (!t) return nullptr;
  t->mGeometry = gal::CGeometry::Create(kTextGeometry.Get(), gal::TResourceLoader(&TextSetup),
                                        dtl::any(dtl::pair<u32, u32>(row, 0)), true);
  t->mRender = gal::CRenderPrimitive::Create();
  if (!t->mGeometry || !t->mRender || !mTextPrimitives[row].push_back(t)) {
    cfg::DestroyObject(0, t);
    return nullptr;
  }
  gal::TPrimitiveTransforms::Set(t->mTransforms, &t->mTransform, gal::TTypedRange<GMat3x4<float>>(),
                                 gal::TTypedRange<u8>(), 0);
  t->mRender->SetShader(mShader.get(), mTextParams[row].get());
  t->mRender->SetGeometry(t->mGeometry.get());
  t->mRender->SetTransforms(t->mTransforms);
  t->mRender->SetSubset(0);
  return t;
}

namespace {

struct TQuad {
  float x0, y0, x1, y1;  // x0/y0 the corner drawn with the cell's (u, v + dv)
  u8 c;
  u32 colour;
};

// Writes the quads (first vertex M: (x0, y0), (x1, y1), (x1, y0), (x0, y1); indices M, M+3, M+2,
// M+2, M+3, M+1) into subset 0 of the geometry; false when it cannot be sized or locked.
bool WriteQuads(gal::CGeometry& g, const CGuiTextHandler& font, const dtl::vector<TQuad>& quads) {
  const u32 n = quads.size();
  if (g.GetSubSetCount() == 0 || g.ResizeSubSet(0, 4 * n, 6 * n) != 1) return false;
  if (n == 0) return true;
  if (g.Lock(gal::CGeometryBuffer::kLockWrite, 0) != 1) return false;
  gal::CGeometryData* data = g.GetVertexFormat();
  const u32 base = g.GetFirstVertex() + g.GetSubSet(0).mFirstVertex;
  const float du = font.GetPageWidth() ? float(font.GetCellWidth()) / float(font.GetPageWidth()) : 0.0f;
  const float dv = font.GetPageHeight() ? float(font.GetCellHeight()) / float(font.GetPageHeight()) : 0.0f;
  for (u32 q = 0; data && q < n; ++q) {
    const TQuad& d = quads[q];
    const GVec2<float>& uv = font.GetCellCoords(d.c);
    const float p[4][3] = {{d.x0, d.y0, 0}, {d.x1, d.y1, 0}, {d.x1, d.y0, 0}, {d.x0, d.y1, 0}};
    const float t[4][2] = {{uv.x, uv.y + dv}, {uv.x + du, uv.y}, {uv.x + du, uv.y + dv}, {uv.x, uv.y}};
    const u8 colour[4] = {u8(d.colour), u8(d.colour >> 8), u8(d.colour >> 16), u8(d.colour >> 24)};
    for (u32 k = 0; k < 4; ++k) {
      Put(data->GetStream(kStreamPosition), 4 * q + k, p[k], 12);
      Put(data->GetStream(kStreamUV), 4 * q + k, t[k], 8);
      Put(data->GetStream(kStreamColour), 4 * q + k, colour, 4);
    }
    const u32 m = base + 4 * q;
    const u16 indices[6] = {u16(m), u16(m + 3), u16(m + 2), u16(m + 2), u16(m + 3), u16(m + 1)};
    for (u32 k = 0; k < 6; ++k) Put(data->GetStream(kStreamIndex), 6 * q + k, &indices[k], 2);
  }
  g.Unlock(gal::CGeometry::kBVInfinite, 0, 0, 0, 0, 0, 0, 0);
  return true;
}

}  // namespace

void CGuiDebugObj::DrawTextString3D(u32 row, const char* text, float scale, s32 centred, u32 colour,
                                    const GMat3x4<float>& transform) {
  TTextPrimitive* t = nullptr;
  u32 index = 0;
  for (; index < mTextPrimitives[row].size(); ++index) {
    gal::CGeometry* g = mTextPrimitives[row][index]->mGeometry.get();
    if (g->GetSubSetCount() == 0 || g->GetSubSet(0).GetVertexCount() == 0) {
      t = mTextPrimitives[row][index];
      break;
    }
  }
  if (!t && !(t = CreateTextPrimitive(row))) return;
  const float w = scale * float(mText.GetCellWidth()), h = scale * float(mText.GetCellHeight());
  const float left = centred == 1 ? -w * float(EndColumn(text)) * 0.5f : 0.0f;
  dtl::vector<TQuad> quads;
  u32 column = 0;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isgraph(c)) {
      const float x0 = left + w * float(column);
      quads.push_back(TQuad{x0, h, x0 + w, 0.0f, c, colour});
    }
    if (c == '\t')
      column += 4 - column % 4;
    else if (std::isprint(c))
      ++column;
  }
  if (quads.empty() || !WriteQuads(*t->mGeometry, mText, quads)) return;
  // One page: every character of the built-in fonts lies on page 0.
  if (mTextParams[row]) mTextParams[row]->Add<TTextureRef>(kTexture.Get(), TTextureRef(mText.GetPageTexture(0)), true);
  t->mTransform = transform;
  t->mRender->SetShader(mShader.get(), mTextParams[row].get());
  t->mRender->UpdateCaches();
  if (mTextUsed[row] < index + 1) mTextUsed[row] = index + 1;
}

void CGuiDebugObj::PrepareTexts3D(gal::CRenderTarget& target, CScnCam& camera, u32 row) {
  gal::TViewport viewport;
  target.GetViewport(viewport);
  // The text plane faces the camera: x along its right, y along its up. (The view matrix's own axes
  // have y pointing down the screen, which would mirror every glyph.)
  const GVec3<float> eye = camera.GetPosition(), forward = camera.GetDirection(), up = camera.GetUp();
  const GMat3x3<float> rotation = GMat3x3<float>::FromColumns(Cross(forward, up), up, forward * -1.0f);
  const float k = viewport.width > 0 ? camera.GetFov(CScnCam::kHorizontal) / float(viewport.width) : 0.0f;
  struct TDepth {
    float mDepth;
    u32 mIndex;
  };
  dtl::vector<TDepth> order;
  const dtl::vector<TText3dCamera>& queue = mText3dCamera[row];
  for (u32 i = 0; i < queue.size(); ++i) order.push_back(TDepth{Dot(queue[i].mPosition - eye, forward), i});
  // Farthest first, so nearer labels cover farther ones.
  for (u32 i = 1; i < order.size(); ++i)
    for (u32 j = i; j > 0 && order[j - 1].mDepth < order[j].mDepth; --j) {
      const TDepth swap = order[j];
      order[j] = order[j - 1];
      order[j - 1] = swap;
    }
  for (const TDepth& d : order) {
    if (d.mDepth < 0.0f) continue;
    const TText3dCamera& t = queue[d.mIndex];
    const GMat3x4<float> transform = GMat3x4<float>::FromRotationTranslation(rotation, t.mPosition);
    DrawTextString3D(row, &mChars[t.mTextOffset], t.mSize * d.mDepth * k, t.mCentred, t.mColour, transform);
  }
}

void CGuiDebugObj::BuildText2D() {
  if (mText2d.empty()) return;
  TTextPrimitive* t = mTextPrimitives[kTextScreen].empty() ? CreateTextPrimitive(kTextScreen)
                                                           : mTextPrimitives[kTextScreen][0];
  if (!t) return;
  const u32 n = mText2d.size() < kMaxScreenChars ? mText2d.size() : kMaxScreenChars;
  dtl::vector<TQuad> quads;
  if (!quads.reserve(n)) return;
  for (u32 i = 0; i < n; ++i) {
    const TText2d& r = mText2d[i];
    quads.push_back(TQuad{r.mX0, r.mY0, r.mX1, r.mY1, r.mChar, r.mColour});
  }
  if (!WriteQuads(*t->mGeometry, mText, quads)) return;
  if (mTextParams[kTextScreen])
    mTextParams[kTextScreen]->Add<TTextureRef>(kTexture.Get(), TTextureRef(mText.GetPageTexture(0)), true);
  t->mRender->SetShader(mShader.get(), mTextParams[kTextScreen].get());
  t->mRender->UpdateCaches();
  mTextUsed[kTextScreen] = 1;
}

u32 CGuiDebugObj::GetTextQuads(u32 row, u32 i) const {
  if (row >= kTextRowCount || i >= mTextPrimitives[row].size()) return 0;
  const gal::CGeometry* g = mTextPrimitives[row][i]->mGeometry.get();
  return g->GetSubSetCount() ? g->GetSubSet(0).GetIndexCount() / 6 : 0;
}

void CGuiDebugObj::DropTextQueues() {
  mChars.clear();
  mText2d.clear();
  mText3dCamera[0].clear();
  mText3dCamera[1].clear();
}

void CGuiDebugObj::PrepareTexts(gal::CRenderTarget& target, CScnCam& camera) {
  PrepareTexts3D(target, camera, 0);
  PrepareTexts3D(target, camera, 1);
  BuildText2D();
  DropTextQueues();
}

void CGuiDebugObj::ResetTextPrimitives() {
  for (u32 r = 0; r < kTextRowCount; ++r) {
    for (TTextPrimitive* t : mTextPrimitives[r])
      for (u32 s = 0; s < t->mGeometry->GetSubSetCount(); ++s) t->mGeometry->ResizeSubSet(s, 0, 0);
    mTextUsed[r] = 0;
  }
}

// ---- texture views ----

void CGuiDebugObj::AddTexture(const galTexture& texture, const GVec2<float>& position, const GVec2<float>& size,
                              u8 stay, u8 showAlpha) {
  mTextures.push_back(TTexture{texture, position.x, position.y, size.x, size.y, stay, showAlpha});
}

void CGuiDebugObj::RemoveTexture(const galTexture& texture) {
  const gal::CTexture* t = texture.GetTexture().get();
  u32 kept = 0;
  for (u32 i = 0; i < mTextures.size(); ++i)
    if (mTextures[i].mTexture.GetTexture().get() != t) mTextures[kept++] = mTextures[i];
  mTextures.resize(kept, TTexture());
}

void CGuiDebugObj::RemoveTransientTextures() {
  u32 kept = 0;
  for (u32 i = 0; i < mTextures.size(); ++i)
    if (mTextures[i].mStay) mTextures[kept++] = mTextures[i];
  mTextures.resize(kept, TTexture());
}

void CGuiDebugObj::DrawTextures(gal::CRenderTarget& target) {
  if (!target.PushState()) return;
  if (!mViewerShader) {
    CManager* manager = CManager::Get();
    if (manager) mViewerShader = manager->GetDocumentShader(kViewerShader);
    if (!mViewerShader || !mViewerShader->GetParams()) {
      mViewerShader.reset();
      // The views stay registered; the next render tries again.
      if (!mViewerReported) sal::GpuLog("gfx: the texture viewer's shader \"%s\" cannot be loaded", kViewerShader);
      mViewerReported = true;
      target.PopState();
      return;
    }
    mViewerParams = gal::CParams::Clone(*mViewerShader->GetParams());
    gal::CRenderAPI* api = qot::GetRenderAPI();
    gal::CRenderManager* rm = api ? api->GetRenderManager() : nullptr;
    mViewerPass = rm ? rm->FindPass(kBlit.Get()) : -1;
    if (mViewerPass < 0 && rm) mViewerPass = rm->RegisterPass(kBlit.Get());
  }
  gal::CParams* params = mViewerParams.get();
  const s32 showAlpha = params ? params->Find<u32>(kShowAlpha.Get()) : -1;
  for (const TTexture& view : mTextures) {
    if (!params) break;
    target.SetViewport(gal::TViewport{s32(view.mX), s32(view.mY), s32(view.mWidth), s32(view.mHeight)});
    const TTextureRef texture = view.mTexture.GetTexture();
    const bool cube = texture && texture->GetTextureKind() == gal::CTexture::kTextureCube;
    params->Add<TTextureRef>(cube ? kTextureCube.Get() : kTexture2D.Get(), texture, true);
    if (showAlpha >= 0) params->SetValue<u32>(u32(showAlpha), view.mShowAlpha, true);
    target.Blit(mViewerShader.get(), params, mViewerPass, nullptr, 0, GMat3x4<float>::Identity());
    params->Add<TTextureRef>(kTexture2D.Get(), TTextureRef(), true);
    params->Add<TTextureRef>(kTextureCube.Get(), TTextureRef(), true);
  }
  target.PopState();
}

// ---- frame ----

void CGuiDebugObj::Clear(s32 force) {
  if (mPersistent && force != 1) return;
  mHasContent = false;
  for (dtl::vector<TPrimitive*>& layer : mLayers) {
    for (TPrimitive* p : layer) mReuse.push_back(p);
    layer.clear();
  }
  for (auto& kinds : mSimple)
    for (TSimpleList& list : kinds) {
      list.mPositions.clear();
      list.mColours.clear();
      if (list.mPrimitive && list.mPrimitive->mGeometry->GetSubSetCount())
        list.mPrimitive->mGeometry->ResizeSubSet(0, 0, 0);
    }
  RemoveTransientTextures();
  ResetTextPrimitives();
  DropTextQueues();
}

u32 CGuiDebugObj::DrawSimpleLists(gal::CRenderTarget& target, s32 layer, u32 firstKey, const char* tag) {
  // Each kind has a sort key of its own: with one key for all, the batcher would order the lists by
  // where their buffers happen to lie in memory, and a fill could cover the outline drawn after it.
  for (s32 kind = 0; kind < kSimpleKindCount; ++kind) {
    if (!UploadSimpleList(kind, layer)) continue;
    gal::CRenderPrimitive* p = mSimple[kind][layer].mPrimitive->mRender.get();
    target.Draw(&p, &p + 1, firstKey + u32(kind), tag);
  }
  return firstKey + u32(kSimpleKindCount);
}

void CGuiDebugObj::DrawLayerShapes(gal::CRenderTarget& target, s32 layer, const GVec3<float>* eye, u32 sortKey,
                                   const char* tag) {
  for (TPrimitive* shape : mLayers[layer]) {
    gal::CGeometry* g = shape->mGeometry.get();
    if (!g || g->GetSubSetCount() == 0 || g->GetSubSet(0).GetVertexCount() == 0) continue;
    u32 key = sortKey;
    if (eye) {
      // Farther shapes first: the key falls as the distance grows.
      const float* sphere = g->GetSphere();
      const GVec3<float> centre = TransformPoint(shape->mTransform, GVec3<float>(sphere[0], sphere[1], sphere[2]));
      const float d = 4096.0f * (Distance(*eye, centre) + sphere[3]);
      key = ~(d > 0.0f && d < 4294967040.0f ? u32(d) : d > 0.0f ? 0xFFFFFF00u : 0u);
    }
    gal::CRenderPrimitive* p = shape->mRender.get();
    target.Draw(&p, &p + 1, key, tag);
  }
}

void CGuiDebugObj::DrawTexts(gal::CRenderTarget& target, u32 row, u32 sortKey, const char* tag) {
  for (u32 i = 0; i < mTextUsed[row] && i < mTextPrimitives[row].size(); ++i) {
    gal::CRenderPrimitive* p = mTextPrimitives[row][i]->mRender.get();
    gal::CGeometry* g = mTextPrimitives[row][i]->mGeometry.get();
    if (g->GetSubSetCount() == 0 || g->GetSubSet(0).GetIndexCount() == 0) continue;
    target.Draw(&p, &p + 1, sortKey, tag);
  }
}

bool CGuiDebugObj::Render(gal::CRenderTarget* target) {
  if (!target) return true;
  if (gal::Stats().mHideDebugDraw) {
    Clear(0);
    return true;
  }
  if (!mTextures.empty()) DrawTextures(*target);
  // Ordinary statistics leave the debug drawing out: what it adds is counted on its own.
  gal::TStats::TFrame& stats = gal::Stats().mFrame;
  const u32 primitivesBefore = stats.mPrimitives;
  if (!mHasContent) {
    // A frame of views alone still ends them: a one-frame view would otherwise stay for good.
    if (!mPersistent) RemoveTransientTextures();
    return true;
  }
  const s32 pass = CurrentPass("DiffuseOpaque");
  CScnCam* camera = mLayer ? mLayer->GetCamera() : nullptr;
  if (camera) {
    target->SetView(camera->GetViewMatrix());
    target->SetProjection(camera->GetProjection());
    PrepareTexts(*target, *camera);
    const GVec3<float> eye = camera->GetPosition();
    if (target->BeginPass(pass)) {
      DrawTexts(*target, kTextWorld, 0, "GuiDebug_Text3D");
      DrawSimpleLists(*target, kWorldOpaque, 0, "GuiDebug_3DOpaque_SimplePrim");
      DrawLayerShapes(*target, kWorldOpaque, nullptr, 0, "GuiDebug_3DOpaque");
      target->EndPass();
    }
    if (target->BeginPass(pass)) {
      DrawSimpleLists(*target, kWorldSemitransparent, 0, "GuiDebug_Semitransp_SimplePrim");
      DrawLayerShapes(*target, kWorldSemitransparent, &eye, 0, "GuiDebug_Semitransp");
      target->EndPass();
    }
    if (target->BeginPass(pass)) {
      DrawTexts(*target, kTextOverlay, 0, "GuiDebug_3DOverlayedText");
      const u32 shapes = DrawSimpleLists(*target, kWorldOverlay, 1, "GuiDebug_3DOverlayed_SimplePrim");
      DrawLayerShapes(*target, kWorldOverlay, nullptr, shapes, "GuiDebug_3DOverlayed");
      target->EndPass();
    }
  } else {
    // Texts are laid out only with a camera; without one they would pile up frame after frame.
    DropTextQueues();
  }
  if (target->PushState()) {
    target->SetView(GMat3x4<float>::Identity());
    target->SetProjection(BuildPixelProjection(qot::GetScreenWidth(), qot::GetScreenHeight()));
    if (target->BeginPass(pass)) {
      const u32 shapes = DrawSimpleLists(*target, kScreen, 0, "GuiDebug_2D_SimplePrim");
      DrawLayerShapes(*target, kScreen, nullptr, shapes, "GuiDebug_2D");
      DrawTexts(*target, kTextScreen, shapes + 1, "GuiDebug_2DText");
      target->EndPass();
    }
    target->PopState();
  }
  Clear(0);
  if (stats.mPrimitives > primitivesBefore) {
    stats.mDebugPrimitives += stats.mPrimitives - primitivesBefore;
    stats.mPrimitives = primitivesBefore;
  }
  return true;
}

}  // namespace qoz::gfx
