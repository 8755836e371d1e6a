#pragma once
// qoz::anm::CAPI: the animation module's process-wide object and its four managers. Every part of
// the module reaches them through GetAPI(), which is null while the module is not initialised.
#include "qot/types.h"

namespace qoz::res {
class CResManager;
}

namespace qoz::anm {

class CMemPoolManager;
class CPropRegistry;
class CHeadManager;
class CManager;

class CAPI {
 public:
  explicit CAPI(res::CResManager* resManager);
  ~CAPI();
  CAPI(const CAPI&) = delete;
  CAPI& operator=(const CAPI&) = delete;

  CMemPoolManager* GetPoolManager() const { return mPools; }
  CPropRegistry* GetPropRegistry() const { return mRegistry; }
  CHeadManager* GetHeadManager() const { return mHeads; }
  CManager* GetManager() const { return mManager; }
  // Counts API objects made in this process: state tied to one API is never handed to the next.
  u32 GetGeneration() const { return mGeneration; }

 private:
  CMemPoolManager* mPools = nullptr;
  CPropRegistry* mRegistry = nullptr;
  CHeadManager* mHeads = nullptr;
  CManager* mManager = nullptr;
  u32 mGeneration = 0;
};

CAPI* GetAPI();

}  // namespace qoz::anm
