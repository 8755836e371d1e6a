#include "gui/CAssetManager.h"

#include <algorithm>

#include "gal/gles20/TMipEntry.h"
#include "gfx/api/CManager.h"
#include "gui/CGuiSystem.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "res/CResManager.h"
#include "res/CRes.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::gui {

namespace {

const qot::HashStringConst kSizeX("SizeX");
const qot::HashStringConst kSizeY("SizeY");
const qot::HashStringConst kElements("Elements");
const qot::HashStringConst kX("X");
const qot::HashStringConst kY("Y");
const qot::HashStringConst kSpriteSizeX("sizeX");
const qot::HashStringConst kSpriteSizeY("sizeY");
const qot::HashStringConst kTex("tex");

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The atlas key (the first folder) and the path inside the atlas (the rest) of a full path.
bool SplitAtlasPath(const char* full, qot::HashStringNS& key, qot::HashStringNS& inside) {
  u32 cut = 0;
  while (full[cut] && !IsSeparator(full[cut])) ++cut;
  if (!full[cut]) return false;
  char head[256];
  if (cut >= sizeof(head)) return false;
  for (u32 i = 0; i < cut; ++i) head[i] = full[i];
  head[cut] = 0;
  key = qot::HashStringNS(head);
  inside = qot::HashStringNS(full + cut + 1);
  return true;
}

bool ByIdentity(const CAtlas::TEntry& a, const CAtlas::TEntry& b) { return a.mPath < b.mPath; }

// Texels of a white texture whose alpha runs 0 to 255 along its long side (all 255 for one texel).
void FillWhite(u8* texels, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    texels[i * 4 + 0] = 255;
    texels[i * 4 + 1] = 255;
    texels[i * 4 + 2] = 255;
    texels[i * 4 + 3] = count == 1 ? 255 : u8(i);
  }
}

// A counted texture without a file: its content exists only as uploaded texels.
galTexture MakeTexture(const char* name, u32 width, u32 height) {
  galTexture handle;
  gfx::CManager* manager = gfx::CManager::Get();
  gal::CTexture::TRef texture =
      manager ? manager->CreateTexture(qot::HashStringNS(name), gal::TResourceLoader(), dtl::any(), false)
              : gal::CTexture::Create(qot::HashStringNS(name), gal::TResourceLoader(), dtl::any(), false);
  if (!texture) return handle;
  handle.InitCreated(texture.get());
  u8 texels[256 * 4];
  FillWhite(texels, width * height);
  const gal::gles20::TMipEntry entry{texels, texels + width * height * 4};
  // 2: 32-bit RGBA.
  if (!handle.Upload2D(GVec2<u32>(width, height), 2, &entry, false)) return galTexture();
  return handle;
}

galTexture LoadTextureFile(const resFileId& file) {
  galTexture handle;
  gfx::CManager* manager = gfx::CManager::Get();
  if (!manager) return handle;
  gal::CTexture::TRef texture = manager->GetTexture(file);
  if (texture) handle.InitManaged(texture.get());
  return handle;
}

u32 TextureRefs(const galTexture& texture) {
  const dtl::CRefPtrConst<gal::CTexture> t = texture.GetTexture();
  // The local pointer holds one reference of its own.
  return t ? u32(t->GetRefCount() - 1) : 0;
}

}  // namespace

bool IsResourcePath(const char* path) {
  if (!path || !path[0]) return true;
  if (IsSeparator(path[0])) return false;
  for (const char* p = path; *p; ++p) {
    if (*p == ':') return false;
    // A ".." segment: at the start or after a separator, up to a separator or the end.
    if (p[0] == '.' && p[1] == '.' && (p == path || IsSeparator(p[-1])) && (!p[2] || IsSeparator(p[2])))
      return false;
  }
  return true;
}

