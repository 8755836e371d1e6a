// The program's own frames of the sample match: quillbrawler plays the bot deathmatch headless on the
// offscreen device and writes a frame of the match (-FrameDump) at a few moments of it, runs side by
// side; the frames are read back and must show what a player sees: the lit arena (most of the frame
// drawn, smooth shading: hundreds of colours, not a handful of flat tints), a fighter's shadow
// (darker floor under the fighter, on the side away from the sun, than on the sunny side beside
// it), and, in at least one of them, the fight itself: muzzle flashes, tracers or impact particles,
// the only bright yellow the arena has. The thresholds are loose, for llvmpipe as for any GPU. The
// program's path comes in QOZ_PROGRAM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/PeerProcesses.h"

namespace {
using namespace qoz::test;

struct TRGB {
  int r = 0, g = 0, b = 0;
  int Luma() const { return (r * 2126 + g * 7152 + b * 722) / 10000; }
};

// An uncompressed 24- or 32-bit TGA, rows top first.
struct TImage {
  int width = 0, height = 0;
  std::vector<TRGB> pixels;
  const TRGB& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

  bool Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 18 || b[2] != 2 || (b[16] != 24 && b[16] != 32)) return false;
    width = b[12] | (b[13] << 8);
    height = b[14] | (b[15] << 8);
    const size_t bytes = b[16] / 8u, start = 18u + b[0];
    if (width <= 0 || height <= 0 || b.size() < start + size_t(width) * size_t(height) * bytes) return false;
    const bool topFirst = (b[17] & 0x20) != 0;
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned char* p = &b[start + (size_t(y) * size_t(width) + size_t(x)) * bytes];
        const int row = topFirst ? y : height - 1 - y;
        pixels[size_t(row) * size_t(width) + size_t(x)] = TRGB{p[2], p[1], p[0]};
      }
    return true;
  }
};

// The fighters' ink red (lit or in shade), and the fight's bright yellow (flashes, tracers, sparks).
bool IsFighter(const TRGB& c) { return c.r >= 60 && c.r > 2 * c.g && c.r > 2 * c.b; }
bool IsFlash(const TRGB& c) { return c.r >= 245 && c.g >= 110 && c.r - c.b >= 70 && c.g - c.b >= 40; }

// A run of the program writing one frame of the match, its output in a file of its own.
struct TFrameRun {
  TPeerProcess process;
  std::string out, tga;
  int ticks = 0;

  bool Start(const std::string& program, int ticksIntoMatch) {
    ticks = ticksIntoMatch;
    const std::string stem = ::testing::TempDir() + "qz_frames_" + std::to_string(getpid()) + "_" + std::to_string(ticks);
    out = stem + ".txt";
    tga = stem + ".tga";
    std::vector<std::string> args{program,   "-headless", "-frames", "6000", "-GameStates", "deathmatch.states",
                                  "-FrameDump", "match," + std::to_string(ticks) + "," + tga};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&process.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }
  std::string Output() const { return ReadWholeFile(out); }
  ~TFrameRun() {
    KillPeer(process);
    unlink(out.c_str());
    unlink(tga.c_str());
  }
};

// Where a fighter stands in the frame: the bottom row of the largest run of its red, and the
// columns of that run's lowest rows (its feet).
struct TFeet {
  int row = -1, left = 0, right = 0;
};
TFeet FindFeet(const TImage& image) {
  // The column range of the fighter nearest the camera: the widest horizontal run of red.
  int bestRow = -1, bestLeft = 0, bestRight = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width;) {
      if (!IsFighter(image.At(x, y))) {
        ++x;
        continue;
      }
      int end = x;
      while (end < image.width && IsFighter(image.At(end, y))) ++end;
      if (end - x > bestRight - bestLeft + 1) bestRow = y, bestLeft = x, bestRight = end - 1;
      x = end;
    }
  TFeet feet;
  if (bestRow < 0) return feet;
  // Down from there while red stays under the run's middle columns.
  const int middle = (bestLeft + bestRight) / 2;
  int y = bestRow;
  while (y + 1 < image.height) {
    bool any = false;
    for (int x = std::max(0, middle - 8); x <= std::min(image.width - 1, middle + 8) && !any; ++x)
      any = IsFighter(image.At(x, y + 1));
    if (!any) break;
    ++y;
  }
  feet.row = y;
  feet.left = image.width;
  feet.right = -1;
  for (int dy = 0; dy < 6 && y - dy >= 0; ++dy)
    for (int x = std::max(0, middle - 60); x <= std::min(image.width - 1, middle + 60); ++x)
      if (IsFighter(image.At(x, y - dy))) feet.left = std::min(feet.left, x), feet.right = std::max(feet.right, x);
  return feet;
}

