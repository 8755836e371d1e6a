#pragma once
// Renderers draw a scene through a camera into the current render target; post-process filters
// work on the result. Their drawing waits for render primitives and the batcher: until then a
// render answers "not available yet".
#include "gfx/api/CFilter.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::res {
class CResLock;
}

namespace qoz::gfx {

class CAPI;

struct TRenderParams {
  void* mScene = nullptr;
  void* mCamera = nullptr;
};

class CRenderer : public dtl::CRefCount {
 public:
  explicit CRenderer(CAPI* api) : mAPI(api) {}
  virtual const char* GetKindName() const = 0;
  // False: drawing is not available yet.
  virtual bool Render(const TRenderParams& params);
  CAPI* GetAPI() const { return mAPI; }

 protected:
  CAPI* mAPI;
};

class CDefaultRenderer : public CRenderer {
 public:
  using CRenderer::CRenderer;
  const char* GetKindName() const override { return "Default"; }
};

class CDeferredRenderer : public CRenderer {
 public:
  using CRenderer::CRenderer;
  const char* GetKindName() const override { return "Deferred"; }
};

// Draws through another renderer into a scaled target.
class CScaledRenderer : public CRenderer {
 public:
  CScaledRenderer(CAPI* api, const dtl::CRefPtr<CRenderer>& inner) : CRenderer(api), mInner(inner) {}
  const char* GetKindName() const override { return "Scaled"; }
  CRenderer* GetInner() const { return mInner.get(); }

 private:
  dtl::CRefPtr<CRenderer> mInner;
};


using TFilterCreate = CFilter* (*)(CAPI* api, const qot::HashStringNS& name, const res::CResLock* description);

// The post-process filter kinds by name.
class CFilterFactory {
 public:
  static CFilterFactory* Get();
  static void Destroy();
  static bool Exists();
  void Register(const qot::HashStringNS& name, TFilterCreate create);
  // Null for a kind that is not registered, and while filters are not available.
  CFilter* Create(CAPI* api, const qot::HashStringNS& kind, const qot::HashStringNS& name,
                  const res::CResLock* description) const;
  u32 GetCount() const { return mKinds.size(); }
  bool Has(const qot::HashStringNS& name) const;

 private:
  dtl::vector<qot::HashStringNS> mKinds;
  dtl::vector<TFilterCreate> mCreates;
};

// The filter kinds; each Create answers null until filters are available.
#define QOZ_GFX_FILTER(Name) \
  struct Name {              \
    static CFilter* Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* description); \
  };
QOZ_GFX_FILTER(CFilterAdd)
QOZ_GFX_FILTER(CFilterBrightPass)
QOZ_GFX_FILTER(CFilterChain)
QOZ_GFX_FILTER(CFilterBlur)
QOZ_GFX_FILTER(CFilterCopy)
QOZ_GFX_FILTER(CFilterLuminance)
QOZ_GFX_FILTER(CFilterDOF)
QOZ_GFX_FILTER(CFilterRGBSeparation)
QOZ_GFX_FILTER(CFilterPad)
#undef QOZ_GFX_FILTER

// The last step that answered "not available yet" (empty when none did) and how many did.
const char* GetLastNotAvailable();
u32 GetNotAvailableCount();
// Records the step and answers 0.
int NotAvailable(const char* what);

}  // namespace qoz::gfx
