#include "gal/CTexture.h"

#include "gal/Stats.h"
#include "gal/gles20/gles20.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gal {

namespace {

u32 gTextureSerial = 0;

// Every live texture, so the render manager can give all of them back and rebuild them when the GPU
// context goes and returns.
dtl::vector<CTexture*>& LiveTextures() {
  static dtl::vector<CTexture*> live;
  return live;
}

}  // namespace

CTexture::CTexture(const qot::HashString<qot::CHStrMgrNS>& name) : CResource(name, Resource::kTexture) {
  mSerial = ++gTextureSerial;
  LiveTextures().push_back(this);
  ++Stats().mLiveTextures;
}

CTexture::~CTexture() {
  Unload();
  dtl::vector<CTexture*>& live = LiveTextures();
  for (u32 i = 0; i < live.size(); ++i)
    if (live[i] == this) {
      live.erase(live.begin() + i);
      break;
    }
  --Stats().mLiveTextures;
}

CTexture::TRef CTexture::Create(const qot::HashString<qot::CHStrMgrNS>& name, const TResourceLoader& loader,
                                const dtl::any& argument, bool loadNow) {
  TRef texture(cfg::CreateObject<CTexture>(0, cfg::TMemoryMonitorInfo(), name));
  if (!texture) return TRef();
  texture->SetLoader(loader, argument);
  if (loadNow && !texture->Load()) return TRef();
  return texture;
}

bool CTexture::ReloadAll() {
  bool ok = true;
  // A loader may create or drop textures; the list is walked by position over a copy.
  const dtl::vector<CTexture*> live(LiveTextures());
  for (CTexture* texture : live) {
    TRef hold(texture);
    if (!texture->Load()) ok = false;
  }
  return ok;
}

bool CTexture::InvalidateAll() {
  bool ok = true;
  const dtl::vector<CTexture*> live(LiveTextures());
  for (CTexture* texture : live) {
    TRef hold(texture);
    if (!texture->Invalidate()) ok = false;
  }
  return ok;
}

u32 CTexture::GetLiveCount() { return LiveTextures().size(); }

bool CTexture::Setup2D(u32 width, u32 height, u32 mipCount, u32 format, u32 minFilter, u32 magFilter, u32 wrapS,
                       u32 wrapT, float anisotropy, const gles20::TMipEntry* entries) {
  Unload();
  if (!gles20::CreateTexture2D(width, height, mipCount, format, minFilter, magFilter, wrapS, wrapT, anisotropy,
                               entries, mTexture)) {
    mTexture.Release();
    return false;
  }
  mFormat = format;
  mTextureKind = 0;
  mWidth = static_cast<u16>(width);
  mHeight = static_cast<u16>(height);
  mMipLevels = static_cast<u8>(mipCount > 255 ? 255 : mipCount);
  mLoaded = true;
  return true;
}

void CTexture::Unload() {
  mTexture.Release();
  CResource::Unload();
}

}  // namespace qoz::gal