// The mean brightness of the pixels of a rectangle that are not the fighters' red; -1 when none.
int MeanLuma(const TImage& image, int x0, int y0, int x1, int y1) {
  long sum = 0, n = 0;
  for (int y = std::max(0, y0); y <= std::min(image.height - 1, y1); ++y)
    for (int x = std::max(0, x0); x <= std::min(image.width - 1, x1); ++x)
      if (!IsFighter(image.At(x, y))) sum += image.At(x, y).Luma(), ++n;
  return n ? int(sum / n) : -1;
}

TEST(ArenaFrames, TheProgramsOwnFramesShowTheLitShadowedArenaAndTheFight) {
  const char* program = std::getenv("QOZ_PROGRAM");
  ASSERT_NE(program, nullptr) << "QOZ_PROGRAM names the program";
  // Into the match far enough for the bots to have found the player, and a second apart.
  const int moments[] = {240, 300, 360};
  std::vector<std::unique_ptr<TFrameRun>> runs;
  for (int ticks : moments) {
    runs.push_back(std::make_unique<TFrameRun>());
    ASSERT_TRUE(runs.back()->Start(program, ticks));
  }
  for (auto& run : runs)
    ASSERT_TRUE(WaitUntil([&] { return ReapPeer(run->process); }, 240)) << run->Output();

  int flashFrames = 0, shadowFrames = 0;
  for (auto& run : runs) {
    SCOPED_TRACE("frame " + std::to_string(run->ticks) + " ticks into the match");
    ASSERT_TRUE(WIFEXITED(run->process.status) && WEXITSTATUS(run->process.status) == 0) << run->Output();
    EXPECT_NE(run->Output().find("quillbrawler: frame written to"), std::string::npos) << run->Output();
    TImage image;
    ASSERT_TRUE(image.Read(run->tga)) << run->Output();

    // The arena fills the frame, smoothly shaded.
    std::set<int> colours;
    size_t drawn = 0;
    const TRGB corner = image.At(0, 0);
    for (const TRGB& c : image.pixels) {
      colours.insert((c.r << 16) | (c.g << 8) | c.b);
      if (c.Luma() > 12) ++drawn;
    }
    EXPECT_GT(colours.size(), 300u) << "distinct colours";
    EXPECT_GT(drawn, image.pixels.size() * 6 / 10) << "pixels drawn; the top-left one is " << corner.r << " "
                                                   << corner.g << " " << corner.b;

    // The fight: bright yellow somewhere.
    size_t flash = 0;
    for (const TRGB& c : image.pixels) flash += IsFlash(c) ? 1 : 0;
    if (flash >= 3) ++flashFrames;

    // The sun slants in from the south-west and the camera looks north, so a fighter's shadow falls
    // towards the camera and to the screen's left of its feet; the floor as far to the right is lit.
    const TFeet feet = FindFeet(image);
    if (feet.row < 0 || feet.right < feet.left) continue;
    const int span = std::max(8, feet.right - feet.left);
    const int under = MeanLuma(image, feet.left - span, feet.row + 1, feet.left, feet.row + span / 2);
    const int beside = MeanLuma(image, feet.right + span / 2, feet.row - span / 4, feet.right + 2 * span, feet.row + span / 4);
    if (under >= 0 && beside > 0 && under * 10 < beside * 8) ++shadowFrames;
  }
  EXPECT_GE(shadowFrames, 1) << "frames with a fighter's shadow under it";
  EXPECT_GE(flashFrames, 1) << "frames of the fight";
}

}  // namespace
