// Loggers: the record and text line layouts, and the file logger's mask, forwarding and file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include <iterator>
#include <string>

#include "FsTestUtil.h"
#include "engine/sal/TempDir.h"
#include "qot/debug/CFileLogger.h"
#include "qot/debug/Log.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"

namespace {

using namespace qoz::qot::dbg;
using qoz::s64;
using qoz::u32;
using qoz::qot::io::CFileId;
using qoz::qot::io::CPath;

TLogRecord Record(s64 time, u32 level, const char* text, u32 category = 0) {
  TLogRecord r;
  r.mTime = time;
  r.mLevel = level;
  r.mText = text;
  r.mCategoryLength = category;
  return r;
}

struct IndentScope {
  explicit IndentScope(int depth) { gLogIndent = depth; }
  ~IndentScope() { gLogIndent = 0; }
};

TEST(LogLines, RecordLineLayout) {
  struct Case {
    s64 time;
    u32 level;
    const char* text;
    u32 category;
    int indent;
    const char* line;
  };
  const Case cases[] = {
      {1234, kLogError, "disk full", 0, 0, "[ERROR]      (  1234ms-[0/0]): disk full"},
      {0, kLogApplication, "start", 0, 0, "[APPLICATION](     0ms-[0/0]): start"},
      {7, kLogSystem, "x", 0, 0, "[SYSTEM]     (     7ms-[0/0]): x"},
      {12, kLogWarning, "w", 0, 0, "[WARNING]    (    12ms-[0/0]): w"},
      {3, kLogProgress, "p", 0, 0, "[PROGRESS]   (     3ms-[0/0]): p"},
      {99, kLogVerbose, "v", 0, 0, "[VERBOSE]    (    99ms-[0/0]): v"},
      // Above 5 the level reads "UNKNOW", padded to the 12-character minimum.
      {5, 9, "odd", 0, 0, "UNKNOW      (     5ms-[0/0]): odd"},
      // Times wider than six digits and negative ones print whole.
      {12345678, kLogError, "m", 0, 0, "[ERROR]      (12345678ms-[0/0]): m"},
      {-5, kLogError, "m", 0, 0, "[ERROR]      (    -5ms-[0/0]): m"},
      // The category and its two separators are not part of the message.
      {1, kLogError, "NET: lost peer", 3, 0, "[ERROR]      (     1ms-[0/0]): lost peer"},
      // Without a category the whole text is the message.
      {1, kLogError, "NET: lost peer", 0, 0, "[ERROR]      (     1ms-[0/0]): NET: lost peer"},
      // A category claiming more than the text holds leaves no message, never a read past it.
      {1, kLogError, "NET", 40, 0, "[ERROR]      (     1ms-[0/0]): "},
      {1, kLogError, nullptr, 0, 0, "[ERROR]      (     1ms-[0/0]): "},
      // Each depth adds four columns after the colon's one space.
      {1, kLogError, "deep", 0, 2, "[ERROR]      (     1ms-[0/0]):         deep"},
  };
  for (const Case& c : cases) {
    IndentScope indent(c.indent);
    EXPECT_STREQ(CLogger::FormatRecordLine(Record(c.time, c.level, c.text, c.category)), c.line) << c.line;
  }
}

TEST(LogLines, TextLineLayoutAndLongLines) {
  EXPECT_STREQ(CLogger::FormatTextLine(Record(0, 0, "plain"), false), "plain");
  EXPECT_STREQ(CLogger::FormatTextLine(Record(0, 0, "plain"), true), "plain\r\n");
  EXPECT_STREQ(CLogger::FormatTextLine(Record(0, 0, "GFX::shader", 3), false), "shader");
  {
    IndentScope indent(1);
    EXPECT_STREQ(CLogger::FormatTextLine(Record(0, 0, "in"), true), "    in\r\n");
  }

  // A longer line is cut at 2,047 characters.
  const std::string big(5000, 'a');
  const std::string line = CLogger::FormatRecordLine(Record(0, kLogError, big.c_str()));
  ASSERT_EQ(line.size(), CLogger::kLineBytes - 1);
  EXPECT_EQ(line.substr(0, 31), "[ERROR]      (     0ms-[0/0]): ");
  EXPECT_EQ(std::string(CLogger::FormatTextLine(Record(0, 0, big.c_str()), true)).size(), CLogger::kLineBytes - 1);
}

// Hands a record and a text to a logger and tells whether each went on down the chain.
struct Chain {
  explicit Chain(CLogger& logger) : mLogger(logger) { mLogger.SetNext(&mNext); }

