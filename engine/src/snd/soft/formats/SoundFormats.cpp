#include "snd/soft/formats/SoundFormats.h"

#include <cstring>
#include <new>

#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/streams/CMemInputStream.h"
#include "sal/crt.h"
// Last: the decoder's header defines short macro names. The decoder itself is Debian's library;
// compiling its body into this file would also put hostile input through code that is not ours
// to mend (its float-to-int conversions of header fields overflow on purpose-made files).
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace qoz::snd {
namespace {

// Whole sounds load in memory; anything larger than this is not a sound this game ships.
constexpr u32 kMaxWaveBytes = 256u << 20;
constexpr u32 kWaveGrowStep = 64u << 10;
constexpr u32 kOggWholeLimit = 8913;

u32 ReadFull(qot::IInputStream& in, void* buffer, u32 n) {
  u8* p = static_cast<u8*>(buffer);
  u32 done = 0;
  while (done < n) {
    const u32 got = in.Read(p + done, n - done);
    if (got == 0 || got > n - done) break;
    done += got;
  }
  return done;
}

u16 Le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 Le32(const u8* p) {
  return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
         (static_cast<u32>(p[3]) << 24);
}

// A chunk header after any pad bytes; false at the end of the file.
bool ReadChunkHeader(qot::IInputStream& in, u8 header[8]) {
  u8 b = 0;
  do {
    if (in.Read(&b, 1) != 1) return false;
  } while (b == 0);
  header[0] = b;
  return ReadFull(in, header + 1, 7) == 7;
}

// The decoder trusts the comment header: a list it cannot allocate from the work area is walked
// anyway, and a text length of 2^32 - 1 wraps its allocation. Refuse such a header first: the second
// packet of the stream, reassembled from its pages, must hold every length it announces.
bool CommentHeaderFits(const u8* data, u32 size, u32 workArea) {
  u8* packet = static_cast<u8*>(qot::mem::Alloc(size, 0, nullptr));
  if (!packet) return false;
  u32 got = 0;
  u32 packetIndex = 0;
  u32 pos = 0;
  bool complete = false;
  while (pos + 27 <= size && !complete) {
    if (std::memcmp(data + pos, "OggS", 4) != 0) break;
    const u32 segments = data[pos + 26];
    if (pos + 27 + segments > size) break;
    const u8* lacing = data + pos + 27;
    u32 body = pos + 27 + segments;
    for (u32 i = 0; i < segments && !complete; ++i) {
      const u32 len = lacing[i];
      if (body + len > size) break;
      if (packetIndex == 1) {
        std::memcpy(packet + got, data + body, len);
        got += len;
      }
      body += len;
      if (len < 255) {
        if (packetIndex == 1) complete = true;
        ++packetIndex;
      }
    }
    pos = body;
  }
  // Every Vorbis stream has a whole comment packet in the pages that follow the first.
  bool ok = complete && got >= 7 && packet[0] == 3 && std::memcmp(packet + 1, "vorbis", 6) == 0;
  if (ok) {
    u64 at = 7;
    auto field = [&](u32& v) {
      if (at + 4 > got) return false;
      v = Le32(packet + at);
      at += 4;
      return true;
    };
    u32 vendor = 0, count = 0;
    ok = field(vendor) && (at += vendor) <= got && field(count) && static_cast<u64>(count) * 4 <= got - at &&
         static_cast<u64>(count) * 8 <= workArea / 2;
    for (u32 i = 0; ok && i < count; ++i) {
      u32 len = 0;
      ok = field(len) && (at += len) <= got;
    }
  }
  qot::mem::Free(packet, nullptr);
  return ok;
}

// One PCM sample of 8 (unsigned), 16, 24 or 32 bits as a signed 16-bit value: the wider ones keep
// their top 16 bits.
s32 Sample16(const u8* p, u32 bits) {
  switch (bits) {
    case 8: return (s32(p[0]) - 128) * 256;
    case 16: return s16(Le16(p));
    case 24: return s16(Le16(p + 1));
    default: return s16(Le16(p + 2));
  }
}

// Turns PCM the mixer cannot read into what it reads, in place: 24- and 32-bit samples become
// 16-bit, and more than two channels are mixed down to one (as the Ogg decoder does). 8- and 16-bit
// mono and stereo stay as they are. A frame never grows, so the output never overtakes the input.
// Answers the frames kept (a partial last frame is dropped) and sets bits and channels to the
// result's.
u32 ConvertPcm(u8* pcm, u32 bytes, u32& bits, u32& channels) {
  const u32 inFrame = channels * (bits / 8);
  const u32 frames = bytes / inFrame;
  if ((bits == 8 || bits == 16) && channels <= 2) return frames;
  const u32 outChannels = channels <= 2 ? channels : 1;
  for (u32 f = 0; f < frames; ++f) {
    const u8* in = pcm + u64(f) * inFrame;
    s32 out[2] = {0, 0};
    if (outChannels == 1 && channels > 1) {
      s64 sum = 0;
      for (u32 c = 0; c < channels; ++c) sum += Sample16(in + c * (bits / 8), bits);
      out[0] = s32(sum / s64(channels));
    } else {
      for (u32 c = 0; c < outChannels; ++c) out[c] = Sample16(in + c * (bits / 8), bits);
    }
    // Every sample of the frame is read before any of its output is written.
    u8* dst = pcm + u64(f) * outChannels * 2;
    for (u32 c = 0; c < outChannels; ++c) {
      dst[c * 2] = u8(u32(out[c]) & 0xFF);
      dst[c * 2 + 1] = u8((u32(out[c]) >> 8) & 0xFF);
    }
  }
  bits = 16;
  channels = outChannels;
  return frames;
}

template <class T>
T* NewData() {
  return cfg::CreateObject<T>(0);
}

}  // namespace

// --- WAVE --------------------------------------------------------------------------------------

CWave::~CWave() { Release(); }

void CWave::Release() {
  if (mWindow) qot::mem::Free(mWindow, nullptr);
  ResetFields();
}

CWave* CWave::Create(qot::IInputStream& in) {
  CWave* w = NewData<CWave>();
  if (w && !w->Load(in)) {
    cfg::DestroyObject(0, w);
    w = nullptr;
  }
  return w;
}

bool CWave::Load(qot::IInputStream& in) {
  Release();
  u8 riff[12];
  if (ReadFull(in, riff, 12) != 12 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
  u8 fmt[24];
  if (ReadFull(in, fmt, 24) != 24 || fmt[0] != 'f' || fmt[1] != 'm' || fmt[2] != 't') return false;
  const u32 fmtSize = Le32(fmt + 4);
  const u16 tag = Le16(fmt + 8);
  const u16 channels = Le16(fmt + 10);
  const u32 rate = Le32(fmt + 12);
  const u16 bits = Le16(fmt + 22);
  if (tag != 1) return false;
  // A zero field would divide by zero below; 24- and 32-bit samples are converted to the mixer's
  // 16 bits once read, other sizes are refused.
  if (channels == 0 || rate == 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return false;
  if (fmtSize == 18 || fmtSize == 40) {
    u8 extra[24];
    if (ReadFull(in, extra, fmtSize - 16) != fmtSize - 16) return false;
  } else if (fmtSize != 16) {
    return false;
  }

  u8* pcm = nullptr;
  u32 total = 0;
  u32 capacity = 0;
  bool failed = false;
  u8 header[8];
  while (!failed && ReadChunkHeader(in, header)) {
    u32 size = Le32(header + 4);
    if (std::memcmp(header, "data", 4) == 0) {
      // The buffer grows as bytes arrive, never by what the header claims.
      while (size) {
        if (total >= kMaxWaveBytes) {
          failed = true;
          break;
        }
        const u32 want = size < kWaveGrowStep ? size : kWaveGrowStep;
        if (total + want > capacity) {
          u32 next = capacity ? capacity * 2 : kWaveGrowStep;
          if (next < total + want) next = total + want;
          if (next > kMaxWaveBytes) next = kMaxWaveBytes;
          if (next < total + want) {
            failed = true;
            break;
          }
          u8* grown = static_cast<u8*>(qot::mem::Realloc(pcm, next, 0, nullptr));
          if (!grown) {
            failed = true;
            break;
          }
          pcm = grown;
          capacity = next;
        }
        const u32 got = ReadFull(in, pcm + total, want);
        total += got;
        size -= got;
        if (got != want) {
          failed = true;
          break;
        }
      }
    } else {
      u8 scratch[4096];
      while (size) {
        const u32 want = size < sizeof(scratch) ? size : static_cast<u32>(sizeof(scratch));
        const u32 got = ReadFull(in, scratch, want);
        size -= got;
        if (got != want) break;
      }
      if (size) break;  // the file ends inside a chunk we do not read
    }
  }
  if (failed) {
    if (pcm) qot::mem::Free(pcm, nullptr);
    return false;
  }
  u32 outBits = bits;
  u32 outChannels = channels;
  const u32 frames = pcm ? ConvertPcm(pcm, total, outBits, outChannels) : 0;
  mStereo = outChannels == 2 ? 1 : 0;
  mSampleRate = rate;
  mBits = outBits;
  mMemorySize = frames * outChannels * (outBits / 8);
  mWindow = pcm;
  mWindowCapacity = total;
  mWindowStart = 0;
  mLength = mWindowFrames = frames;
  return true;
}

// --- Ogg Vorbis --------------------------------------------------------------------------------

COgg::~COgg() { Release(); }

void COgg::Release() {
  if (mDecoder) stb_vorbis_close(mDecoder);
  mDecoder = nullptr;
  if (mWindow) qot::mem::Free(mWindow, nullptr);
  if (mFileData) qot::mem::Free(mFileData, nullptr);
  if (mWorkArea) qot::mem::Free(mWorkArea, nullptr);
  mFileData = nullptr;
  mWorkArea = nullptr;
  mOutChannels = 0;
  ResetFields();
}

COgg* COgg::Create(qot::IInputStream& in, u32 fileSize, bool whole) {
  COgg* o = NewData<COgg>();
  if (o && !o->Load(in, fileSize, whole)) {
    cfg::DestroyObject(0, o);
    o = nullptr;
  }
  return o;
}

u32 COgg::DecodeWindow() {
  const int got = stb_vorbis_get_samples_short_interleaved(mDecoder, static_cast<int>(mOutChannels),
                                                            static_cast<short*>(mWindow),
                                                            static_cast<int>(mWindowCapacity / 2));
  return got > 0 ? static_cast<u32>(got) : 0;
}

bool COgg::Load(qot::IInputStream& in, u32 fileSize, bool whole) {
  Release();
  if (fileSize == 0 || fileSize > 0x7FFFFFFFu) return false;
  mFileData = static_cast<u8*>(qot::mem::Alloc(fileSize, 0, nullptr));
  mWorkArea = static_cast<u8*>(qot::mem::Alloc(kWorkAreaSize, 0, nullptr));
  if (!mFileData || !mWorkArea || ReadFull(in, mFileData, fileSize) != fileSize) {
    Release();
    return false;
  }
  // The area starts with the decoder's memory descriptor; the decoder takes all its memory from
  // the rest, so a hostile stream cannot make it allocate.
  constexpr u32 kHead = (sizeof(stb_vorbis_alloc) + 15) & ~15u;
  auto* alloc = ::new (mWorkArea) stb_vorbis_alloc;
  alloc->alloc_buffer = reinterpret_cast<char*>(mWorkArea + kHead);
  alloc->alloc_buffer_length_in_bytes = static_cast<int>(kWorkAreaSize - kHead);
  if (!CommentHeaderFits(mFileData, fileSize, kWorkAreaSize)) {
    Release();
    return false;
  }
  int error = 0;
  mDecoder = stb_vorbis_open_memory(mFileData, static_cast<int>(fileSize), &error, alloc);
  if (!mDecoder) {
    Release();
    return false;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(mDecoder);
  const u32 c = info.channels > 0 ? static_cast<u32>(info.channels) : 0;
  const u32 rate = info.sample_rate;
  const u32 n = stb_vorbis_stream_length_in_samples(mDecoder);
  if (c == 0 || rate == 0) {
    Release();
    return false;
  }
  // Streams of more than two channels are mixed down to two by the decoder: it mixes down to
  // stereo only, and asked for one channel of a stream of three to six it stops the program.
  mOutChannels = c == 1 ? 1 : 2;
  if (whole) {
    // The length comes from the last page's header: check the size in 64 bits before trusting it.
    const u64 bytes = static_cast<u64>(mOutChannels) * n * 2;
    if (n == 0 || bytes > kMaxWholeBytes) {
      Release();
      return false;
    }
    mWindow = qot::mem::Alloc(static_cast<u32>(bytes), 0, nullptr);
    mWindowCapacity = static_cast<u32>(bytes);
    if (!mWindow || DecodeWindow() != n) {
      Release();
      return false;
    }
    stb_vorbis_close(mDecoder);
    mDecoder = nullptr;
    qot::mem::Free(mFileData, nullptr);
    qot::mem::Free(mWorkArea, nullptr);
    mFileData = nullptr;
    mWorkArea = nullptr;
    mStereo = mOutChannels == 2 ? 1 : 0;
    mBits = 16;
    mSampleRate = rate;
    mLength = mWindowFrames = n;
    mMemorySize = static_cast<u32>(bytes);
    mWindowStart = 0;
    return true;
  }
  if (c > 255) {
    Release();
    return false;
  }
  mWindowCapacity = c * 8192;
  mWindow = qot::mem::Alloc(mWindowCapacity, 0, nullptr);
  if (!mWindow) {
    Release();
    return false;
  }
  mWindowFrames = 0;
  mWindowStart = 0;
  mStereo = mOutChannels == 2 ? 1 : 0;
  mBits = 16;
  mSampleRate = rate;
  mLength = n;
  mMemorySize = fileSize + mWindowCapacity + kWorkAreaSize;
  return true;
}

int COgg::Refill(u64& position) {
  // Decoded whole: the window is the sound.
  if (!mDecoder) return 1;
  mWindowStart += mWindowFrames;
  mWindowFrames = DecodeWindow();
  const u64 index = position >> 16;
  if (index >= mWindowStart && index < static_cast<u64>(mWindowStart) + mWindowFrames) return 1;
  // Only forward play is possible: the end of the stream or a jump starts over from the beginning.
  const bool fromStart = position == 0;
  mWindowStart = 0;
  position = 0;
  stb_vorbis_seek_start(mDecoder);
  mWindowFrames = DecodeWindow();
  return fromStart ? 1 : 0;
}

// --- selection by extension --------------------------------------------------------------------

namespace {

CMixerData* LoadByExtension(qot::IInputStream& in, u32 size, const char* ext) {
  if (!ext) return nullptr;
  if (sal::StrICmp(ext, "wav") == 0) return CWave::Create(in);
  if (sal::StrICmp(ext, "ogs") == 0) return COgg::Create(in, size, true);
  if (sal::StrICmp(ext, "ogm") == 0) return COgg::Create(in, size, false);
  if (sal::StrICmp(ext, "ogg") == 0) return COgg::Create(in, size, size < kOggWholeLimit);
  return nullptr;
}

}  // namespace

CMixerData* LoadSoundData(const qot::io::CFileId& id) {
  qot::IInputStream* in = qot::io::OpenRead(id);
  u32 size = 0;
  if (!in) return nullptr;
  CMixerData* data = nullptr;
  if (qot::io::GetFileSize(id, &size) && size) data = LoadByExtension(*in, size, id.GetExtension().c_str());
  qot::io::CloseRead(in);
  return data;
}

CMixerData* LoadSoundDataFromMemory(const void* data, u32 size, const char* extension) {
  if (!data || !size) return nullptr;
  qot::CMemInputStream in(data, size);
  return LoadByExtension(in, size, extension);
}

}  // namespace qoz::snd
