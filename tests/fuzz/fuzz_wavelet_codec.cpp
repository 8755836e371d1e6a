// The wavelet codecs over arbitrary blocks. Input layout: byte 0 flags (bit 0: rotations), byte 1
// channels, byte 2 approximations, byte 3 radix, bytes 4-5 frame count, byte 6 table entries,
// byte 7 symbols; then the table (16 bytes an entry), the symbols (4 or 2 bytes each) and the rest
// as "Data". The group is made as a text resource; the codec must refuse it or decode it at every
// time without reading or writing outside what it was given.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "anm/codecs/CWaveletCodec.h"
#include "qot/mem/memory.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/ResFile.h"

using namespace qoz;

namespace {

std::string Bin(u32 width, const uint8_t* p, size_t n) {
  std::string s = "[! " + std::to_string(width);
  char buf[4];
  for (size_t i = 0; i + width <= n; i += width) {
    s += " ";
    for (u32 k = 0; k < width; ++k) {
      std::snprintf(buf, sizeof(buf), "%02x", p[i + k]);
      s += buf;
    }
  }
  return s + " ]";
}

template <class Codec>
void Run(const res::CResLock& group, u32 frames, u32 elements, const uint8_t* data, size_t size) {
  Codec* codec = Codec::Create(group, frames);
  if (!codec) return;
  using T = typename Codec::TElem;
  T out[4];
  const anm::TArray<void> view(out, elements < 4 ? elements : 4);
  float times[8] = {0, 0.5f, 1.5f, 2.0f, -1, std::nanf(""), float(frames), 1e9f};
  for (size_t i = 0; i < 8 && i < size; ++i) times[i] = float(data[i]) / 8.0f;
  for (float t : times) codec->Decode(view, group, t);
  codec->Release();
  codec->Decode(view, group, 1.25f);
  codec->Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), true);
  (void)ready;
  if (size < 8 || size > (1u << 16)) return 0;
  const bool rotations = data[0] & 1;
  const u32 channels = data[1], approximations = data[2], radix = data[3];
  const u32 frames = u32(data[4]) | (u32(data[5]) << 8);
  const size_t tableBytes = size_t(data[6]) * 16, symbolBytes = size_t(data[7]) * (rotations ? 2 : 4);
  if (8 + tableBytes + symbolBytes > size) return 0;
  const uint8_t* p = data + 8;
  const std::string text = "{ .Type WaveletSample .Data " + Bin(4, p + tableBytes + symbolBytes, size - 8 - tableBytes - symbolBytes) +
                           " .Offset [! 2 0000 0100 0200 0300 ] .Properties { .CompressChannels " +
                           std::to_string(channels) + " .NumAproximations " + std::to_string(approximations) +
                           " .HuffSize " + Bin(16, p, tableBytes) + " .HuffCode " +
                           Bin(rotations ? 2 : 4, p + tableBytes, symbolBytes) + " .QuantizedRadix " +
                           std::to_string(radix) + " } }";
  res::CRes resource;
  qot::CMemInputStream in(text.data(), u32(text.size()));
  if (!res::ParseTextToRes(&in, resource)) return 0;
  const res::CResLock group(&resource);
  if (rotations) Run<anm::CWaveletRotCodec>(group, frames, channels / 4, data, size);
  else Run<anm::CWaveletPosCodec>(group, frames, channels / 3, data, size);
  return 0;
}
