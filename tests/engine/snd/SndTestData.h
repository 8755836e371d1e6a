#pragma once
// PCM held in a test-owned vector, and RIFF WAVE files built byte by byte.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "snd/soft/CMixerData.h"

namespace qoz::test {

// Whole data: the window is the vector, sized exactly so that a read past the end is caught.
class CVectorData : public snd::CMixerData {
 public:
  CVectorData(std::vector<int16_t> samples, bool stereo, u32 rate) : mSamples(std::move(samples)) {
    mStereo = stereo ? 1 : 0;
    mBits = 16;
    mSampleRate = rate;
    mLength = mWindowFrames = static_cast<u32>(mSamples.size() / (stereo ? 2 : 1));
    mMemorySize = mWindowCapacity = static_cast<u32>(mSamples.size() * 2);
    mWindow = mSamples.data();
  }
  int Refill(u64&) override { return 1; }
  std::vector<int16_t> mSamples;
};

struct TWaveSpec {
  uint32_t fmtSize = 16;
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
};

inline void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string WaveHeader(const TWaveSpec& w) {
  std::string s = "RIFF";
  PutLe(s, 0, 4);  // not examined
  s += "WAVEfmt ";
  PutLe(s, w.fmtSize, 4);
  PutLe(s, w.tag, 2);
  PutLe(s, w.channels, 2);
  PutLe(s, w.rate, 4);
  PutLe(s, w.rate * w.channels * w.bits / 8, 4);
  PutLe(s, w.channels * w.bits / 8, 2);
  PutLe(s, w.bits, 2);
  if (w.fmtSize > 16) s.append(w.fmtSize - 16, '\0');
  return s;
}

inline std::string Chunk(const char* id, const std::string& body, bool pad = true) {
  std::string s(id, 4);
  PutLe(s, static_cast<uint32_t>(body.size()), 4);
  s += body;
  if (pad && (body.size() & 1)) s.push_back('\0');
  return s;
}

inline std::string Samples16(std::initializer_list<int16_t> v) {
  std::string s;
  for (int16_t x : v) PutLe(s, static_cast<uint16_t>(x), 2);
  return s;
}

}  // namespace qoz::test
