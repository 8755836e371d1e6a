#pragma once
// PCM data the mixer reads: a window of frames held in memory, refilled when the play position
// leaves it. 8-bit data is unsigned, everything else is read as signed 16-bit.
#include "qot/types.h"

namespace qoz::snd {

class CMixerData {
 public:
  CMixerData() = default;
  CMixerData(const CMixerData&) = delete;
  CMixerData& operator=(const CMixerData&) = delete;
  virtual ~CMixerData() = default;
  // position is 48.16 frames; 1 when the window holds it afterwards (it may be rewritten).
  virtual int Refill(u64& position) = 0;

  void ResetFields() {
    mStereo = 0;
    mBits = 0;
    mSampleRate = 0;
    mLength = 0;
    mMemorySize = 0;
    mWindowStart = 0;
    mWindow = nullptr;
    mWindowCapacity = 0;
    mWindowFrames = 0;
  }

  u8 mStereo = 0;
  u32 mBits = 0;
  u32 mSampleRate = 0;
  u32 mLength = 0;
  u32 mMemorySize = 0;
  u32 mWindowStart = 0;
  void* mWindow = nullptr;
  u32 mWindowCapacity = 0;
  u32 mWindowFrames = 0;
};

}  // namespace qoz::snd
