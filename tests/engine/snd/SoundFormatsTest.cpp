#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/snd/SndTestData.h"
#include "qot/mem/CreateObjects.h"
#include "snd/soft/CMixer.h"
#include "snd/soft/formats/SoundFormats.h"

namespace qoz::snd {
namespace {

using namespace test;

struct TDataDeleter {
  void operator()(CMixerData* d) const { cfg::DestroyObject(0, d); }
};
using TData = std::unique_ptr<CMixerData, TDataDeleter>;

TData Load(const std::string& bytes, const char* ext) {
  return TData(LoadSoundDataFromMemory(bytes.data(), static_cast<u32>(bytes.size()), ext));
}

std::string ReadFile(const char* name) {
  std::ifstream f(std::string(QOZ_TEST_DATA) + "/snd/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(WaveTest, AcceptedLayouts) {
  const std::string pcm = Samples16({1, -2, 3, -4});
  struct {
    const char* what;
    std::string file;
    u32 frames;
    u8 stereo;
  } cases[] = {
      {"fmt 16", WaveHeader({}) + Chunk("data", pcm), 4, 0},
      {"fmt 18", WaveHeader({.fmtSize = 18}) + Chunk("data", pcm), 4, 0},
      {"fmt 40", WaveHeader({.fmtSize = 40}) + Chunk("data", pcm), 4, 0},
      {"stereo", WaveHeader({.channels = 2}) + Chunk("data", pcm), 2, 1},
      {"LIST of odd size, padded", WaveHeader({}) + Chunk("LIST", "abc") + Chunk("data", pcm), 4, 0},
      {"two data chunks", WaveHeader({}) + Chunk("data", pcm) + Chunk("data", Samples16({7, 8})), 6, 0},
      {"trailing zeros", WaveHeader({}) + Chunk("data", pcm) + std::string(9, '\0'), 4, 0},
      {"no data", WaveHeader({}), 0, 0},
      {"8-bit", WaveHeader({.bits = 8}) + Chunk("data", "\x80\x81\x82"), 3, 0},
  };
  for (const auto& c : cases) {
    TData d = Load(c.file, "WAV");
    ASSERT_TRUE(d) << c.what;
    EXPECT_EQ(d->mLength, c.frames) << c.what;
    EXPECT_EQ(d->mWindowFrames, c.frames) << c.what;
    EXPECT_EQ(d->mStereo, c.stereo) << c.what;
    EXPECT_EQ(d->mSampleRate, 22050u) << c.what;
  }
  TData two = Load(WaveHeader({}) + Chunk("data", pcm) + Chunk("data", Samples16({7, 8})), "wav");
  const s16* w = static_cast<const s16*>(two->mWindow);
  EXPECT_EQ(w[3], -4);
  EXPECT_EQ(w[4], 7);
  EXPECT_EQ(w[5], 8);
}

TEST(WaveTest, MalformedFilesAreRefused) {
  const std::string data = Chunk("data", Samples16({1, 2}));
  std::string notWave = WaveHeader({}) + data;
  notWave[8] = 'X';
  std::string huge = WaveHeader({}) + "data";
  PutLe(huge, 0xFFFFFFF0u, 4);
  huge += "0123456789";
  struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"fmt 20", WaveHeader({.fmtSize = 20}) + data},
      {"float tag", WaveHeader({.tag = 3}) + data},
      {"no channels", WaveHeader({.channels = 0}) + data},
      {"rate 0", WaveHeader({.rate = 0}) + data},
      {"4-bit samples", WaveHeader({.bits = 4}) + data},
      {"0-bit samples", WaveHeader({.bits = 0}) + data},
      {"not WAVE", notWave},
      {"short header", WaveHeader({}).substr(0, 30)},
      {"data shorter than its size", huge},
      {"fmt 40 cut short", WaveHeader({.fmtSize = 40}).substr(0, 50)},
  };
  for (const auto& c : cases) EXPECT_FALSE(Load(c.file, "wav")) << c.what;
  EXPECT_FALSE(Load(WaveHeader({}) + data, "mp3"));
}

// Samples wider than 16 bits keep their top 16 bits, and more than two channels are mixed down to
// one, so the mixer (which reads 16-bit samples, one or two a frame) plays what the file holds.
TEST(WaveTest, WideSamplesAndManyChannelsBecomeTheMixersPcm) {
  struct {
    const char* what;
    std::string file;
    u8 stereo;
    std::vector<int16_t> samples;
  } cases[] = {
      {"24-bit mono", WaveHeader({.bits = 24}) + Chunk("data", std::string("\x56\x34\x12\xBA\xDC\xFE", 6)), 0,
       {0x1234, -292}},
      {"24-bit, a partial last frame", WaveHeader({.bits = 24}) + Chunk("data", std::string("\x00\x00\x40\x00", 4)),
       0, {0x4000}},
      {"32-bit stereo", WaveHeader({.channels = 2, .bits = 32}) +
           Chunk("data", std::string("\x00\x00\xFF\x7F\x00\x00\x00\x80", 8)), 1, {32767, -32768}},
      {"16-bit, four channels", WaveHeader({.channels = 4}) +
           Chunk("data", Samples16({100, 200, 300, 400, -4, -4, -4, -4})), 0, {250, -4}},
      {"8-bit, three channels", WaveHeader({.channels = 3, .bits = 8}) + Chunk("data", "\x80\x80\x80\xFF\xFF\xFF"),
       0, {0, 127 * 256}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TData d = Load(c.file, "wav");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mBits, 16u);
    EXPECT_EQ(d->mStereo, c.stereo);
    const u32 frames = u32(c.samples.size()) / (c.stereo ? 2 : 1);
    EXPECT_EQ(d->mLength, frames);
    EXPECT_EQ(d->mMemorySize, u32(c.samples.size() * 2));
    const int16_t* pcm = static_cast<const int16_t*>(d->mWindow);
    EXPECT_EQ(std::vector<int16_t>(pcm, pcm + c.samples.size()), c.samples);
  }
}

TEST(WaveTest, ABigLegitimateFileLoads) {
  std::string pcm(3u << 20, '\x11');  // 1.5 M frames, several growth steps
  TData d = Load(WaveHeader({.rate = 44100}) + Chunk("data", pcm), "wav");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->mLength, (3u << 20) / 2);
  EXPECT_EQ(d->mMemorySize, 3u << 20);
}

