// The program's own frames, read back from the TGA files its -FrameDump writes: the title's layout
// with its text, the main menu with the player's character in its window onto the dressing room, the
// arena through the level's camera with the HUD, the match log once someone has been killed, a key of
// the key table moving the player, and the arena as the renderer should show it (lit, shadowed, the
// fight's flashes). Headless on the offscreen device, and once in a window under Xvfb where it is
// installed. The program's path comes in QOZ_PROGRAM; each
// run's output goes to a file of its own.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/PeerProcesses.h"

namespace {
using namespace qoz::test;

struct TImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
  // The share of the rectangle's pixels (fractions of the frame) the test accepts.
  double Share(double x0, double y0, double x1, double y1, const std::function<bool(const uint8_t*)>& test) const {
    const int ax = int(x0 * width), ay = int(y0 * height), bx = int(x1 * width), by = int(y1 * height);
    size_t hits = 0, all = 0;
    for (int y = ay; y < by; ++y)
      for (int x = ax; x < bx; ++x, ++all) hits += test(At(x, y)) ? 1 : 0;
    return all ? double(hits) / double(all) : 0.0;
  }
  size_t Count(double x0, double y0, double x1, double y1, const std::function<bool(const uint8_t*)>& test) const {
    const double share = Share(x0, y0, x1, y1, test);
    return size_t(std::lround(share * (x1 - x0) * width * (y1 - y0) * height));
  }
  bool OneColour() const {
    for (size_t i = 3; i < rgb.size(); ++i)
      if (rgb[i] != rgb[i % 3]) return false;
    return true;
  }
};

// An uncompressed true-colour TGA (24 or 32 bits), rows in either order.
bool ReadTga(const std::string& path, TImage& out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 18 || d[2] != 2 || (d[16] != 24 && d[16] != 32)) return false;
  out.width = d[12] | (d[13] << 8);
  out.height = d[14] | (d[15] << 8);
  const size_t bytes = d[16] / 8, start = 18 + d[0];
  if (d.size() < start + size_t(out.width) * size_t(out.height) * bytes) return false;
  const bool topFirst = (d[17] & 0x20) != 0;
  out.rgb.assign(size_t(out.width) * size_t(out.height) * 3, 0);
  for (int y = 0; y < out.height; ++y) {
    const int row = topFirst ? y : out.height - 1 - y;
    for (int x = 0; x < out.width; ++x) {
      const uint8_t* p = &d[start + (size_t(row) * size_t(out.width) + size_t(x)) * bytes];
      uint8_t* q = &out.rgb[(size_t(y) * size_t(out.width) + size_t(x)) * 3];
      q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
  }
  return true;
}

// The arena's colours whatever light falls on them: the slate floor is a grey a little bluer than
// it is red (the clear colour's grey is not), the walls deep blue.
bool Floor(const uint8_t* p) {
  const double r = p[0], g = p[1], b = p[2];
  return r >= 8 && b >= 1.06 * r && b <= 1.4 * r && g >= r && g < b;
}
bool Wall(const uint8_t* p) { return p[2] >= 30 && p[2] >= 2 * p[0] && p[2] * 10 >= 18 * p[1]; }
bool Gold(const uint8_t* p) { return p[0] >= 200 && p[1] >= 150 && p[1] <= 230 && p[2] <= 90; }
bool White(const uint8_t* p) { return p[0] >= 225 && p[1] >= 225 && p[2] >= 225; }

struct TRun {
  int status = -1;
  std::string output;
  TImage frame;  // the first of the frames
  bool read = false;
  std::vector<TImage> frames;  // every frame the run says it wrote, in its order
};

// The files the run's output says it wrote frames to.
std::vector<std::string> FramesWritten(const std::string& output) {
  std::vector<std::string> files;
  const std::string lead = "quillbrawler: frame written to ";
  for (size_t at = output.find(lead); at != std::string::npos; at = output.find(lead, at + 1)) {
    const size_t start = at + lead.size(), end = output.find(".tga (", start);
    if (end != std::string::npos) files.push_back(output.substr(start, end + 4 - start));
  }
  return files;
}

