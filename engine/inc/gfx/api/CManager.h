#pragma once
// The graphics resource manager as far as the scene graph needs it now: resources loaded through
// the resource system, the visual kinds by name, and materials.
#include "gfx/api/CMaterial.h"
#include "gfx/api/CVisual.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"
#include "res/resRef.h"

namespace qoz::res {
class CResManager;
}

namespace qoz::gfx {

class CAPI;

class CManager : public dtl::CRefCount {
 public:
  using TCreateVisual = CVisual* (*)(const resRef& description, const qot::HashStringNS& kind);
  using TDestroyVisual = void (*)(CVisual* visual);
  struct TVisualFactory {
    qot::HashStringNS mKind;
    TCreateVisual mCreate = nullptr;
    TDestroyVisual mDestroy = nullptr;
  };

  CManager() = default;
  ~CManager() override;

  bool Init(CAPI* api, res::CResManager* resources);
  void Shutdown();
  static CManager* Get();

  // The file's root; empty for an empty id or a file that does not load.
  resRef LoadResource(const resFileId& file) const;
  int AddVisualFactory(const TVisualFactory& factory);
  // A visual of the kind ("visStd" when empty); empty for a kind not registered.
  CVisual::TRef CreateVisual(const resRef& description, const qot::HashStringNS& kind) const;
  void DestroyVisual(CVisual* visual) const;
  CMaterial::TRef CreateMaterial() const { return CMaterial::Create(); }

 private:
  CAPI* mAPI = nullptr;
  res::CResManager* mResources = nullptr;
  dtl::vector<TVisualFactory> mVisualKinds;
};

}  // namespace qoz::gfx
