#include "gut/DevTools.h"

#include "gut/CGameApp.h"
#include "gfx/api/DebugDrawer.h"
#include "gut/CEngine.h"
#include "qot/debug/CDebugService_ServerScreen.h"
#include "qot/tick/Screen.h"
#include "qot/debug/assert.h"
#include "sal/crt.h"

namespace qoz {

int CDebugServerModule::Init() {
  CGameApp* app = CGameApp::GetInstance();
  if (app && app->GetEngine() && !mDrawing) {
    app->GetEngine()->AddRenderCallback(CEngine::TFrameCallback(this, &CDebugServerModule::DrawSendStats));
    mDrawing = true;
  }
  return 1;
}

void CDebugServerModule::End() {
  CGameApp* app = CGameApp::GetInstance();
  if (mDrawing && app && app->GetEngine())
    app->GetEngine()->RemoveRenderCallback(CEngine::TFrameCallback(this, &CDebugServerModule::DrawSendStats));
  mDrawing = false;
}

bool CDebugServerModule::FormatSendStats(char* out, u32 size, s32 frames, s32 bytes, u32 frameBytes) {
  if (frames == 0 && bytes == 0) return false;
  const u32 raw = u32(frames) * frameBytes;
  // With no frame (or frames of no size) nothing was a share of anything.
  const float percent = frames != 0 && raw != 0 ? float(bytes) * 100.0f / float(raw) : 0.0f;
  sal::SPrintf(out, s32(size), "Send    Fps %d %5.2f Mbits %%%5.2f", frames, double(float(bytes) * 8.0f / 1048576.0f),
               double(percent));
  return true;
}

void CDebugServerModule::DrawSendStats(unsigned) {
  const TDebugServerHooks& hooks = GetDebugServerHooks();
  dtl::vector<qot::dbg::CDebugService_Server*>* services = hooks.mServices ? hooks.mServices() : nullptr;
  if (!services || services->empty()) return;
  const qot::HashStringNS screen("Screen");
  for (qot::dbg::CDebugService_Server* service : *services) {
    if (!service || service->GetName() != screen) continue;
    auto* stream = dynamic_cast<qot::dbg::CDebugService_ServerScreen*>(service);
    if (!stream || !stream->GetDrawTraza()) continue;
    char line[256];
    if (!FormatSendStats(line, sizeof line, stream->GetLastFrames(), stream->GetLastBytes(),
                         stream->GetScreenInfo().mFrameBytes))
      continue;
    if (gfxDebugDrawer* drawer = qot::dbg::GetDebugDraw())
      drawer->DrawText2D(GVec2<float>(3.0f, float(qot::GetScreenHeight() - 38)), line, 0,
                         gfxDebugDrawer::TColor(0.13f, 0.87f, 0.13f, 1.0f), 1.0f);
  }
}

namespace {
TDebugServerHooks gDebugServerHooks;
}

void SetDebugServerHooks(const TDebugServerHooks& hooks) { gDebugServerHooks = hooks; }
const TDebugServerHooks& GetDebugServerHooks() { return gDebugServerHooks; }

}  // namespace qoz

namespace qoz::gut {
namespace {
char gSubEnvironmentDev[64] = {};
char gSubEnvironmentLocal[64] = {};

void Keep(char (&out)[64], const char* text) {
  // A text that does not fit is refused whole rather than cut into another name.
  if (!sal::StrCopy(out, s32(sizeof out), text ? text : "", -1)) out[0] = 0;
}
}  // namespace

void SetSubEnvironmentDev(const char* text) { Keep(gSubEnvironmentDev, text); }
void SetSubEnvironmentLocal(const char* text) { Keep(gSubEnvironmentLocal, text); }
const char* GetSubEnvironmentDev() { return gSubEnvironmentDev; }
const char* GetSubEnvironmentLocal() { return gSubEnvironmentLocal; }

}  // namespace qoz::gut