  struct CNext : CLogger {
    CLogger* LogText(const char*) override { return nullptr; }
    CLogger* LogRecord(const TLogRecord&) override { return nullptr; }
  } mNext;
  CLogger& mLogger;

  bool Record(const TLogRecord& r) { return mLogger.LogRecord(r) == &mNext; }
  bool Text(const char* t) { return mLogger.LogText(t) == &mNext; }
};

class FileLogger : public ::testing::Test {
 protected:
  qoz::test::TempDir mTmp;
  qoz::test::RegistryScope mScope;

  void SetUp() override { ASSERT_TRUE(qoz::qot::io::SetBasePath(CPath::Normalize(mTmp.Path().c_str()))); }

  std::string Contents(const char* name) {
    std::ifstream f(mTmp / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
};

TEST_F(FileLogger, EmptyMaskWritesEveryRecordAndNoTextAppendingToTheFile) {
  {
    std::ofstream(mTmp / "game.log", std::ios::binary) << "earlier\r\n";
  }
  {
    CFileLogger logger(CFileId("game.log"), "", true);
    ASSERT_TRUE(logger.IsOpen());
    Chain chain(logger);
    EXPECT_TRUE(chain.Record(Record(42, kLogWarning, "low memory")));
    EXPECT_TRUE(chain.Record(Record(43, kLogError, "NET: lost peer", 3)));
    EXPECT_TRUE(chain.Text("not written"));  // passed on unwritten
  }
  EXPECT_EQ(Contents("game.log"),
            "earlier\r\n"
            "[WARNING]    (    42ms-[0/0]): low memory\r\n"
            "[ERROR]      (    43ms-[0/0]): lost peer\r\n");
}

TEST_F(FileLogger, MaskPassesItsCategoryOnlyAndForwardingStopsTheChain) {
  {
    CFileLogger logger(CFileId("net.log"), "NET", false);
    ASSERT_TRUE(logger.IsOpen());
    Chain chain(logger);
    EXPECT_FALSE(chain.Record(Record(1, kLogError, "net: lost peer", 3)));  // same length, case ignored
    EXPECT_TRUE(chain.Record(Record(2, kLogError, "network: busy", 7)));    // rejected, still passed on
    EXPECT_TRUE(chain.Record(Record(3, kLogError, "NE", 3)));               // text shorter than the category
    EXPECT_TRUE(chain.Record(Record(4, kLogError, "no category")));
    EXPECT_FALSE(chain.Text("raw text"));
  }
  EXPECT_EQ(Contents("net.log"), "[ERROR]      (     1ms-[0/0]): lost peer\r\nraw text\r\n");

  {
    CFileLogger logger(CFileId("net.log"), "net", true);
    Chain chain(logger);
    EXPECT_TRUE(chain.Record(Record(5, kLogVerbose, "NET::again", 3)));
    EXPECT_TRUE(chain.Text("more"));
  }
  EXPECT_EQ(Contents("net.log"),
            "[ERROR]      (     1ms-[0/0]): lost peer\r\nraw text\r\n"
            "[VERBOSE]    (     5ms-[0/0]): again\r\nmore\r\n");
}

TEST_F(FileLogger, UnopenableFileWritesNothingAndKeepsTheForwardRule) {
  // A folder stands where the file should be.
  std::filesystem::create_directory(mTmp / "taken.log");
  CFileLogger quiet(CFileId("taken.log"), "", false);
  EXPECT_FALSE(quiet.IsOpen());
  Chain chain(quiet);
  EXPECT_FALSE(chain.Record(Record(1, kLogError, "lost")));
  EXPECT_TRUE(chain.Text("text"));

  CFileLogger loud(CFileId("taken.log"), "x", true);
  Chain chain2(loud);
  EXPECT_TRUE(chain2.Text("text"));
  EXPECT_TRUE(chain2.Record(Record(1, kLogError, "x: y", 1)));
}

}  // namespace

// ---- the engine's log and its registered loggers ----

namespace {

// Records what it is handed; answers its next logger, or null when it stops the chain.
class CRecordingLogger : public CLogger {
 public:
  explicit CRecordingLogger(bool stops = false) : mStops(stops) {}
  CLogger* LogText(const char*) override { return mNext; }
  CLogger* LogRecord(const TLogRecord& record) override {
    mSeen.push_back(std::string(record.mText ? record.mText : ""));
    mLevels.push_back(record.mLevel);
    mLibraries.push_back(record.mLibrary);
    if (mOnRecord) mOnRecord();
    return mStops ? nullptr : (mAnswer ? mAnswer : mNext);
  }
  std::vector<std::string> mSeen;
  std::vector<u32> mLevels, mLibraries;
  std::function<void()> mOnRecord;
  CLogger* mAnswer = nullptr;
  bool mStops;
};

// Every test leaves no logger registered behind it.
class EngineLog : public ::testing::Test {
 protected:
  void TearDown() override {
    for (CLogger* l : mRegistered) UnregisterLogger(l);
    EXPECT_EQ(GetLoggerCount(), 0u);
  }
  void Register(CLogger* l) {
    ASSERT_EQ(RegisterLogger(l), l);
    mRegistered.push_back(l);
  }
  std::vector<CLogger*> mRegistered;
};

}  // namespace

TEST_F(EngineLog, RecordsReachTheLoggersNewestFirstUntilOneStops) {
  EXPECT_EQ(RegisterLogger(nullptr), nullptr);
  Log(kLogProgress, kLogLibraryGut, "before any logger");
  CRecordingLogger oldest, stopper(true), newest;
  Register(&oldest);
  Register(&newest);
  Log(kLogError, kLogLibraryGut, "file server: cannot listen on 127.0.0.1:%u; not started", 7u);
  ASSERT_EQ(newest.mSeen.size(), 1u);
  EXPECT_EQ(newest.mSeen[0], "file server: cannot listen on 127.0.0.1:7; not started");
  EXPECT_EQ(newest.mLevels[0], u32(kLogError));
  EXPECT_EQ(newest.mLibraries[0], 14u << 8);
  EXPECT_EQ(oldest.mSeen, newest.mSeen);
  // A second registration changes nothing; a logger that stops the chain keeps the older ones out.
  EXPECT_EQ(RegisterLogger(&newest), &newest);
  EXPECT_EQ(GetLoggerCount(), 2u);
  Register(&stopper);
  Log(kLogProgress, kLogLibraryCom, "second");
  EXPECT_EQ(stopper.mSeen.size(), 1u);
  EXPECT_EQ(newest.mSeen.size(), 1u);
  EXPECT_EQ(oldest.mSeen.size(), 1u);
  // Unregistered, the stopper is out of the chain and the others hear again.
  EXPECT_EQ(UnregisterLogger(&stopper), &stopper);
  EXPECT_EQ(UnregisterLogger(&stopper), nullptr);
  Log(kLogProgress, kLogLibraryCom, "third");
  EXPECT_EQ(stopper.mSeen.size(), 1u);
  EXPECT_EQ(newest.mSeen.back(), "third");
  EXPECT_EQ(oldest.mSeen.back(), "third");
}

TEST_F(EngineLog, ALoggerRemovedDuringAPassIsNotCalledAndALoggerLoggingIsNotFedItsOwnLine) {
  CRecordingLogger oldest, middle, newest;
  Register(&oldest);
  Register(&middle);
  Register(&newest);
  // The newest takes the middle one out while the line is handed over, and logs a line of its own.
  newest.mOnRecord = [&] {
    UnregisterLogger(&middle);
    Log(kLogWarning, kLogLibraryGut, "logged inside a logger");
  };
  Log(kLogProgress, kLogLibraryGut, "the line");
  EXPECT_EQ(newest.mSeen, std::vector<std::string>{"the line"});
  EXPECT_TRUE(middle.mSeen.empty());
  EXPECT_EQ(oldest.mSeen, std::vector<std::string>{"the line"});
  newest.mOnRecord = nullptr;
  // A logger that answers itself would hand the line round for ever: the walk is bounded.
  newest.mAnswer = &newest;
  Log(kLogProgress, kLogLibraryGut, "round");
  EXPECT_EQ(newest.mSeen.size(), 1u + kMaxLoggers);
}

TEST_F(EngineLog, LinesOfOtherThreadsReachOnlyTheConsoleAndRegistrationsAreBounded) {
  CRecordingLogger logger;
  Register(&logger);
  std::thread other([] { Log(kLogError, kLogLibraryCom, "from another thread"); });
  other.join();
  EXPECT_TRUE(logger.mSeen.empty());
  std::vector<std::unique_ptr<CRecordingLogger>> many;
  for (u32 i = 1; i < kMaxLoggers; ++i) {
    many.push_back(std::make_unique<CRecordingLogger>());
    Register(many.back().get());
  }
  CRecordingLogger onePast;
  EXPECT_EQ(RegisterLogger(&onePast), nullptr);
  Log(kLogProgress, kLogLibraryGut, "to all");
  EXPECT_EQ(logger.mSeen.size(), 1u);
  EXPECT_TRUE(onePast.mSeen.empty());
  for (CLogger* l : mRegistered) UnregisterLogger(l);
  mRegistered.clear();
}