bool IsResourcePath(const resFileId& file) {
  if (file.IsEmpty()) return true;
  const char* full = file.GetFullPath();
  if (full[0]) return IsResourcePath(full);
  // Too long to form a full path: "" would pass as naming nothing while the parts still name a file
  // outside the tree. Each part is judged on its own instead.
  return IsResourcePath(file.GetFolderId().c_str()) && IsResourcePath(file.GetNameId().c_str()) &&
         IsResourcePath(file.GetExtensionId().c_str());
}

// ---- CAtlas ----

CAtlas::CAtlas(const resFileId& file, CAssetManager* owner)
    : mName(file.GetNameId().c_str()), mFile(file), mOwner(owner) {}

CAtlas::~CAtlas() = default;

void CAtlas::Load() {
  if (!mOwner) return;
  mTexture = mOwner->GetSprite(mFile).mTexture;
  res::CResManager* resources = mOwner->GetResources();
  if (!resources) return;
  const resRef root = resources->Load(mFile);
  ReadDescription(resLock(root));
}

void CAtlas::Unload() {
  mSprites.clear();
  mTexture = galTexture();
}

bool CAtlas::ReadDescription(const resLock& root) {
  mSprites.clear();
  if (root.GetType() != res::TYPE_DICT) return false;
  mSizeX = root.DictFind(kSizeX.Get()).AsUInt(0);
  mSizeY = root.DictFind(kSizeY.Get()).AsUInt(0);
  if (mSizeX > kMaxSide || mSizeY > kMaxSide) {
    mSizeX = mSizeY = 0;
    return false;
  }
  const resLock elements = root.DictFind(kElements.Get());
  if (elements.GetType() != res::TYPE_DICT) return true;
  const u32 count = elements.GetSize();
  mSprites.reserve(count);
  for (u32 i = 0; i < count; ++i) {
    const resLock key = elements.DictKey(i);
    const resLock record = elements.DictVal(i);
    if (record.GetType() != res::TYPE_DICT) continue;
    const u32 kind = key.GetType();
    if (kind != res::TYPE_ID && kind != res::TYPE_STRING) continue;
    TEntry entry;
    entry.mPath = key.AsId(qot::HashStringNS());
    if (entry.mPath.IsEmpty()) continue;
    entry.mInfo.mX = record.DictFind(kX.Get()).AsUInt(0);
    entry.mInfo.mY = record.DictFind(kY.Get()).AsUInt(0);
    entry.mInfo.mSizeX = record.DictFind(kSpriteSizeX.Get()).AsUInt(0);
    entry.mInfo.mSizeY = record.DictFind(kSpriteSizeY.Get()).AsUInt(0);
    // Sums in 64 bits: a corner near 2^32 must not wrap back inside the atlas.
    const TSpriteInfo& s = entry.mInfo;
    if (u64(s.mX) + s.mSizeX > mSizeX || u64(s.mY) + s.mSizeY > mSizeY) continue;
    mSprites.push_back(entry);
  }
  // A path given twice keeps its last record, as a dictionary read in order would.
  std::stable_sort(mSprites.begin(), mSprites.end(), ByIdentity);
  u32 kept = 0;
  for (u32 i = 0; i < mSprites.size(); ++i) {
    if (kept > 0 && mSprites[kept - 1].mPath == mSprites[i].mPath) mSprites[kept - 1] = mSprites[i];
    else mSprites[kept++] = mSprites[i];
  }
  mSprites.resize(kept);
  return true;
}

const CAtlas::TSpriteInfo* CAtlas::FindSprite(const qot::HashStringNS& path) const {
  TEntry probe;
  probe.mPath = path;
  const TEntry* it = std::lower_bound(mSprites.begin(), mSprites.end(), probe, ByIdentity);
  return it != mSprites.end() && it->mPath == path ? &it->mInfo : nullptr;
}

// ---- CSkin ----

void CSkin::AddAlias(const qot::HashStringNS& path, const resFileId& file) {
  TAlias alias;
  alias.mPath = path;
  alias.mFile = file;
  mAliases.push_back(alias);
}

