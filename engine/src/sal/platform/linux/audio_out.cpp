// The audio output on Linux: SDL2's audio device when one opens (stereo signed 32-bit at 44,100 Hz,
// SDL's callback thread, SDL_LockAudioDevice as the lock), the silent output otherwise.
#include "sal/audio_out.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <new>

#include "sal/clock.h"

namespace qoz::sal {
namespace {

CAudioOut* gCurrent = nullptr;
bool gSilentSwitch = false;

u32 BytesPerFrame(const CAudioOut::TFormat& f) { return (f.bits >> 3) * (f.stereo ? 2u : 1u); }

// While SDL looks for a device, the ALSA library's own error lines (a machine without a sound card
// gives several) stay out of the player's terminal: the program's one "sound:" line says what it
// got. The library
// is the one SDL loads itself; without it there is nothing to quiet.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
using TAlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using TSetAlsaErrorHandler = int (*)(TAlsaErrorHandler);

class CQuietAlsaProbe {
 public:
  CQuietAlsaProbe() {
    mLibrary = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (mLibrary) mSet = reinterpret_cast<TSetAlsaErrorHandler>(dlsym(mLibrary, "snd_lib_error_set_handler"));
    if (mSet) mSet(&QuietAlsa);
  }
  ~CQuietAlsaProbe() {
    if (mSet) mSet(nullptr);  // the library's own handler again, for a device that opened
    if (mLibrary) dlclose(mLibrary);
  }
  CQuietAlsaProbe(const CQuietAlsaProbe&) = delete;
  CQuietAlsaProbe& operator=(const CQuietAlsaProbe&) = delete;

 private:
  void* mLibrary = nullptr;
  TSetAlsaErrorHandler mSet = nullptr;
};

class CAudioOutSDL : public CAudioOut {
 public:
  ~CAudioOutSDL() override {
    if (mDevice) SDL_CloseAudioDevice(mDevice);
    if (mSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Opens the device paused; false when the machine has none.
  bool Init() {
    const CQuietAlsaProbe quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    mSubsystem = true;
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof(want));
    want.freq = 44100;
    want.format = AUDIO_S32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &CAudioOutSDL::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    // No allowed changes: SDL converts to whatever the hardware takes.
    mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (mDevice == 0) return false;
    mFormat = {1, 32, 44100};
    return true;
  }

  int Open(const TFormat& format, IAudioSource* source) override {
    if (!mDevice || format.stereo != mFormat.stereo || format.bits != mFormat.bits || format.rate != mFormat.rate)
      return -1;
    SDL_LockAudioDevice(mDevice);
    mOpenFormat = format;
    mSource = source;
    SDL_UnlockAudioDevice(mDevice);
    return 0;
  }
  int Close() override {
    Lock();
    const bool had = mSource != nullptr;
    mSource = nullptr;
    Unlock();
    return had ? 0 : -1;
  }
  int Lock() override {
    if (!mDevice) return 0;
    SDL_LockAudioDevice(mDevice);
    return 1;
  }
  void Unlock() override {
    if (mDevice) SDL_UnlockAudioDevice(mDevice);
  }
  void Start() override {
    if (!mDevice || mStarted) return;
    mStarted = 1;
    SDL_PauseAudioDevice(mDevice, 0);
  }
  void Stop() override {
    if (!mDevice || !mStarted) return;
    mStarted = 0;
    SDL_PauseAudioDevice(mDevice, 1);
  }
  float GetRenderTime() override {
    Lock();
    const u64 ticks = mRenderTicks;
    mRenderTicks = 0;
    Unlock();
    return static_cast<float>(ticks * 1000) / static_cast<float>(GetTicksPerSecond());
  }
  const char* GetKindName() const override { return "sdl2"; }

 private:
  // SDL holds the device lock for the whole callback.
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<CAudioOutSDL*>(user);
    const u64 t0 = GetTicks();
    const u32 frameBytes = BytesPerFrame(self->mOpenFormat);
    const u32 frames = len > 0 && frameBytes ? static_cast<u32>(len) / frameBytes : 0;
    if (self->mStarted && self->mSource) self->mSource->Render(stream, frames);
    else if (len > 0) std::memset(stream, 0, static_cast<size_t>(len));
    self->mRenderTicks += GetTicks() - t0;
  }

  SDL_AudioDeviceID mDevice = 0;
  bool mSubsystem = false;
  IAudioSource* mSource = nullptr;
  u64 mRenderTicks = 0;
  volatile u8 mStarted = 0;
};

}  // namespace

CAudioOut::~CAudioOut() {
  if (gCurrent == this) gCurrent = nullptr;
}

CAudioOutSilent::CAudioOutSilent() {
  mFormat = {1, 16, 44100};
  mMutex = new (std::nothrow) std::mutex;
}

CAudioOutSilent::~CAudioOutSilent() { delete static_cast<std::mutex*>(mMutex); }

int CAudioOutSilent::Open(const TFormat& format, IAudioSource* source) {
  Lock();
  mOpenFormat = format;
  mSource = source;
  Unlock();
  return 0;
}

int CAudioOutSilent::Close() {
  Lock();
  mSource = nullptr;
  Unlock();
  return 0;
}

int CAudioOutSilent::Lock() {
  if (!mMutex) return 0;
  static_cast<std::mutex*>(mMutex)->lock();
  return 1;
}

void CAudioOutSilent::Unlock() {
  if (mMutex) static_cast<std::mutex*>(mMutex)->unlock();
}

u32 CAudioOutSilent::Pull(void* buffer, u32 frames) {
  if (!buffer) return 0;
  const int locked = Lock();
  if (mStarted && mSource) mSource->Render(buffer, frames);
  else std::memset(buffer, 0, static_cast<size_t>(frames) * BytesPerFrame(mOpenFormat));
  if (locked) Unlock();
  return frames;
}

CAudioOut* CreateAudioOut() {
  if (gCurrent) return nullptr;
  CAudioOut* out = nullptr;
  if (!gSilentSwitch) {
    auto* sdl = new (std::nothrow) CAudioOutSDL;
    if (sdl && sdl->Init()) out = sdl;
    else delete sdl;
  }
  if (!out) out = new (std::nothrow) CAudioOutSilent;
  gCurrent = out;
  return out;
}

void DestroyAudioOut(CAudioOut* output) {
  if (!output) return;
  output->Stop();
  output->Close();
  delete output;
}

CAudioOut* GetAudioOut() { return gCurrent; }
void SetSilentAudioOut(bool silent) { gSilentSwitch = silent; }
bool IsSilentAudioOut() { return gSilentSwitch; }

}  // namespace qoz::sal
