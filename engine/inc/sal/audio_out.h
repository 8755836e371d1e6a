#pragma once
// The process-wide audio output: pulls interleaved PCM blocks from a render source on its own
// thread and offers the lock the sound code takes around every change the render reads.
#include "sal/types.h"

namespace qoz::sal {

class IAudioSource {
 public:
  virtual ~IAudioSource() = default;
  // Fills frames frames in the output's open format; called with the output's lock held.
  virtual void Render(void* buffer, u32 frames) = 0;
};

class CAudioOut {
 public:
  struct TFormat {
    u8 stereo = 1;
    u32 bits = 16;
    u32 rate = 22050;
  };

  CAudioOut() = default;
  CAudioOut(const CAudioOut&) = delete;
  CAudioOut& operator=(const CAudioOut&) = delete;
  // Clears the current-output pointer.
  virtual ~CAudioOut();

  virtual const TFormat* GetFormat() { return &mFormat; }
  // 0 on success, -1 on failure.
  virtual int Open(const TFormat& format, IAudioSource* source) = 0;
  // 0 when a source had been set, else -1.
  virtual int Close() = 0;
  // 1 when it locked, 0 when there is nothing to lock.
  virtual int Lock() = 0;
  virtual void Unlock() = 0;
  virtual void Stop() = 0;
  virtual void Start() = 0;
  // Milliseconds spent rendering since the previous call.
  virtual float GetRenderTime() { return 0.0f; }
  // "sdl2" or "silent", for the program's report.
  virtual const char* GetKindName() const = 0;

  const TFormat& GetOpenFormat() const { return mOpenFormat; }

 protected:
  TFormat mFormat;
  TFormat mOpenFormat;
};

// The output that plays nothing: format {1, 16, 44100}. Whoever drives it (tests, a headless run)
// pulls the blocks the source mixed; without a pull the source is never called.
class CAudioOutSilent : public CAudioOut {
 public:
  CAudioOutSilent();
  ~CAudioOutSilent() override;
  int Open(const TFormat& format, IAudioSource* source) override;
  int Close() override;
  int Lock() override;
  void Unlock() override;
  void Stop() override { mStarted = 0; }
  void Start() override { mStarted = 1; }
  const char* GetKindName() const override { return "silent"; }

  // Renders frames frames into buffer (frames x open-format bytes) under the lock: zero bytes while
  // stopped or without a source. Answers the frames written.
  u32 Pull(void* buffer, u32 frames);
  bool IsStarted() const { return mStarted != 0; }

 private:
  IAudioSource* mSource = nullptr;
  void* mMutex = nullptr;
  u8 mStarted = 0;
};

// Null when an output already exists. The silent output when the switch is set or no device opens.
CAudioOut* CreateAudioOut();
// Stop, Close, destroy; null is ignored.
void DestroyAudioOut(CAudioOut* output);
CAudioOut* GetAudioOut();
// Process-wide: the next CreateAudioOut makes the silent output whatever devices exist.
void SetSilentAudioOut(bool silent);
bool IsSilentAudioOut();

}  // namespace qoz::sal
