#include "gut/CGalSyntheticTestModule.h"

#include <cstring>

#include "gal/CGeometryBuffer.h"
#include "gal/CGeometryData.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/gles20/TMipEntry.h"
#include "gfx/api/CAPI.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "numeric/GVec.h"
#include "qot/mem/CreateObjects.h"

namespace qoz {

namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;

const qot::HashStringConst kModuleName("galSyntethicTestModule");
const qot::HashStringConst kPassName("DiffuseOpaque");
const qot::HashStringConst kGeometryName("CGalSyntheticTestModule::Geometry");
const qot::HashStringConst kTextureName("CGalSyntheticTestModule::Texture");
// The built-in "Simple" shader samples its texture as "Diffuse"; a shader with "Texture" gets it there.
const qot::HashStringConst kTexture("Texture");
const qot::HashStringConst kDiffuse("Diffuse");

gal::CRenderManager* RenderManager() { return gfx::CAPI::GetRenderManager(); }

s32 TextureSlot(const gal::CParams& params) {
  const s32 slot = params.Find<TTextureRef>(kTexture.Get());
  return slot >= 0 ? slot : params.Find<TTextureRef>(kDiffuse.Get());
}

CEngine* AppEngine() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetEngine() : nullptr;
}

}  // namespace

CGalSyntheticTestModule::CLayer::CLayer() {
  gal::CRenderManager* manager = RenderManager();
  mShader = manager ? manager->GetBuiltinShader(gal::CRenderManager::kSimple) : nullptr;
  if (mShader && mShader->GetParams()) mParams = gal::CParams::Clone(*mShader->GetParams());
  mGeometry = gal::CGeometry::Create(kGeometryName.Get(), gal::TResourceLoader(this, &CLayer::_CreateGeometry),
                                     dtl::any(), true);
  mTexture = gal::CTexture::Create(kTextureName.Get(), gal::TResourceLoader(this, &CLayer::_CreateTexture),
                                   dtl::any(), false);
  mPrimitive = gal::CRenderPrimitive::Create();
}

CGalSyntheticTestModule::CLayer::~CLayer() {
  mPrimitive.reset();
  mTexture.reset();
  mGeometry.reset();
  mParams.reset();
  mShader.reset();
}

bool CGalSyntheticTestModule::CLayer::_CreateGeometry(gal::CResource* resource, const dtl::any&) {
  gal::CGeometry* g = static_cast<gal::CGeometry*>(resource);
  if (!g) return false;
  const u32 n = mGridSize < kMaxGridSize ? mGridSize : kMaxGridSize;
  const u32 quads = n * n;
  g->Setup(0, gal::VertexFormat::kPosition | gal::VertexFormat::kColor0 | gal::VertexFormat::kTexUV0, 0);
  const u32 subset = g->GetSubSetCount() ? 0 : g->AddSubSet(qot::HashStringNS(), nullptr, 0);
  g->ResizeSubSet(subset, u16(quads * 4), quads * 6);
  // A geometry that cannot be written stays empty; it is not a failed load.
  if (g->Lock(gal::CGeometryBuffer::kLockWrite, -1) != 1) return true;
  gal::CGeometryData* data = g->GetVertexFormat();
  if (!data || quads == 0) {
    g->Unlock(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0);
    return true;
  }
  const gal::CGeometryData::TStream& indices = data->GetStream(0);
  const gal::CGeometryData::TStream& positions = data->GetStream(1);
  const gal::CGeometryData::TStream& colours = data->GetStream(5);
  const gal::CGeometryData::TStream& uvs = data->GetStream(6);
  const float d = 2.0f / float(n);
  const float corners[4][3] = {{-1, -1, 0}, {d - 1, -1, 0}, {d - 1, d - 1, 0}, {-1, d - 1, 0}};
  const float texCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  static const u16 kOrder[6] = {0, 1, 2, 0, 2, 3};
  const u32 base = g->GetFirstVertex();
  for (u32 i = 0; i < n; ++i) {
    const u8 red = u8(255 - i * 192 / n);
    for (u32 j = 0; j < n; ++j) {
      const u32 q = i * n + j;
      const u8 colour[4] = {red, u8(255 - j * 192 / n), 255, 255};
      for (u32 v = 0; v < 4; ++v) {
        const u32 vertex = q * 4 + v;
        const float p[3] = {mScale * (corners[v][0] + float(i) * d + mOffsetX),
                            mScale * (corners[v][1] + float(j) * d + mOffsetY), mScale * (corners[v][2] + mDepth)};
        std::memcpy(positions.mBegin + u64(vertex) * positions.mStride, p, sizeof p);
        std::memcpy(uvs.mBegin + u64(vertex) * uvs.mStride, texCoords[v], sizeof texCoords[v]);
        std::memcpy(colours.mBegin + u64(vertex) * colours.mStride, colour, 4);
      }
      for (u32 k = 0; k < 6; ++k) {
        const u16 index = u16(base + q * 4 + kOrder[k]);
        std::memcpy(indices.mBegin + (u64(q) * 6 + k) * 2, &index, 2);
      }
    }
  }
  g->Unlock(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0);
  return true;
}

