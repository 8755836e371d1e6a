#pragma once
// Base of every GPU-side resource of the graphics layer. A resource never reads files: its loader
// fills it from the stored loader argument, so the first load and every reload after the GPU context
// came back run the same code. Listeners hear when it is about to change, was loaded, or goes.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/any.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::gal {

class CResource;

namespace Resource {
enum EEvent : u32 {
  kLoaded = 0,
  kReloading = 1,
  kDestroyed = 2,
};
enum EKind : u32 {
  kTexture = 0,
  kGeometry = 1,
  kShader = 2,
  kBakedTexture = 3,
};
}  // namespace Resource

using TResourceListener = dtl::delegate<void(const CResource*, Resource::EEvent)>;
using TResourceLoader = dtl::delegate<bool(CResource*, const dtl::any&)>;

class CResource : public dtl::CRefCount {
 public:
  CResource(const qot::HashString<qot::CHStrMgrNS>& name, u32 kind);
  ~CResource() override;

  // Without a loader: true, nothing changes. Otherwise listeners hear "reloading", the loader runs,
  // the counter moves and listeners hear "loaded" whatever the loader answered; its answer is returned.
  bool Load();
  // The GPU context is about to go. An unloaded resource answers true; a loaded one with a loader is
  // unloaded; a loaded one without a loader cannot be rebuilt, so it stays and answers false.
  virtual bool Invalidate();
  virtual u32 GetMemorySize() const { return 0; }
  virtual void Unload();

  void AddListener(const TResourceListener& listener);
  void RemoveListener(const TResourceListener& listener);

  const qot::HashString<qot::CHStrMgrNS>& GetName() const { return mName; }
  u32 GetChangeCounter() const { return mChangeCounter; }
  bool IsLoaded() const { return mLoaded; }
  u32 GetKind() const { return mKind; }
  const dtl::any& GetLoaderArgument() const { return mLoaderArgument; }
  const TResourceLoader& GetLoader() const { return mLoader; }
  void SetLoader(const TResourceLoader& loader, const dtl::any& argument);

 protected:
  // Calls every listener registered when the call began and still registered at its turn.
  void Notify(Resource::EEvent event);

  dtl::vector<TResourceListener> mListeners;
  dtl::any mLoaderArgument;
  TResourceLoader mLoader;
  qot::HashString<qot::CHStrMgrNS> mName;
  u32 mChangeCounter = 0;
  u32 mKind;
  bool mLoaded = false;
  // One id per registration, beside mListeners: a pass calls the registrations it started with that
  // are still present, so one removed during the pass is never called and one added waits.
  dtl::vector<u32> mListenerIds;
  u32 mNextListenerId = 0;
};

}  // namespace qoz::gal
