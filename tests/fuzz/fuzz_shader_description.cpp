// Shader descriptions over arbitrary resources, loaded on the headless device (programs link on first
// use, so loading compiles nothing): properties, pixel modes, pass logic and variations. Each input
// gets its own render API, so the parameters and passes one declares do not pile up in the next.
#include <cstdint>

#include "FuzzResDocument.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/gles20/gles20.h"
#include "qot/cmd/Types.h"
#include "qot/mem/memory.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "res/resLock.h"

using namespace qoz;

namespace {
bool Ready() {
  qot::mem::RegisterDefaultFactories();
  qot::mem::InstallAllocators();
  qot::CHStrMgr::Init();
  CreatePropHolder();
  qot::Types::RegisterAll();
  return gal::gles20::CreateDevice() != 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Ready();
  if (!ready || size > (1u << 16)) return 0;
  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  gal::CRenderAPI* api = new gal::CRenderAPI();
  qot::SetRenderAPI(api);
  {
    gal::CShader::TRef shader = gal::CShader::Create("fuzz", gal::TResourceLoader(), dtl::any(), false);
    if (shader->LoadDescription(resLock(&resource))) {
      for (u32 v = 0; v < shader->GetVariationCount(); ++v)
        for (u32 key = 0; key < 5; ++key) shader->GetProgram(s32(v), key);
      shader->GetRequiredVertexFormat();
      gal::CLogicData logic;
      logic.mBlocks[1] = shader->GetParams();
      if (gal::CRenderManager* manager = api->GetRenderManager()) {
        logic.mBlocks[0] = manager->GetGlobalParams();
        logic.mBlocks[2] = manager->GetDefaultPrimitiveParams();
      }
      for (u32 p = 0; p < gal::CShader::kMaxPasses; ++p) {
        if (!((shader->GetPassMask() >> p) & 1u)) continue;
        s32 result = -1;
        qot::Types::Execute(shader->GetPass(p).mLogic, dtl::any_ptr(&logic), dtl::any_ptr(&result));
        shader->GetProgram(result, 0);
        qot::Types::Execute(shader->GetPass(p).mPrefetch, dtl::any_ptr(&logic), dtl::any_ptr(&result));
      }
    }
  }
  qot::SetRenderAPI(nullptr);
  delete api;
  return 0;
}
