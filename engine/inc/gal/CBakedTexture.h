#pragma once
// A texture produced ahead of use ("baked") and named from materials and shader parameters beside
// plain textures. It owns the CTexture that holds the pixels: read from an ordinary texture
// description, or a render target lent by the render manager and given back when unloaded. The
// description may add an "ID" naming what was baked:
//   { .ID ShadowBake .SizeX 4 .SizeY 4 .Format R8G8B8A8 .Mips [ [!4 ...] ] }
#include "gal/CTexture.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/listener_list.h"

namespace qoz {
class resLock;
}

namespace qoz::gal {

class CBakedTexture : public CResource {
 public:
  using TRef = dtl::CRefPtr<CBakedTexture>;
  using TListener = dtl::delegate<void(const CBakedTexture*)>;

  explicit CBakedTexture(const qot::HashStringNS& name);
  ~CBakedTexture() override;
  // Back to the "Baked Texture" pool.
  void Destroy() override;

  // As CTexture::Create: with loadNow a failed first load gives null.
  static TRef Create(const qot::HashStringNS& name, const TResourceLoader& loader, const dtl::any& argument,
                     bool loadNow);
  // The live baked texture of that name, or null (no reference is added).
  static CBakedTexture* Find(const qot::HashStringNS& name);
  static bool ReloadAll();
  static bool InvalidateAll();
  static u32 GetLiveCount();

  // A fresh texture read from the description; with readId the "ID" key too. The baked texture is
  // marked loaded whatever the texture's read answered.
  static bool LoadDescription(CBakedTexture* baked, const resLock& description, bool readId);
  // Gives a lent target back and drops the texture.
  void Unload() override;

  // Takes a render target of the render manager as the texture; Unload gives it back.
  void SetLentTarget(const CTexture::TRef& target);
  // Marks the pixels as baked (or not); listeners hear of it when it is set.
  void SetContent(bool content);
  // A texture is there, and its pixels are: baked into a lent target, or read from a description.
  bool IsReady() const;

  // Beside the resource listeners: these hear that pixels were baked.
  using CResource::AddListener;
  using CResource::RemoveListener;
  void AddListener(const TListener& listener);
  void RemoveListener(const TListener& listener);

  const CTexture::TRef& GetTexture() const { return mTexture; }
  bool HasContent() const { return mContent != 0; }
  bool IsLentTarget() const { return mLentTarget != 0; }
  const qot::HashStringNS& GetId() const { return mId; }

 private:
  CTexture::TRef mTexture;
  u8 mContent = 0;
  u8 mLentTarget = 0;
  qot::HashStringNS mId;
  dtl::listener_list<TListener> mListeners;
};

}  // namespace qoz::gal