bool CGalSyntheticTestModule::CLayer::_CreateTexture(gal::CResource* resource, const dtl::any&) {
  gal::CTexture* texture = static_cast<gal::CTexture*>(resource);
  const s32 slot = mParams ? TextureSlot(*mParams) : -1;
  if (mTextureSize == 0) {
    if (slot >= 0) mParams->SetValue<TTextureRef>(u32(slot), TTextureRef(), false);
    return true;
  }
  if (!texture) return false;
  if (slot >= 0) mParams->SetValue<TTextureRef>(u32(slot), TTextureRef(texture), false);
  const u32 size = mTextureSize;
  dtl::vector<GVec4<unsigned char>> texels;
  if (!texels.resize(size * size)) return false;
  for (u32 t = 0; t < size * size; ++t) texels[t] = GVec4<unsigned char>(255, 255, u8(t % 256), 255);
  const u8* bytes = reinterpret_cast<const u8*>(texels.data());
  gal::gles20::TMipEntry level{bytes, bytes + size * size * 4};
  return texture->Setup2D(size, size, 1, 2, 1, 1, 0, 0, 1.0f, &level);
}

void CGalSyntheticTestModule::CLayer::Render(bool single, gal::CRenderTarget& target) {
  mLastQueued = 0;
  if (!mGeometry || !mPrimitive || !mShader) return;
  target.SetView(GMat3x4<float>::Identity());
  target.SetProjection(GMat4x4<float>::Identity());
  const u32 count = mGeometry->GetIndexCount();
  const u32 first = mGeometry->GetFirstIndex() + (mGeometry->GetSubSetCount() ? mGeometry->GetSubSet(0).mFirstIndex : 0);
  gal::CRenderPrimitive* p = mPrimitive.get();
  if (single) {
    p->SetShader(mShader.get(), mParams.get());
    p->SetIndexRange(first, first + (count / 3) * 3);
    p->SetGeometry(mGeometry.get());
    p->SetTransforms(mTransforms);
    p->UpdateCaches();
    if (target.Draw(&p, &p + 1, 0, nullptr)) ++mLastQueued;
    return;
  }
  if (count < 6) return;
  // A primitive whose pass caches were never updated draws nothing: without this, a module that never
  // drew a layer whole would draw no quad at all. Shader, parameters and geometry are the same for
  // every quad, so once is enough.
  p->SetShader(mShader.get(), mParams.get());
  p->SetGeometry(mGeometry.get());
  p->SetTransforms(mTransforms);
  p->UpdateCaches();
  for (u32 k = 0; k < count / 6; ++k) {
    p->SetShader(mShader.get(), mParams.get());
    p->SetIndexRange(first + 6 * k, first + 6 * k + 6);
    p->SetGeometry(mGeometry.get());
    p->SetTransforms(mTransforms);
    if (target.Draw(&p, &p + 1, 0, nullptr)) ++mLastQueued;
  }
}

CGalSyntheticTestModule::CGalSyntheticTestModule(IAppService* states) : mStates(states) {}

CGalSyntheticTestModule::~CGalSyntheticTestModule() {
  for (CLayer* layer : mLayers) cfg::DestroyObject(0, layer);
  mLayers.clear();
}

qot::HashStringNS CGalSyntheticTestModule::GetName() { return kModuleName.Get(); }

int CGalSyntheticTestModule::Init() {
  if (CEngine* engine = AppEngine()) {
    engine->AddRenderCallback(dtl::make_delegate(this, &CGalSyntheticTestModule::OnRender));
    mCallbackAdded = true;
  }
  CLayer* layer = cfg::CreateObject<CLayer>(0);
  if (layer && !mLayers.push_back(layer)) cfg::DestroyObject(0, layer);
  gal::CRenderManager* manager = RenderManager();
  mPass = manager ? manager->FindPass(kPassName.Get()) : -1;
  ConfigureLayers();
  return 1;
}

void CGalSyntheticTestModule::End() {
  if (!mCallbackAdded) return;
  if (CEngine* engine = AppEngine()) engine->RemoveRenderCallback(dtl::make_delegate(this, &CGalSyntheticTestModule::OnRender));
  mCallbackAdded = false;
}

bool CGalSyntheticTestModule::ConfigureLayers() {
  if (mGridSize > kMaxGridSize) mGridSize = kMaxGridSize;
  const u32 count = mLayers.size();
  if (count == 0) return true;
  const float step = 1.0f / float(count);
  float depth = mReverseDepth ? 1.0f : 0.0f;
  bool loaded = true;
  for (u32 i = 0; i < count; ++i, depth += mReverseDepth ? -step : step) {
    if (!mLayers[i]) mLayers[i] = cfg::CreateObject<CLayer>(0);
    CLayer* layer = mLayers[i];
    if (!loaded || !layer) continue;
    layer->mScale = mScale;
    layer->mGridSize = mGridSize;
    layer->mOffsetX = layer->mOffsetY = 0.0f;
    layer->mDepth = depth;
    loaded = layer->mGeometry && layer->mGeometry->Load();
    if (loaded) loaded = layer->mTexture && layer->mTexture->Load();
  }
  return loaded;
}

void CGalSyntheticTestModule::Draw(gal::CRenderTarget& target) {
  if (!target.BeginPass(mPass)) return;
  for (CLayer* layer : mLayers)
    if (layer) layer->Render(mSingleDraw, target);
  target.EndPass();
}

void CGalSyntheticTestModule::OnRender(u32) {
  gfx::CAPI* api = gfx::CAPI::Get();
  gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
  gal::CRenderTarget* target = render ? render->GetMainTarget() : nullptr;
  if (target) Draw(*target);
}

}  // namespace qoz
