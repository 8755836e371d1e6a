#include "gut/CEngine.h"

#include "qot/debug/assert.h"
#include "res/CResManager.h"

namespace qoz {

CEngine::~CEngine() { Shutdown(); }

bool CEngine::Configure(res::CResManager* manager, const resLock& settings, bool graphics) {
  if (!manager) return false;
  mManager = manager;
  mSettings = settings;
  mGraphics = graphics;
  return true;
}

void CEngine::Shutdown() {
  mSettings = resLock();
  mManager = nullptr;
  mSoundChannel = nullptr;
}

resLock CEngine::LockResource(const resFileId& file) const {
  if (!mManager || file.IsEmpty()) return resLock();
  return resLock(mManager->Load(file));
}

bool CEngine::Render() {
  static bool reported = false;
  if (!reported) QOZ_ASSERT_MSG(false, "engine display: not available yet");
  reported = true;
  return false;
}

void CEngine::SetSurfaceSize(s32 width, s32 height) {
  mSurfaceWidth = width;
  mSurfaceHeight = height;
}

int CEngine::OnStick(const qot::input::TInputEvent&) { return 0; }
int CEngine::OnTouch(const qot::input::TInputEvent&) { return 0; }
int CEngine::OnDevKey(const qot::input::TInputEvent&) { return 0; }

void CEngine::PauseSound() {
  if (mSoundChannel) mSoundChannel->Pause();
}

void CEngine::ResumeSound() {
  if (mSoundChannel) mSoundChannel->Resume();
}

}  // namespace qoz
