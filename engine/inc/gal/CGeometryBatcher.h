#pragma once
// The draw queue of a render target: it sorts queued render primitives by state and sends them, joining
// small static geometry. Until the batcher is built, queuing answers false and nothing is drawn.
#include "qot/types.h"

namespace qoz::gal {

class CRenderTarget;
class CRenderPrimitive;

class CGeometryBatcher {
 public:
  explicit CGeometryBatcher(CRenderTarget* target) : mTarget(target) {}

  void BeginFrame() {}
  void EndFrame() {}
  // Queues the primitives of [first, last) for the pass; false: the batcher is not available yet.
  bool Add(s32 pass, CRenderPrimitive* const* first, CRenderPrimitive* const* last, u32 sortKey, const char* tag);
  void Flush() {}

 private:
  CRenderTarget* mTarget;
};

}  // namespace qoz::gal
