#pragma once
// What a visual draws with: a shader, a block of typed parameters for it (shared with equal materials
// until the first write), the visual that uses it, the render primitives of the sub-meshes it draws
// and the passes it draws in. It listens to its shader: a reloaded shader brings new defaults, and the values of the
// parameters that still exist are carried over.
#include <type_traits>

#include "gal/CParams.h"
#include "gal/CRenderPrimitive.h"
#include "gal/CRenderTarget.h"
#include "gal/CShader.h"
#include "numeric/GColor.h"
#include "qot/ptable/CPropTable.h"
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
  // Same parameters (a shared block stays shared, an own block is copied) and new primitives of the
  // same sub-meshes; no owner.
  TRef Clone() const;

  // Takes the shader (and listens to it) with a shared block of its default parameters; the owner
  // link and the primitives are dropped. Always true.
  bool SetShader(const gal::CShader::TRef& shader);
  const gal::CShader::TRef& GetShader() const { return mShader; }

  // Ends the sharing of the parameter block before a write.
  void MakeUnique();
  // Gives an own block back to the render manager's shared blocks (one per content).
  void Share();
  void SetParams(const gal::CParams::TRef& params, bool shared);
  gal::CParams* GetParams() const { return mParams.get(); }
  bool IsShared() const { return mShared != 0; }

  template <class T>
  s32 Find(const qot::HashStringNS& name) const {
    return mParams ? mParams->Find<T>(name) : -1;
  }
  // Writes the slot (forced) after ending any sharing; slots 0 to 31 tell the owner's object that
  // its materials changed. A slot outside the block or holding another type is refused (false) with
  // the block untouched: a -1 from a search must not become a write past its end.
  // Pointers are left to the untyped form below, so a value handed by address is not taken for a
  // value of pointer type.
  template <class T>
    requires(!std::is_pointer_v<T> && !std::is_null_pointer_v<T>)
  bool SetValue(u32 slot, const T& value) {
    if (!HasSlotOfType(slot, CPropTypeBuilder<T>::Value())) return false;
    return WriteChecked(slot, &value);
  }
  // The untyped form: the value must have the slot's type, which only the slot range can be
  // checked for here.
  bool SetValue(u32 slot, const void* value);
  template <class T>
  const T& GetValue(u32 slot) const {
    return mParams->GetValue<T>(slot);
  }
  bool HasSlotOfType(u32 slot, const CPropType* type) const;
  // The slot holding that definition, or -1.
  s32 FindParam(u16 definition) const { return mParams ? mParams->FindSlot(definition) : -1; }
  u32 GetParamCount() const { return mParams ? mParams->GetSlotCount() : 0; }
  // The slot's definition index; 0 (no definition) for a slot outside the block.
  u16 GetParamDef(u32 slot) const { return slot < GetParamCount() ? mParams->GetDefinition(slot) : 0; }

  // Appends every float and colour parameter to the table as an editable property holding its
  // current value (after ending any sharing), remembering where each went; other types stay hidden.
  void ExposeParams(CPropTable& table) {
    u32 end = CPropTable::npos;
    ExposeParams(table, end);
  }
  // The same inserted from pos on (npos or the table's end: appended); pos ends past the last one.
  void ExposeParams(CPropTable& table, u32& pos);
  // Writes the exposed properties back into their slots (forced), without telling the owner. An
  // entry the table no longer has at its place, or one of another type, is skipped.
  void ApplyParams(const CPropTable& table);
  u32 GetExposedCount() const { return mPropBindings.size(); }

  // Every primitive takes the owner's geometry (none without an owner) and its debug-only flag.
  void SetOwner(CVisual* owner);
  CVisual* GetOwner() const { return mOwner; }
  static void BindVisual(CMaterial* material, CVisual* visual) {
    if (material) material->SetOwner(visual);
  }

  // Render primitives, one per drawn sub-mesh of the owner's geometry.
  using TPrimitives = dtl::vector<dtl::CRefPtr<gal::CRenderPrimitive>>;
  // Appends a primitive of that sub-mesh bound to the shader and the parameters (and, with an
  // owner, its geometry); false when no primitive can be had.
  bool AddPrimitive(u32 subMesh);
  void ClearPrimitives() { mPrimitives.clear(); }
  const TPrimitives& GetPrimitives() const { return mPrimitives; }
  // Every primitive's object block (null: the render manager's default block).
  void BindObjectParams(gal::CParams* params);
  // The object matrix (or none) and the bone palette: with a palette each primitive gets its own
  // record over its sub-mesh's bone table, else one record of the matrix alone.
  void SetTransforms(const GMat3x4<float>* matrix, const gal::TTypedRange<GMat3x4<float>>& palette);
  // Every primitive re-selects its programs.
  void UpdateCaches();
  // Queues every primitive with the key and name when the material draws in the target's current
  // pass (counted in the statistics); otherwise nothing. Always true.
  bool Submit(gal::CRenderTarget& target, u32 sortKey, const char* name);

  u32 GetPassMask() const { return mPassMask; }
  void SetPassMask(u32 mask) { mPassMask = mask; }

 private:
  bool WriteChecked(u32 slot, const void* value);
  void NotifyOwner();
  // Binds every primitive to the shader and the current parameter block.
  void Rebind();
  void Listen(bool on);
  void OnShaderEvent(const gal::CResource* shader, gal::Resource::EEvent event);
  // The render manager's shared block with these contents; the block itself without a manager.
  static gal::CParams::TRef Intern(const gal::CParams::TRef& params, u8& shared);

  gal::CShader::TRef mShader;
  gal::CParams::TRef mParams;
  CVisual* mOwner = nullptr;
  u8 mShared = 0;
  TPrimitives mPrimitives;
  struct TPropBinding {
    u32 mSlot;
    u32 mEntry;
  };
  dtl::vector<TPropBinding> mPropBindings;
  u32 mPassMask = 0xFFFFFFFFu;
};

}  // namespace qoz::gfx
