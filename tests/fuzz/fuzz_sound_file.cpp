// Sound files: the first byte picks the reader ("wav", "ogs" whole, "ogm" streamed), the rest is the
// file. Whatever loads is played through the mixer past its end.
#include <cstddef>
#include <cstdint>

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "snd/soft/CMixer.h"
#include "snd/soft/formats/SoundFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qoz;
  static bool sInstalled = (qot::mem::InstallAllocators(), true);
  (void)sInstalled;
  if (size < 1 || size > (1u << 20)) return 0;
  static const char* const kExt[] = {"wav", "ogs", "ogm"};
  snd::CMixerData* d = snd::LoadSoundDataFromMemory(data + 1, static_cast<u32>(size - 1), kExt[data[0] % 3]);
  if (!d) return 0;
  snd::CMixer mixer;
  if (mixer.Init(snd::CMixer::TFormat{1, 16, 44100}, 2, true, 1024)) {
    mixer.GetChannel(0)->Play(d, 1.0f, 0.0f, -0.3f, 1.0f);
    mixer.GetChannel(1)->Play(d, 0.5f, 0.01f, 0.7f, 2.7f);
    static int16_t out[2 * 1024];
    // Bounded: the longest accepted sound is not played whole, only its start and its end handling.
    for (int i = 0; i < 8 && !mixer.GetChannel(0)->mEnded; ++i) mixer.Render(out, 1024);
  }
  cfg::DestroyObject(0, d);
  return 0;
}
