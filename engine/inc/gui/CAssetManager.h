#pragma once
// Where the GUI's sprites come from. A sprite reference (a file id, optionally cut to a pixel
// rectangle) passes through the current skin, is looked up in the atlas named by its first folder,
// and otherwise loads as a texture of its own into a cache bounded by a texel budget. The asset
// manager also makes the three white textures the canvas fills rectangles and gradients with.
//
// An atlas is one texture and, read from the same file id, a description:
//   { .SizeX 512 .SizeY 256 .Elements { "buttons/ok.png" { .X 0 .Y 0 .sizeX 64 .sizeY 32 } ... } }
// A sprite's path inside its atlas is its full path without the first folder.
#include "gfx/api/CGuiSprite.h"
#include "gal/galTexture.h"
#include "gui/guiSpriteProp.h"
#include "qot/dtl/vector.h"
#include "qot/io/IFileSystem.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::res {
class CResManager;
}

namespace qoz::gui {

class CAssetManager;

class CAtlas {
 public:
  struct TSpriteInfo {
    u32 mX = 0;
    u32 mY = 0;
    u32 mSizeX = 0;
    u32 mSizeY = 0;
  };
  struct TEntry {
    qot::HashStringNS mPath;
    TSpriteInfo mInfo;
  };
  // Bounds of a description: no atlas side past the device's largest texture, no more sprites than
  // the description's own cells can name.
  static constexpr u32 kMaxSide = 16384;

  CAtlas(const resFileId& file, CAssetManager* owner);
  virtual ~CAtlas();
  CAtlas(const CAtlas&) = delete;
  CAtlas& operator=(const CAtlas&) = delete;

  // Texture through the owner's GetSprite, description through the owner's resources.
  void Load();
  // Drops the sprites and the texture.
  void Unload();
  // Reads "SizeX", "SizeY" and "Elements". A sprite record that is not a dictionary, a sprite outside
  // the declared atlas, or a side past kMaxSide is skipped; false when the root is no dictionary or
  // the atlas size is out of range (the atlas then holds no sprites).
  bool ReadDescription(const resLock& root);

  const TSpriteInfo* FindSprite(const qot::HashStringNS& path) const;
  const qot::HashStringNS& GetName() const { return mName; }
  const resFileId& GetFile() const { return mFile; }
  const galTexture& GetTexture() const { return mTexture; }
  u32 GetSizeX() const { return mSizeX; }
  u32 GetSizeY() const { return mSizeY; }
  u32 GetSpriteCount() const { return mSprites.size(); }

 private:
  qot::HashStringNS mName;
  galTexture mTexture;
  u32 mSizeX = 0;
  u32 mSizeY = 0;
  resFileId mFile;
  CAssetManager* mOwner = nullptr;
  dtl::vector<TEntry> mSprites;  // sorted by the interned path's identity
};

class CSkin {
 public:
  struct TAlias {
    qot::HashStringNS mPath;  // the full path it replaces, case-insensitive
    resFileId mFile;
  };
  void AddAlias(const qot::HashStringNS& path, const resFileId& file);
  // The alias's file for that full path, else the id itself.
  resFileId Resolve(const resFileId& file) const;
  u32 GetAliasCount() const { return mAliases.size(); }

 private:
  dtl::vector<TAlias> mAliases;
};

class CAssetManager {
 public:
  struct TCachedSprite {
    resFileId mFile;
    s32 mLastUse = 0;
    u32 mSize = 0;
    galTexture mTexture;
    gfxGuiSpriteDesc mDesc;  // without its texture
    u32 mRefCount = 0;       // the texture's count when cached: nobody else holds it while not above
  };
  struct TStats {
    u32 mLoads = 0;
  };
  using TClock = u32 (*)();
  // How a stand-alone sprite's texture is had; the default asks the graphics manager's cache.
  using TLoader = galTexture (*)(const resFileId& file);
  static constexpr u32 kDefaultBudget = 0x200000;
  // Cached sprite textures are RGBA, a byte a channel: what a budget in bytes holds in texels.
  static constexpr u32 kBytesPerTexel = 4;

  explicit CAssetManager(res::CResManager* resources);
  ~CAssetManager();
  CAssetManager(const CAssetManager&) = delete;
  CAssetManager& operator=(const CAssetManager&) = delete;

  // An empty description for an empty or unsafe path (see IsResourcePath) and for a texture that does
  // not load; fromAtlas tells whether an atlas served it.
  gfxGuiSpriteDesc GetSprite(const resFileId& file, bool* fromAtlas = nullptr);
  // The sprite cut to the property's rectangle (pixels of the texture it resolves to) when it has one.
  gfxGuiSpriteDesc GetSprite(const guiSpriteProp& sprite);
  bool AddAtlas(const resFileId& file);
  void RemoveAtlas(const qot::HashStringNS& name);
  const CAtlas* FindAtlas(const qot::HashStringNS& name) const;
  u32 GetAtlasCount() const { return mAtlases.size(); }
  void SetCacheBudget(u32 texels);
  u32 GetCacheBudget() const { return mBudget; }
  u32 GetCacheUse() const { return mUse; }
  u32 GetCacheCount() const { return mCache.size(); }
  const TStats& GetStats() const { return mStats; }

  galTexture GetPixelTexture();
  galTexture GetVerticalGradient();
  galTexture GetHorizontalGradient();

  CSkin& GetSkin() { return mSkins[u32(mCurrentSkin)]; }
  res::CResManager* GetResources() const { return mResources; }
  // The GUI's millisecond clock for last-use times; null: the platform's.
  void SetClock(TClock clock) { mClock = clock; }
  // Null restores the graphics manager.
  void SetLoader(TLoader loader) { mLoader = loader; }

  // Reloads the atlases whose "tex" file changed; true when one was.
  bool OnFilesChanged(const qot::io::TFileChange* first, const qot::io::TFileChange* last);
  // The file system's listener, for the asset manager's whole life: then the GUI's layouts follow.
  void OnFilesNotified(const qot::io::TFileChange* first, const qot::io::TFileChange* last);

 private:
  struct TGenerated {
    galTexture mTexture;
    bool mCreated = false;
  };
  galTexture Generated(TGenerated& slot, const char* name, u32 width, u32 height);
  void TrimCache();
  s32 Now() const;

  dtl::vector<CSkin> mSkins;
  s32 mCurrentSkin = 0;
  dtl::vector<CAtlas*> mAtlases;
  res::CResManager* mResources = nullptr;
  TGenerated mPixel;
  TGenerated mVertical;
  TGenerated mHorizontal;
  dtl::vector<TCachedSprite> mCache;
  u32 mUse = 0;
  u32 mBudget = kDefaultBudget;
  TStats mStats;
  TClock mClock = nullptr;
  TLoader mLoader = nullptr;
};

// Whether a path from a layout stays inside the resource tree: no "..", no absolute path, no drive
// or scheme ("c:", "http:"), no backslash escape out of it. Empty paths are safe (they name nothing).
bool IsResourcePath(const char* path);
bool IsResourcePath(const resFileId& file);

}  // namespace qoz::gui
