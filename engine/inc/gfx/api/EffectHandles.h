#pragma once
// What game code holds of the effect visuals. A weapon adds a tracer per shot through the trace
// visual of its muzzle object; empty handles answer -1 and do nothing.
//   gfxVisualTrace tracer(object.GetVisual(object.FindVisual(name)));
//   const s32 slot = tracer.AddTrace(muzzle, hit, shotTag);   ...later...   tracer.StopTrace(slot, shotTag);
#include "gfx/api/Handles.h"
#include "gfx/visuals/CVisualTrace.h"

namespace qoz {

class gfxVisualTrace : public gfxHandle<gfx::CVisualTrace> {
 public:
  gfxVisualTrace() = default;
  // Empty unless the visual is a trace visual.
  explicit gfxVisualTrace(const gfxVisual& visual)
      : gfxHandle(visual && visual.Get()->GetType() == gfx::CVisualTrace::GetKindName()
                      ? static_cast<gfx::CVisualTrace*>(visual.Get())
                      : nullptr) {}
  s32 AddTrace(const GVec3<float>& start, const GVec3<float>& end, int tag) const {
    gfx::CTracer* tracer = mPtr ? mPtr->GetTracer() : nullptr;
    return tracer ? tracer->AddTrace(start, end, tag) : -1;
  }
  void StopTrace(s32 slot, int tag) const {
    if (gfx::CTracer* tracer = mPtr ? mPtr->GetTracer() : nullptr) tracer->StopTrace(slot, tag);
  }
};

}  // namespace qoz