// A save folder of the test's own, empty: what a run keeps (the tutorials done, say) is not another's.
std::string FreshSaveFolder(const std::string& name) {
  const std::string folder = ::testing::TempDir() + "qz_save_" + std::to_string(getpid()) + "_" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Runs the program (under the launcher given, if any, with the environment's settings added; a fresh
// save folder of the run's name unless a setting names one) to its end and reads the frames it wrote.
TRun RunProgram(const std::string& name, std::vector<std::string> options, const std::vector<std::string>& launcher = {},
                std::vector<std::string> settings = {}) {
  bool saveGiven = false;
  for (const std::string& setting : settings) saveGiven = saveGiven || setting.rfind("QOZ_SAVE_DIR=", 0) == 0;
  const std::string ownSave = saveGiven ? std::string() : FreshSaveFolder(name);
  if (!saveGiven) settings.push_back("QOZ_SAVE_DIR=" + ownSave);
  TRun run;
  const char* program = std::getenv("QOZ_PROGRAM");
  if (!program) {
    run.output = "QOZ_PROGRAM is not set";
    return run;
  }
  const std::string base = ::testing::TempDir() + "qz_frame_" + std::to_string(getpid()) + "_" + name;
  const std::string frame = base + ".tga", log = base + ".txt";
  for (std::string& o : options)
    if (o.find("%FRAME%") != std::string::npos) o.replace(o.find("%FRAME%"), 7, frame);
  std::vector<std::string> args(launcher);
  args.push_back(program);
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const std::string& setting : settings)
      replaced = replaced || entry.compare(0, setting.find('=') + 1, setting, 0, setting.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.output = ReadWholeFile(log);
  unlink(log.c_str());
  for (const std::string& file : FramesWritten(run.output)) {
    // Only the frames of this run's own name: nothing else is read or removed.
    if (file.compare(0, base.size(), base) != 0) continue;
    TImage image;
    if (ReadTga(file, image)) run.frames.push_back(std::move(image));
    unlink(file.c_str());
  }
  unlink(frame.c_str());
  if (!ownSave.empty()) std::filesystem::remove_all(ownSave);
  run.read = !run.frames.empty();
  if (run.read) run.frame = run.frames.front();
  return run;
}

// Where the run's output says it entered the state, from `from` on; npos when it did not. The flow
// prints a state's name in the spelling its id was first made with: the case does not count.
size_t Entered(const std::string& output, const std::string& state, size_t from = 0) {
  auto lower = [](std::string t) {
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  return lower(output).find(lower("quillbrawler: entered state \"" + state + "\""), from);
}

// The player's position and life a key line printed ("... the player at X Y Z, life L").
bool PlayerAt(const std::string& output, const std::string& what, double xyz[3], double& life) {
  const size_t line = output.find("quillbrawler: key 44 " + what);
  const size_t at = line == std::string::npos ? line : output.find("the player at ", line);
  return at != std::string::npos &&
         std::sscanf(output.c_str() + at, "the player at %lf %lf %lf, life %lf", &xyz[0], &xyz[1], &xyz[2], &life) == 4;
}

// The title: its layout over the clear colour, the game's name in gold on its band.
TEST(ProgramFrames, TheTitleShowsItsLayoutAndText) {
  const TRun run = RunProgram("title", {"-headless", "-frames", "3000", "-FrameDump", "Title,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_EQ(run.frame.width, 1280);
  EXPECT_EQ(run.frame.height, 720);
  EXPECT_FALSE(run.frame.OneColour());
  // The name's band (a quarter to a half of the way down) holds the name's glyphs, the button below
  // it its gold face; the layout reaches the frame's corners.
  EXPECT_GT(run.frame.Count(0.0, 0.27, 1.0, 0.48, Gold), 500u) << "no text on the title's band";
  EXPECT_GT(run.frame.Share(0.3, 0.6, 0.7, 0.72, Gold), 0.3) << "no button";
  const uint8_t* corner = run.frame.At(run.frame.width - 4, run.frame.height - 4);
  EXPECT_LT(corner[0] + corner[1] + corner[2], 150) << "the layout does not fill the screen";
  // The tip panel shows what the running program loaded from data/qzb/title_providers.txt: the
  // panel's colour (the layout's own is darker), a tip in light text and the keys in gold; the
  // version at the top right comes from "SystemInfoProvider".
  auto panel = [](const uint8_t* p) { return p[0] == 40 && p[1] == 52 && p[2] == 110; };
  auto light = [](const uint8_t* p) { return p[0] >= 180 && p[1] >= 180 && p[2] >= 180; };
  auto grey = [](const uint8_t* p) { return p[0] >= 90 && p[2] >= p[0] + 15 && p[2] <= 200; };
  EXPECT_GT(run.frame.Share(0.03, 0.88, 0.97, 0.975, panel), 0.4) << "the tip panel has not the provider's colour";
  EXPECT_GT(run.frame.Count(0.03, 0.93, 0.6, 0.975, light), 300u) << "no tip";
  EXPECT_GT(run.frame.Count(0.64, 0.88, 0.97, 0.93, Gold), 200u) << "no keys";
  EXPECT_GT(run.frame.Count(0.6, 0.0, 1.0, 0.06, grey), 50u) << "no version";
}

// The notifications' developer keys at the title (";" 59 and "=" 61, developer keys): the waiting
// indicator's amber square at the top right (faded in: its frame is taken once the fade is over), then,
// once it has been shown its 1500 ms, the failed indicator's red one in its place.
TEST(ProgramFrames, TheDeveloperKeysShowTheSynchronisationIndicators) {
  const TRun run = RunProgram("indicators", {"-headless", "-frames", "3000", "-seed", "3", "-ScriptKey",
                                             "Title,10,d59;Title,60,d61", "-FrameDump", "Title,5:80:200,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.frames.size(), 3u) << run.output;
  auto near = [](int r, int g, int b) {
    return [=](const uint8_t* p) { return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12; };
  };
  const auto square = [](const TImage& f, const std::function<bool(const uint8_t*)>& colour) {
    return f.Share(452 / 480.0, 12 / 320.0, 468 / 480.0, 28 / 320.0, colour);
  };
  const auto amber = near(230, 170, 30), red = near(220, 50, 40);
  EXPECT_LT(square(run.frames[0], amber) + square(run.frames[0], red), 0.1) << "an indicator before the keys";
  EXPECT_GT(square(run.frames[1], amber), 0.8) << "no waiting indicator after \";\"";
  EXPECT_GT(square(run.frames[2], red), 0.8) << "no failed indicator after \"=\"";
  EXPECT_LT(square(run.frames[2], amber), 0.1) << "the waiting indicator stayed";
}

// A run in a window on an X server of its own. The X client libraries the window's GL driver loads
// keep blocks of their own to the end, in modules already unloaded when the leak checker looks
// (nothing names them): the leak check is the headless runs'.
TRun RunInWindow(const std::string& name, const char* states, const char* dump) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return RunProgram(name, {"-frames", "3000", "-GameStates", states, "-FrameDump", dump},
                    {"xvfb-run", "-a", "-s", "-screen 0 1280x720x24"},
                    {std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
}

// The controls sampler's information display: the shelf the states loaded (data/qzb/sampler_providers.txt),
// one item a line: "Quill" on the blue face, "Ink pot" (rare) on purple, "Blotter" blue again, each
// with its price in gold.
void ExpectShelf(const TImage& frame) {
  auto near = [](int r, int g, int b) {
    return [=](const uint8_t* p) { return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12; };
  };
  EXPECT_GT(frame.Share(458 / 480.0, 114 / 320.0, 467 / 480.0, 134 / 320.0, near(52, 64, 112)), 0.8) << "no first item";
  EXPECT_GT(frame.Share(458 / 480.0, 141 / 320.0, 467 / 480.0, 161 / 320.0, near(120, 60, 150)), 0.8) << "no rare item";
  EXPECT_GT(frame.Share(458 / 480.0, 168 / 320.0, 467 / 480.0, 188 / 320.0, near(52, 64, 112)), 0.8) << "no third item";
  EXPECT_GT(frame.Count(425 / 480.0, 111 / 320.0, 468 / 480.0, 191 / 320.0, Gold), 60u) << "no prices";
  auto light = [](const uint8_t* p) { return p[0] >= 200 && p[1] >= 200 && p[2] >= 200; };
  EXPECT_GT(frame.Count(342 / 480.0, 111 / 320.0, 420 / 480.0, 191 / 320.0, light), 60u) << "no names";
}

// The controls sampler (controls.states): the game's own controls drawn by the program, with the
// sample pop-up the pop-up module opened over them, its lower line showing the accept action the
// module publishes for it in light text (an id: the packed states file keeps it as "sampler_accept");
// Escape (key 24) then raises the pop-up's escape action, which hides it.
TEST(ProgramFrames, TheControlsSamplerShowsTheGameControlsAndThePopup) {
  const TRun run = RunProgram("controls", {"-headless", "-frames", "3000", "-GameStates", "controls.states",
                                           "-ScriptKey", "Controls,50,24", "-FrameDump", "Controls,40:90,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  ASSERT_EQ(run.frames.size(), 2u) << run.output;
  auto near = [](int r, int g, int b) {
    return [=](const uint8_t* p) { return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12; };
  };
  // The layout is 480 x 320: the raised box's fill, the switch that is on (green field) and the one
  // that is off (grey field), the second switch's green face, the gradient box's white border.
  EXPECT_GT(run.frame.Share(30 / 480.0, 60 / 320.0, 110 / 480.0, 90 / 320.0, near(40, 52, 110)), 0.8) << "no raised box";
  EXPECT_GT(run.frame.Share(45 / 480.0, 137 / 320.0, 80 / 480.0, 155 / 320.0, near(60, 190, 90)), 0.8) << "no switch on";
  EXPECT_GT(run.frame.Share(200 / 480.0, 137 / 320.0, 234 / 480.0, 155 / 320.0, near(110, 114, 130)), 0.8)
      << "no switch off";
  EXPECT_GT(run.frame.Share(300 / 480.0, 140 / 320.0, 316 / 480.0, 152 / 320.0, near(60, 190, 90)), 0.8)
      << "no second switch";
  EXPECT_GT(run.frame.Count(0.0, 0.16, 1.0, 0.32, near(255, 255, 255)), 100u) << "no white border";
  ExpectShelf(run.frame);
  // The pop-up's panel over the sampler's lower right, with light text on its lower line.
  EXPECT_GT(run.frame.Share(305 / 480.0, 300 / 320.0, 465 / 480.0, 306 / 320.0, near(30, 34, 60)), 0.5) << "no pop-up";
  auto light = [](const uint8_t* p) { return p[0] >= 180 && p[1] >= 180 && p[2] >= 180; };
  EXPECT_GT(run.frame.Count(305 / 480.0, 281 / 320.0, 465 / 480.0, 299 / 320.0, light), 150u) << "no accept action";
  const TImage& after = run.frames[1];
  EXPECT_GT(after.Share(305 / 480.0, 260 / 320.0, 465 / 480.0, 306 / 320.0, near(16, 18, 32)), 0.95) << "the pop-up stayed";
  EXPECT_GT(after.Share(30 / 480.0, 60 / 320.0, 110 / 480.0, 90 / 320.0, near(40, 52, 110)), 0.8) << "the sampler went";
}

// The sampler in a window: the information display lists the shelf as it does headless.
TEST(ProgramFrames, AWindowUnderXvfbShowsTheSamplersInformationDisplay) {
  if (system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const TRun run = RunInWindow("window_sampler", "controls.states", "Controls,40,%FRAME%");
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find("quillbrawler: SDL2 window"), std::string::npos) << "not a window: " << run.output;
  ASSERT_TRUE(run.read) << run.output;
  ExpectShelf(run.frame);
}

// Enter (the OK key, 16) at the title opens the main menu (the first time after the character screen,
// where Enter keeps the first ready-made character, and on the first match's tutorial, which ESC, 24,
// closes): its band with the heading in gold, the carousel's category in
// white, the home buttons in a column with the first ("Play") lit in gold, the others on their blue
// faces with white labels, the hidden and developer-only entries left out.
TEST(ProgramFrames, EnterAtTheTitleOpensTheMainMenu) {
  const TRun run = RunProgram("menu", {"-headless", "-frames", "3000", "-ScriptKey",
                                       "Title,20,16;Character,20,16;Tutorial,10,24", "-FrameDump", "Home#2,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("quillbrawler: entered state \"mainmenu\""), std::string::npos) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  auto face = [](const uint8_t* p) { return p[0] == 52 && p[1] == 64 && p[2] == 112; };
  auto band = [](const uint8_t* p) { return p[0] == 40 && p[1] == 52 && p[2] == 110; };
  auto white = [](const uint8_t* p) { return p[0] >= 230 && p[1] >= 230 && p[2] >= 230; };
  EXPECT_GT(run.frame.Share(0.0, 0.0, 1.0, 0.12, band), 0.5) << "no band";
  EXPECT_GT(run.frame.Count(0.0, 0.0, 0.45, 0.12, Gold), 300u) << "no heading";
  EXPECT_GT(run.frame.Count(0.5, 0.0, 1.0, 0.12, white), 50u) << "no category in the carousel";
  // Rows of 32 of the layout's 320 units from 52 down, the whole list in its box: the first lit, then
  // seven rows of which six on blue faces.
  const double row = 32.0 / 320.0, top = 52.0 / 320.0;
  EXPECT_GT(run.frame.Share(0.26, top + 0.01, 0.74, top + row - 0.01, Gold), 0.5) << "the first entry is not lit";
  int faces = 0;
  for (int i = 1; i < 8; ++i)
    faces += run.frame.Share(0.26, top + i * row + 0.01, 0.74, top + (i + 1) * row - 0.01, face) > 0.3;
  EXPECT_EQ(faces, 6) << "the visible entries after the first: Options, Extras, Achievements, Free gold, Add friends, "
                         "Shop (the leaderboards' face is dimmed, the developer entry is left out)";
  EXPECT_GT(run.frame.Count(0.26, top + row, 0.74, top + 2 * row, white), 100u) << "no label on the second entry";
}

// The main menu's window onto the dressing room (the layout's right-hand rectangle, 368-472 of its
// 480 units across and 48-312 of its 320 down): the player's character in the fighter's red, with the
// brown stock of the reed rifle, the one weapon either ready-made character owns, worn at the hip and
// held. Nothing of the character strays beside the window, over the home list.
struct TCharacterView {
  size_t red = 0, stock = 0, redOutside = 0;
};
TCharacterView CharacterView(const TImage& frame) {
  auto red = [](const uint8_t* p) { return p[0] >= 150 && p[1] * 3 <= p[0] && p[2] * 3 <= p[0]; };
  auto stock = [](const uint8_t* p) {
    return p[0] >= 50 && p[0] * 10 >= p[1] * 12 && p[0] * 10 <= p[1] * 18 && p[1] * 10 >= p[2] * 16;
  };
  const double x0 = 368.0 / 480.0, x1 = 472.0 / 480.0, y0 = 48.0 / 320.0, y1 = 312.0 / 320.0;
  TCharacterView view;
  view.red = frame.Count(x0, y0, x1, y1, red);
  view.stock = frame.Count(x0, y0, x1, y1, stock);
  view.redOutside = frame.Count(0.0, 0.0, x0 - 0.01, 1.0, red);
  return view;
}

TEST(ProgramFrames, TheMainMenuShowsTheCharacterInItsWindow) {
  const TRun run = RunProgram("character_view", {"-headless", "-frames", "3000", "-ScriptKey",
                                                 "Title,20,16;Character,20,16;Tutorial,10,24", "-FrameDump",
                                                 "Home#2,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  const TCharacterView view = CharacterView(run.frame);
  // At 1280 x 720 the character's body covers some 8,000 pixels of the window, the stocks some 900.
  EXPECT_GT(view.red, 2000u) << "no character in the main menu's window";
  EXPECT_GT(view.stock, 200u) << "the character wears no rifle";
  EXPECT_EQ(view.redOutside, 0u) << "the room shows beside its window";
  // The home list beside it as ever: the first entry lit.
  const double row = 32.0 / 320.0, top = 52.0 / 320.0;
  EXPECT_GT(run.frame.Share(0.26, top + 0.01, 0.74, top + row - 0.01, Gold), 0.5) << "the first entry is not lit";
}

// The same window onto the dressing room in a window of its own under Xvfb.
TEST(ProgramFrames, AWindowUnderXvfbShowsTheCharacterInTheMainMenu) {
  if (system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const char* asan = std::getenv("ASAN_OPTIONS");
  const TRun run = RunProgram(
      "window_character_view",
      {"-frames", "3000", "-ScriptKey", "Title,20,16;Character,20,16;Tutorial,10,24", "-FrameDump", "Home#2,20,%FRAME%"},
      {"xvfb-run", "-a", "-s", "-screen 0 1280x720x24"},
      {std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find("quillbrawler: SDL2 window"), std::string::npos) << "not a window: " << run.output;
  ASSERT_TRUE(run.read) << run.output;
  const TCharacterView view = CharacterView(run.frame);
  EXPECT_GT(view.red, 2000u) << "no character in the main menu's window";
  EXPECT_GT(view.stock, 200u) << "the character wears no rifle";
  EXPECT_EQ(view.redOutside, 0u) << "the room shows beside its window";
}

// The arrows walk the main menu's list and OK picks from it: Down, Down, Up leave "Options" selected,
// and OK opens the Options menu, whose list has the keyboard too: its first entry rimmed in white,
// every entry on its blue face (the selected one's not veiled: its texts keep their contrast).
TEST(ProgramFrames, TheArrowsAndOkPickFromTheMainMenu) {
  const TRun run = RunProgram("keys", {"-headless", "-frames", "3000", "-ScriptKey",
                                       "Title,20,16;Character,20,16;Tutorial,10,24;Home#2,20,13;Home#2,30,13;Home#2,40,12;Home#2,50,16",
                                       "-FrameDump",
                                       "Options,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Entered(run.output, "BotMatch"), std::string::npos) << run.output;
  EXPECT_NE(Entered(run.output, "Options"), std::string::npos) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  auto face = [](const uint8_t* p) { return p[0] == 52 && p[1] == 64 && p[2] == 112; };
  auto rim = [](const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
  EXPECT_GT(run.frame.Count(0.3, 0.0, 0.7, 0.12, Gold), 200u) << "no \"Options\" heading";
  const double row = 36.0 / 320.0, top = 48.0 / 320.0, edge = 1.5 / 320.0;
  for (int i = 0; i < 6; ++i) {
    EXPECT_GT(run.frame.Share(0.26, top + i * row + 0.01, 0.74, top + (i + 1) * row - 0.01, face), 0.3) << "entry " << i;
    // The top and bottom edges of the entry's cell (the list from x 120 to 360).
    const double y0 = top + i * row, y1 = top + (i + 1) * row - edge;
    const double lit = std::min(run.frame.Share(0.26, y0, 0.74, y0 + edge, rim), run.frame.Share(0.26, y1, 0.74, y1 + edge, rim));
    if (i == 0) EXPECT_GT(lit, 0.9) << "the first entry is not rimmed";
    else EXPECT_LT(lit, 0.1) << "entry " << i << " is rimmed";
  }
}

// Back from a sub-menu the home list is where it was (all of it fits its box): a click on the row
// where "Play" is drawn plays, whatever entry the keys had picked before.
TEST(ProgramFrames, AClickAfterComingBackFromASubMenuPicksTheEntryUnderThePointer) {
  // Extras is the third entry; the view is 1280 x 720 for the layout's 480 x 320, Play's row at 52-84.
  const TRun run = RunProgram("click_after_return",
                              {"-headless", "-frames", "3000", "-ScriptKey",
                               "Title,20,16;Character,20,16;Tutorial,10,24;Home#2,20,13;Home#2,30,13;Home#2,40,16;"
                               "Extras,20,24;Home#3,30,t640:157",
                               "-FrameDump", "Match,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  const size_t back = Entered(run.output, "Home", Entered(run.output, "Extras"));
  ASSERT_NE(back, std::string::npos) << run.output;
  EXPECT_NE(Entered(run.output, "BotMatch", back), std::string::npos) << "the click did not play\n" << run.output;
  EXPECT_EQ(Entered(run.output, "Extras", back), std::string::npos) << "the click opened Extras again";
  EXPECT_TRUE(run.read) << "no frame of the match\n" << run.output;
}

// A sub-menu's entries are picked as the home list's are: OK on the entry the arrows moved to, or a
// click on one, opens the entry's screen (Options: Down three times, OK opens the languages; ESC
// comes back to Options, and a click on its third row opens the control methods).
TEST(ProgramFrames, ASubMenusEntryPickedByKeyOrClickOpensItsScreen) {
  const TRun run = RunProgram("sub_menu_pick",
                              {"-headless", "-frames", "3000", "-ScriptKey",
                               "Title,20,16;Character,20,16;Tutorial,10,24;Home#2,20,13;Home#2,30,16;"
                               "Options,20,13;Options,25,13;Options,30,13;Options,40,16;Languages,20,24;"
                               "Options#2,30,t640:310",
                               "-FrameDump", "Controls,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  size_t at = 0;
  for (const char* state : {"Options", "Languages", "Options", "Controls"}) {
    at = Entered(run.output, state, at);
    ASSERT_NE(at, std::string::npos) << "no " << state << " after the states before it\n" << run.output;
    ++at;
  }
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_GT(run.frame.Count(0.3, 0.0, 0.7, 0.12, Gold), 200u) << "no \"Controls\" heading";
  // Every action the layouts on the way can send is answered (the program names those that are not).
  EXPECT_EQ(run.output.find("which no state answers"), std::string::npos) << run.output;
}

// Where a click lands on the row of a menu's list: home rows 32 units from y 52, sub-menu rows 36
// units from y 48, in the middle of the 480 x 320 layout drawn on the 1280 x 720 view.
std::string HomeRow(int row) { return "t640:" + std::to_string(int((52 + 16 + 32 * row) * 720 / 320)); }
std::string SubMenuRow(int row) { return "t640:" + std::to_string(int((48 + 18 + 36 * row) * 720 / 320)); }

// The way to the main menu on a fresh save: the title's OK, the character kept, the tutorial closed.
const std::string kToHome = "Title,20,16;Character,20,16;Tutorial,10,24;";

// Every entry of Options and Extras, clicked on its row, opens its screen, and ESC from there comes
// back to its menu: the states entered, in order, and the last screen's frame (the support page with
// its address in gold under the note).
TEST(ProgramFrames, EveryOptionsAndExtrasEntryLeadsToItsScreen) {
  struct TEntry {
    const char* menu;
    int row;
    const char* screen;
  };
  const TEntry entries[] = {{"Options", 0, "ChangeName"},   {"Options", 1, "Sound"},          {"Options", 2, "Controls"},
                            {"Options", 3, "Languages"},    {"Extras", 0, "Help"},            {"Extras", 1, "Credits"},
                            {"Extras", 2, "TermsOfService"}, {"Extras", 3, "PrivacyPolicy"}, {"Extras", 4, "SupportInfo"}};
  std::string keys = kToHome + "Home#2,20," + HomeRow(1) + ";";
  int visits[2] = {0, 0};
  for (const TEntry& e : entries) {
    const bool options = std::string(e.menu) == "Options";
    const int visit = ++visits[options ? 0 : 1];
    if (!options && visit == 1) keys += "Options#5,20,24;Home#3,20," + HomeRow(2) + ";";
    keys += std::string(e.menu) + "#" + std::to_string(visit) + ",20," + SubMenuRow(e.row) + ";";
    if (std::string(e.screen) != "SupportInfo") keys += std::string(e.screen) + ",20,24;";
  }
  keys.pop_back();
  const TRun run = RunProgram("every_entry", {"-headless", "-frames", "4000", "-ScriptKey", keys, "-FrameDump",
                                              "SupportInfo,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  size_t at = Entered(run.output, "Home", Entered(run.output, "Tutorial"));
  for (const TEntry& e : entries) {
    at = Entered(run.output, e.menu, at);
    ASSERT_NE(at, std::string::npos) << "no " << e.menu << " before its entry " << e.row << "\n" << run.output;
    at = Entered(run.output, e.screen, at);
    EXPECT_NE(at, std::string::npos) << e.menu << "'s entry " << e.row << " did not open " << e.screen << "\n" << run.output;
    if (at == std::string::npos) return;
  }
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_GT(run.frame.Count(0.3, 0.0, 0.7, 0.12, Gold), 200u) << "no page heading";
  EXPECT_GT(run.frame.Count(0.1, 110 / 320.0, 0.9, 134 / 320.0, White), 150u) << "no note";
  EXPECT_GT(run.frame.Count(0.1, 144 / 320.0, 0.9, 168 / 320.0, Gold), 300u) << "no address";
}

// Free gold -> Send feedback: the feedback form's page, its name and its address in gold under the
// note, to open in the player's browser.
TEST(ProgramFrames, FreeGoldsFeedbackEntryShowsTheFormsAddress) {
  const TRun run = RunProgram("feedback", {"-headless", "-frames", "3000", "-ScriptKey",
                                           kToHome + "Home#2,20," + HomeRow(5) + ";FreeGold,20," + SubMenuRow(1),
                                           "-FrameDump", "FeedbackPage,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_GT(run.frame.Count(0.3, 0.0, 0.7, 0.12, Gold), 200u) << "no page heading";
  EXPECT_GT(run.frame.Count(0.1, 110 / 320.0, 0.9, 134 / 320.0, White), 150u) << "no note";
  EXPECT_GT(run.frame.Count(0.1, 144 / 320.0, 0.9, 168 / 320.0, Gold), 300u) << "no address";
}

// Add friends: a click on Facebook's entry (drawn disabled with its reason: no invitation window on
// this desktop) stays in the menu; "Mail" hands the invitation to the mail program (the opener the
// test names records the "mailto:" address) and says so over the menu. Options -> "Log in to
// Facebook" waits for the social network over the options ("Connecting to Facebook...", with the
// hint that ESC gives it up) while the network holds the request unanswered (a socket of the test's
// that listens and never answers), and ESC gives the wait up, back to the options.
TEST(ProgramFrames, AddFriendsMailsAnInvitationAndTheFacebookLogInWaitsUntilGivenUp) {
  const std::string folder = FreshSaveFolder("friends_opener");
  const std::string opener = folder + "/opener.sh", opened = folder + "/opened.txt";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\necho \"$1\" >> '" << opened << "'\n";
  }
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  int port = 0;
  const int silent = SilentLoopbackListener(port);
  ASSERT_GE(silent, 0);
  const std::string social = "http://127.0.0.1:" + std::to_string(port) + "/social";
  const TRun run = RunProgram(
      "add_friends",
      {"-headless", "-frames", "4000", "-ScriptKey",
       kToHome + "Home#2,20," + HomeRow(6) + ";AddFriends,20," + SubMenuRow(0) + ";AddFriends,40," + SubMenuRow(2) +
           ";MailInvite,30,24;AddFriends#2,20,24;Home#3,20," + HomeRow(1) + ";Options,20," + SubMenuRow(5) +
           ";FacebookLogin,60,24",
       "-FrameDump", "FacebookLogin,40:100,%FRAME%"},
      {}, {"QOZ_URL_OPENER=" + opener, "QOZ_SOCIAL_URL=" + social});
  close(silent);
  ASSERT_EQ(run.status, 0) << run.output;
  size_t at = Entered(run.output, "AddFriends");
  ASSERT_NE(at, std::string::npos) << run.output;
  // The disabled entry's click leaves the menu as it is: the next states are the mail's.
  const size_t mail = Entered(run.output, "MailSending", at);
  ASSERT_NE(mail, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("quillbrawler: entered state", at + 1), mail) << run.output;
  ASSERT_NE(Entered(run.output, "MailInvite", mail), std::string::npos) << run.output;
  EXPECT_NE(ReadWholeFile(opened).find("mailto:?subject=Come%20brawl%20in%20The%20Quillbrawler&body="), std::string::npos)
      << "no invitation handed to the mail program\n" << run.output;
  const size_t login = Entered(run.output, "FacebookLogin", mail);
  ASSERT_NE(login, std::string::npos) << run.output;
  const size_t back = Entered(run.output, "Options", login);
  ASSERT_NE(back, std::string::npos) << "ESC did not leave the wait\n" << run.output;
  EXPECT_EQ(run.output.find("quillbrawler: entered state", login + 1), back) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  auto light = [](const uint8_t* p) { return p[0] >= 190 && p[2] >= 190; };
  EXPECT_GT(run.frame.Count(0.2, 118 / 320.0, 0.8, 162 / 320.0, light), 300u)
      << "no \"Connecting to Facebook...\" over the options";
  EXPECT_GT(run.frame.Count(0.3, 166 / 320.0, 0.7, 184 / 320.0, light), 40u) << "no hint that ESC gives the wait up";
  // After ESC the options show without the wait's pop-up (its gold frame's top edge at y 108).
  ASSERT_EQ(run.frames.size(), 2u) << run.output;
  EXPECT_LT(run.frames[1].Count(0.2, 107 / 320.0, 0.8, 110 / 320.0, Gold), 20u) << "the wait stays after ESC";
  EXPECT_GT(run.frame.Count(0.2, 107 / 320.0, 0.8, 110 / 320.0, Gold), 200u) << "no wait pop-up";
  std::filesystem::remove_all(folder);
}

// The waits over a menu that the program knows will not end well end at once, with the failure said
// on screen and in the output: the Facebook log-in with no social network to answer (its address is
// this machine's services, which do not run here), "Earn free gold" with no address for the offer
// wall, the invitation mail with an opener that cannot be started (in English and in Spanish). The
// message lies inside its box: no light text on the label's top and bottom rows, where a text too
// long for it is cut.
TEST(ProgramFrames, AWaitThatCannotSucceedEndsWithItsFailureOnScreen) {
  const std::string spanish = "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(3) + ";Languages,20," +
                              "t640:" + std::to_string(int((20 + 35 + 17) * 720 / 320)) +
                              ";Languages,60,24;Options#2,20,24;Home#3,20,";
  const struct {
    const char* name;
    std::string keys;
    const char* state;
    const char* line;
    std::vector<std::string> settings;
  } cases[] = {
      {"Facebook", "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(5), "FacebookFailed",
       "Facebook: the log-in failed:", {}},
      {"offer wall", "Home#2,20," + HomeRow(5) + ";FreeGold,20," + SubMenuRow(0), "OfferWallFailed",
       "the offer wall is not shown", {}},
      {"mail", "Home#2,20," + HomeRow(6) + ";AddFriends,20," + SubMenuRow(2), "MailNotSent",
       "mail: the mail program could not be started", {"QOZ_URL_OPENER=/nonexistent/opener"}},
      {"Spanish mail", spanish + HomeRow(6) + ";AddFriends,20," + SubMenuRow(2), "MailNotSent",
       "mail: the mail program could not be started", {"QOZ_URL_OPENER=/nonexistent/opener"}},
  };
  auto light = [](const uint8_t* p) { return p[0] >= 190 && p[1] >= 190 && p[2] >= 190; };
  for (const auto& c : cases) {
    std::vector<std::string> settings = c.settings;
    settings.push_back("QOZ_SOCIAL_URL=http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/social");
    const TRun run = RunProgram("wait_failure", {"-headless", "-frames", "3000", "-ScriptKey", kToHome + c.keys,
                                                 "-FrameDump", std::string(c.state) + ",20,%FRAME%"},
                                {}, settings);
    ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
    EXPECT_NE(Entered(run.output, c.state), std::string::npos) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find(c.line), std::string::npos) << c.name << "\n" << run.output;
    ASSERT_TRUE(run.read) << c.name << "\n" << run.output;
    // The message's label: x 82-398, y 108-164 of the pop-up at 70-410 x 100-196.
    EXPECT_GT(run.frame.Count(90 / 480.0, 112 / 320.0, 390 / 480.0, 160 / 320.0, light), 400u) << c.name << ": no message";
    EXPECT_LT(run.frame.Count(84 / 480.0, 108 / 320.0, 396 / 480.0, 110 / 320.0, light), 3u)
        << c.name << ": the message is cut at its box's top";
    EXPECT_LT(run.frame.Count(84 / 480.0, 162 / 320.0, 396 / 480.0, 164 / 320.0, light), 3u)
        << c.name << ": the message is cut at its box's bottom";
  }
}

// A first start to the main menu and its options, in English and then switched to Spanish, names no
// text as missing: the reminders the start schedules (their titles, texts and buttons), the home
// list's labels and hints and every screen on the way have their texts in the language shown.
TEST(ProgramFrames, AStartToTheMenusNamesNoTextAsMissing) {
  const std::string spanish = "t640:" + std::to_string(int((20 + 35 + 17) * 720 / 320));
  const struct {
    const char* language;
    std::string keys;
    const char* state;
  } runs[] = {
      {"English", kToHome + "Home#2,20," + HomeRow(1), "Options"},
      {"Spanish", kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(3) + ";Languages,20," + spanish +
                      ";Languages,60,24;Options#2,20,24", "Home#3"},
  };
  for (const auto& r : runs) {
    const TRun run = RunProgram("no_missing_text", {"-headless", "-frames", "3000", "-ScriptKey", r.keys, "-FrameDump",
                                                    std::string(r.state) + ",20,%FRAME%"});
    ASSERT_EQ(run.status, 0) << r.language << "\n" << run.output;
    ASSERT_TRUE(run.read) << r.language << "\n" << run.output;
    EXPECT_NE(run.output.find("local-notification scheduler: "), std::string::npos) << r.language << "\n" << run.output;
    const size_t missing = run.output.find("translate: no text for ");
    EXPECT_EQ(missing, std::string::npos)
        << r.language << ": " << run.output.substr(missing == std::string::npos ? 0 : missing, 200);
  }
}

// Home -> Achievements on a fresh start: after the community's catalogue (three rows) come the
// game's own achievements, the ones the unlock banners announce ("Sharpshooter", "Medal hoarder",
// ...): the rows below the third are drawn, each with its white title and its gold points.
TEST(ProgramFrames, TheAchievementsMenuListsTheAchievementsTheBannersAnnounce) {
  const TRun run = RunProgram("achievements_rows", {"-headless", "-frames", "3000", "-ScriptKey",
                                                    kToHome + "Home#2,20," + HomeRow(4), "-FrameDump",
                                                    "Achievements,30,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  auto face = [](const uint8_t* p) { return p[0] >= 40 && p[0] <= 64 && p[1] >= 52 && p[1] <= 76 && p[2] >= 100 && p[2] <= 124; };
  for (int row = 3; row < 6; ++row) {
    const double top = (48 + 44 * row + 4) / 320.0, bottom = (48 + 44 * row + 40) / 320.0;
    EXPECT_GT(run.frame.Count(130 / 480.0, top, 350 / 480.0, bottom, face), 2000u) << "row " << row << ": no row";
    EXPECT_GT(run.frame.Count(130 / 480.0, top, 280 / 480.0, (48 + 44 * row + 22) / 320.0, White), 60u)
        << "row " << row << ": no title";
    EXPECT_GT(run.frame.Count(280 / 480.0, top, 350 / 480.0, (48 + 44 * row + 22) / 320.0, Gold), 30u)
        << "row " << row << ": no points";
  }
}

// From home to the Achievements menu: in English, and with Spanish chosen in Options -> Language first.
struct TAchievementsRoute {
  const char* language;
  std::string keys;
};
std::vector<TAchievementsRoute> AchievementsRoutes() {
  const std::string spanish = "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(3) + ";Languages,20," +
                              "t640:" + std::to_string(int((20 + 35 + 17) * 720 / 320)) +
                              ";Languages,60,24;Options#2,20,24;Home#3,20," + HomeRow(4);
  return {{"English", "Home#2,20," + HomeRow(4)}, {"Spanish", spanish}};
}

// The Achievements list holds more rows than its box shows: beside its foot, right of the list, a
// light hint says that Up and Down bring the others, in English and in Spanish; the list's box itself
// keeps its rows where they were.
TEST(ProgramFrames, TheAchievementsListSaysThatItScrolls) {
  const std::vector<TAchievementsRoute> cases = AchievementsRoutes();
  auto light = [](const uint8_t* p) { return p[0] >= 180 && p[1] >= 180 && p[2] >= 180; };
  for (const auto& c : cases) {
    const TRun run = RunProgram("achievements_scroll", {"-headless", "-frames", "3000", "-ScriptKey", kToHome + c.keys,
                                                        "-FrameDump", "Achievements,30,%FRAME%"});
    ASSERT_EQ(run.status, 0) << c.language << "\n" << run.output;
    ASSERT_TRUE(run.read) << c.language << "\n" << run.output;
    // The hint's box: x 364-476, y 286-310; the rest of the right side stays empty.
    EXPECT_GT(run.frame.Count(364 / 480.0, 286 / 320.0, 476 / 480.0, 310 / 320.0, light), 40u)
        << c.language << ": nothing says that the list scrolls";
    EXPECT_LT(run.frame.Count(364 / 480.0, 48 / 320.0, 476 / 480.0, 280 / 320.0, light), 3u)
        << c.language << ": the hint runs up beside the list";
    EXPECT_LT(run.frame.Count(477 / 480.0, 286 / 320.0, 1.0, 310 / 320.0, light), 3u)
        << c.language << ": the hint runs past the screen's edge";
  }
}

// The Achievements menu's texts keep clear of each other in English and in Spanish: on each row in
// view a title ends before the gold points (at 176 of the row's 240 units) and a description before
// the percentage (at 196): the columns just left of them hold no light pixel of a text.
TEST(ProgramFrames, TheAchievementsRowsTextsKeepClearOfTheirPointsAndPercentages) {
  const std::vector<TAchievementsRoute> cases = AchievementsRoutes();
  auto light = [](const uint8_t* p) { return p[0] >= 180 && p[1] >= 180 && p[2] >= 180; };
  for (const auto& c : cases) {
    const TRun run = RunProgram("achievements_fit", {"-headless", "-frames", "3000", "-ScriptKey", kToHome + c.keys,
                                                     "-FrameDump", "Achievements,30,%FRAME%"});
    ASSERT_EQ(run.status, 0) << c.language << "\n" << run.output;
    ASSERT_TRUE(run.read) << c.language << "\n" << run.output;
    for (int row = 0; row < 6; ++row) {
      const double top = 48 + 44 * row;
      // The list stands at 120 units: points at 296, percentages at 316.
      EXPECT_LT(run.frame.Count(288 / 480.0, (top + 6) / 320.0, 295 / 480.0, (top + 22) / 320.0, light), 3u)
          << c.language << ", row " << row << ": the title runs into the points";
      if (row < 3)  // the catalogue's rows show how far the player is
        EXPECT_LT(run.frame.Count(306 / 480.0, (top + 24) / 320.0, 315 / 480.0, (top + 40) / 320.0, light), 3u)
            << c.language << ", row " << row << ": the description runs into the percentage";
    }
  }
}

// The achievement the first match's banner announces ("Well armed unlocked!") is among the
// Achievements menu's rows afterwards, framed in gold as earned: Down seven times brings its row (the
// eighth) to the list's last place, where it stands selected; the row above it, not earned, has no
// gold frame.
TEST(ProgramFrames, TheAchievementTheBannerAnnouncedIsMarkedEarnedInTheMenu) {
  std::string keys = kToHome + "Home#2,20,16;Results,30,16;Home#3,20," + HomeRow(4);
  for (int i = 1; i <= 7; ++i) keys += ";Achievements," + std::to_string(10 * i) + ",13";
  const TRun run = RunProgram("achievement_earned", {"-headless", "-frames", "8000", "-ScriptKey", keys, "-ScriptCommand",
                                                     "Match,30,EndMatch", "-FrameDump", "Achievements,100,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find("notification banner 0 \"Well armed unlocked!\""), std::string::npos) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  // The gold frame's left edge (x 120-122) along a row's middle: the last row's, and the one above.
  auto edge = [&](int place) {
    const double top = (48 + 44 * place + 10) / 320.0, bottom = (48 + 44 * place + 34) / 320.0;
    return run.frame.Count(120 / 480.0, top, 122.5 / 480.0, bottom, Gold);
  };
  EXPECT_GT(edge(5), 40u) << "the earned achievement is not framed in gold";
  EXPECT_LT(edge(4), 5u) << "an achievement not earned is framed";
  EXPECT_GT(run.frame.Count(130 / 480.0, (48 + 44 * 5 + 4) / 320.0, 280 / 480.0, (48 + 44 * 5 + 22) / 320.0, White), 60u)
      << "no title on the earned achievement's row";
}

// The reasons under Add friends' disabled Facebook and Twitter entries end inside their rows, in English
// and in Spanish: the last units of each row before its right edge hold none of the reason's light
// letters (a reason too long is cut there), while the row's left holds them.
TEST(ProgramFrames, TheDisabledFriendsEntriesReasonsFitTheirRows) {
  const std::string spanish = "t640:" + std::to_string(int((20 + 35 + 17) * 720 / 320));
  const std::string toFriends = "Home#2,20," + HomeRow(6);
  const struct {
    const char* language;
    std::string keys;
  } runs[] = {
      {"English", kToHome + toFriends},
      {"Spanish", kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(3) + ";Languages,20," + spanish +
                      ";Languages,60,24;Options#2,20,24;Home#3,20," + HomeRow(6)},
  };
  auto light = [](const uint8_t* p) { return p[0] >= 170 && p[1] >= 170 && p[2] >= 170; };
  for (const auto& r : runs) {
    const TRun run = RunProgram("friends_reasons", {"-headless", "-frames", "3000", "-ScriptKey", r.keys, "-FrameDump",
                                                    "AddFriends,30,%FRAME%"});
    ASSERT_EQ(run.status, 0) << r.language << "\n" << run.output;
    ASSERT_TRUE(run.read) << r.language << "\n" << run.output;
    // The reason's line of the first two rows (36 units each from 48), the rows ending at x 358.
    for (int row = 0; row < 2; ++row) {
      const double y0 = (48 + 36 * row + 18) / 320.0, y1 = (48 + 36 * row + 32) / 320.0;
      EXPECT_GT(run.frame.Count(130 / 480.0, y0, 200 / 480.0, y1, light), 40u) << r.language << " row " << row << ": no reason";
      EXPECT_LT(run.frame.Count(346 / 480.0, y0, 357 / 480.0, y1, light), 3u)
          << r.language << " row " << row << ": the reason runs to the row's edge";
    }
  }
}

// The main menu's heading and its list's hints stay inside their boxes in English and in Spanish:
// "Menú principal" keeps its descenders (the p's reach below the baseline by a quarter of the
// letters' height at least, where the heading's box cut them at a tenth), and no row's hint runs to
// the row's right edge (its last units before x 358 hold none of the hint's light letters).
TEST(ProgramFrames, TheMainMenusHeadingAndHintsFitTheirBoxes) {
  const std::string spanish = "t640:" + std::to_string(int((20 + 35 + 17) * 720 / 320));
  const struct {
    const char* language;
    std::string keys;
    bool descenders;
  } runs[] = {
      {"English", kToHome + "Home#2,20," + HomeRow(1) + ";Options,20,24", false},
      {"Spanish", kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(3) + ";Languages,20," + spanish +
                      ";Languages,60,24;Options#2,20,24", true},
  };
  auto light = [](const uint8_t* p) { return p[0] >= 170 && p[1] >= 170 && p[2] >= 170; };
  for (const auto& r : runs) {
    const TRun run = RunProgram("home_fits", {"-headless", "-frames", "3000", "-ScriptKey", r.keys, "-FrameDump",
                                              "Home#3,30,%FRAME%"});
    ASSERT_EQ(run.status, 0) << r.language << "\n" << run.output;
    ASSERT_TRUE(run.read) << r.language << "\n" << run.output;
    const TImage& f = run.frame;
    // Rows 1 to 7 (the first one, lit in gold, writes dark): the hint's line, 17 to 29 units into the row.
    for (int row = 1; row < 8; ++row) {
      const double y0 = (52 + 32 * row + 17) / 320.0, y1 = (52 + 32 * row + 29) / 320.0;
      EXPECT_GT(f.Count(134 / 480.0, y0, 200 / 480.0, y1, light), 40u) << r.language << " row " << row << ": no hint";
      EXPECT_LT(f.Count(346 / 480.0, y0, 357 / 480.0, y1, light), 3u)
          << r.language << " row " << row << ": the hint runs to the row's edge";
    }
    if (!r.descenders) continue;
    // The heading's gold, row by row over the band: the baseline is the last row as full as 40 % of the
    // fullest, the letters' top the first such row.
    std::vector<size_t> gold;
    for (int y = 0; y < 40 * f.height / 320; ++y)
      gold.push_back(f.Count(0.0, double(y) / f.height, 0.5, double(y + 1) / f.height, Gold));
    const size_t fullest = *std::max_element(gold.begin(), gold.end());
    int top = -1, baseline = -1, bottom = -1;
    for (int y = 0; y < int(gold.size()); ++y) {
      if (gold[size_t(y)] * 10 >= fullest * 4) baseline = y, top = top < 0 ? y : top;
      if (gold[size_t(y)] > 0) bottom = y;
    }
    ASSERT_GT(baseline, top) << "no heading";
    EXPECT_GE(4 * (bottom - baseline), baseline - top)
        << "the descenders are cut: " << bottom - baseline << " rows below the baseline, letters " << baseline - top;
  }
}

// Extras -> Credits: the roll's lines come up from the bottom in the player's language, white under
// gold titles (the credits' texts are part of the language's files).
TEST(ProgramFrames, TheCreditsRollShowsItsLines) {
  const TRun run = RunProgram("credits", {"-headless", "-frames", "3000", "-ScriptKey",
                                          kToHome + "Home#2,20," + HomeRow(2) + ";Extras,20," + SubMenuRow(1),
                                          "-FrameDump", "Credits,200,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_GT(run.frame.Count(0.1, 0.5, 0.9, 1.0, Gold), 300u) << "no title in the roll";
  EXPECT_GT(run.frame.Count(0.1, 0.5, 0.9, 1.0, White), 1000u) << "no lines in the roll";
}

// Options -> Restore purchases with no store to answer (no outside services run): the pop-up says
// nothing was restored, never that the purchases are back.
TEST(ProgramFrames, ARestoreWithoutTheStoreSaysNothingWasRestored) {
  const TRun run = RunProgram("restore_alone", {"-headless", "-frames", "3000", "-ScriptKey",
                                                kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(4),
                                                "-FrameDump", "RestoreResult,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("result_ok 0"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("result_ok 1"), std::string::npos) << "a restore reported as done\n" << run.output;
  ASSERT_TRUE(run.read) << run.output;
  auto pink = [](const uint8_t* p) { return p[0] >= 220 && p[1] >= 140 && p[1] <= 200 && p[2] >= 140 && p[2] <= 200; };
  EXPECT_GT(run.frame.Count(0.2, 128 / 320.0, 0.8, 190 / 320.0, pink), 300u) << "no failure text in the pop-up";
  // The pop-up's gold title (inside its gold frame) is the restore's, "Restore purchases", twice as
  // wide as a purchase's "Purchase".
  int left = run.frame.width, right = -1;
  for (int y = 98 * run.frame.height / 320; y < 122 * run.frame.height / 320; ++y)
    for (int x = 96 * run.frame.width / 480; x < 384 * run.frame.width / 480; ++x)
      if (Gold(run.frame.At(x, y))) left = std::min(left, x), right = std::max(right, x);
  EXPECT_GT(right - left, run.frame.width / 3) << "the pop-up is not titled \"Restore purchases\"";
}

// The thumb's middle of a slider 320 units wide from x 140 whose row starts at `top`: the mean x (as
// a fraction of its track) of the gold pixels in that row; -1 with none.
double GoldThumb(const TImage& frame, double top) {
  double sum = 0;
  size_t count = 0;
  for (int y = int(top * frame.height / 320); y < int((top + 36) * frame.height / 320); ++y)
    for (int x = 140 * frame.width / 480; x < 460 * frame.width / 480; ++x)
      if (Gold(frame.At(x, y))) sum += x, ++count;
  return count ? (sum / double(count) * 480.0 / frame.width - 140.0) / 320.0 : -1.0;
}

// Options -> Sound: a tap at a fifth of the music slider glides its thumb there (the sound module's
// music volume) and the next start on that save shows it there again, the settings having kept it.
TEST(ProgramFrames, TheSoundScreenSetsTheMusicVolumeAndTheNextStartKeepsIt) {
  const std::string save = FreshSaveFolder("sound_kept");
  const std::string tap = "t" + std::to_string(int((140 + 0.2 * 320) * 1280 / 480)) + ":" + std::to_string(90 * 720 / 320);
  const TRun set = RunProgram("sound_set", {"-headless", "-frames", "3000", "-ScriptKey",
                                            kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(1) + ";Sound,20," + tap,
                                            "-FrameDump", "Sound,15:120,%FRAME%"},
                               {}, {"QOZ_SAVE_DIR=" + save});
  ASSERT_EQ(set.status, 0) << set.output;
  ASSERT_EQ(set.frames.size(), 2u) << set.output;
  EXPECT_GT(GoldThumb(set.frames[0], 72), 0.8) << "the music does not start at full volume";
  EXPECT_NEAR(GoldThumb(set.frames[1], 72), 0.2, 0.08) << "the tap did not move the music slider";
  const TRun again = RunProgram("sound_again", {"-headless", "-frames", "3000", "-ScriptKey",
                                                "Title,20,16;Home,20," + HomeRow(1) + ";Options,20," + SubMenuRow(1),
                                                "-FrameDump", "Sound,15,%FRAME%"},
                                {}, {"QOZ_SAVE_DIR=" + save});
  ASSERT_EQ(again.status, 0) << again.output;
  ASSERT_TRUE(again.read) << again.output;
  EXPECT_NEAR(GoldThumb(again.frame, 72), 0.2, 0.08) << "the music volume was not kept";
  std::filesystem::remove_all(save);
}

// Options -> Sound by keyboard: the music slider has the arrows first, Left three times takes it to
// 0.7; Down hands them to the effects, Left five times takes those to a half; the next start on that
// save shows both where the keys left them, the settings having kept them.
TEST(ProgramFrames, TheSoundScreensVolumesChangeByTheArrowsAndAreKept) {
  const std::string save = FreshSaveFolder("sound_keys");
  std::string keys = kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(1);
  for (int i = 0; i < 3; ++i) keys += ";Sound," + std::to_string(20 + 5 * i) + ",14";
  keys += ";Sound,40,13";
  for (int i = 0; i < 5; ++i) keys += ";Sound," + std::to_string(45 + 5 * i) + ",14";
  const TRun set = RunProgram("sound_keys_set", {"-headless", "-frames", "3000", "-ScriptKey", keys, "-FrameDump",
                                                 "Sound,120,%FRAME%"},
                              {}, {"QOZ_SAVE_DIR=" + save});
  ASSERT_EQ(set.status, 0) << set.output;
  ASSERT_TRUE(set.read) << set.output;
  EXPECT_NEAR(GoldThumb(set.frame, 72), 0.7, 0.06) << "Left did not step the music down";
  const TRun again = RunProgram("sound_keys_again", {"-headless", "-frames", "3000", "-ScriptKey",
                                                     "Title,20,16;Home,20," + HomeRow(1) + ";Options,20," + SubMenuRow(1),
                                                     "-FrameDump", "Sound,30,%FRAME%"},
                                {}, {"QOZ_SAVE_DIR=" + save});
  ASSERT_EQ(again.status, 0) << again.output;
  ASSERT_TRUE(again.read) << again.output;
  EXPECT_NEAR(GoldThumb(again.frame, 72), 0.7, 0.06) << "the music volume was not kept";
  // The effects' thumb, blue, on the row below.
  auto blue = [](const uint8_t* p) { return p[2] >= 230 && p[1] >= 180 && p[0] <= 120; };
  for (const TImage* f : {&set.frame, &again.frame}) {
    double sum = 0;
    size_t count = 0;
    for (int y = 140 * f->height / 320; y < 176 * f->height / 320; ++y)
      for (int x = 140 * f->width / 480; x < 460 * f->width / 480; ++x)
        if (blue(f->At(x, y))) sum += x, ++count;
    ASSERT_GT(count, 0u) << "no effects thumb";
    EXPECT_NEAR((sum / double(count) * 480.0 / f->width - 140.0) / 320.0, 0.5, 0.06) << "the effects are not at a half";
  }
  std::filesystem::remove_all(save);
}

// Options -> Controls: the chosen control method alone is framed in gold: the third ("Tilt", the
// first start's) before a click, the second ("Tap to move") after a click on it, or after Down and OK
// (the arrows walk the three, OK chooses). In English and in
// Spanish, each method's name lies inside its face (no letters on the face's top and bottom rows, inside
// the white frame of the button the arrows are on).
TEST(ProgramFrames, TheControlsScreenFramesOnlyTheChosenMethod) {
  const std::string spanish = "t640:" + std::to_string(int((20 + 35 + 17) * 720 / 320));
  const std::string toControls = "Options,20," + SubMenuRow(2) + ";Controls,40,t640:" + std::to_string(140 * 720 / 320);
  const struct {
    const char* language;
    std::string keys;
  } runs[] = {
      {"English", kToHome + "Home#2,20," + HomeRow(1) + ";" + toControls},
      // The keyboard: Down from the first method to the second, OK.
      {"English by keys", kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(2) + ";Controls,35,13;Controls,40,16"},
      {"Spanish", kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(3) + ";Languages,20," + spanish +
                      ";Languages,60,24;Options#2,20," + SubMenuRow(2) +
                      ";Controls,40,t640:" + std::to_string(140 * 720 / 320)},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.language);
    const TRun run = RunProgram(
        "controls_lit", {"-headless", "-frames", "3000", "-ScriptKey", r.keys, "-FrameDump", "Controls,30:80,%FRAME%"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.frames.size(), 2u) << run.output;
    for (int method = 0; method < 3; ++method) {
      const double top = (60 + 60 * method) / 320.0, bottom = (100 + 60 * method) / 320.0;
      EXPECT_GT(run.frames[1].Count(150 / 480.0, top, 330 / 480.0, bottom, White), 100u)
          << "method " << method << ": no name";
      // Inside the focused button's white frame (its outer 2 units).
      EXPECT_LT(run.frames[1].Count(150 / 480.0, top + 2.5 / 320.0, 330 / 480.0, top + 5 / 320.0, White) +
                    run.frames[1].Count(150 / 480.0, bottom - 5 / 320.0, 330 / 480.0, bottom - 2.5 / 320.0, White),
                3u)
          << "method " << method << ": the name runs out of its face";
    }
    // The gold of each method's frame: the 2 units above its face (faces at y 60, 120, 180, x 140 to 340).
    auto lit = [](const TImage& f, int method) {
      const double y = (58 + 60 * method) / 320.0;
      return f.Count(150 / 480.0, y, 330 / 480.0, y + 2 / 320.0, Gold);
    };
    const struct {
      const TImage& frame;
      int chosen;
    } shots[] = {{run.frames[0], 2}, {run.frames[1], 1}};
    for (const auto& s : shots)
      for (int method = 0; method < 3; ++method) {
        if (method == s.chosen) EXPECT_GT(lit(s.frame, method), 300u) << "method " << method << " is not framed";
        else EXPECT_LT(lit(s.frame, method), 10u) << "method " << method << " is framed, " << s.chosen << " chosen";
      }
  }
}

// The same way in a window on an X server of its own: the title's OK, the first character kept, the
// tutorial closed, a click on Options and one on Sound show the sound screen, its two sliders' thumbs
// at full volume.
TEST(ProgramFrames, AWindowUnderXvfbReachesTheSoundScreenFromTheMenu) {
  if (system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const char* asan = std::getenv("ASAN_OPTIONS");
  const TRun run =
      RunProgram("window_sound",
                 {"-frames", "3000", "-ScriptKey", kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(1),
                  "-FrameDump", "Sound,20,%FRAME%"},
                 {"xvfb-run", "-a", "-s", "-screen 0 1280x720x24"},
                 {std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_GT(run.frame.Count(0.3, 0.0, 0.7, 0.12, Gold), 200u) << "no \"Sound\" heading";
  EXPECT_GT(GoldThumb(run.frame, 72), 0.8) << "no music slider at full volume";
  auto blue = [](const uint8_t* p) { return p[2] >= 230 && p[1] >= 180 && p[0] <= 120; };
  EXPECT_GT(run.frame.Count(0.85, 140 / 320.0, 0.97, 176 / 320.0, blue), 100u) << "no effects slider at full volume";
}

// The width in pixels of the gold heading in a screen's band (8 to 36 of the 320 units); -1 with none.
int HeadingWidth(const TImage& f) {
  int left = f.width, right = -1;
  for (int y = 8 * f.height / 320; y < 36 * f.height / 320; ++y)
    for (int x = 0; x < f.width; ++x)
      if (Gold(f.At(x, y))) left = std::min(left, x), right = std::max(right, x);
  return right < 0 ? -1 : right - left;
}

// Options -> Language -> Spanish: the languages list switches the texts, and every screen the
// player then opens from the main menu (the options, the sound screen, the extras and their pages,
// the credits, the help, the other menus of the home list) finds a Spanish text for each of its keys: the
// program names none missing once the language is Spanish. The options' heading reads "Opciones",
// wider in gold than "Options".
TEST(ProgramFrames, SpanishChosenFromTheOptionsTranslatesEveryMenuScreen) {
  const std::string spanish = "t640:" + std::to_string(int((20 + 35 + 17) * 720 / 320));
  const std::string keys = kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(3) + ";Languages,20," +
                           spanish + ";Languages,60,24;Options#2,20," + SubMenuRow(1) + ";Sound,20,24;Options#3,20," +
                           SubMenuRow(0) + ";ChangeName,20,24;Options#4,20," + SubMenuRow(2) + ";Controls,20,24;" +
                           "Options#5,20,24;Home#3,20," + HomeRow(2) + ";Extras,20," + SubMenuRow(0) + ";Help,20,24;" +
                           "Extras#2,20," + SubMenuRow(1) + ";Credits,120,24;Extras#3,20," + SubMenuRow(2) +
                           ";TermsOfService,20,24;Extras#4,20,24;Home#4,20," + HomeRow(4) + ";Achievements,20,24;" +
                           "Home#5,20," + HomeRow(5) + ";FreeGold,20,24;Home#6,20," + HomeRow(6) + ";AddFriends,20,24;" +
                           "Home#7,20," + HomeRow(1);
  const TRun run = RunProgram("spanish", {"-headless", "-frames", "6000", "-ScriptKey", keys, "-FrameDump", "Options#6,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  const size_t chosen = Entered(run.output, "Options", Entered(run.output, "Languages"));
  ASSERT_NE(chosen, std::string::npos) << run.output;
  for (const char* screen : {"Sound", "ChangeName", "Controls", "Help", "Credits", "TermsOfService", "Achievements",
                             "FreeGold", "AddFriends"})
    EXPECT_NE(Entered(run.output, screen, chosen), std::string::npos) << "no " << screen << "\n" << run.output;
  // The language's switch clears the record of missing keys: what is named after it is Spanish's.
  std::string missing;
  for (size_t at = run.output.find("translate: no text for", chosen); at != std::string::npos;
       at = run.output.find("translate: no text for", at + 1)) {
    const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
    if (line.find("in language 1") != std::string::npos) missing += line + "\n";
  }
  EXPECT_EQ(missing, "") << "texts without Spanish";
  ASSERT_TRUE(run.read) << run.output;
  const TRun english = RunProgram("english", {"-headless", "-frames", "3000", "-ScriptKey", kToHome + "Home#2,20," + HomeRow(1),
                                              "-FrameDump", "Options,20,%FRAME%"});
  ASSERT_TRUE(english.read) << english.output;
  EXPECT_GT(HeadingWidth(run.frame), HeadingWidth(english.frame) + 10) << "the options' heading is not in Spanish";
}

// Spanish chosen from Options -> Language is the language of the next start on that save: its
// options' heading reads "Opciones" again, as wide in gold as the first run's (English's "Options"
// is narrower by more than ten pixels).
TEST(ProgramFrames, TheLanguageChosenIsTheNextStartsLanguage) {
  const std::string save = FreshSaveFolder("language_kept");
  const std::string spanish = "t640:" + std::to_string(int((20 + 35 + 17) * 720 / 320));
  const TRun chosen = RunProgram("language_chosen",
                                 {"-headless", "-frames", "3000", "-ScriptKey",
                                  kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(3) + ";Languages,20," +
                                      spanish + ";Languages,60,24",
                                  "-FrameDump", "Options#2,20,%FRAME%"},
                                 {}, {"QOZ_SAVE_DIR=" + save});
  ASSERT_EQ(chosen.status, 0) << chosen.output;
  ASSERT_TRUE(chosen.read) << chosen.output;
  const TRun next = RunProgram("language_next", {"-headless", "-frames", "3000", "-ScriptKey",
                                                 "Title,20,16;Home,20," + HomeRow(1), "-FrameDump", "Options,20,%FRAME%"},
                               {}, {"QOZ_SAVE_DIR=" + save});
  ASSERT_EQ(next.status, 0) << next.output;
  ASSERT_TRUE(next.read) << next.output;
  EXPECT_NEAR(HeadingWidth(next.frame), HeadingWidth(chosen.frame), 3) << "the next start is not in Spanish";
  std::filesystem::remove_all(save);
}

// The way round: the title's OK opens the main menu (its tutorial closed first), its OK plays the
// match, the match is ended from the developer's console, OK on the results goes back to the main
// menu, which shows itself again, the character in its window.
TEST(ProgramFrames, TheMainMenuPlaysTheMatchAndComesBack) {
  const TRun run = RunProgram("trip", {"-headless", "-frames", "6000", "-ScriptKey",
                                       "Title,20,16;Character,20,16;Tutorial,10,24;Home#2,20,16;Results,30,16", "-ScriptCommand",
                                       "Match,30,EndMatch", "-FrameDump", "Home#3,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  size_t at = 0;
  for (const char* state : {"Title", "Tutorial", "Home", "Match", "Results", "Home"}) {
    at = Entered(run.output, state, at);
    ASSERT_NE(at, std::string::npos) << "no " << state << " after the states before it\n" << run.output;
    ++at;
  }
  EXPECT_NE(run.output.find("quillbrawler: command \"EndMatch\" in state \"Match\":"), std::string::npos) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  auto band = [](const uint8_t* p) { return p[0] == 40 && p[1] == 52 && p[2] == 110; };
  EXPECT_GT(run.frame.Share(0.0, 0.0, 1.0, 0.12, band), 0.5) << "no main menu after the match";
  const double row = 32.0 / 320.0, top = 52.0 / 320.0;
  EXPECT_GT(run.frame.Share(0.26, top + 0.01, 0.74, top + row - 0.01, Gold), 0.5) << "no home list after the match";
  // The dressing room went with the main menu and came back with it.
  EXPECT_GT(CharacterView(run.frame).red, 2000u) << "no character in the main menu's window after the match";
}

// The first match's tutorial on a fresh save: the main menu opens on it, Right pages to the second
// slide (its dot lit in gold); paged to the end and closed it counts as done, and the next run on
// that save opens the main menu itself.
TEST(ProgramFrames, TheTutorialShowsOnceAndIsKept) {
  const TRun paged = RunProgram("tutorial_paged", {"-headless", "-frames", "3000", "-ScriptKey",
                                                   "Title,20,16;Character,20,16;Tutorial,20,15", "-FrameDump", "Tutorial,40,%FRAME%"});
  ASSERT_EQ(paged.status, 0) << paged.output;
  ASSERT_TRUE(paged.read) << paged.output;
  EXPECT_GT(paged.frame.Count(0.3, 0.0, 0.7, 0.12, Gold), 200u) << "no tutorial heading";
  // Four dots of 30 units from x 180, 12 wide, at y 278: the second gold, the first not.
  auto dot = [&](int i) {
    const double x0 = (180.0 + 30.0 * i + 11.0) / 480.0, x1 = (180.0 + 30.0 * i + 19.0) / 480.0;
    return paged.frame.Share(x0, 280.0 / 320.0, x1, 288.0 / 320.0, Gold);
  };
  EXPECT_LT(dot(0), 0.2) << "the first slide's dot is still lit";
  EXPECT_GT(dot(1), 0.8) << "the second slide's dot is not lit";

  const std::string save = FreshSaveFolder("tutorial_kept");
  const TRun closed = RunProgram("tutorial_closed", {"-headless", "-frames", "3000", "-ScriptKey",
                                                     "Title,20,16;Character,20,16;Tutorial,10,15;Tutorial,20,15;Tutorial,30,15;Tutorial,40,16",
                                                     "-FrameDump", "Home#2,20,%FRAME%"},
                                 {}, {"QOZ_SAVE_DIR=" + save});
  ASSERT_EQ(closed.status, 0) << closed.output;
  EXPECT_NE(Entered(closed.output, "TutorialDone"), std::string::npos) << closed.output;
  const TRun again = RunProgram("tutorial_again", {"-headless", "-frames", "3000", "-ScriptKey", "Title,20,16",
                                                   "-FrameDump", "Home,20,%FRAME%"},
                                {}, {"QOZ_SAVE_DIR=" + save});
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(Entered(again.output, "Tutorial"), std::string::npos) << again.output;
  ASSERT_TRUE(again.read) << again.output;
  const double row = 32.0 / 320.0, top = 52.0 / 320.0;
  EXPECT_GT(again.frame.Share(0.26, top + 0.01, 0.74, top + row - 0.01, Gold), 0.5) << "no main menu";
  std::filesystem::remove_all(save);
}

// The match: the arena through the level's camera (its floor and walls, not the engine's empty
// view), and after the player has given up his life (Delete, 60) the kill in the match log.
TEST(ProgramFrames, TheMatchShowsTheArenaAndTheLogAfterAKill) {
  const TRun run = RunProgram("match", {"-headless", "-frames", "3000", "-GameStates", "deathmatch.states", "-ScriptKey",
                                 "match,60,60", "-FrameDump", "match,150,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_GE(run.frame.Share(0, 0, 1, 1, Floor), 0.1) << "the floor covers less than a tenth of the frame";
  EXPECT_GT(run.frame.Count(0, 0, 1, 1, Wall), 100u) << "no wall in sight";
  EXPECT_GT(run.frame.Count(0.0, 0.09, 0.45, 0.36, White), 40u) << "no line in the match log";
}

// The performance screen asked for from the console ("PerfStats .Mode 1") a few ticks into the match: the
// compact box's white outline along the top left of the frame, absent before the command, with its
// figures written inside; "PerfStats .Mode 2" then shows the frame-rate page's header band.
TEST(ProgramFrames, ThePerformanceScreenShowsOverTheMatch) {
  const TRun run = RunProgram("perf", {"-headless", "-frames", "3000", "-GameStates", "deathmatch.states",
                                       "-ScriptCommand", "match,10,PerfStats .Mode 1", "-FrameDump", "match,5:80,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("PerfStats: mode 1"), std::string::npos) << run.output;
  ASSERT_EQ(run.frames.size(), 2u) << run.output;
  const TImage& before = run.frames[0];
  const TImage& after = run.frames[1];
  ASSERT_EQ(after.width, 1280) << run.output;
  // The box (8, 8)-(432, 68): its top and bottom edges, then the figures' text inside it.
  const double edge = 1.0 / 720.0;
  EXPECT_GT(after.Share(20.0 / 1280, 8.0 / 720, 420.0 / 1280, 8.0 / 720 + edge, White), 0.9);
  EXPECT_GT(after.Share(20.0 / 1280, 66.0 / 720, 420.0 / 1280, 66.0 / 720 + 4 * edge, White), 0.2);
  EXPECT_LT(before.Share(20.0 / 1280, 8.0 / 720, 420.0 / 1280, 8.0 / 720 + edge, White), 0.5);
  EXPECT_GT(after.Count(12.0 / 1280, 12.0 / 720, 200.0 / 1280, 60.0 / 720, White), 100u) << "no figures in the box";

  const TRun page = RunProgram("perf2", {"-headless", "-frames", "3000", "-GameStates", "deathmatch.states",
                                         "-ScriptCommand", "match,10,PerfStats .Mode 2", "-FrameDump", "match,80,%FRAME%"});
  ASSERT_EQ(page.status, 0) << page.output;
  ASSERT_TRUE(page.read) << page.output;
  // The header band (8, 14)-(780, 36): outlined in white along its top edge, 772 pixels wide.
  EXPECT_GT(page.frame.Share(20.0 / 1280, 14.0 / 720, 770.0 / 1280, 14.0 / 720 + edge, White), 0.9);
  EXPECT_GT(page.frame.Count(20.0 / 1280, 16.0 / 720, 700.0 / 1280, 34.0 / 720, White), 200u) << "no header text";
}

// W (44) held for ten ticks while the player is alive carries him forward. The key goes down a few
// ticks into the match, once the player is there and alive (the bots may have shot him already: the
// press then waits for his respawn), and is held from the press; should a bot kill him while it is
// held, where he fell counts. The frame, which ends the run, outlasts a respawn's pause. The run is
// seeded, so the press always lands where a fresh player has had no tick yet (his move still idle).
TEST(ProgramFrames, AKeyMovesThePlayer) {
  const TRun run = RunProgram("move", {"-headless", "-seed", "7", "-frames", "4000", "-GameStates", "deathmatch.states",
                                       "-ScriptKey", "match,5,44,10", "-FrameDump", "match,300,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  double before[3] = {}, after[3] = {}, lifeBefore = 0, lifeAfter = 0;
  ASSERT_TRUE(PlayerAt(run.output, "pressed", before, lifeBefore)) << run.output;
  ASSERT_TRUE(PlayerAt(run.output, "released", after, lifeAfter)) << run.output;
  EXPECT_GT(lifeBefore, 0.0) << "the key did not wait for the player to be alive";
  EXPECT_GT(std::hypot(after[0] - before[0], after[1] - before[1]), 0.3) << run.output;
}

// The fight's bright yellow to orange (muzzle flashes, tracers, hit and blast particles), which
// nothing else in the arena has.
bool Flash(const uint8_t* p) { return p[0] >= 245 && p[1] >= 110 && p[0] - p[2] >= 70 && p[1] - p[2] >= 40; }
int Luma(const uint8_t* p) { return (p[0] * 2126 + p[1] * 7152 + p[2] * 722) / 10000; }

// The frame's world below the HUD's top band, whose scoreboard writes the player's rank and score in
// the same yellow (the other HUD pieces are white, blue and grey).
constexpr double kBelowTheHudBand = 0.14;

// The slate floor as the sun lights it, and as only the sky lights it (in a caster's shade): the sky's
// light is bluer and greener than the sun's, so shaded floor turns cyan where lit floor stays grey
// (dark grout and tiles keep the lit floor's hue, the walls are bluer still, the cover's faces
// not cyan). The flat floor always faces the sun: without shadows no floor is lit by the sky alone.
bool SunlitFloor(const uint8_t* p) {
  const double r = p[0], g = p[1], b = p[2];
  return r >= 8 && g >= r && g < 1.35 * r && b >= 1.06 * r && b <= 1.6 * r && g < b;
}
bool ShadedFloor(const uint8_t* p) {
  const double r = p[0], g = p[1], b = p[2];
  return r >= 8 && g >= 1.35 * r && b >= 1.5 * r && b >= g && b <= 2.4 * r;
}

// The shaded floor pixels (below the HUD's top band) with sunlit floor on their row, within 40
// pixels either way and at least 1.6 times as bright: the edge of a shadow cast on the floor.
size_t ShadowOnTheFloor(const TImage& f) {
  size_t count = 0;
  for (int y = int(kBelowTheHudBand * f.height); y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint8_t* p = f.At(x, y);
      if (!ShadedFloor(p)) continue;
      bool beside = false;
      for (int d = 1; d <= 40 && !beside; ++d)
        for (const int at : {x - d, x + d})
          if (at >= 0 && at < f.width && SunlitFloor(f.At(at, y)) && Luma(f.At(at, y)) * 10 >= Luma(p) * 16) beside = true;
      count += beside ? 1 : 0;
    }
  return count;
}

// The HUD's clock and scores of a bot match played from the main menu, in the HUD's 480 x 320: the
// timer's digits and the board's names and numbers on dark panels (nothing of the life bar's red over
// them), the leader's score clear of the pause button's blue disc, and each row's name apart from
// its score. Three frames of the fight: what must never be holds in each; what is drawn while the
// player lives (a death may hide the HUD a while) in at least one.
TEST(ProgramFrames, TheMatchHudShowsTheClockAndTheScoresLegibly) {
  const TRun run = RunProgram("match_hud", {"-headless", "-frames", "3000", "-ScriptKey", kToHome + "Home#2,20,16",
                                            "-FrameDump", "match,450:600:750,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.frames.size(), 3u) << run.output;
  size_t shown = 0;
  for (const TImage& f : run.frames) {
    SCOPED_TRACE("frame " + std::to_string(&f - run.frames.data()));
    const auto in = [&f](double x0, double y0, double x1, double y1, const std::function<bool(const uint8_t*)>& test) {
      return f.Count(x0 / 480, y0 / 320, x1 / 480, y1 / 320, test);
    };
    const auto lifeRed = [](const uint8_t* p) { return p[0] >= 170 && p[1] <= 90 && p[2] <= 90; };
    const auto buttonBlue = [](const uint8_t* p) { return p[2] >= 170 && p[0] <= 100 && p[1] >= 80 && p[1] <= 140; };
    const auto dark = [](const uint8_t* p) { return Luma(p) <= 60; };
    const auto light = [](const uint8_t* p) { return Luma(p) >= 170; };
    EXPECT_EQ(in(206, 6, 266, 21, lifeRed), 0u) << "red over the clock";
    EXPECT_EQ(in(270, 6, 450, 36, lifeRed), 0u) << "red over the scores";
    EXPECT_EQ(in(410, 6, 458, 36, buttonBlue), 0u) << "the pause button over the scores";
    // Between a name's column and the score's, the panel alone.
    EXPECT_EQ(in(414, 8, 419, 34, light), 0u) << "a name runs into its score";
    if (in(226, 10, 262, 19, light) <= 40u) continue;  // no timer in this frame
    ++shown;
    EXPECT_GT(in(206, 6, 266, 21, dark), 60 * 15 * 2.67 * 2.25 * 0.5) << "the timer is not on its panel";
    EXPECT_GT(in(270, 6, 450, 36, dark), 180 * 30 * 2.67 * 2.25 * 0.6) << "the scores are not on their panel";
    // The leader's row: a name, and a score in its own column.
    EXPECT_GT(in(274, 8, 400, 20, light), 100u) << "no leader's name";
    EXPECT_GT(in(420, 8, 450, 20, light), 20u) << "no leader's score";
  }
  EXPECT_GT(shown, 0u) << "no frame shows the timer";
}

// The widest name the character screen makes (the machine's name, cut to a dozen "W": the local
// player's row of the HUD's board) ends in "..." clear of its score, as the sample's names do.
TEST(ProgramFrames, TheWidestNameEndsBeforeItsScoreOnTheHud) {
  if (std::system("unshare -r -u true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no namespace for a host name of the run's own";
  const std::vector<std::string> launcher = {"unshare", "-r", "-u", "sh", "-c",
                                             "hostname WWWWWWWWWWWWWW && exec \"$0\" \"$@\""};
  const TRun run = RunProgram("match_hud_wide_name", {"-headless", "-frames", "3000", "-ScriptKey", kToHome + "Home#2,20,16",
                                                      "-FrameDump", "match,450:600:750,%FRAME%"},
                              launcher);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.frames.size(), 3u) << run.output;
  ASSERT_NE(run.output.find("active player profile \"WWWWWWWWWWWW\""), std::string::npos) << run.output;
  size_t named = 0;
  for (const TImage& f : run.frames) {
    SCOPED_TRACE("frame " + std::to_string(&f - run.frames.data()));
    const auto light = [](const uint8_t* p) { return Luma(p) >= 170; };
    EXPECT_EQ(f.Count(414 / 480.0, 8 / 320.0, 419 / 480.0, 34 / 320.0, light), 0u) << "a name runs into its score";
    named += f.Count(280 / 480.0, 21 / 320.0, 400 / 480.0, 34 / 320.0, light) > 100u;
  }
  EXPECT_GT(named, 0u) << "no frame shows the player's row";
}

// The match as the renderer should show it, in frames of one seeded run (the same frames every run)
// through the first fight of the match: each frame the lit arena (most of it drawn, smoothly shaded:
// hundreds of colours, not a handful of flat tints); in several the shade the cover and the fighters
// cast on the sunlit floor (with the level's shadows off no frame has any), and in at least one the
// fight's flashes, tracers or particles in the world below the HUD's band.
TEST(ProgramFrames, TheMatchShowsTheLitShadowedArenaAndTheFight) {
  const TRun run = RunProgram("fight", {"-headless", "-seed", "7", "-frames", "4000", "-GameStates", "deathmatch.states",
                                        "-FrameDump", "match,40:50:60:70:80:90:100:110:120:140,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.frames.size(), 10u) << run.output;
  int shadows = 0, fights = 0;
  for (size_t i = 0; i < run.frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const TImage& frame = run.frames[i];
    std::set<uint32_t> colours;
    size_t drawn = 0;
    for (size_t p = 0; p + 2 < frame.rgb.size(); p += 3) {
      const uint8_t* c = &frame.rgb[p];
      colours.insert(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
      drawn += Luma(c) > 12 ? 1 : 0;
    }
    EXPECT_GT(colours.size(), 300u) << "the arena is not shaded";
    EXPECT_GT(drawn * 10, frame.rgb.size() / 3 * 6) << "less than six tenths of the frame drawn";
    shadows += ShadowOnTheFloor(frame) >= 300 ? 1 : 0;
    fights += frame.Count(0, kBelowTheHudBand, 1, 1, Flash) >= 12 ? 1 : 0;
  }
  EXPECT_GE(shadows, 3) << "no shadow cast on the floor";
  EXPECT_GE(fights, 1) << "no frame shows a flash, a tracer or a particle of the fight";
}

// A window on an X server of its own: the same arena and HUD as headless.
TEST(ProgramFrames, AWindowUnderXvfbShowsTheArena) {
  if (system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const TRun run = RunInWindow("window", "deathmatch.states", "match,120,%FRAME%");
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find("quillbrawler: SDL2 window"), std::string::npos) << "not a window: " << run.output;
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_GE(run.frame.Share(0, 0, 1, 1, Floor), 0.1);
  EXPECT_GT(run.frame.Count(0, 0, 1, 1, Wall), 100u);
}

}  // namespace

// The physics debug mode's overlay: the debug desktop's black outline one pixel high from y = 10
// across the screen, and the world axes named (0 x, 1 y, 2 z) in their pure colours.
static void ExpectThePhysicsDebugOverlay(const TImage& f, std::initializer_list<int> axes) {
  auto black = [](const uint8_t* p) { return p[0] < 20 && p[1] < 20 && p[2] < 20; };
  const double row = 10.0 / f.height;
  EXPECT_GT(f.Share(0.05, row, 0.95, row + 1.0 / f.height, black), 0.95) << "no desktop outline";
  for (const int channel : axes) {
    auto pure = [channel](const uint8_t* p) {
      for (int c = 0; c < 3; ++c)
        if ((c == channel) != (p[c] > 200) || (c != channel && p[c] > 60)) return false;
      return true;
    };
    EXPECT_GT(f.Count(0.0, 0.02, 1.0, 1.0, pure), 20u) << "no axis " << "xyz"[channel];
  }
}

// Developer key 32 at the title, in a window under Xvfb: the physics debug mode takes the camera over
// and draws the world axes (pure red, green and blue strokes) and the debug desktop's black outline
// from y = 10 across the screen over the title's layout.
TEST(ProgramFrames, TheDeveloperKeyShowsThePhysicsDebugMode) {
  if (system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const char* asan = std::getenv("ASAN_OPTIONS");
  const TRun run = RunProgram("phy_debug", {"-frames", "3000", "-ScriptKey", "Title,5,d32", "-FrameDump", "Title,20,%FRAME%"},
                              {"xvfb-run", "-a", "-s", "-screen 0 1280x720x24"},
                              {std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  ExpectThePhysicsDebugOverlay(run.frame, {0, 1});
}

// The same developer key in the sample arena, headless: the mode is enabled through the module manager
// while the level runs, takes the level's camera to (10, -50, 10) and draws over the arena the desktop's
// outline from y = 10 and the world axes at the arena's origin.
TEST(ProgramFrames, ThePhysicsDebugModeDrawsOverTheArenaHeadless) {
  const TRun run = RunProgram("phy_debug_arena", {"-headless", "-seed", "7", "-frames", "3000", "-GameStates",
                                                  "deathmatch.states", "-ScriptKey", "match,5,d32", "-FrameDump",
                                                  "match,40,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  ExpectThePhysicsDebugOverlay(run.frame, {0, 2});
  EXPECT_GE(run.frame.Share(0, 0, 1, 1, Floor), 0.05) << "the arena is not under the overlay";
}

// A touch while the mode runs over the arena picks what lies under the finger (a joint near the ray
// before any body) and makes it the inspector's selection; the program says which.
TEST(ProgramFrames, APhysicsDebugTouchPicksInTheArenaHeadless) {
  const TRun run = RunProgram("phy_debug_pick", {"-headless", "-seed", "7", "-frames", "3000", "-GameStates",
                                                 "deathmatch.states", "-ScriptKey", "match,5,d32;match,20,t640:400",
                                                 "-FrameDump", "match,40,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  // The finger lands on the layout's virtual grid and is cast from the surface's pixels: within a pixel
  // or two of where it was put down, and the ray from there meets one of the arena's walls (which one
  // depends on where the player, dressed by his profile, looks by then).
  const size_t at = run.output.find("PhyDebug: touch at (");
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::string line = run.output.substr(at, run.output.find('\n', at) - at);
  int x = -1, y = -1;
  ASSERT_EQ(std::sscanf(line.c_str(), "PhyDebug: touch at (%d, %d)", &x, &y), 2) << line;
  EXPECT_NEAR(x, 640, 3) << line;
  EXPECT_NEAR(y, 400, 3) << line;
  EXPECT_NE(line.find("picked body \"wall_"), std::string::npos) << line;
  EXPECT_NE(line.find("\", the inspector's selection"), std::string::npos) << line;
}

// Developer key 31 in the sample arena with the sample fighter on the command line: '=' loads it (its
// group, with its idle playing), '6' shows its skeleton, and the frame holds the skeleton's pure blue
// bones at the arena's centre (nothing else of the arena is that blue), standing in the fighter's
// drawn body. The fighter the mode
// published as the editor's selection is let go before the graphics shut down.
static void ExpectTheCommandLineFightersSkeleton(const std::string& name, std::vector<std::string> options,
                                                 const std::vector<std::string>& launcher = {},
                                                 const std::vector<std::string>& settings = {}) {
  for (const char* o : {"-seed", "7", "-frames", "3000", "-GameStates", "deathmatch.states", "-mesh",
                        "data/models/quill_fighter.bin", "-anim", "data/animations/quill/idle_a.bin", "-ScriptKey",
                        "match,5,d31;match,10,d61;match,15,d54", "-FrameDump", "match,40,%FRAME%"})
    options.push_back(o);
  const TRun run = RunProgram(name, options, launcher, settings);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  // The node's name prints in the spelling the process met first.
  std::string said = run.output;
  for (char& c : said) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(said.find("gfxdebug: -mesh \"data/models/quill_fighter.bin\" with -anim data/animations/quill/idle_a.bin "
                      "selected \"quillfighter\""),
            std::string::npos)
      << run.output;
  auto bone = [](const uint8_t* p) { return p[2] > 200 && p[0] < 40 && p[1] < 40; };
  EXPECT_GT(run.frame.Count(0.55, 0.3, 0.8, 0.7, bone), 200u) << "no skeleton at the arena's centre";
  // The idle stands the fighter up as its model does: the skeleton is much taller than wide, and the
  // ink-red body is drawn about it (a fighter laid flat by its animation shows neither).
  const TImage& f = run.frame;
  int left = f.width, right = -1, top = f.height, bottom = -1;
  for (int y = int(0.3 * f.height); y < int(0.7 * f.height); ++y)
    for (int x = int(0.55 * f.width); x < int(0.8 * f.width); ++x)
      if (bone(f.At(x, y))) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GE(right, left) << "no skeleton at the arena's centre";
  EXPECT_GT(bottom - top, 2 * (right - left)) << "the fighter does not stand";
  auto body = [](const uint8_t* p) { return p[0] > 60 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; };
  size_t drawn = 0;
  for (int y = std::max(0, top - 12); y <= std::min(f.height - 1, bottom + 12); ++y)
    for (int x = std::max(0, left - 12); x <= std::min(f.width - 1, right + 12); ++x) drawn += body(f.At(x, y)) ? 1 : 0;
  EXPECT_GT(drawn, 120u) << "the fighter's body is not drawn about its skeleton";
  EXPECT_EQ(run.output.find("Assertion failed"), std::string::npos) << run.output;
}

TEST(ProgramFrames, TheGraphicsDebugModeShowsTheCommandLineFightersSkeletonHeadless) {
  ExpectTheCommandLineFightersSkeleton("gfx_debug_arena", {"-headless"});
}

// The same in a window under Xvfb, as a developer at the keys sees it.
TEST(ProgramFrames, TheGraphicsDebugModeShowsTheCommandLineFightersSkeletonInAWindow) {
  if (system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const char* asan = std::getenv("ASAN_OPTIONS");
  ExpectTheCommandLineFightersSkeleton(
      "gfx_debug_window", {}, {"xvfb-run", "-a", "-s", "-screen 0 1280x720x24"},
      {std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
}

// The second controls sheet (controls2.states): a tap on the push button sends its action once its
// light has risen ("Played"), a tap on the switch's right end selects and sends "Hard", a tap on the
// skill tree's root asks for its details ("SkillDetails"); the frame shows the experience bar's
// frame, the push button dark again ("autooff"), "Hard" selected in gold, and the new character's
// skills out of its reach: the root (layout 260, 226) in its grey border with its icon dimmed, the
// lock's gold plate under it with "LVL 2" over it, the links to its neighbours in grey. The view is
// 1280 x 720 over the layout's 480 x 320.
TEST(ProgramFrames, TheSecondControlsSheetAnswersTapsAndShowsTheSkillTree) {
  const TRun run = RunProgram("controls2", {"-headless", "-frames", "900", "-GameStates", "controls2.states",
                                            "-ScriptKey", "Controls2,30,t240:274;Played,30,t1147:270;Hard,30,t693:508",
                                            "-FrameDump", "SkillDetails,30,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  size_t at = 0;
  for (const char* state : {"\"controls2\"", "\"played\"", "\"hard\"", "\"skilldetails\""}) {
    at = run.output.find(std::string("entered state ") + state, at);
    ASSERT_NE(at, std::string::npos) << "not entered in order: " << state << "\n" << run.output;
  }
  ASSERT_TRUE(run.read) << run.output;
  ASSERT_EQ(run.frame.width, 1280);
  auto near = [](int r, int g, int b) {
    return [=](const uint8_t* p) { return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12; };
  };
  EXPECT_GT(run.frame.Share(26 / 480.0, 112 / 320.0, 45 / 480.0, 132 / 320.0, near(200, 204, 220)), 0.9) << "no dark button";
  EXPECT_GT(run.frame.Count(400 / 480.0, 110 / 320.0, 460 / 480.0, 130 / 320.0, Gold), 40u) << "\"Hard\" not selected";
  const auto grey = near(110, 114, 130);
  EXPECT_GT(run.frame.Share(184 / 480.0, 170 / 320.0, 189 / 480.0, 280 / 320.0, grey), 0.9) << "no root's border";
  EXPECT_GT(run.frame.Share(235 / 480.0, 190 / 320.0, 285 / 480.0, 215 / 320.0, near(127, 100, 0)), 0.8)
      << "no root's icon, dimmed";
  EXPECT_GT(run.frame.Share(341 / 480.0, 225 / 320.0, 389 / 480.0, 227 / 320.0, grey), 0.8) << "no link";
  EXPECT_GT(run.frame.Count(186 / 480.0, 284 / 320.0, 334 / 480.0, 288 / 320.0, Gold), 300u) << "no lock";
  EXPECT_GT(run.frame.Count(200 / 480.0, 256 / 320.0, 335 / 480.0, 284 / 320.0, near(255, 255, 255)), 100u)
      << "no level text over the lock";
  EXPECT_GT(run.frame.Count(20 / 480.0, 55 / 320.0, 460 / 480.0, 80 / 320.0, near(255, 255, 255)), 200u) << "no bar frame";
}

// The sample options screen (options_sample.states): a tap on the difficulty chooser's right third
// steps to "Hard" and sends "DifficultyChanged" at the release; a tap on the mode carousel's next
// option glides "Brawl" under the middle, which goes out as an action. The frame shows the chooser's
// "Hard" and the carousel's chosen mode in gold in their middles, the sound slider's gold thumb at 6
// of 10 and the music slider's blue one. The view is 1280 x 720 over the layout's 480 x 320.
TEST(ProgramFrames, TheOptionsScreensSlidersAnswerTaps) {
  const TRun run = RunProgram("options_sample", {"-headless", "-frames", "900", "-GameStates", "options_sample.states",
                                                 "-ScriptKey", "Options,30,t1187:382;Difficulty,30,t1067:508",
                                                 "-FrameDump", "Brawl,30,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  size_t at = 0;
  for (const char* state : {"\"options\"", "\"difficulty\"", "\"brawl\""}) {
    at = run.output.find(std::string("entered state ") + state, at);
    ASSERT_NE(at, std::string::npos) << "not entered in order: " << state << "\n" << run.output;
  }
  ASSERT_TRUE(run.read) << run.output;
  ASSERT_EQ(run.frame.width, 1280);
  auto blue = [](const uint8_t* p) { return p[2] > 220 && p[1] > 170 && p[0] < 120; };
  EXPECT_GT(run.frame.Count(260 / 480.0, 150 / 320.0, 340 / 480.0, 190 / 320.0, Gold), 40u) << "no chosen difficulty";
  EXPECT_GT(run.frame.Count(250 / 480.0, 206 / 320.0, 350 / 480.0, 246 / 320.0, Gold), 40u) << "no chosen mode";
  EXPECT_GT(run.frame.Share(322 / 480.0, 60 / 320.0, 328 / 480.0, 80 / 320.0, Gold), 0.5) << "no sound thumb at 6";
  EXPECT_GT(run.frame.Count(140 / 480.0, 100 / 320.0, 460 / 480.0, 136 / 320.0, blue), 100u) << "no music thumb";
}

// The HUD layout editor over the arena match (hud_editor.states): ESC opens it, and the frame shows
// the touch controls' areas framed in light grey over the arena, with the editor's buttons. On the
// desktop the keyboard's control style hides the stick and the fire button, so the frames are the
// pause button's (top right) and the weapon panel's (bottom, right of the centre). The view is
// 1280 x 720 over the layout's 480 x 320.
TEST(ProgramFrames, TheHudEditorFramesTheTouchControlsOverTheMatch) {
  const TRun run = RunProgram("hud_editor", {"-headless", "-seed", "7", "-frames", "3000", "-GameStates",
                                             "hud_editor.states", "-ScriptKey", "Match,60,24", "-FrameDump",
                                             "EditHUD,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  size_t at = run.output.find("entered state \"match\"");
  ASSERT_NE(at, std::string::npos) << run.output;
  ASSERT_NE(run.output.find("entered state \"edithud\"", at), std::string::npos) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  auto edge = [](const uint8_t* p) {
    return std::abs(p[0] - 191) <= 6 && std::abs(p[1] - 191) <= 6 && std::abs(p[2] - 191) <= 6;
  };
  EXPECT_GT(run.frame.Count(0.0, 0.0, 1.0, 1.0, edge), 400u) << "no framed areas";
  EXPECT_GT(run.frame.Count(0.5, 0.85, 0.7, 1.0, edge), 100u) << "no frame about the weapon panel";
  EXPECT_GT(run.frame.Count(0.9, 0.0, 1.0, 0.12, edge), 40u) << "no frame about the pause button";
}

// The shop from the main menu: Down seven times and OK on the home list's "Shop" open it on the
// carousel's category (the weapons), each item a row with its picture, name and level, the reed rifle
// the player owns and wears framed in gold and marked so, the others with their prices beside their
// coins (the splat shotgun's silver Grind, the blot launcher's gold Premium), the player's coins
// below and the dressing room's character beside. The view is 1280 x 720 over the layout's 480 x 320.
const char* const kToTheShop =
    "Title,20,16;Character,20,16;Tutorial,10,24;Home#2,20,13;Home#2,25,13;Home#2,30,13;Home#2,35,13;"
    "Home#2,40,13;Home#2,45,13;Home#2,50,13;Home#2,60,16";
// The Grind coin's silver.
bool Silver(const uint8_t* p) { return p[0] >= 185 && p[2] >= p[0] && p[2] - p[0] <= 30 && p[1] + 5 >= p[0]; }
// The shop list's row (0 first) in fractions of the frame: 37 high from 46 down, inside the 2 units
// along its edges where the selected row's white rim lies.
double ShopRowTop(int row) { return (48.0 + 37.0 * row) / 320.0; }
double ShopRowBottom(int row) { return (44.0 + 37.0 * (row + 1)) / 320.0; }

TEST(ProgramFrames, TheMainMenusShopEntryOpensTheShop) {
  const TRun run = RunProgram("shop", {"-headless", "-frames", "3000", "-ScriptKey", kToTheShop, "-FrameDump",
                                       "Shop,40,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(Entered(run.output, "Shop", Entered(run.output, "Home")), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("shop lists weapon: reed_rifle:0 (worn) (selected) splat_shotgun:1200 blot_launcher:45"),
            std::string::npos)
      << run.output;
  ASSERT_TRUE(run.read) << run.output;
  const TImage& f = run.frame;
  EXPECT_GT(f.Count(12 / 480.0, 8 / 320.0, 212 / 480.0, 32 / 320.0, Gold), 200u) << "no \"Shop\" heading";
  EXPECT_GT(f.Count(220 / 480.0, 6 / 320.0, 470 / 480.0, 34 / 320.0, White), 40u) << "no category on the carousel";
  // The worn rifle's gold frame and "Worn"; no price on an owned item.
  EXPECT_GT(f.Count(8 / 480.0, ShopRowTop(0), 360 / 480.0, ShopRowBottom(0), Gold), 600u) << "the rifle is not framed";
  EXPECT_LT(f.Count(320 / 480.0, ShopRowTop(0), 345 / 480.0, ShopRowBottom(0), Silver), 10u) << "a coin on the rifle";
  EXPECT_GT(f.Count(320 / 480.0, ShopRowTop(1), 345 / 480.0, ShopRowBottom(1), Silver), 40u) << "no Grind coin";
  EXPECT_GT(f.Count(320 / 480.0, ShopRowTop(2), 345 / 480.0, ShopRowBottom(2), Gold), 40u) << "no Premium coin";
  EXPECT_GT(f.Count(250 / 480.0, ShopRowTop(1), 320 / 480.0, ShopRowBottom(1), White), 100u) << "no price";
  // The items' pictures: the rifle's quill, pale on the row's blue.
  EXPECT_GT(f.Count(10 / 480.0, ShopRowTop(1), 40 / 480.0, ShopRowBottom(1),
                    [](const uint8_t* p) { return p[0] >= 220 && p[1] >= 210 && p[2] >= 180 && p[2] < 215; }),
            30u)
      << "no picture";
  EXPECT_GT(f.Count(140 / 480.0, 236 / 320.0, 360 / 480.0, 256 / 320.0, Silver), 20u) << "no wallet";
  EXPECT_GT(CharacterView(f).red, 2000u) << "no character in the dressing room's window";
}

// A tap on the right of the carousel's category shows the next one (the head pieces: the ink hood);
// OK on the hood, 300 Grind, with none in the wallet, is refused: the pop-up says which coin lacked.
TEST(ProgramFrames, TheShopSaysWhatAPurchaseLacks) {
  const TRun run = RunProgram("shop_need", {"-headless", "-frames", "3000", "-ScriptKey",
                                            std::string(kToTheShop) + ";Shop,30,t1147:45;Shop,60,16", "-FrameDump",
                                            "ShopNeedGrind,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  const size_t head = run.output.find("shop lists head: ink_hood:300 (selected)");
  ASSERT_NE(head, std::string::npos) << run.output;
  EXPECT_NE(Entered(run.output, "ShopNeedGrind", head), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("metric \"Item bought\" texts [\"Item name\" \"ink_hood\""), std::string::npos) << "bought";
  ASSERT_TRUE(run.read) << run.output;
  const TImage& f = run.frame;
  EXPECT_GT(f.Count(60 / 480.0, 90 / 320.0, 360 / 480.0, 210 / 320.0, Gold), 1500u) << "no pop-up with its title";
  EXPECT_GT(f.Count(72 / 480.0, 128 / 320.0, 348 / 480.0, 172 / 320.0, White), 300u) << "no text in the pop-up";
  EXPECT_GT(f.Count(320 / 480.0, ShopRowTop(0), 345 / 480.0, ShopRowBottom(0), Silver), 40u) << "no hood's price";
}

// The keyboard changes the shop's category: Right and a pad's right shoulder step on to the head and
// body pieces, Left and the left shoulder come back to the weapons, and Left once more wraps round
// to the last category, the deals, on their own page; Right there comes back to the weapons. OK on
// the head pieces' first row buys nothing without coins: the frame shows the pop-up over the hood's
// row and the category's name on the carousel.
TEST(ProgramFrames, TheShopsCategoriesChangeByKeyboardAndPad) {
  const TRun run = RunProgram("shop_keys", {"-headless", "-frames", "4000", "-ScriptKey",
                                            std::string(kToTheShop) +
                                                ";Shop,30,15;Shop,45,74;Shop,60,14;Shop,75,72;Shop,90,14;"
                                                "ShopDeals,40,15;Shop#2,30,15;Shop#2,60,16",
                                            "-FrameDump", "ShopNeedGrind,20,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  size_t at = Entered(run.output, "Shop");
  ASSERT_NE(at, std::string::npos) << run.output;
  for (const char* list : {"shop lists head: ink_hood:300", "shop lists body:", "shop lists head: ink_hood:300",
                           "shop lists weapon: reed_rifle:0"}) {
    at = run.output.find(list, at + 1);
    ASSERT_NE(at, std::string::npos) << "not listed in order: " << list << "\n" << run.output;
  }
  at = Entered(run.output, "ShopDeals", at);
  ASSERT_NE(at, std::string::npos) << run.output;
  at = Entered(run.output, "Shop", at);
  ASSERT_NE(at, std::string::npos) << "the deals page did not come back to the list\n" << run.output;
  at = run.output.find("shop lists head: ink_hood:300", at);
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_NE(Entered(run.output, "ShopNeedGrind", at), std::string::npos) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_GT(run.frame.Count(220 / 480.0, 6 / 320.0, 470 / 480.0, 34 / 320.0, White), 40u) << "no category's name";
  EXPECT_GT(run.frame.Count(60 / 480.0, 90 / 320.0, 360 / 480.0, 210 / 320.0, Gold), 1500u) << "no pop-up";
  EXPECT_GT(run.frame.Count(320 / 480.0, ShopRowTop(0), 345 / 480.0, ShopRowBottom(0), Silver), 40u) << "no hood";
  // The carousels of the list and of the deals send nothing that no state answers.
  EXPECT_EQ(run.output.find("which no state answers"), std::string::npos) << run.output;
}

// The game suite beside the program's folder (build/test/tests/test_game_app for
// build/test/game/quillbrawler).
std::string GameSuite() {
  const char* program = std::getenv("QOZ_PROGRAM");
  return program ? (std::filesystem::path(program).parent_path() / ".." / "tests" / "test_game_app").string() : "";
}

// Runs one of the game suite's program helpers (the disabled test of the name) with the settings
// given; its output, or empty when it failed.
std::string RunGameSuite(const std::string& test, const std::string& settings) {
  const std::string suite = GameSuite();
  if (suite.empty()) return std::string();
  const std::string log = ::testing::TempDir() + "qz_suite_" + std::to_string(getpid()) + ".txt";
  const std::string command = settings + " '" + suite + "' --gtest_also_run_disabled_tests --gtest_filter=" + test +
                              " > '" + log + "' 2>&1";
  const int status = system(command.c_str());
  std::string output = ReadWholeFile(log);
  unlink(log.c_str());
  return status == 0 ? output : std::string();
}

// The hood bought in the shop is worn, kept and worn in the next match: Cal (500 Grind, no hood) taps
// the home list's "Shop", the carousel's next category (the head pieces) and OK on the ink hood; the
// shop marks it owned and worn, his wallet shows 200 and the dressing room's character wears it. The
// next run, on the same save, plays the match from the main menu: the player's fighter wears the
// hood's deep blue over its head, and the saved file holds the hood, worn, and 200 Grind.
TEST(ProgramFrames, TheHoodBoughtInTheShopIsWornInTheNextMatch) {
  ASSERT_TRUE(std::filesystem::exists(GameSuite())) << GameSuite();
  const std::string save = FreshSaveFolder("shop_hood_kept");
  const std::string suiteSave = FreshSaveFolder("shop_hood_suite");
  ASSERT_FALSE(RunGameSuite("ProfilesModuleTest.DISABLED_WriteShopperForTheProgram",
                            "QOZ_PROFILE_OUT='" + save + "' QOZ_SAVE_DIR='" + suiteSave + "/'")
                   .empty());
  const std::vector<std::string> settings = {"QOZ_SAVE_DIR=" + save + "/"};
  const TRun shop = RunProgram("shop_hood", {"-headless", "-frames", "3000", "-ActiveProfile", "Cal", "-ScriptKey",
                                             "Title,20,16;Tutorial,10,24;Home#2,20,t640:657;Shop,30,t1147:45;Shop,60,16",
                                             "-FrameDump", "Shop,120,%FRAME%"},
                               {}, settings);
  ASSERT_EQ(shop.status, 0) << shop.output;
  EXPECT_NE(shop.output.find("shop: \"ink_hood\" worn (head)"), std::string::npos) << shop.output;
  EXPECT_NE(shop.output.find("shop lists head: ink_hood:300 (worn) (selected)"), std::string::npos) << shop.output;
  ASSERT_TRUE(shop.read) << shop.output;
  auto hood = [](const uint8_t* p) { return p[2] >= 90 && p[2] >= 2 * p[0] && 2 * p[2] >= 3 * p[1]; };
  auto green = [](const uint8_t* p) { return p[1] >= 200 && p[1] >= p[0] + 50 && p[1] >= p[2] + 40; };
  EXPECT_GT(shop.frame.Count(8 / 480.0, ShopRowTop(0), 360 / 480.0, ShopRowBottom(0), green), 100u) << "not owned";
  EXPECT_GT(shop.frame.Count(8 / 480.0, ShopRowTop(0), 360 / 480.0, ShopRowBottom(0), Gold), 600u) << "not worn";
  // The dressing room's character: the hood above its red.
  EXPECT_GT(shop.frame.Count(368 / 480.0, 48 / 320.0, 472 / 480.0, 140 / 320.0, hood), 200u) << "no hood in the room";
  EXPECT_GT(CharacterView(shop.frame).red, 2000u);

  const TRun match = RunProgram("shop_hood_match", {"-headless", "-frames", "3000", "-seed", "7", "-ActiveProfile", "Cal",
                                                    "-ScriptKey", "Title,20,16;Home,20,t640:157", "-FrameDump",
                                                    "Match,60,%FRAME%"},
                                {}, settings);
  ASSERT_EQ(match.status, 0) << match.output;
  ASSERT_TRUE(match.read) << match.output;
  // The camera behind the player: his head stands at about a third across, a quarter down; the hood's
  // blue, lit or in shade, against the bare head's black and the sky's light grey.
  auto shadedHood = [](const uint8_t* p) {
    return p[2] >= 30 && p[2] <= 140 && p[0] <= 60 && p[2] >= p[0] + 15 && p[2] >= p[1] + 10;
  };
  EXPECT_GT(match.frame.Count(0.3, 0.2, 0.45, 0.4, shadedHood), 2000u) << "the fighter wears no hood in the match";
  const std::string cal = RunGameSuite("ProfilesModuleTest.DISABLED_PrintShopperAfterTheProgram",
                                       "QOZ_PROFILE_IN='" + save + "/profile.dat' QOZ_SAVE_DIR='" + suiteSave + "/'");
  EXPECT_NE(cal.find("Cal: hood owned 1, head worn ink_hood, grind 200"), std::string::npos) << cal;
  std::filesystem::remove_all(save);
  std::filesystem::remove_all(suiteSave);
}

// Left from the weapons wraps to the deals' page: the day's deal shows its countdown in light blue
// between its level and its price, the price's place left to the price (a countdown written over
// the price's first digit read "59s20").
TEST(ProgramFrames, TheDealsPageShowsTheCountdownBesideThePrice) {
  const TRun run = RunProgram("shop_deals_page", {"-headless", "-frames", "3000", "-ScriptKey",
                                                  std::string(kToTheShop) + ";Shop,30,14", "-FrameDump",
                                                  "ShopDeals,40,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(Entered(run.output, "ShopDeals"), std::string::npos) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  auto blue = [](const uint8_t* p) { return p[2] >= 200 && p[1] >= 150 && p[0] <= 150; };
  // The day's deal is the second row (the deals in shop order).
  EXPECT_GT(run.frame.Count(120 / 480.0, ShopRowTop(1), 260 / 480.0, ShopRowBottom(1), blue), 100u) << "no countdown";
  EXPECT_LT(run.frame.Count(262 / 480.0, ShopRowTop(1), 330 / 480.0, ShopRowBottom(1), blue), 5u)
      << "the countdown runs into the price";
  EXPECT_GT(run.frame.Count(262 / 480.0, ShopRowTop(1), 330 / 480.0, ShopRowBottom(1), White), 100u) << "no price";
}

// The coin packs' page (Left twice from the weapons: the deals, then the coins): a pack is sold for
// real money, its catalogue price being the coins it gives, so no row prices it in Grind or Premium:
// no coin's picture beside any of the four packs, the store's price text (here, with no store, "Buy")
// where a price stands. Read as an in-game price, the rows showed "2000" beside the silver coin.
TEST(ProgramFrames, TheCoinPacksShowTheStoresPriceNotACoinPrice) {
  const TRun run = RunProgram("shop_coin_packs", {"-headless", "-frames", "3000", "-ScriptKey",
                                                  std::string(kToTheShop) + ";Shop,30,14;ShopDeals,40,14", "-FrameDump",
                                                  "ShopCoins,40,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find("shop lists bank: cash_small_pack:2000 (selected) cash_medium_pack:6500 "
                            "premium_small_pack:50 premium_medium_pack:170"),
            std::string::npos)
      << run.output;
  ASSERT_NE(Entered(run.output, "ShopCoins"), std::string::npos) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  const TImage& f = run.frame;
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE("pack row " + std::to_string(row));
    // Inside the row's frame, whose pale edges would read as silver.
    const double top = (52.0 + 37.0 * row) / 320.0, bottom = (79.0 + 37.0 * row) / 320.0;
    EXPECT_LT(f.Count(320 / 480.0, top, 345 / 480.0, bottom, Silver), 10u) << "a Grind price";
    EXPECT_LT(f.Count(320 / 480.0, top, 345 / 480.0, bottom, Gold), 10u) << "a Premium price";
    EXPECT_GT(f.Count(250 / 480.0, ShopRowTop(row), 320 / 480.0, ShopRowBottom(row), White), 100u) << "no price text";
  }
}

// The pop-ups that say what a purchase lacks keep their titles on one line inside the title's box, in
// Spanish too: "Tu nivel es demasiado bajo" took two lines in a box of one and was cut through its
// middle, above the box and below it. A new player picks the blot launcher (level 4) for the level's
// pop-up; no gold of the title lies between the pop-up's frame and the title's box, or below the box.
TEST(ProgramFrames, ThePurchaseLacksTitlesFitTheirBoxInSpanish) {
  const TRun run = RunProgram("shop_need_es", {"-headless", "-frames", "3000", "-ScriptKey",
                                               std::string(kToTheShop) + ";Shop,30,13;Shop,40,13;Shop,50,16",
                                               "-FrameDump", "ShopNeed,40,%FRAME%"},
                              {}, {"LANGUAGE=es"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  const TImage& f = run.frame;
  EXPECT_GT(f.Count(80 / 480.0, 101 / 320.0, 340 / 480.0, 121 / 320.0, Gold), 100u) << "no title";
  EXPECT_LT(f.Count(80 / 480.0, 93 / 320.0, 340 / 480.0, 100 / 320.0, Gold), 5u) << "the title runs above its box";
  EXPECT_LT(f.Count(80 / 480.0, 123 / 320.0, 340 / 480.0, 128 / 320.0, Gold), 5u) << "the title runs below its box";
}

// An item sold for real money (the weapon skins' golden quill, six pages right of the weapons) shows
// the store's price text where its price stands, here, with no store, "Buy": it showed nothing, so
// the row did not say it was for sale. Its neighbour, sold for Premium, keeps its price and coin.
TEST(ProgramFrames, AnItemSoldForRealMoneySaysItIsForSale) {
  std::string keys = kToTheShop;
  for (int tick = 30; tick <= 180; tick += 30) keys += ";Shop," + std::to_string(tick) + ",15";
  const TRun run = RunProgram("shop_real_money_item",
                              {"-headless", "-frames", "3000", "-ScriptKey", keys, "-FrameDump", "Shop,230,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find("shop lists weapon_skin: golden_quill:"), std::string::npos) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  const TImage& f = run.frame;
  // Inside the selected row's white rim.
  EXPECT_GT(f.Count(250 / 480.0, 52 / 320.0, 320 / 480.0, 79 / 320.0, White), 100u) << "no price text";
  EXPECT_GT(f.Count(320 / 480.0, ShopRowTop(1), 345 / 480.0, ShopRowBottom(1), Gold), 40u) << "no Premium coin";
}

// In Spanish the coin packs' "Comprar" ends before the row's edge (in the price's large font it ran
// past it, cut to "Compra"): no white of it in the last units before the edge of the rows not selected.
TEST(ProgramFrames, TheCoinPacksBuyTextFitsItsRowInSpanish) {
  const TRun run = RunProgram("shop_coin_packs_es", {"-headless", "-frames", "3000", "-ScriptKey",
                                                     std::string(kToTheShop) + ";Shop,30,14;ShopDeals,40,14",
                                                     "-FrameDump", "ShopCoins,40,%FRAME%"},
                              {}, {"LANGUAGE=es"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  const TImage& f = run.frame;
  for (int row = 1; row < 4; ++row) {
    SCOPED_TRACE("pack row " + std::to_string(row));
    const double top = (52.0 + 37.0 * row) / 320.0, bottom = (79.0 + 37.0 * row) / 320.0;
    EXPECT_GT(f.Count(262 / 480.0, top, 330 / 480.0, bottom, White), 100u) << "no buy text";
    EXPECT_LT(f.Count(350 / 480.0, top, 357 / 480.0, bottom, White), 5u) << "the buy text runs to the row's edge";
  }
  // The page's keys' help covers the list's own down to the bottom edge: none of the list's third line
  // ("nombre): categoría") shows below it.
  EXPECT_LT(f.Count(8 / 480.0, 316.5 / 320.0, 360 / 480.0, 1.0,
                    [](const uint8_t* p) { return p[0] >= 120 && p[1] >= 120 && p[2] >= 140; }),
            5u)
      << "the list's keys' help shows below the page's";
}

// OK on a coin pack with no store to sell it: the purchase fails, and its pop-up says so in two lines
// ("The purchase of 2,000 Grind did not go through.") with the store's reason in pink below them,
// each on lines of its own (the reason used to be drawn over the second line).
TEST(ProgramFrames, AFailedStorePurchaseSaysWhatAndWhyOnLinesOfTheirOwn) {
  const TRun run = RunProgram("shop_store_failed", {"-headless", "-frames", "3000", "-ScriptKey",
                                                    std::string(kToTheShop) + ";Shop,30,14;ShopDeals,40,14;ShopCoins,40,16",
                                                    "-FrameDump", "ShopResult,30,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find("PurchaseResultProvider code 6 result_ok 0 result_show_name 1 \"The purchase of 2,000 "
                            "Grind did not go through.\""),
            std::string::npos)
      << run.output;
  ASSERT_TRUE(run.read) << run.output;
  const TImage& f = run.frame;
  auto pink = [](const uint8_t* p) { return p[0] >= 200 && p[1] >= 100 && p[1] <= 170 && p[2] >= 100 && p[2] <= 170; };
  // The pixel rows of the pop-up's middle (below its title, above its keys) holding white text, and
  // those holding the pink reason.
  int lastWhite = -1, firstPink = f.height, pinkRows = 0;
  for (int y = 124 * f.height / 320; y < 206 * f.height / 320; ++y) {
    int white = 0, reason = 0;
    for (int x = 68 * f.width / 480; x < 352 * f.width / 480; ++x) white += White(f.At(x, y)), reason += pink(f.At(x, y));
    if (white >= 3) lastWhite = y;
    if (reason >= 3) firstPink = std::min(firstPink, y), ++pinkRows;
  }
  ASSERT_GT(lastWhite, 0) << "no text of what happened";
  ASSERT_GT(pinkRows, 4) << "no reason";
  EXPECT_LT(lastWhite, firstPink) << "the reason is drawn over what happened";
}

// Skins of the other slots have pages of their own: Cal (500 Grind) goes by keyboard to the leg
// skins, buys the patched breeches (250 Grind), which is owned at once and chosen for his breeches;
// back on the legs page, the worn breeches' row shows the skin's picture (its red and yellow, where
// the breeches' own picture is grey) and the wallet shows 250.
TEST(ProgramFrames, ASkinBoughtOnItsPageDressesItsItem) {
  ASSERT_TRUE(std::filesystem::exists(GameSuite())) << GameSuite();
  const std::string save = FreshSaveFolder("shop_skin");
  const std::string suiteSave = FreshSaveFolder("shop_skin_suite");
  ASSERT_FALSE(RunGameSuite("ProfilesModuleTest.DISABLED_WriteShopperForTheProgram",
                            "QOZ_PROFILE_OUT='" + save + "' QOZ_SAVE_DIR='" + suiteSave + "/'")
                   .empty());
  std::string keys = "Title,20,16;Tutorial,10,24;Home#2,20,t640:657";
  for (int i = 0; i < 9; ++i) keys += ";Shop," + std::to_string(30 + 10 * i) + ",15";  // to the leg skins
  keys += ";Shop,150,16";
  for (int i = 0; i < 6; ++i) keys += ";Shop," + std::to_string(200 + 10 * i) + ",14";  // back to the legs
  const TRun run = RunProgram("shop_skin", {"-headless", "-frames", "3000", "-ActiveProfile", "Cal", "-ScriptKey", keys,
                                            "-FrameDump", "Shop,330,%FRAME%"},
                              {}, {"QOZ_SAVE_DIR=" + save + "/"});
  ASSERT_EQ(run.status, 0) << run.output;
  const size_t page = run.output.find("shop lists legs_skin: patched_breeches:250 (selected)");
  ASSERT_NE(page, std::string::npos) << run.output;
  const size_t worn = run.output.find("shop: \"patched_breeches\" worn (legs_skin)", page);
  ASSERT_NE(worn, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("shop lists legs: quill_breeches:0 (worn) (selected)", worn), std::string::npos)
      << run.output;
  ASSERT_TRUE(run.read) << run.output;
  const TImage& f = run.frame;
  auto red = [](const uint8_t* p) { return p[0] >= 190 && p[1] >= 40 && p[1] <= 90 && p[2] >= 40 && p[2] <= 90; };
  EXPECT_GT(f.Count(10 / 480.0, ShopRowTop(0), 40 / 480.0, ShopRowBottom(0), red), 100u) << "no skin's picture";
  EXPECT_GT(f.Count(8 / 480.0, ShopRowTop(0), 360 / 480.0, ShopRowBottom(0), Gold), 600u) << "the breeches are not worn";
  EXPECT_GT(f.Count(140 / 480.0, 236 / 320.0, 360 / 480.0, 256 / 320.0, White), 40u) << "no wallet";
  std::filesystem::remove_all(save);
  std::filesystem::remove_all(suiteSave);
}

// A save of the game suite's Dee (20 Premium, the ink hood worn, its crimson skin owned but not
// chosen) in a fresh folder; its path, empty when the suite could not write it.
std::string RenterSave(const std::string& name) {
  const std::string save = FreshSaveFolder(name), suiteSave = FreshSaveFolder(name + "_suite");
  const bool written = !RunGameSuite("ProfilesModuleTest.DISABLED_WriteRenterForTheProgram",
                                     "QOZ_PROFILE_OUT='" + save + "' QOZ_SAVE_DIR='" + suiteSave + "/'")
                            .empty();
  std::filesystem::remove_all(suiteSave);
  return written ? save : std::string();
}

// Renting from an item's own page: the splat shotgun's row on the weapons page says it is for rent;
// R opens its rental offer, its one-day option priced 8 beside the Premium coin. OK asks the time
// server first: with none (no services here) nothing is rented, no coin is taken, and a pop-up says
// so; OK there comes back to the offer.
TEST(ProgramFrames, AnItemsPageOffersItForRent) {
  ASSERT_TRUE(std::filesystem::exists(GameSuite())) << GameSuite();
  const std::string keys = "Title,20,16;Tutorial,10,24;Home#2,20,t640:657;Shop,30,13";
  std::string save = RenterSave("shop_rent_page");
  ASSERT_FALSE(save.empty());
  const TRun page = RunProgram("shop_rent_page", {"-headless", "-frames", "3000", "-ActiveProfile", "Dee", "-ScriptKey",
                                                  keys, "-FrameDump", "Shop,60,%FRAME%"},
                               {}, {"QOZ_SAVE_DIR=" + save + "/"});
  std::filesystem::remove_all(save);
  ASSERT_EQ(page.status, 0) << page.output;
  ASSERT_TRUE(page.read) << page.output;
  auto blue = [](const uint8_t* p) { return p[2] >= 200 && p[1] >= 150 && p[0] <= 150; };
  // The mark stands on the row's second line, after the level.
  EXPECT_GT(page.frame.Count(98 / 480.0, ShopRowTop(1), 174 / 480.0, ShopRowBottom(1), blue), 100u)
      << "the shotgun's row does not say it is for rent";
  EXPECT_LT(page.frame.Count(98 / 480.0, ShopRowTop(2), 174 / 480.0, ShopRowBottom(2), blue), 5u)
      << "the blot launcher, which nothing rents, is for rent";

  save = RenterSave("shop_rent_offer");
  ASSERT_FALSE(save.empty());
  const TRun offer = RunProgram("shop_rent_offer", {"-headless", "-frames", "3000", "-ActiveProfile", "Dee", "-ScriptKey",
                                                    keys + ";Shop,40,46;ShopRent,40,16;ShopRentNoTime,30,16",
                                                    "-FrameDump", "ShopRent#2,30,%FRAME%"},
                                 {}, {"QOZ_SAVE_DIR=" + save + "/"});
  std::filesystem::remove_all(save);
  ASSERT_EQ(offer.status, 0) << offer.output;
  const size_t rent = Entered(offer.output, "ShopRent");
  ASSERT_NE(rent, std::string::npos) << offer.output;
  EXPECT_NE(Entered(offer.output, "ShopRentNoTime", rent), std::string::npos) << offer.output;
  EXPECT_EQ(offer.output.find("\"Item bought\" texts [\"Item name\" \"splat_shotgun_day\""), std::string::npos)
      << "rented without the time server's time\n" << offer.output;
  ASSERT_TRUE(offer.read) << offer.output;
  const TImage& f = offer.frame;
  // The item's row, then the option's: 30 high from 110 down, its price's coin at 330.
  EXPECT_GT(f.Count(10 / 480.0, 48 / 320.0, 40 / 480.0, 83 / 320.0,
                    [](const uint8_t* p) { return p[0] >= 220 && p[1] >= 210 && p[2] >= 180 && p[2] < 215; }),
            30u)
      << "no shotgun's picture";
  EXPECT_GT(f.Count(320 / 480.0, 114 / 320.0, 345 / 480.0, 136 / 320.0, Gold), 40u) << "no Premium price";
  EXPECT_GT(f.Count(60 / 480.0, 114 / 320.0, 320 / 480.0, 136 / 320.0, White), 100u) << "no days and price";
  EXPECT_GT(f.Count(140 / 480.0, 236 / 320.0, 360 / 480.0, 256 / 320.0, White), 40u) << "no wallet";
}

// The buttons under the list show only while the selected item has what they act on. On the weapons'
// page Dee's reed rifle (nothing rents it, she owns no skin of it) shows none; Down to the splat
// shotgun, which a rental item rents, shows "R: rent" alone; Right to the head pieces, where she
// wears the ink hood and owns its crimson skin, shows the two skin buttons alone. Each button is read
// by its light blue frame.
TEST(ProgramFrames, TheListsButtonsShowOnlyForWhatTheSelectedItemHas) {
  ASSERT_TRUE(std::filesystem::exists(GameSuite())) << GameSuite();
  const std::string save = RenterSave("shop_buttons");
  ASSERT_FALSE(save.empty());
  const TRun run = RunProgram("shop_buttons", {"-headless", "-frames", "3000", "-ActiveProfile", "Dee", "-ScriptKey",
                                               "Title,20,16;Tutorial,10,24;Home#2,20,t640:657;Shop,40,13;Shop,80,15",
                                               "-FrameDump", "Shop,30:70:120,%FRAME%"},
                              {}, {"QOZ_SAVE_DIR=" + save + "/"});
  std::filesystem::remove_all(save);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.frames.size(), 3u) << run.output;
  auto blue = [](const uint8_t* p) { return p[2] >= 200 && p[1] >= 150 && p[0] <= 150; };
  const struct {
    const char* selected;
    bool rent, skins;
  } cases[] = {{"the reed rifle", false, false}, {"the splat shotgun", true, false}, {"the ink hood", false, true}};
  for (size_t i = 0; i < 3; ++i) {
    const TImage& f = run.frames[i];
    const size_t rent = f.Count(6 / 480.0, 257 / 320.0, 122 / 480.0, 278 / 320.0, blue);
    const size_t before = f.Count(126 / 480.0, 257 / 320.0, 242 / 480.0, 278 / 320.0, blue);
    const size_t next = f.Count(246 / 480.0, 257 / 320.0, 362 / 480.0, 278 / 320.0, blue);
    EXPECT_EQ(rent > 100, cases[i].rent) << cases[i].selected << ": rent button " << rent;
    EXPECT_EQ(before > 100, cases[i].skins) << cases[i].selected << ": skin before " << before;
    EXPECT_EQ(next > 100, cases[i].skins) << cases[i].selected << ": next skin " << next;
    EXPECT_TRUE(rent > 100 || rent < 5) << cases[i].selected << ": rent button half drawn " << rent;
  }
}

// The rentals' page (Left three times from the weapons: the deals, the coins, the rentals) rents on
// the time server's clock too: OK on the shotgun's day asks for the time first, and with no server
// nothing is bought, so Dee keeps her Premium (the purchase used to take the 8 coins and start no
// rental); the pop-up says so and OK comes back to the page.
TEST(ProgramFrames, TheRentalsPageTakesNoCoinsWithoutTheServersTime) {
  ASSERT_TRUE(std::filesystem::exists(GameSuite())) << GameSuite();
  const std::string save = RenterSave("shop_rentals_page");
  ASSERT_FALSE(save.empty());
  const TRun run = RunProgram("shop_rentals_page",
                              {"-headless", "-frames", "3000", "-ActiveProfile", "Dee", "-ScriptKey",
                               "Title,20,16;Tutorial,10,24;Home#2,20,t640:657;Shop,30,14;ShopDeals,30,14;ShopCoins,30,14;"
                               "ShopRentals,40,16;ShopRentalsNoTime,30,16",
                               "-FrameDump", "ShopRentals#2,30,%FRAME%"},
                              {}, {"QOZ_SAVE_DIR=" + save + "/"});
  std::filesystem::remove_all(save);
  ASSERT_EQ(run.status, 0) << run.output;
  const size_t page = run.output.find("shop lists rental: splat_shotgun_day:8 (selected)");
  ASSERT_NE(page, std::string::npos) << run.output;
  EXPECT_NE(Entered(run.output, "ShopRentalsNoTime", page), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\"Item bought\" texts [\"Item name\" \"splat_shotgun_day\""), std::string::npos)
      << "coins taken for a rental that cannot start\n" << run.output;
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_EQ(run.output.find("which no state answers"), std::string::npos) << run.output;
}

// E on the ink hood's row (the head pieces' page) puts on its next skin, the crimson one Dee owns: the
// dressing room's character wears the hood in crimson; Q puts on the one before, the hood's own ink
// blue, again.
TEST(ProgramFrames, AnItemsSkinsAreChosenOnItsPageAndWornInTheRoom) {
  ASSERT_TRUE(std::filesystem::exists(GameSuite())) << GameSuite();
  const std::string save = RenterSave("shop_skin_cycle");
  ASSERT_FALSE(save.empty());
  const TRun run = RunProgram("shop_skin_cycle", {"-headless", "-frames", "3000", "-ActiveProfile", "Dee", "-ScriptKey",
                                                  "Title,20,16;Tutorial,10,24;Home#2,20,t640:657;Shop,30,15;Shop,60,43;"
                                                  "Shop,120,45",
                                                  "-FrameDump", "Shop,100:170,%FRAME%"},
                              {}, {"QOZ_SAVE_DIR=" + save + "/"});
  std::filesystem::remove_all(save);
  ASSERT_EQ(run.status, 0) << run.output;
  const size_t page = run.output.find("shop lists head: ink_hood:300 (worn) (selected)");
  ASSERT_NE(page, std::string::npos) << run.output;
  const size_t crimson = run.output.find("shop: \"crimson_hood\" worn (head_skin)", page);
  ASSERT_NE(crimson, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("shop: \"no_head_skin\" worn (head_skin)", crimson), std::string::npos) << run.output;
  ASSERT_EQ(run.frames.size(), 2u) << run.output;
  auto crimsonCloth = [](const uint8_t* p) { return p[0] >= 100 && p[1] <= 60 && p[2] >= 50 && p[2] + 20 <= p[0]; };
  auto inkCloth = [](const uint8_t* p) { return p[2] >= 90 && p[2] >= 2 * p[0] && 2 * p[2] >= 3 * p[1]; };
  const double x0 = 368 / 480.0, y0 = 48 / 320.0, x1 = 472 / 480.0, y1 = 140 / 320.0;
  EXPECT_GT(run.frames[0].Count(x0, y0, x1, y1, crimsonCloth), 200u) << "the crimson skin is not worn in the room";
  EXPECT_LT(run.frames[0].Count(x0, y0, x1, y1, inkCloth), 20u) << "the ink hood shows under its skin";
  EXPECT_GT(run.frames[1].Count(x0, y0, x1, y1, inkCloth), 200u) << "the hood's own look is not back";
  EXPECT_LT(run.frames[1].Count(x0, y0, x1, y1, crimsonCloth), 20u) << "the crimson skin stays on";
  // The row says the hood has skins to choose from.
  auto blue = [](const uint8_t* p) { return p[2] >= 200 && p[1] >= 150 && p[0] <= 150; };
  EXPECT_GT(run.frames[1].Count(98 / 480.0, ShopRowTop(0), 174 / 480.0, ShopRowBottom(0), blue), 100u) << "no skins";
}

// F1 tries the item on and F2 stops: on a fresh save (no Grind) the ink hood of the head pieces shows
// "Trying on" and sits on the dressing room's character; after F2 the mark and the hood are gone.
TEST(ProgramFrames, TheShopTriesAnItemOnTheDressingRoomsCharacter) {
  const TRun run = RunProgram("shop_try_on", {"-headless", "-frames", "3000", "-ScriptKey",
                                              "Title,20,16;Character,20,16;Tutorial,10,24;Home#2,20,t640:657;"
                                              "Shop,30,t1147:45;Shop,60,19;Shop,130,20",
                                              "-FrameDump", "Shop,100:170,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.frames.size(), 2u) << run.output;
  auto tryingOn = [](const uint8_t* p) { return p[2] >= 230 && p[1] >= 180 && p[0] <= 150; };
  auto hood = [](const uint8_t* p) { return p[2] >= 90 && p[2] >= 2 * p[0] && 2 * p[2] >= 3 * p[1]; };
  const double markX0 = 170 / 480.0, markX1 = 260 / 480.0, roomY1 = 140 / 320.0;
  const TImage& on = run.frames[0];
  const TImage& off = run.frames[1];
  EXPECT_GT(on.Count(markX0, ShopRowTop(0), markX1, ShopRowBottom(0), tryingOn), 100u) << "no \"Trying on\"";
  EXPECT_GT(on.Count(368 / 480.0, 48 / 320.0, 472 / 480.0, roomY1, hood), 200u) << "the hood is not tried on";
  EXPECT_LT(off.Count(markX0, ShopRowTop(0), markX1, ShopRowBottom(0), tryingOn), 10u) << "still trying on";
  EXPECT_LT(off.Count(368 / 480.0, 48 / 320.0, 472 / 480.0, roomY1, hood), 20u) << "the hood stays on";
  EXPECT_EQ(run.output.find("shop: \"ink_hood\" worn"), std::string::npos) << "trying on wore it";
}

// F1 on the main menu's Home opens the profile's first page (the "Profile" button of the player's
// card does too).
const std::string kToTheProfile = "Home#2,20,19;";
// Light text (the views' white and pale grey) and the layouts' gold, in a rectangle of the layout's
// 480 x 320.
size_t LightIn(const TImage& f, double x0, double y0, double x1, double y1) {
  return f.Count(x0 / 480, y0 / 320, x1 / 480, y1 / 320, [](const uint8_t* p) { return p[0] >= 190 && p[1] >= 190 && p[2] >= 190; });
}
size_t GoldIn(const TImage& f, double x0, double y0, double x1, double y1) {
  return f.Count(x0 / 480, y0 / 320, x1 / 480, y1 / 320, Gold);
}

// The first slot's experience reward ("+50 XP", in blue): its label follows the amount, clear of the
// slot's right edge.
size_t BlueIn(const TImage& f, double x0, double y0, double x1, double y1) {
  return f.Count(x0 / 480, y0 / 320, x1 / 480, y1 / 320, [](const uint8_t* p) { return p[2] >= 200 && p[1] >= 150 && p[0] <= 160; });
}
void ExpectTheExperienceBesideItsAmount(const TImage& m) {
  EXPECT_GT(BlueIn(m, 296, 88, 340, 102), 60u) << "no experience reward beside the Grind";
  EXPECT_LT(BlueIn(m, 350, 88, 368, 102), 3u) << "the experience's label is set apart, at the slot's edge";
}

// On the skills page: a tap on the root skill (the grid's first square at rest), and what the details
// under the grid show of a chosen skill (its name and the level it needs; without one, only the hint).
const std::string kTheRootSkill = "t" + std::to_string((8 + 88) * 1280 / 480) + ":" + std::to_string((67 + 79) * 720 / 320);
void ExpectSkillShown(const TImage& f, const std::string& what) {
  EXPECT_GT(LightIn(f, 8, 233, 240, 248), 80u) << "no name of " << what << " under the grid";
  EXPECT_GT(GoldIn(f, 8, 264, 240, 276), 30u) << "no level " << what << " needs";
}

// The main menu's "Profile" opens the player's profile: the name and level, the experience bar to the
// next level, the coins and what each equipment slot wears (the reed rifle in the first); Right steps
// to the skill grid, where a tap on the root skill shows its name, level and price below, and on to
// the missions, the three slots with their missions, rewards and progress and the next gold step.
TEST(ProgramFrames, TheProfileEntryShowsTheProfileSkillsAndMissions) {
  const std::string keys = kToHome + kToTheProfile;
  const TRun profile = RunProgram("profile_page", {"-headless", "-frames", "3000", "-ScriptKey",
                                                   keys.substr(0, keys.size() - 1), "-FrameDump",
                                                   "ProfilePage,40,%FRAME%"});
  ASSERT_EQ(profile.status, 0) << profile.output;
  ASSERT_TRUE(profile.read) << profile.output;
  const TImage& p = profile.frame;
  EXPECT_GT(GoldIn(p, 12, 8, 160, 32), 200u) << "no heading";
  EXPECT_GT(GoldIn(p, 8, 63, 76, 66), 150u) << "the profile's tab is not lit";
  EXPECT_LT(GoldIn(p, 80, 63, 220, 66), 10u) << "another tab is lit";
  EXPECT_GT(LightIn(p, 8, 72, 200, 96), 60u) << "no name";
  EXPECT_GT(GoldIn(p, 228, 72, 360, 96), 100u) << "no level";
  EXPECT_GT(LightIn(p, 8, 112, 360, 126), 100u) << "no experience on the bar";
  EXPECT_GT(LightIn(p, 110, 193, 360, 208), 80u) << "the weapon's slot wears nothing";
  EXPECT_GT(LightIn(p, 110, 210, 360, 293), 200u) << "no other slots";
  // Every text inside its row: nothing light between the rows' boxes.
  for (int row = 1; row < 6; ++row) EXPECT_LT(LightIn(p, 8, 192 + 17 * row - 1, 360, 192 + 17 * row + 1), 12u) << row;
  // The head wears nothing (the hidden empty head); the quill coat and breeches the character starts
  // in are named in the body's and the legs' rows, not drawn as the head's "Nothing".
  // (Compared by where each row's text ends: "Quill coat" ends well right of "Nothing".)
  auto textEnd = [&p](int row) {
    const int y0 = (192 + 17 * row + 1) * p.height / 320, y1 = (192 + 17 * row + 16) * p.height / 320;
    int end = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 110 * p.width / 480; x < 360 * p.width / 480; ++x)
        if (p.At(x, y)[0] >= 190 && p.At(x, y)[1] >= 190 && p.At(x, y)[2] >= 190) end = std::max(end, x);
    return end * 480 / p.width;
  };
  const int nothing = textEnd(1);
  EXPECT_GT(nothing, 150) << "no \"Nothing\" in the head's row";
  EXPECT_GT(std::abs(textEnd(2) - nothing), 4) << "the body's row says what the head's says (nothing)";
  EXPECT_GT(std::abs(textEnd(3) - nothing), 4) << "the legs' row says what the head's says (nothing)";

  const TRun skills = RunProgram("skills_page", {"-headless", "-frames", "3000", "-ScriptKey",
                                                 keys + "ProfilePage,30,15;SkillsPage,30," + kTheRootSkill, "-FrameDump",
                                                 "SkillsPage,60,%FRAME%"});
  ASSERT_EQ(skills.status, 0) << skills.output;
  ASSERT_TRUE(skills.read) << skills.output;
  const TImage& s = skills.frame;
  EXPECT_GT(GoldIn(s, 80, 63, 148, 66), 150u) << "the skills' tab is not lit";
  ExpectSkillShown(s, "the tapped skill");
  EXPECT_GT(LightIn(s, 240, 234, 320, 250), 40u) << "no price";
  // At rest no skill's square is cut by the grid's sides: only the page's back (and a link's line)
  // in the grid's first and last pixel columns.
  const auto notBack = [](const uint8_t* px) { return !(px[0] == 16 && px[1] == 18 && px[2] == 32); };
  EXPECT_LT(s.Count(8 / 480.0, 70 / 320.0, 9.2 / 480.0, 228 / 320.0, notBack), 60u) << "a skill cut at the left side";
  EXPECT_LT(s.Count(358.8 / 480.0, 70 / 320.0, 360 / 480.0, 228 / 320.0, notBack), 60u) << "a skill cut at the right side";

  // The keys pick a skill too: Down three times steps from the root past its right-hand neighbour to
  // the skill below, and the grid glides down to it (its green cross where the root's shield was).
  const TRun keyed = RunProgram("skills_page_keys", {"-headless", "-frames", "3000", "-ScriptKey",
                                                     keys + "ProfilePage,30,15;SkillsPage,30,13;SkillsPage,45,13;"
                                                            "SkillsPage,60,13",
                                                     "-FrameDump", "SkillsPage,100,%FRAME%"});
  ASSERT_EQ(keyed.status, 0) << keyed.output;
  ASSERT_TRUE(keyed.read) << keyed.output;
  ExpectSkillShown(keyed.frame, "the skill picked by key");
  const auto cross = [](const uint8_t* px) { return px[1] >= 80 && px[1] >= px[0] + 40 && px[1] >= px[2] + 30; };
  EXPECT_LT(s.Count(20 / 480.0, 80 / 320.0, 170 / 480.0, 200 / 320.0, cross), 20u) << "a cross at rest";
  EXPECT_GT(keyed.frame.Count(20 / 480.0, 80 / 320.0, 170 / 480.0, 200 / 320.0, cross), 2000u)
      << "the grid did not glide to the skill picked";

  const TRun missions = RunProgram("missions_page", {"-headless", "-frames", "3000", "-ScriptKey",
                                                     keys + "ProfilePage,30,15;SkillsPage,30,15", "-FrameDump",
                                                     "MissionsPage,30,%FRAME%"});
  ASSERT_EQ(missions.status, 0) << missions.output;
  ASSERT_TRUE(missions.read) << missions.output;
  const TImage& m = missions.frame;
  EXPECT_GT(GoldIn(m, 152, 63, 220, 66), 150u) << "the missions' tab is not lit";
  for (int slot = 0; slot < 3; ++slot) {
    const double top = 70 + 66 * slot;
    EXPECT_GT(LightIn(m, 8, top + 18, 230, top + 34), 80u) << "no mission's name in slot " << slot;
    EXPECT_GT(LightIn(m, 250, top + 18, 300, top + 34), 20u) << "no Grind reward in slot " << slot;
    EXPECT_GT(GoldIn(m, 240, top + 2, 330, top + 16), 20u) << "no progress in slot " << slot;
  }
  EXPECT_GT(GoldIn(m, 8, 268, 360, 292), 200u) << "no next gold step";
  ExpectTheExperienceBesideItsAmount(m);
}

// The same pages in Spanish, chosen from Options first: no text of theirs lacks its Spanish, and the
// missions' page shows the next gold step in its box.
TEST(ProgramFrames, TheProfilePagesInSpanish) {
  const std::string spanish = "t640:" + std::to_string(int((20 + 35 + 17) * 720 / 320));
  // Back on Home, a click on the card's "Profile" button.
  const std::string keys = kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(3) + ";Languages,20," +
                           spanish + ";Languages,60,24;Options#2,20,24;Home#3,20,t160:" +
                           std::to_string(122 * 720 / 320) + ";ProfilePage,30,15;SkillsPage,20," + kTheRootSkill + ";SkillsPage,40,15";
  const TRun pages = RunProgram("profile_spanish", {"-headless", "-frames", "4000", "-ScriptKey", keys, "-FrameDump",
                                                    "MissionsPage,30,%FRAME%"});
  ASSERT_EQ(pages.status, 0) << pages.output;
  const size_t opened = Entered(pages.output, "ProfilePage", Entered(pages.output, "Languages"));
  ASSERT_NE(opened, std::string::npos) << pages.output;
  ASSERT_NE(Entered(pages.output, "MissionsPage", Entered(pages.output, "SkillsPage", opened)), std::string::npos)
      << pages.output;
  std::string missing;
  for (size_t at = pages.output.find("translate: no text for", opened); at != std::string::npos;
       at = pages.output.find("translate: no text for", at + 1)) {
    const std::string line = pages.output.substr(at, pages.output.find('\n', at) - at);
    if (line.find("in language 1") != std::string::npos) missing += line + "\n";
  }
  EXPECT_EQ(missing, "") << "texts without Spanish";
  ASSERT_TRUE(pages.read) << pages.output;
  // "Completa 3 misiones para ganar 10 de oro" is longer than the English, and stays in its box.
  EXPECT_GT(GoldIn(pages.frame, 8, 268, 360, 292), 250u) << "no next gold step";
  EXPECT_LT(GoldIn(pages.frame, 360, 268, 368, 292), 3u) << "the gold step runs out of its box";
  ExpectTheExperienceBesideItsAmount(pages.frame);

  // The profile page: "Experiencia hasta el próximo nivel" on one line above the bar's own texts.
  const std::string toProfile = keys.substr(0, keys.find(";ProfilePage,"));
  const TRun profile = RunProgram("profile_spanish_page", {"-headless", "-frames", "4000", "-ScriptKey", toProfile,
                                                           "-FrameDump", "ProfilePage,30,%FRAME%"});
  ASSERT_EQ(profile.status, 0) << profile.output;
  ASSERT_TRUE(profile.read) << profile.output;
  EXPECT_GT(LightIn(profile.frame, 160, 101, 250, 113), 40u) << "the experience's heading is cut";

  // The skills page's hint ends inside its box (its Spanish ran out of the box's right side).
  const TRun skills = RunProgram("profile_spanish_skills", {"-headless", "-frames", "4000", "-ScriptKey",
                                                            toProfile + ";ProfilePage,30,15", "-FrameDump", "SkillsPage,20,%FRAME%"});
  ASSERT_EQ(skills.status, 0) << skills.output;
  ASSERT_TRUE(skills.read) << skills.output;
  EXPECT_GT(LightIn(skills.frame, 16, 246, 200, 264), 40u) << "no hint";
  EXPECT_EQ(LightIn(skills.frame, 340, 246, 360, 264), 0u) << "the hint runs out of its box";

  // On past the live event (asking the online services, which this run has none of) to the daily
  // rewards, whose pop-up pays day 1: their texts too are Spanish.
  const TRun daily = RunProgram("profile_spanish_daily", {"-headless", "-frames", "4000", "-ScriptKey",
                                                          keys + ";MissionsPage,30,15;LiveEventPage,30,15", "-FrameDump",
                                                          "DailyRewardsPage,40,%FRAME%"});
  ASSERT_EQ(daily.status, 0) << daily.output;
  const size_t shown = Entered(daily.output, "LiveEventPage", Entered(daily.output, "Languages"));
  ASSERT_NE(shown, std::string::npos) << daily.output;
  EXPECT_EQ(daily.output.find("in language 1", shown), std::string::npos) << daily.output.substr(shown);
  ASSERT_TRUE(daily.read) << daily.output;
  EXPECT_GT(GoldIn(daily.frame, 140, 100, 340, 124), 150u) << "no pop-up";
  EXPECT_LT(GoldIn(daily.frame, 100, 100, 120, 124) + GoldIn(daily.frame, 360, 100, 380, 124), 3u)
      << "the pop-up's title runs out of its box";
  // "Recompensas diarias" on one line in the band (it wrapped, its first line pushed up out of the band).
  EXPECT_GT(GoldIn(daily.frame, 200, 8, 300, 32), 150u) << "the heading's second word is missing";
}

// The results of a bot match played in Spanish (chosen from Options, then Home's "Jugar"), ended from
// the console: "Puesto" and "Nombre" stand apart over their columns, and each row's name clear of its
// rank.
TEST(ProgramFrames, TheResultsBoardsHeadingsStandApartInSpanish) {
  const std::string spanish = "t640:" + std::to_string(int((20 + 35 + 17) * 720 / 320));
  const std::string keys = kToHome + "Home#2,20," + HomeRow(1) + ";Options,20," + SubMenuRow(3) + ";Languages,20," +
                           spanish + ";Languages,60,24;Options#2,20,24;Home#3,20," + HomeRow(0);
  const TRun run = RunProgram("results_spanish", {"-headless", "-frames", "4000", "-ScriptKey", keys, "-ScriptCommand",
                                                  "Match,300,EndMatch", "-FrameDump", "Results,30,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_GT(LightIn(run.frame, 56, 60, 104, 76), 40u) << "no \"Puesto\"";
  EXPECT_GT(LightIn(run.frame, 118, 60, 200, 76), 40u) << "no \"Nombre\"";
  EXPECT_EQ(LightIn(run.frame, 106, 60, 116, 76), 0u) << "\"Puesto\" runs into \"Nombre\"";
  EXPECT_GT(LightIn(run.frame, 118, 82, 240, 104), 40u) << "no name in the first row";
  EXPECT_EQ(LightIn(run.frame, 100, 82, 116, 192), 0u) << "a name runs into its rank";
}

// What a bot match started from the menu paid stands beside the results' button: the experience
// ("+10 XP", blue) left of it, the silver coins (the coin and "+20") right of it, neither on the button.
TEST(ProgramFrames, TheResultsShowWhatTheMatchPaid) {
  const TRun run = RunProgram("results_paid", {"-headless", "-frames", "4000", "-ScriptKey", kToHome + "Home#2,20," + HomeRow(0),
                                               "-ScriptCommand", "Match,300,EndMatch", "-FrameDump", "Results,30,%FRAME%"});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  EXPECT_GT(BlueIn(run.frame, 80, 262, 176, 290), 40u) << "no experience left of the button";
  EXPECT_EQ(BlueIn(run.frame, 170, 262, 178, 290), 0u) << "the experience runs onto the button";
  EXPECT_GT(LightIn(run.frame, 326, 262, 424, 290), 40u) << "no coins right of the button";
  EXPECT_GT(LightIn(run.frame, 312, 262, 324, 290), 10u) << "no coin beside the amount";
}

// A name as wide as the character screen makes it (the machine's name, cut to its length: a dozen
// "W") stays in the results' name column: it ends in "..." before the score's column, whose digits
// stand clear of it. The machine's name is set in a namespace of the run's own.
TEST(ProgramFrames, TheWidestNameEndsBeforeTheResultsScoreColumn) {
  if (std::system("unshare -r -u true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no namespace for a host name of the run's own";
  const std::vector<std::string> launcher = {"unshare", "-r", "-u", "sh", "-c",
                                             "hostname WWWWWWWWWWWWWW && exec \"$0\" \"$@\""};
  const TRun run = RunProgram("results_wide_name", {"-headless", "-seed", "7", "-frames", "4000", "-ScriptKey",
                                                    kToHome + "Home#2,20,16", "-ScriptCommand", "Match,300,EndMatch",
                                                    "-FrameDump", "Results,30,%FRAME%"},
                              launcher);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(run.read) << run.output;
  ASSERT_NE(run.output.find("active player profile \"WWWWWWWWWWWW\""), std::string::npos) << run.output;
  // Four rows 28 high from 80 down, whatever the player's rank: the sample's bots' names end well
  // before the gap, the dozen "W" ran on past the score's first digit.
  EXPECT_GT(LightIn(run.frame, 118, 82, 236, 192), 400u) << "no names";
  EXPECT_EQ(LightIn(run.frame, 242, 82, 251, 192), 0u) << "a name runs into the score's column";
  EXPECT_GT(LightIn(run.frame, 252, 82, 280, 192), 60u) << "no scores";
}

// The profile's daily rewards page pays today's reward once: the first visit on 1 March pays day 1
// (100 Grind) and shows its pop-up over the calendar; a second start the same day pays nothing and
// marks day 1 collected and framed as today's; with the clock set back a day nothing is paid and no
// day is today's; on 2 March day 2 is paid, and once its pop-up is closed both days are collected.
TEST(ProgramFrames, TheDailyRewardsPagePaysEachDayOnce) {
  const std::string save = FreshSaveFolder("daily_page");
  const std::vector<std::string> settings = {"QOZ_SAVE_DIR=" + save + "/"};
  const std::string again = "Title,20,16;Home,20,19;ProfilePage,30,14";
  struct TVisit {
    const char* today;
    std::string keys;
    const char* frame;
    const char* paid;  // the reward line the run prints, or null for none
  };
  const TVisit visits[] = {
      {"2028-03-01", kToHome + kToTheProfile + "ProfilePage,30,14", "DailyRewardsPage,40,%FRAME%",
       "daily reward day 1: 100 Grind"},
      {"2028-03-01", again, "DailyRewardsPage,40,%FRAME%", nullptr},
      {"2028-02-29", again, "DailyRewardsPage,40,%FRAME%", nullptr},
      {"2028-03-02", again + ";DailyRewardsPage,30,16", "DailyRewardsPage,60,%FRAME%", "daily reward day 2: 250 Grind"},
  };
  // A calendar row (0 first) in the layout's 480 x 320: 38 high from 94 down.
  auto row = [](int r) { return 96.0 + 38 * r; };
  auto green = [](const uint8_t* p) { return p[1] >= 200 && p[1] >= p[0] + 50 && p[1] >= p[2] + 40; };
  std::vector<TImage> frames;
  for (const TVisit& v : visits) {
    const TRun run = RunProgram("daily_page", {"-headless", "-frames", "3000", "-Today", v.today, "-ScriptKey", v.keys,
                                               "-FrameDump", v.frame},
                                {}, settings);
    ASSERT_EQ(run.status, 0) << v.today << "\n" << run.output;
    ASSERT_NE(Entered(run.output, "DailyRewardsPage"), std::string::npos) << run.output;
    const size_t line = run.output.find("daily reward day");
    if (v.paid) EXPECT_NE(run.output.find(v.paid), std::string::npos) << v.today << "\n" << run.output;
    else EXPECT_EQ(line, std::string::npos) << v.today << ": paid again\n" << run.output.substr(line, 80);
    ASSERT_TRUE(run.read) << run.output;
    frames.push_back(run.frame);
  }
  // The first visit: the pop-up's gold title over the calendar.
  EXPECT_GT(GoldIn(frames[0], 140, 100, 340, 124), 150u) << "no pop-up";
  // Second visit: day 1 collected and framed as today's, day 2 not collected.
  EXPECT_GT(frames[1].Count(230 / 480.0, row(0) / 320, 300 / 480.0, (row(0) + 30) / 320, green), 40u) << "day 1 not collected";
  EXPECT_GT(GoldIn(frames[1], 8, row(0) - 2, 360, row(0) + 34), 300u) << "day 1 not today's";
  EXPECT_LT(frames[1].Count(230 / 480.0, row(1) / 320, 300 / 480.0, (row(1) + 30) / 320, green), 5u) << "day 2 collected";
  // Collected and today's both: "Collected" ends before "Today" begins (the column of the frame's
  // pixels, inside the row's gold border, where each text's colour is last and first seen).
  {
    const TImage& f = frames[1];
    const int y0 = int((row(0) + 8) / 320 * f.height), y1 = int((row(0) + 28) / 320 * f.height);
    int lastGreen = -1, firstGold = f.width;
    for (int x = int(200 / 480.0 * f.width); x < int(356 / 480.0 * f.width); ++x)
      for (int y = y0; y < y1; ++y) {
        if (green(f.At(x, y))) lastGreen = x;
        if (Gold(f.At(x, y)) && x < firstGold) firstGold = x;
      }
    EXPECT_LT(lastGreen, firstGold) << "\"Collected\" runs into \"Today\"";
  }
  // The clock set back: day 1 still collected, but no day is today's.
  EXPECT_GT(frames[2].Count(230 / 480.0, row(0) / 320, 300 / 480.0, (row(0) + 30) / 320, green), 40u);
  EXPECT_LT(GoldIn(frames[2], 8, row(0) - 2, 360, row(0) + 34), 60u) << "a day back counts as today";
  // The next day, its pop-up closed: days 1 and 2 collected, day 2 today's.
  EXPECT_GT(frames[3].Count(230 / 480.0, row(1) / 320, 300 / 480.0, (row(1) + 30) / 320, green), 40u) << "day 2 not collected";
  EXPECT_GT(GoldIn(frames[3], 8, row(1) - 2, 360, row(1) + 34), 300u) << "day 2 not today's";
  EXPECT_LT(GoldIn(frames[3], 140, 100, 340, 124), 20u) << "the pop-up stayed";
  std::filesystem::remove_all(save);
}

// A mission completed shows as done on the missions page and is collected there: Cal (500 Grind, no
// missions yet) opens the page and OK starts his three missions; he buys the ink hood in the shop,
// which completes "window_shopper"; back on the page its slot is framed in green as completed, and
// OK collects it: the wildcard slot leaves the completed mission for the next one, with its progress,
// and the missions the other slots hold stay.
TEST(ProgramFrames, AMissionCompletedIsCollectedFromTheMissionsPage) {
  ASSERT_TRUE(std::filesystem::exists(GameSuite())) << GameSuite();
  const std::string keys =
      "Title,20,16;Tutorial,10,24;Home#2,20,19;ProfilePage,30,15;SkillsPage,30,15;MissionsPage,30,16;"
      "MissionsPage#2,20,24;Home#3,20,t640:657;Shop,30,t1147:45;Shop,60,16;Shop,90,24;Home#4,20,19;"
      "ProfilePage#2,30,15;SkillsPage#2,30,15";
  auto green = [](const uint8_t* p) { return p[1] >= 200 && p[1] >= p[0] + 50 && p[1] >= p[2] + 40; };
  // The wildcard slot's box in the layout's 480 x 320: 62 high from 202 down.
  const double top = 202, bottom = 264;
  std::vector<TRun> runs;
  for (const bool collect : {false, true}) {
    const std::string save = FreshSaveFolder(collect ? "mission_collect" : "mission_done");
    const std::string suiteSave = FreshSaveFolder(collect ? "mission_collect_suite" : "mission_done_suite");
    ASSERT_FALSE(RunGameSuite("ProfilesModuleTest.DISABLED_WriteShopperForTheProgram",
                              "QOZ_PROFILE_OUT='" + save + "' QOZ_SAVE_DIR='" + suiteSave + "/'")
                     .empty());
    runs.push_back(RunProgram(collect ? "mission_collect" : "mission_done",
                              {"-headless", "-frames", "4000", "-ActiveProfile", "Cal", "-ScriptKey",
                               collect ? keys + ";MissionsPage#3,30,16" : keys, "-FrameDump",
                               collect ? "MissionsPage#4,30,%FRAME%" : "MissionsPage#3,30,%FRAME%"},
                              {}, {"QOZ_SAVE_DIR=" + save + "/"}));
    std::filesystem::remove_all(save);
    std::filesystem::remove_all(suiteSave);
    const TRun& run = runs.back();
    ASSERT_EQ(run.status, 0) << run.output;
    const size_t launched = run.output.find("mission launched: window_shopper (wildcard slot)");
    ASSERT_NE(launched, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("shop: \"ink_hood\" worn (head)", launched), std::string::npos) << run.output;
    ASSERT_TRUE(run.read) << run.output;
  }
  const TImage& done = runs[0].frame;
  EXPECT_GT(done.Count(8 / 480.0, top / 320, 360 / 480.0, bottom / 320, green), 600u) << "not framed as completed";
  EXPECT_GT(LightIn(done, 8, top + 18, 230, top + 34), 80u) << "no mission's name";
  EXPECT_GT(LightIn(runs[0].frame, 8, 70 + 18, 230, 70 + 34), 80u) << "the fidelity slot lost its mission";
  const TImage& collected = runs[1].frame;
  const std::string& out = runs[1].output;
  const size_t completed = out.find("mission completed: window_shopper (wildcard slot)");
  ASSERT_NE(completed, std::string::npos) << out;
  const size_t collecting = Entered(out, "MissionsCollect", completed);
  ASSERT_NE(collecting, std::string::npos) << out;
  const size_t next = out.find("mission launched: ", collecting);
  ASSERT_NE(next, std::string::npos) << out;
  EXPECT_NE(out.substr(next, out.find('\n', next) - next).find("(wildcard slot)"), std::string::npos) << out.substr(next);
  EXPECT_LT(collected.Count(8 / 480.0, top / 320, 360 / 480.0, bottom / 320, green), 20u) << "still completed";
  EXPECT_GT(LightIn(collected, 8, top + 18, 230, top + 34), 80u) << "no next mission's name";
  EXPECT_GT(GoldIn(collected, 240, top + 2, 330, top + 16), 20u) << "no next mission's progress";
  EXPECT_GT(LightIn(collected, 8, 70 + 18, 230, 70 + 34), 80u) << "the fidelity slot lost its mission";
}

// A skill learnt on the skills page: Dee (level 3, 1,000 Grind) taps the root skill, thick skin
// (level 2, 400 Grind), and OK learns it: the shop sells it for its Grind, the details say it is
// learnt and the wallet under the grid shows the 600 left; the grid's links stay inside the grid.
TEST(ProgramFrames, ASkillIsLearntOnTheSkillsPage) {
  ASSERT_TRUE(std::filesystem::exists(GameSuite())) << GameSuite();
  const std::string save = FreshSaveFolder("skill_learnt");
  const std::string suiteSave = FreshSaveFolder("skill_learnt_suite");
  ASSERT_FALSE(RunGameSuite("ProfilesModuleTest.DISABLED_WriteSkillLearnerForTheProgram",
                            "QOZ_PROFILE_OUT='" + save + "' QOZ_SAVE_DIR='" + suiteSave + "/'")
                   .empty());
  const TRun run = RunProgram("skill_learnt", {"-headless", "-frames", "3000", "-ActiveProfile", "Dee", "-ScriptKey",
                                               "Title,20,16;Tutorial,10,24;Home#2,20,19;ProfilePage,30,15;"
                                               "SkillsPage,30," + kTheRootSkill + ";SkillsPage,50,16",
                                               "-FrameDump", "SkillsPage,90,%FRAME%"},
                              {}, {"QOZ_SAVE_DIR=" + save + "/"});
  std::filesystem::remove_all(save);
  std::filesystem::remove_all(suiteSave);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("\"Category\" \"skill\" \"Price\" \"400\" \"Is premium\" \"false\" \"Count before buy\" \"0\""),
            std::string::npos)
      << run.output;
  ASSERT_TRUE(run.read) << run.output;
  auto green = [](const uint8_t* p) { return p[1] >= 200 && p[1] >= p[0] + 50 && p[1] >= p[2] + 40; };
  EXPECT_GT(run.frame.Count(250 / 480.0, 234 / 320.0, 340 / 480.0, 250 / 320.0, green), 40u) << "not learnt";
  // "600" in the wallet: three digits' worth of light text after the Grind coin.
  EXPECT_GT(LightIn(run.frame, 178, 278, 230, 296), 60u) << "no Grind left in the wallet";
  // The link from the root down to the skill below the grid stops at the grid's bottom edge: none of
  // the lines' blue over the details and the wallet under it.
  EXPECT_EQ(run.frame.Count(8 / 480.0, 232 / 320.0, 360 / 480.0, 1.0,
                            [](const uint8_t* p) { return p[2] >= 200 && p[0] <= 120 && p[1] >= 120; }),
            0u)
      << "a link runs out of the grid";
}

// The missions page pays a gold step once: Fay has completed three missions (the first step, 10
// Premium, reached and not paid). OK on the page pays it, the next slots' missions start, and the
// profile page shows the coins; a second start's OK pays nothing more.
TEST(ProgramFrames, TheMissionsPagePaysAGoldStepOnce) {
  ASSERT_TRUE(std::filesystem::exists(GameSuite())) << GameSuite();
  const std::string save = FreshSaveFolder("mission_gold");
  const std::string suiteSave = FreshSaveFolder("mission_gold_suite");
  ASSERT_FALSE(RunGameSuite("ProfilesModuleTest.DISABLED_WriteMissionVeteranForTheProgram",
                            "QOZ_PROFILE_OUT='" + save + "' QOZ_SAVE_DIR='" + suiteSave + "/'")
                   .empty());
  const std::string pages = "ProfilePage,30,15;SkillsPage,30,15;MissionsPage,30,16;MissionsPage#2,30,14;SkillsPage#2,30,14";
  std::vector<TRun> runs;
  for (const std::string& keys : {"Title,20,16;Tutorial,10,24;Home#2,20,19;" + pages, "Title,20,16;Home,20,19;" + pages})
    runs.push_back(RunProgram("mission_gold", {"-headless", "-frames", "3000", "-ActiveProfile", "Fay", "-ScriptKey", keys,
                                               "-FrameDump", "ProfilePage#2,30,%FRAME%"},
                              {}, {"QOZ_SAVE_DIR=" + save + "/"}));
  std::filesystem::remove_all(save);
  std::filesystem::remove_all(suiteSave);
  for (const TRun& run : runs) {
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_NE(Entered(run.output, "MissionsCollect"), std::string::npos) << run.output;
    ASSERT_TRUE(run.read) << run.output;
    // The Premium coins beside the gold coin in the wallet.
    EXPECT_GT(LightIn(run.frame, 278, 156, 330, 174), 40u) << "no Premium coins";
  }
  const size_t paid = runs[0].output.find("missions reward 1 paid: 10 Premium");
  EXPECT_NE(paid, std::string::npos) << runs[0].output;
  EXPECT_GT(paid, Entered(runs[0].output, "MissionsCollect")) << "paid before the page's OK";
  EXPECT_EQ(runs[0].output.find("missions reward", paid + 1), std::string::npos) << "another step paid";
  EXPECT_EQ(runs[1].output.find("missions reward"), std::string::npos) << "paid again";
}