resFileId CSkin::Resolve(const resFileId& file) const {
  if (mAliases.empty()) return file;
  const qot::HashStringNS path(file.GetFullPath());
  for (u32 i = 0; i < mAliases.size(); ++i)
    if (mAliases[i].mPath == path) return mAliases[i].mFile;
  return file;
}

// ---- CAssetManager ----

CAssetManager::CAssetManager(res::CResManager* resources) : mResources(resources) {
  mSkins.push_back(CSkin());
  qot::io::AddFileListener(qot::io::TFileListener(this, &CAssetManager::OnFilesNotified));
}

CAssetManager::~CAssetManager() {
  if (qot::io::CFileSystem* files = qot::io::CFileSystem::Peek())
    files->RemoveListener(qot::io::TFileListener(this, &CAssetManager::OnFilesNotified));
  mCache.clear();
  mPixel = TGenerated();
  mVertical = TGenerated();
  mHorizontal = TGenerated();
  for (u32 i = 0; i < mAtlases.size(); ++i) cfg::DestroyObject(0, mAtlases[i]);
  mAtlases.clear();
  mSkins.clear();
}

s32 CAssetManager::Now() const { return s32((mClock ? mClock() : u32(sal::GetTimeMs())) & 0x7FFFFFFFu); }

gfxGuiSpriteDesc CAssetManager::GetSprite(const resFileId& requested, bool* fromAtlas) {
  if (fromAtlas) *fromAtlas = false;
  const char* requestedPath = requested.GetFullPath();
  if (!requestedPath || !requestedPath[0] || !IsResourcePath(requestedPath)) return gfxGuiSpriteDesc();
  const resFileId file = mSkins.empty() ? requested : GetSkin().Resolve(requested);
  if (!IsResourcePath(file)) return gfxGuiSpriteDesc();

  qot::HashStringNS key, inside;
  if (!mAtlases.empty() && SplitAtlasPath(file.GetFullPath(), key, inside)) {
    for (u32 i = 0; i < mAtlases.size(); ++i) {
      const CAtlas* atlas = mAtlases[i];
      if (atlas->GetName() != key) continue;
      const CAtlas::TSpriteInfo* s = atlas->FindSprite(inside);
      if (!s || atlas->GetTexture().IsEmpty()) break;
      if (fromAtlas) *fromAtlas = true;
      return gfxGuiSpriteDesc(atlas->GetTexture(), float(s->mX), float(s->mY), float(s->mSizeX), float(s->mSizeY));
    }
  }

  for (u32 i = 0; i < mCache.size(); ++i) {
    TCachedSprite& entry = mCache[i];
    if (!(entry.mFile == file)) continue;
    entry.mLastUse = Now();
    gfxGuiSpriteDesc desc = entry.mDesc;
    desc.mTexture = entry.mTexture;
    return desc;
  }

  TrimCache();
  const galTexture texture = mLoader ? mLoader(file) : LoadTextureFile(file);
  // What the texture counts while only this handle (the cache entry to be) and its makers hold it.
  const u32 alone = TextureRefs(texture);
  gfxGuiSpriteDesc desc(texture);
  if (texture.IsEmpty()) return desc;
  TCachedSprite entry;
  entry.mFile = file;
  entry.mLastUse = Now();
  const dtl::CRefPtrConst<gal::CTexture> t = texture.GetTexture();
  // Texel counts of 65,535-square textures still fit; the use saturates rather than wraps.
  entry.mSize = u32(t->GetWidth()) * u32(t->GetHeight());
  entry.mDesc = desc;
  entry.mDesc.mTexture = galTexture();
  entry.mTexture = texture;
  entry.mRefCount = alone;
  if (!mCache.push_back(entry)) return desc;
  mUse = mUse > 0xFFFFFFFFu - entry.mSize ? 0xFFFFFFFFu : mUse + entry.mSize;
  ++mStats.mLoads;
  return desc;
}

gfxGuiSpriteDesc CAssetManager::GetSprite(const guiSpriteProp& sprite) {
  gfxGuiSpriteDesc desc = GetSprite(sprite.mFile);
  const float* r = sprite.mRect;
  if (desc.mTexture.IsEmpty() || r[2] == 0.0f || r[3] == 0.0f) return desc;
  return gfxGuiSpriteDesc(desc.mTexture, r[0], r[1], r[2], r[3]);
}

