#pragma once
// The base of everything a scene object draws: a geometry plus named materials that split its
// subsets between them, a flag word and a link to the owning object. Concrete visuals derive from it
// and are made and destroyed by the graphics manager by type name.
#include "gal/CGeometry.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CVisualGeometry.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/svector.h"

namespace qoz {
class CPropTable;
}

namespace qoz::gfx {

class CScnObj;

class CVisual : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CVisual>;
  using TMaterialEntry = dtl::pair<qot::HashStringNS, CMaterial::TRef>;

  enum EFlags : u32 {
    kFlagUpdate = 0x01,
    kFlagBuildGeometry = 0x02,
    kFlagBindsObjectMatrix = 0x04,
    kFlagDebugOnly = 0x08,
    kFlagEnabled = 0x40,
    kFlagOwnTransform = 0x80,
  };

  CVisual();
  ~CVisual() override;
  // The last reference gone: the graphics manager destroys the visual by its type.
  void Destroy() override;

  virtual int Init(u32 flags);
  virtual int Update(float seconds);
  virtual void SetEnabled(bool enabled);
  virtual TRef Clone() const;
  // The type name; the base has none.
  virtual qot::HashStringNS GetType() const;
  // The geometry's bounds; null without a geometry.
  virtual const CVisualGeometry::TBox* GetBoundingBox() const;
  virtual const CVisualGeometry::TSphere* GetBoundingSphere() const;
  // Rebuilds a dynamic visual's geometry for the target's view before it is submitted.
  virtual void BuildGeometry(gal::CRenderTarget& /*target*/) {}

  int AddMaterial(const qot::HashStringNS& name, const CMaterial::TRef& material);
  CMaterial::TRef GetMaterialAt(u32 index) const { return mMaterials[index].second; }
  const TMaterialEntry& GetMaterialEntry(u32 index) const { return mMaterials[index]; }
  u32 GetMaterialCount() const { return mMaterials.size(); }
  void SetGeometry(const CVisualGeometry::TRef& geometry);
  void SetOwnGeometry(const CVisualGeometry::TRef& geometry);
  // The same for a geometry resource of the graphics layer.
  void SetGeometryResource(const gal::CGeometry::TRef& geometry) {
    SetGeometry(CVisualGeometry::FromResource(geometry));
  }
  void SetOwnGeometryResource(const gal::CGeometry::TRef& geometry) {
    SetOwnGeometry(CVisualGeometry::FromResource(geometry));
  }
  const CVisualGeometry::TRef& GetOwnGeometry() const { return mOwnGeometry; }
  const CVisualGeometry::TRef& GetGeometry() const { return mGeometry; }
  void SetFlags(u32 flags);
  u32 GetFlags() const { return mFlags; }
  bool IsEnabled() const { return (mFlags & kFlagEnabled) != 0; }
  // False without a geometry.
  bool IsSkinned() const;
  int SetMaterialsColor(const qot::HashStringNS& parameter, const GColor<float>& color);
  int SetMaterialsFloat(const qot::HashStringNS& parameter, float value);
  // Every material's editable parameters, inserted from pos on (see CMaterial::ExposeParams).
  void RegisterProperties(CPropTable& table, u32& pos);
  // Writes the registered properties back into the materials (CMaterial::ApplyParams).
  void ApplyProperties(const CPropTable& table);
  TRef CloneWithFormat(u32 add, u32 remove, u32 usage) const;
  // Every material's primitives into the target's current pass, with the key and the visual's name
  // (the debug-only ones not while they are hidden; geometry built first where the flags ask).
  bool Submit(gal::CRenderTarget& target, u32 sortKey, const char* name);

  void NotifyMaterialChanged();
  void NotifyBoundsChanged();
  void NotifyVisualsChanged();
  void RefreshOwner();

  void SetOwner(CScnObj* owner) { mOwner = owner; }
  CScnObj* GetOwner() const { return mOwner; }

 protected:
  // Hands the geometry's subsets to the materials.
  int AssignSubsets(u32 material);
  int AssignAllSubsets();
  // Clone's common part: a visual of this type with these flags, the given geometry and copies of
  // the materials.
  TRef CloneInto(const CVisualGeometry::TRef& geometry, bool own) const;

  dtl::svector<TMaterialEntry> mMaterials;
  u32 mFlags = 0x44;
  CScnObj* mOwner = nullptr;
  CVisualGeometry::TRef mOwnGeometry;
  CVisualGeometry::TRef mGeometry;
};

}  // namespace qoz::gfx
