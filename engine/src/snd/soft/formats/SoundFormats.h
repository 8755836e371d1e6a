#pragma once
// Sound files the mixer can play: RIFF WAVE (PCM held whole) and Ogg Vorbis (decoded whole at load
// time, or piecewise on the audio thread). The extension decides: "wav", "ogs" (whole), "ogm"
// (streamed), "ogg" (whole below 8,913 bytes, streamed otherwise).
#include "qot/io/CFileId.h"
#include "qot/streams/IInputStream.h"
#include "snd/soft/CMixerData.h"

struct stb_vorbis;

namespace qoz::snd {

class CWave : public CMixerData {
 public:
  ~CWave() override;
  int Refill(u64&) override { return 1; }
  // Null for a malformed or truncated file.
  static CWave* Create(qot::IInputStream& in);

 private:
  bool Load(qot::IInputStream& in);
  void Release();
};

class COgg : public CMixerData {
 public:
  static constexpr u32 kWorkAreaSize = 204800;
  // PCM of a whole decode is refused above this, whatever the stream claims.
  static constexpr u64 kMaxWholeBytes = 64ull << 20;

  ~COgg() override;
  int Refill(u64& position) override;
  static COgg* Create(qot::IInputStream& in, u32 fileSize, bool whole);

 private:
  bool Load(qot::IInputStream& in, u32 fileSize, bool whole);
  u32 DecodeWindow();
  void Release();

  u8* mFileData = nullptr;
  u8* mWorkArea = nullptr;
  stb_vorbis* mDecoder = nullptr;
  u32 mOutChannels = 0;
};

// The sound data of a file by its extension; null when it is missing, empty or malformed.
CMixerData* LoadSoundData(const qot::io::CFileId& id);
// The same from a file already in memory, named by its extension (tests and fuzzing).
CMixerData* LoadSoundDataFromMemory(const void* data, u32 size, const char* extension);

}  // namespace qoz::snd
