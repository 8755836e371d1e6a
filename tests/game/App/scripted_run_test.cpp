// The values of -FrameDump and -ScriptKey: what is read from them, and what is refused with a reason;
// the key's press and release as the run's ticks go by.
#include <gtest/gtest.h>

#include <string>

#include "App/CScriptedRun.h"
#include "qot/input/Input.h"

namespace {
using qoz::game::CScriptedRun;
namespace input = qoz::qot::input;

TEST(ScriptedRun, FrameDumpValues) {
  struct TCase {
    const char* text;
    bool ok;
    const char* state;
    unsigned ticks;
    const char* file;
  };
  const std::string longName = std::string(600, 'a') + ".tga";
  const std::string longState = std::string(64, 's') + ",1,a.tga";
  const TCase cases[] = {
      {"Title,20,title.tga", true, "Title", 20, "title.tga"},
      {"match,0,/tmp/a,b.TGA", true, "match", 0, "/tmp/a,b.TGA"},  // the file is the rest, commas and all
      {"match,100000,x.tga", true, "match", 100000, "x.tga"},
      {"match,100001,x.tga", false, "", 0, ""},
      {"match,99999999999999999999,x.tga", false, "", 0, ""},
      {"match,-1,x.tga", false, "", 0, ""},
      {"match,1x,x.tga", false, "", 0, ""},
      {"match,10", false, "", 0, ""},
      {"match,10,", false, "", 0, ""},
      {"match,10,frame.png", false, "", 0, ""},
      {",10,x.tga", false, "", 0, ""},
      {"", false, "", 0, ""},
      {longState.c_str(), false, "", 0, ""},
  };
  for (const TCase& c : cases) {
    CScriptedRun::TFrameDump dump;
    char reason[200] = {};
    EXPECT_EQ(CScriptedRun::ParseFrameDump(c.text, dump, reason, sizeof reason), c.ok) << c.text;
    EXPECT_EQ(dump.set, c.ok) << c.text;
    EXPECT_EQ(reason[0] == '\0', c.ok) << c.text << ": a refusal says why";
    if (!c.ok) continue;
    EXPECT_STREQ(dump.state, c.state);
    EXPECT_EQ(dump.ticks, c.ticks);
    EXPECT_STREQ(dump.file, c.file);
  }
  CScriptedRun::TFrameDump dump;
  char reason[200] = {};
  const std::string text = "s,1," + longName;
  EXPECT_FALSE(CScriptedRun::ParseFrameDump(text.c_str(), dump, reason, sizeof reason));
}

// Several frames of one run: their ticks ascending, each written to the name with its ticks added.
TEST(ScriptedRun, FrameSeriesValues) {
  struct TCase {
    const char* text;
    bool ok;
    std::string files;  // the frames' files, one a line
  };
  std::string many = "m,1";
  for (unsigned t = 2; t <= CScriptedRun::kMaxFrames; ++t) many += ":" + std::to_string(t);
  const std::string tooMany = many + ":99,x.tga";
  many += ",x.tga";
  std::string manyFiles;
  for (unsigned t = 1; t <= CScriptedRun::kMaxFrames; ++t) manyFiles += "x-" + std::to_string(t) + ".tga\n";
  const TCase cases[] = {
      {"match,150:180:210,/tmp/a,b.TGA", true, "/tmp/a,b-150.TGA\n/tmp/a,b-180.TGA\n/tmp/a,b-210.TGA\n"},
      {"match,0:100000,f.tga", true, "f-0.tga\nf-100000.tga\n"},
      {"match,7,f.tga", true, "f.tga\n"},
      {many.c_str(), true, manyFiles},
      {tooMany.c_str(), false, ""},
      {"match,180:150,f.tga", false, ""},
      {"match,150:150,f.tga", false, ""},
      {"match,150:,f.tga", false, ""},
      {"match,:150,f.tga", false, ""},
      {"match,150:100001,f.tga", false, ""},
  };
  for (const TCase& c : cases) {
    CScriptedRun::TFrameDump dump;
    char reason[200] = {};
    EXPECT_EQ(CScriptedRun::ParseFrameDump(c.text, dump, reason, sizeof reason), c.ok) << c.text;
    EXPECT_EQ(reason[0] == '\0', c.ok) << c.text << ": a refusal says why";
    if (!c.ok) continue;
    EXPECT_EQ(dump.ticks, dump.at[0]) << c.text;
    std::string files;
    for (unsigned i = 0; i < dump.count; ++i) {
      char file[CScriptedRun::kMaxFileName + 16];
      CScriptedRun::FrameFile(dump, i, file, sizeof file);
      files += std::string(file) + "\n";
    }
    EXPECT_EQ(files, c.files) << c.text;
  }
}

TEST(ScriptedRun, KeyPressValues) {
  struct TCase {
    const char* text;
    bool ok;
    int key;
    unsigned ticks, held;
    bool developer = false;
  };
  const TCase cases[] = {
      {"match,90,44", true, 44, 90, 1},       {"match,90,44,30", true, 44, 90, 30},
      {"Title,0,0,100000", true, 0, 0, 100000}, {"Title,0,81", true, 81, 0, 1},
      {"Title,0,82", false, 0, 0, 0},         {"Title,0,44,0", false, 0, 0, 0},
      {"Title,0,44,100001", false, 0, 0, 0},  {"Title,0,44,", false, 0, 0, 0},
      {"Title,0,44,3,4", false, 0, 0, 0},     {"Title,0,W", false, 0, 0, 0},
      {"Title,0", false, 0, 0, 0},            {"Title", false, 0, 0, 0},
      {"Title,5,d32", true, 32, 5, 1, true},  {"Title,5,d32,4", true, 32, 5, 4, true},
      {"Title,5,d", false, 0, 0, 0},          {"Title,5,dd32", false, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    CScriptedRun::TKeyPress key;
    char reason[200] = {};
    EXPECT_EQ(CScriptedRun::ParseKeyPress(c.text, key, reason, sizeof reason), c.ok) << c.text;
    EXPECT_EQ(reason[0] == '\0', c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(key.key, c.key);
    EXPECT_EQ(key.ticks, c.ticks);
    EXPECT_EQ(key.held, c.held);
    EXPECT_EQ(key.developer, c.developer) << c.text;
  }
}

// "t<x>:<y>" in place of a key: a touch at that point of the view; "t<x>:<y>-<x2>:<y2>" a swipe
// from the first point to the second.
TEST(ScriptedRun, TouchValues) {
  const struct {
    const char* text;
    bool ok;
    unsigned x, y, held;
    bool drag;
    unsigned toX, toY;
  } cases[] = {
      {"List,120,t300:150", true, 300, 150, 1, false, 0, 0},  {"List,0,t0:0,5", true, 0, 0, 5, false, 0, 0},
      {"List,0,t16384:16384", true, 16384, 16384, 1, false, 0, 0}, {"List,0,t16385:0", false, 0, 0, 0, false, 0, 0},
      {"List,0,t300", false, 0, 0, 0, false, 0, 0},           {"List,0,t300:", false, 0, 0, 0, false, 0, 0},
      {"List,0,t:150", false, 0, 0, 0, false, 0, 0},          {"List,0,t300:150x", false, 0, 0, 0, false, 0, 0},
      {"List,0,dt300:150", false, 0, 0, 0, false, 0, 0},      {"List,0,t300:150,0", false, 0, 0, 0, false, 0, 0},
      {"List,5,t400:160-80:160,20", true, 400, 160, 20, true, 80, 160},
      {"List,0,t0:0-16384:16384", true, 0, 0, 1, true, 16384, 16384},
      {"List,0,t1:2-3:16385", false, 0, 0, 0, false, 0, 0},   {"List,0,t1:2-3", false, 0, 0, 0, false, 0, 0},
      {"List,0,t1:2-", false, 0, 0, 0, false, 0, 0},          {"List,0,t1:2-3:4-5:6", false, 0, 0, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    CScriptedRun::TKeyPress key;
    char reason[200] = {};
    EXPECT_EQ(CScriptedRun::ParseKeyPress(c.text, key, reason, sizeof reason), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_TRUE(key.touch) << c.text;
    EXPECT_EQ(key.x, c.x);
    EXPECT_EQ(key.y, c.y);
    EXPECT_EQ(key.held, c.held);
    EXPECT_EQ(key.drag, c.drag) << c.text;
    EXPECT_EQ(key.toX, c.toX) << c.text;
    EXPECT_EQ(key.toY, c.toY) << c.text;
  }
}

TEST(ScriptedRun, CommandValues) {
  const std::string longest = "match,1," + std::string(CScriptedRun::kMaxCommand, 'c');
  const std::string tooLong = longest + "c";
  struct TCase {
    const char* text;
    bool ok;
    unsigned ticks;
    const char* line;
  };
  const TCase cases[] = {
      {"match,1,Resupply", true, 1, "Resupply"},
      {"match,0,Damage .entity barrel_west; Respawn", true, 0, "Damage .entity barrel_west; Respawn"},
      {"match,5,a,b", true, 5, "a,b"},  // the line is the rest, commas and all
      {longest.c_str(), true, 1, longest.c_str() + 8},
      {tooLong.c_str(), false, 0, ""},
      {"match,1,", false, 0, ""},
      {"match,1", false, 0, ""},
      {"match,x,Resupply", false, 0, ""},
      {",1,Resupply", false, 0, ""},
  };
  for (const TCase& c : cases) {
    CScriptedRun::TCommand command;
    char reason[200] = {};
    EXPECT_EQ(CScriptedRun::ParseCommand(c.text, command, reason, sizeof reason), c.ok) << c.text;
    EXPECT_EQ(reason[0] == '\0', c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(command.ticks, c.ticks);
    EXPECT_STREQ(command.line, c.line);
  }
}

// Several keys, and steps on a later visit of their state ("<state>#<n>").
TEST(ScriptedRun, KeyListsAndVisits) {
  std::string sixteen, seventeen;
  for (unsigned i = 0; i < CScriptedRun::kMaxKeys; ++i) sixteen += (i ? ";" : "") + std::string("s,1,16");
  seventeen = sixteen + ";s,1,16";
  struct TCase {
    const char* text;
    bool ok;
    unsigned count;
  };
  const TCase cases[] = {
      {"Title,20,16;Home,20,13;Home#2,30,16,5", true, 3},
      {"Title,20,16", true, 1},
      {sixteen.c_str(), true, CScriptedRun::kMaxKeys},
      {seventeen.c_str(), false, 0},
      {"Title,20,16;", false, 0},
      {";Title,20,16", false, 0},
      {"Title,20,16;Home,20,99", false, 0},
      {"Home#0,1,16", false, 0},
      {"Home#1001,1,16", false, 0},
      {"Home#,1,16", false, 0},
      {"Home#2x,1,16", false, 0},
      {"#2,1,16", false, 0},
  };
  for (const TCase& c : cases) {
    CScriptedRun::TKeyList keys;
    char reason[200] = {};
    EXPECT_EQ(CScriptedRun::ParseKeyPresses(c.text, keys, reason, sizeof reason), c.ok) << c.text;
    EXPECT_EQ(reason[0] == '\0', c.ok) << c.text << ": a refusal says why";
    if (c.ok) EXPECT_EQ(keys.count, c.count) << c.text;
  }
  CScriptedRun::TKeyList keys;
  char reason[200] = {};
  ASSERT_TRUE(CScriptedRun::ParseKeyPresses("Title,20,16;Home#1000,30,16,5", keys, reason, sizeof reason)) << reason;
  EXPECT_STREQ(keys.keys[1].state, "Home");
  EXPECT_EQ(keys.keys[0].entry, 1u);
  EXPECT_EQ(keys.keys[1].entry, 1000u);
  EXPECT_EQ(keys.keys[1].held, 5u);
  CScriptedRun::TFrameDump dump;
  ASSERT_TRUE(CScriptedRun::ParseFrameDump("Home#2,5,f.tga", dump, reason, sizeof reason)) << reason;
  EXPECT_STREQ(dump.state, "Home");
  EXPECT_EQ(dump.entry, 2u);
}

// The key records: "+" key 44 pressed, "-" released, "?" anything else.
std::string gKeys;
void RecordKey(const input::TInputEvent& e) {
  const auto& b = static_cast<const input::TInputEventButton&>(e);
  gKeys += e.mKind != input::EInputEventKind_Button || b.mKey != 44 ? '?'
           : b.mAction == input::EButtonAction_Pressed              ? '+'
                                                                     : '-';
}

// A press that had to wait (the player dead, or not there yet) is still held as long as asked,
// counted from the press; one that did not wait, from its tick.
TEST(ScriptedRun, TheKeyIsHeldForItsTicksFromThePress) {
  const input::TInputListener listener = qoz::dtl::static_delegate<void(const input::TInputEvent&), &RecordKey>();
  input::AddListener(listener);
  struct TCase {
    unsigned waited;  // ticks past the key's own during which it may not go
    const char* line;
  };
  // Key due 2 ticks into "match", held 3: the press on tick 2 + waited, the release 3 ticks later.
  const TCase cases[] = {{0, "..+..-...."}, {4, "......+..-"}};
  for (const TCase& c : cases) {
    CScriptedRun run;
    CScriptedRun::TKeyPress key;
    char reason[200] = {};
    ASSERT_TRUE(CScriptedRun::ParseKeyPress("match,2,44,3", key, reason, sizeof reason)) << reason;
    run.SetKeyPress(key);
    run.OnStateEntered("Title");
    run.Tick(true);  // another state's ticks do not count
    run.OnStateEntered("match");
    std::string line;
    for (unsigned tick = 0; tick < 10; ++tick) {
      gKeys.clear();
      run.Tick(tick >= 2 + c.waited);
      input::UpdateInput(0);
      line += gKeys.empty() ? "." : gKeys;
    }
    EXPECT_EQ(line, c.line) << "waited " << c.waited;
  }
  input::RemoveListener(listener);
  input::ShutdownInput();
}

// Two keys on two visits of one state: each counts its ticks from its own visit.
TEST(ScriptedRun, EachKeyWaitsForItsVisit) {
  const input::TInputListener listener = qoz::dtl::static_delegate<void(const input::TInputEvent&), &RecordKey>();
  input::AddListener(listener);
  CScriptedRun run;
  CScriptedRun::TKeyList keys;
  char reason[200] = {};
  ASSERT_TRUE(CScriptedRun::ParseKeyPresses("Home,1,44;Home#2,0,44", keys, reason, sizeof reason)) << reason;
  run.SetKeyPresses(keys);
  std::string line;
  auto ticks = [&](unsigned n) {
    for (unsigned tick = 0; tick < n; ++tick) {
      gKeys.clear();
      run.Tick(true);
      input::UpdateInput(0);
      line += gKeys.empty() ? "." : gKeys;
    }
    line += "|";
  };
  run.OnStateEntered("Home");
  ticks(4);
  run.OnStateEntered("Match");
  ticks(2);
  run.OnStateEntered("Home");
  ticks(3);
  EXPECT_EQ(line, ".+-.|..|+-.|");
  input::RemoveListener(listener);
  input::ShutdownInput();
}

}  // namespace