TEST(OggTest, ShortFileDecodedWhole) {
  const std::string file = ReadFile("tone_mono.ogg");
  ASSERT_FALSE(file.empty());
  for (const char* ext : {"ogg", "OGS"}) {
    TData d = Load(file, ext);
    ASSERT_TRUE(d) << ext;
    EXPECT_EQ(d->mStereo, 0);
    EXPECT_EQ(d->mBits, 16u);
    EXPECT_EQ(d->mSampleRate, 22050u);
    EXPECT_EQ(d->mLength, 5512u);
    EXPECT_EQ(d->mWindowFrames, d->mLength);
    EXPECT_EQ(d->mMemorySize, d->mLength * 2);
    u64 pos = 123ull << 16;
    EXPECT_EQ(d->Refill(pos), 1);
  }
}

TEST(OggTest, StreamedFilePlaysThroughAndRewindsPastItsEnd) {
  const std::string file = ReadFile("tone_stereo.ogg");
  ASSERT_FALSE(file.empty());
  TData whole = Load(file, "ogg");  // 8,112 bytes: below the streaming size
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->mWindowFrames, whole->mLength);
  TData d = Load(file, "OGM");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->mStereo, 1);
  EXPECT_EQ(d->mLength, 66150u);
  EXPECT_EQ(d->mWindowFrames, 0u);
  EXPECT_EQ(d->mWindowCapacity, 2u * 8192);
  EXPECT_EQ(d->mMemorySize, file.size() + 2 * 8192 + COgg::kWorkAreaSize);

  CMixer mixer;
  ASSERT_TRUE(mixer.Init(CMixer::TFormat{1, 16, 44100}, 2, true, 4096));
  CMixerChannel* a = mixer.GetChannel(0);
  CMixerChannel* b = mixer.GetChannel(1);
  a->Play(d.get(), 1.0f, 0.0f, 0.0f, 1.0f);
  b->Play(whole.get(), 1.0f, 0.0f, 0.0f, 1.0f);
  // Both decodes give the same samples: the streamed voice must match the whole one frame by frame.
  std::vector<s16> outA(2 * 1024), outB(2 * 1024);
  CMixer ref;
  ASSERT_TRUE(ref.Init(CMixer::TFormat{1, 16, 44100}, 1, true, 4096));
  ref.GetChannel(0)->Play(whole.get(), 1.0f, 0.0f, 0.0f, 1.0f);
  b->Reset();
  u32 rendered = 0;
  bool same = true;
  while (rendered < 66150 - 1024) {
    mixer.Render(outA.data(), 1024);
    ref.Render(outB.data(), 1024);
    same = same && outA == outB;
    rendered += 1024;
  }
  EXPECT_TRUE(same);
  EXPECT_EQ(a->mEnded, 0);
  for (int i = 0; i < 4; ++i) mixer.Render(nullptr, 2048);  // past the end, a stretch per block
  EXPECT_EQ(a->mEnded, 1);
  EXPECT_EQ(a->GetRemainingMs(), 0u);
  EXPECT_EQ(d->mWindowStart, 0u);  // rewound for a loop that restarts at 0
  a->Restart(0.0f);
  mixer.Render(outA.data(), 64);
  EXPECT_EQ(a->mEnded, 0);
  EXPECT_EQ(a->mPosition, 64ull << 16);
}

TEST(OggTest, AClaimedLengthBeyondWhatCanBeDecodedIsRefused) {
  std::string file = ReadFile("tone_mono.ogg");
  const size_t last = file.rfind("OggS");
  ASSERT_NE(last, std::string::npos);
  // The granule position of the last page gives the length: claim 2^31 frames.
  for (int i = 0; i < 8; ++i) file[last + 6 + i] = i == 3 ? '\x80' : '\0';
  EXPECT_FALSE(Load(file, "ogs"));
  std::string cut = ReadFile("tone_mono.ogg").substr(0, 200);
  EXPECT_FALSE(Load(cut, "ogs"));
  EXPECT_FALSE(Load(std::string(100, 'x'), "ogm"));
}

}  // namespace
}  // namespace qoz::snd
