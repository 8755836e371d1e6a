#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/CProgramOptions.h"

namespace {
using namespace qoz::game;

struct TCase {
  std::vector<const char*> args;
  EOptionsResult result;
  const char* allocator;  // the value read, null when absent
  const char* error;      // a part of the error text
};

TEST(ProgramOptions, CommandLinesReadStrictly) {
  // The graphics debug mode reads its files into 512-byte buffers: 511 characters fit, 512 do not.
  const std::string fits(511, 'm'), cut(512, 'm');
  const TCase cases[] = {
      {{}, kOptionsRun, nullptr, ""},
      {{"-allocator", "guarded-alloc no-fill-mem"}, kOptionsRun, "guarded-alloc no-fill-mem", ""},
      {{"/ALLOCATOR", "douglea-alloc initial-size: 32m"}, kOptionsRun, "douglea-alloc initial-size: 32m", ""},
      {{"-allocator", "DOUGLEA-ALLOC   initial-size:  4095M"}, kOptionsRun, "DOUGLEA-ALLOC   initial-size:  4095M", ""},
      {{"-allocator", "douglea-alloc initial-size: 8k"}, kOptionsRun, "douglea-alloc initial-size: 8k", ""},
      {{"-h"}, kOptionsHelp, nullptr, ""},
      {{"-allocator", "guarded-alloc", "--help"}, kOptionsHelp, nullptr, ""},
      {{"-windowless"}, kOptionsError, nullptr, "unknown option \"-windowless\""},
      {{"-headless", "-frames", "3"}, kOptionsRun, nullptr, ""},
      {{"-frames"}, kOptionsError, nullptr, "needs a value <N>"},
      {{"-frames", "0"}, kOptionsError, nullptr, "bad value for -frames"},
      {{"-frames", "-3"}, kOptionsError, nullptr, "not a whole number"},
      {{"-frames", "3x"}, kOptionsError, nullptr, "not a whole number"},
      {{"-frames", "100000001"}, kOptionsError, nullptr, "not a whole number"},
      {{"-frames", "99999999999999999999999"}, kOptionsError, nullptr, "not a whole number"},
      {{"stray"}, kOptionsError, nullptr, "unknown option \"stray\""},
      {{"-"}, kOptionsError, nullptr, "unknown option"},
      {{"-allocator"}, kOptionsError, nullptr, "needs a value"},
      {{"-allocator", ""}, kOptionsError, nullptr, "names no allocator"},
      {{"-allocator", "foo-alloc"}, kOptionsError, nullptr, "unknown allocator \"foo-alloc\""},
      {{"-allocator", "guarded-alloc no-fill"}, kOptionsError, nullptr, "unknown allocator parameter \"no-fill\""},
      {{"-allocator", "guarded-alloc initial-size: 8k"}, kOptionsError, nullptr, "parameter \"initial-size:\""},
      {{"-allocator", "douglea-alloc initial-size:32m"}, kOptionsError, nullptr, "parameter \"initial-size:32m\""},
      {{"-allocator", "douglea-alloc initial-size:"}, kOptionsError, nullptr, "needs a size"},
      {{"-allocator", "douglea-alloc initial-size: -5m"}, kOptionsError, nullptr, "bad size \"-5m\""},
      {{"-allocator", "douglea-alloc initial-size: lots"}, kOptionsError, nullptr, "bad size \"lots\""},
      {{"-allocator", "douglea-alloc initial-size: 32mb"}, kOptionsError, nullptr, "bad size \"32mb\""},
      {{"-allocator", "douglea-alloc initial-size: 0"}, kOptionsError, nullptr, "bad size \"0\""},
      {{"-allocator", "douglea-alloc initial-size: 4096m"}, kOptionsError, nullptr, "bad size \"4096m\""},
      {{"-allocator", "douglea-alloc initial-size: 99999999999"}, kOptionsError, nullptr, "bad size"},
      {{"-GameInstance", "3", "-gameinstance", "-1"}, kOptionsRun, nullptr, ""},
      {{"-GameInstance", "three"}, kOptionsError, nullptr, "\"three\" is not a whole number"},
      {{"-GameInstance", "99999999999"}, kOptionsError, nullptr, "not a whole number"},
      {{"-GameInstance", "-"}, kOptionsError, nullptr, "not a whole number"},
      {{"-GameStates", "test", "-cfg", "a.cfg", "-cfg", "b.cfg"}, kOptionsRun, nullptr, ""},
      {{"-GameStates", "../elsewhere"}, kOptionsError, nullptr, "is not a file name"},
      {{"-GameStates", "sub/file"}, kOptionsError, nullptr, "is not a file name"},
      {{"-GameStates", ""}, kOptionsError, nullptr, "is not a file name"},
      {{"-ActiveProfile", "Quill Master"}, kOptionsRun, nullptr, ""},
      {{"-ActiveProfile", ""}, kOptionsError, nullptr, "is not a profile name"},
      {{"-MultiplayerLocal", "-headless"}, kOptionsRun, nullptr, ""},
      {{"-mesh", "data/models/quill_fighter.bin", "-anim", fits.c_str(), "-state_machine", "a.sm"}, kOptionsRun, nullptr, ""},
      {{"-mesh", cut.c_str()}, kOptionsError, nullptr, "bad value for -mesh: a file path of 1 to 511 characters"},
      {{"-anim", ""}, kOptionsError, nullptr, "bad value for -anim"},
  };
  for (const TCase& c : cases) {
    std::vector<const char*> argv{"quillbrawler"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const char* a : c.args) line += std::string(" [") + a + "]";
    SCOPED_TRACE(line);
    CProgramOptions options;
    EXPECT_EQ(options.Parse(int(argv.size()), argv.data()), c.result);
    if (c.result == kOptionsRun) {
      EXPECT_STREQ(options.Get("allocator"), c.allocator);
      EXPECT_STREQ(options.GetError(), "");
    }
    EXPECT_NE(std::string(options.GetError()).find(c.error), std::string::npos) << options.GetError();
  }
}

TEST(ProgramOptions, HeadlessAndFrameCountAreRead) {
  const char* argv[] = {"quillbrawler", "/HEADLESS", "-Frames", "100000000"};
  CProgramOptions options;
  ASSERT_EQ(options.Parse(4, argv), kOptionsRun);
  EXPECT_STREQ(options.Get("headless"), "");
  qoz::u64 frames = 0;
  ASSERT_TRUE(ParseFrameCount(options.Get("frames"), frames));
  EXPECT_EQ(frames, 100000000u);
  EXPECT_FALSE(ParseFrameCount("", frames));
  EXPECT_FALSE(ParseFrameCount(nullptr, frames));
  EXPECT_EQ(frames, 100000000u);  // left alone by a refused text
}

TEST(ProgramOptions, SeedIsAnUnsigned32BitNumber) {
  const struct {
    const char* text;
    bool good;
    qoz::u32 seed;
  } cases[] = {{"0", true, 0u}, {"42", true, 42u}, {"4294967295", true, 4294967295u}, {"4294967296", false, 0u},
               {"-1", false, 0u}, {"12a", false, 0u}, {"", false, 0u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const char* argv[] = {"quillbrawler", "-seed", c.text};
    CProgramOptions options;
    EXPECT_EQ(options.Parse(3, argv), c.good ? kOptionsRun : kOptionsError);
    qoz::u32 seed = 7;
    EXPECT_EQ(ParseSeed(c.text, seed), c.good);
    EXPECT_EQ(seed, c.good ? c.seed : 7u);
  }
}

TEST(ProgramOptions, EveryOptionHasItsUsageText) {
  qoz::u32 count = 0;
  const TProgramOption* options = GetProgramOptions(count);
  ASSERT_GT(count, 0u);
  for (qoz::u32 i = 0; i < count; ++i) {
    EXPECT_TRUE(options[i].name && options[i].name[0]);
    EXPECT_TRUE(options[i].help && options[i].help[0]);
  }
  CProgramOptions parsed;
  EXPECT_EQ(parsed.Get("unknown"), nullptr);
}

}  // namespace

namespace {

TEST(ProgramOptions, ConfigurationFileAndDebugPort) {
  struct Case {
    std::vector<const char*> args;
    EOptionsResult result;
  };
  const Case cases[] = {
      {{"-cfg", "conf/Other.cfg", "-DbgPort", "7000"}, kOptionsRun},
      {{"-dbgport", "0"}, kOptionsRun},
      {{"-DbgPort", "65536"}, kOptionsError},
      {{"-DbgPort", "70x"}, kOptionsError},
      {{"-DbgPort", ""}, kOptionsError},
      {{"-cfg"}, kOptionsError},
      {{"-FileDirectoryConn", "conf/Directory.cfg"}, kOptionsRun},
      {{"-FileDirectoryConn"}, kOptionsError},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"quillbrawler"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CProgramOptions options;
    EXPECT_EQ(options.Parse(int(argv.size()), argv.data()), c.result) << c.args.back();
  }
  CProgramOptions options;
  const char* argv[] = {"quillbrawler", "/CFG", "x.cfg"};
  ASSERT_EQ(options.Parse(3, argv), kOptionsRun);
  EXPECT_STREQ(options.Get("cfg"), "x.cfg");
}

}  // namespace