void CAssetManager::TrimCache() {
  if (mUse > mBudget) {
    if (gfx::CManager* manager = gfx::CManager::Get()) manager->PurgeUnused();
  }
  while (mUse > mBudget / 2) {
    s32 oldest = 0;
    s32 found = -1;
    for (u32 i = 0; i < mCache.size(); ++i) {
      const TCachedSprite& entry = mCache[i];
      if (TextureRefs(entry.mTexture) > entry.mRefCount) continue;
      if (found < 0 || entry.mLastUse < oldest) {
        oldest = entry.mLastUse;
        found = s32(i);
      }
    }
    if (found < 0) return;
    mUse -= mCache[u32(found)].mSize < mUse ? mCache[u32(found)].mSize : mUse;
    mCache.erase(mCache.begin() + found);
  }
}

void CAssetManager::SetCacheBudget(u32 texels) {
  mBudget = texels;
  TrimCache();
  if (gfx::CManager* manager = gfx::CManager::Get()) manager->PurgeUnused();
}

bool CAssetManager::AddAtlas(const resFileId& file) {
  if (!IsResourcePath(file)) return false;
  CAtlas* atlas = cfg::CreateObject<CAtlas>(0, cfg::TMemoryMonitorInfo(), file, this);
  if (!atlas) return false;
  atlas->Load();
  if (atlas->GetName().IsEmpty() || FindAtlas(atlas->GetName()) || !mAtlases.push_back(atlas)) {
    cfg::DestroyObject(0, atlas);
    return false;
  }
  return true;
}

void CAssetManager::RemoveAtlas(const qot::HashStringNS& name) {
  for (u32 i = 0; i < mAtlases.size(); ++i) {
    if (mAtlases[i]->GetName() != name) continue;
    cfg::DestroyObject(0, mAtlases[i]);
    mAtlases.erase(mAtlases.begin() + i);
    return;
  }
}

const CAtlas* CAssetManager::FindAtlas(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mAtlases.size(); ++i)
    if (mAtlases[i]->GetName() == name) return mAtlases[i];
  return nullptr;
}

galTexture CAssetManager::Generated(TGenerated& slot, const char* name, u32 width, u32 height) {
  if (!slot.mCreated) {
    slot.mCreated = true;
    slot.mTexture = MakeTexture(name, width, height);
  }
  return slot.mTexture;
}

galTexture CAssetManager::GetPixelTexture() { return Generated(mPixel, "CAssetManager::Pixel", 1, 1); }

galTexture CAssetManager::GetVerticalGradient() {
  return Generated(mVertical, "CAssetManager::VerticalGradient", 1, 256);
}

galTexture CAssetManager::GetHorizontalGradient() {
  return Generated(mHorizontal, "CAssetManager::HorizontalGradient", 256, 1);
}

void CAssetManager::OnFilesNotified(const qot::io::TFileChange* first, const qot::io::TFileChange* last) {
  if (!OnFilesChanged(first, last)) return;
  if (CGuiSystem* system = CGuiSystem::Get()) system->OnAtlasesReloaded();
}

bool CAssetManager::OnFilesChanged(const qot::io::TFileChange* first, const qot::io::TFileChange* last) {
  bool reloaded = false;
  for (const qot::io::TFileChange* change = first; change != last; ++change) {
    if (sal::StrICmp(change->mId.GetExtension().c_str(), kTex.Get().c_str(), -1) != 0) continue;
    const qot::HashStringNS name(change->mId.GetName().c_str());
    for (u32 i = 0; i < mAtlases.size(); ++i) {
      if (mAtlases[i]->GetName() != name) continue;
      mAtlases[i]->Unload();
      mAtlases[i]->Load();
      reloaded = true;
    }
  }
  return reloaded;
}

}  // namespace qoz::gui
