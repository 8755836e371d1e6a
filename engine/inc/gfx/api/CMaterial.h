#pragma once
// What a visual draws with: a shader, a block of typed parameters for it (shared with equal materials
// until the first write), the visual that uses it, the geometry subsets it draws and the passes it
// draws in. It listens to its shader: a reloaded shader brings new defaults, and the values of the
// parameters that still exist are carried over.
#include "gal/CParams.h"
#include "gal/CShader.h"
#include "numeric/GColor.h"
#include "qot/dtl/vector.h"

namespace qoz::gfx {

class CVisual;

class CMaterial : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CMaterial>;

  CMaterial();
  ~CMaterial() override;
  // Back to the pool every material comes from.
  void Destroy() override;

  // From the pool "CManager::Materials".
  static TRef Create();
  // Every material alive, each held.
  static dtl::vector<TRef> GetLive();
  static u32 GetLiveCount();
  // Same parameters (a shared block stays shared, an own block is copied) and subsets; no owner.
  TRef Clone() const;

  // Takes the shader (and listens to it) with a shared block of its default parameters; the owner
  // link and the subsets are dropped. Always true.
  bool SetShader(const gal::CShader::TRef& shader);
  const gal::CShader::TRef& GetShader() const { return mShader; }

  // Ends the sharing of the parameter block before a write.
  void MakeUnique();
  void SetParams(const gal::CParams::TRef& params, bool shared);
  gal::CParams* GetParams() const { return mParams.get(); }
  bool IsShared() const { return mShared != 0; }

  template <class T>
  s32 Find(const qot::HashStringNS& name) const {
    return mParams ? mParams->Find<T>(name) : -1;
  }
  // Writes the slot (forced) after ending any sharing; slots 0 to 31 tell the owner's object that
  // its materials changed.
  template <class T>
  void SetValue(u32 slot, const T& value) {
    MakeUnique();
    if (!mParams || slot >= mParams->GetSlotCount()) return;
    mParams->SetValue<T>(slot, value, true);
    if (slot < 32) NotifyOwner();
  }
  template <class T>
  const T& GetValue(u32 slot) const {
    return mParams->GetValue<T>(slot);
  }

  void SetOwner(CVisual* owner) { mOwner = owner; }
  CVisual* GetOwner() const { return mOwner; }
  static void BindVisual(CMaterial* material, CVisual* visual) {
    if (material) material->SetOwner(visual);
  }

  // The geometry subsets this material draws, in subset order.
  void AddSubset(u32 subset) { mSubsets.push_back(subset); }
  void ClearSubsets() { mSubsets.clear(); }
  const dtl::vector<u32>& GetSubsets() const { return mSubsets; }

  u32 GetPassMask() const { return mPassMask; }
  void SetPassMask(u32 mask) { mPassMask = mask; }

 private:
  void NotifyOwner();
  void Listen(bool on);
  void OnShaderEvent(const gal::CResource* shader, gal::Resource::EEvent event);
  // The render manager's shared block with these contents; the block itself without a manager.
  static gal::CParams::TRef Intern(const gal::CParams::TRef& params, u8& shared);

  gal::CShader::TRef mShader;
  gal::CParams::TRef mParams;
  CVisual* mOwner = nullptr;
  u8 mShared = 0;
  dtl::vector<u32> mSubsets;
  u32 mPassMask = 0xFFFFFFFFu;
};

}  // namespace qoz::gfx
