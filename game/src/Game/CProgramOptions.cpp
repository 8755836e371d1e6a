#include "Game/CProgramOptions.h"

#include "qot/mem/memory.h"
#include "sal/crt.h"

namespace qoz::game {
namespace {

bool CheckAllocator(const char* value, char* error, u32 errorSize) {
  return qot::mem::CheckAllocatorSpec(value, error, errorSize, nullptr);
}

bool CheckPort(const char* value, char* error, u32 errorSize) {
  u32 port = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9' || (port = port * 10 + u32(*p - '0')) > 65535) {
      sal::SPrintf(error, s32(errorSize), "\"%s\" is not a port number (0 to 65535)", value);
      return false;
    }
  }
  if (!value[0]) sal::SPrintf(error, s32(errorSize), "the port number is missing");
  return value[0] != 0;
}

bool CheckFrames(const char* value, char* error, u32 errorSize) {
  u64 frames = 0;
  if (!ParseFrameCount(value, frames)) {
    sal::SPrintf(error, s32(errorSize), "\"%s\" is not a whole number from 1 to %u", value ? value : "",
                 kMaxFrameCount);
    return false;
  }
  return true;
}

bool CheckSeed(const char* value, char* error, u32 errorSize) {
  u32 seed = 0;
  if (!ParseSeed(value, seed)) {
    sal::SPrintf(error, s32(errorSize), "\"%s\" is not a whole number from 0 to 4294967295", value ? value : "");
    return false;
  }
  return true;
}

// An optional minus, then digits that fit an int.
bool CheckInstance(const char* value, char* error, u32 errorSize) {
  const char* p = value[0] == '-' ? value + 1 : value;
  s64 number = 0;
  bool good = *p != 0;
  for (; *p && good; ++p) good = *p >= '0' && *p <= '9' && (number = number * 10 + (*p - '0')) <= 0x7FFFFFFF;
  if (!good) sal::SPrintf(error, s32(errorSize), "\"%s\" is not a whole number", value);
  return good;
}

// A file name of the states' folder: no folder of its own, nothing that climbs out of it.
bool CheckStatesName(const char* value, char* error, u32 errorSize) {
  const u32 length = sal::StrLen(value);
  if (length == 0 || length > 255 || sal::StrChr(value, '/') || sal::StrChr(value, '\\') || sal::StrStr(value, "..")) {
    sal::SPrintf(error, s32(errorSize), "\"%s\" is not a file name (1 to 255 characters, no folder)", value);
    return false;
  }
  return true;
}

bool CheckToday(const char* value, char* error, u32 errorSize) {
  u32 year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (!ParseToday(value, year, month, day, hour, minute)) {
    sal::SPrintf(error, s32(errorSize), "\"%s\" is not a date YYYY-MM-DD or YYYY-MM-DDTHH:MM", value ? value : "");
    return false;
  }
  return true;
}

// A profile name as the profiles module takes it: 1 to 255 characters.
bool CheckProfileName(const char* value, char* error, u32 errorSize) {
  const u32 length = sal::StrLen(value);
  if (length == 0 || length > 255) {
    sal::SPrintf(error, s32(errorSize), "\"%s\" is not a profile name (1 to 255 characters)", value);
    return false;
  }
  return true;
}

// A file the graphics debug mode loads: it reads the value into a 512-byte buffer, so a longer one
// would name another file once cut.
bool CheckDebugFile(const char* value, char* error, u32 errorSize) {
  const u32 length = sal::StrLen(value);
  if (length == 0 || length > 511) {
    sal::SPrintf(error, s32(errorSize), "a file path of 1 to 511 characters is expected, not %u", length);
    return false;
  }
  return true;
}

// A launch option carrying an invitation: its whole value is read by the party module, which refuses
// a longer one.
bool CheckInvitation(const char* value, char* error, u32 errorSize) {
  const u32 length = sal::StrLen(value);
  if (length == 0 || length > 4096) {
    sal::SPrintf(error, s32(errorSize), "an invitation of 1 to 4096 characters of resource text is expected, not %u",
                 length);
    return false;
  }
  return true;
}

constexpr TProgramOption kOptions[] = {
    {"allocator", "<text>",
     "the allocator behind the memory API: \"guarded-alloc [no-fill-mem]\" or \"douglea-alloc "
     "[initial-size: <size>]\" (size: digits, then k or m); without it, the platform heap",
     &CheckAllocator},
    {"cfg", "<file>", "the application configuration file, in place of \"GameApp.cfg\"", nullptr},
    {"DbgPort", "<port>", "the port of the remote-debugging service", &CheckPort},
    {"FileDirectoryConn", "<file>", "the directory-service configuration, in place of \"DirectoryConn.cfg\"",
     nullptr},
    {"server", nullptr,
     "runs as a server: headless, without a frame cap and without the game's flow; the configuration (-cfg) loads "
     "the server modules through its \"ActiveSets\" (\"-cfg server/RoomServer.cfg\" is the sample room server on "
     "127.0.0.1). Commands are read from standard input (SHUTDOWN ends the run once no player is in a room); the run "
     "ends with status 0 on \"CLOSE\", SIGINT or SIGTERM",
     nullptr},
    {"MatchmakingServer", "<port>",
     "runs as the matchmaking server of the directory mode (no game, headless) on 127.0.0.1 and that port (0: "
     "any free one, printed): hosts announce their matches there, browsers list them and quick matches are placed; "
     "its state lives in memory; the run ends with status 0 on SIGINT or SIGTERM",
     &CheckPort},
    {"MatchmakingAddress", "<address>", "the dotted address the matchmaking server listens on, in place of 127.0.0.1",
     nullptr},
    {"FileList", "<file>", "the server list of a server run, in place of \"ListServersAll.cfg\"", nullptr},
    {"FileServersConf", "<file>", "the server modules' configurations of a server run, in place of \"ServersConf.cfg\"",
     nullptr},
    {"NumVecesLanzado", "<number>", "the launch count a server publishes in its statistics", &CheckInstance},
    {"GameInstance", "<number>",
     "the number of this game instance when several run on one machine: its save and log files get it in "
     "their names",
     &CheckInstance},
    {"GameStates", "<name>",
     "the states file the game starts from, in place of \"bootstrap.states\": a file of the states' folder "
     "named without its \".bin\" extension (\"bootstrap.states\" is \"bootstrap.states.bin\"); a name with a "
     "path in it is refused",
     &CheckStatesName},
    {"headless", nullptr,
     "runs without a window even when a display is there (without a display the game always runs "
     "headless, for 300 engine ticks unless -frames says otherwise)",
     nullptr},
    {"frames", "<N>", "ends the run after N engine ticks (1 to 100000000); the engine ticks from the tenth frame",
     &CheckFrames},
    {"seed", "<N>",
     "starts the game's random numbers from N, and the engine clock advances 1/60 s a frame instead of "
     "following the wall clock: two runs with the same seed and -frames play alike (a headless one runs its "
     "frames back to back)",
     &CheckSeed},
    {"MultiplayerLocal", nullptr,
     "the multiplayer module plays on the local network (hosting, finding and joining matches there) rather "
     "than through the community directory",
     nullptr},
    {"Today", "<YYYY-MM-DD[THH:MM]>",
     "the local calendar's date (and time, 00:00 unless given) for the whole run, in place of the system's: the "
     "daily rewards and the other calendar readers take it as today",
     &CheckToday},
    {"ActiveProfile", "<name>", "the name of the player profile to make active once the game data is loaded",
     &CheckProfileName},
    {"FrameDump", "<state>,<ticks>[:<ticks>...],<file.tga>",
     "once the flow has been in the state (the first time it enters it) for the given engine ticks, draws a "
     "frame through the engine and writes it to the file as an uncompressed TGA (up to 32 frames, ticks "
     "ascending; with several, each file is the name with \"-<ticks>\" before \".tga\"); the last one ends the run",
     nullptr},
    {"ScriptCommand", "<state>,<ticks>,<console line>",
     "runs a developer-console line (the match's \"Resupply\" and \"Damage\", say) the given engine ticks after "
     "the flow first enters the state (later while the local player of a level is dead: once he is alive), and "
     "prints its answer",
     nullptr},
    {"PN_Party", "<resource text>",
     "starts the game as though opened from a party invitation's notification: the invitation's data, such as "
     "{ .InviteParty [ \"Ann\" [ \"127.0.0.1\" 4300 \"42\" ] ] }; it joins only a room server the configuration's "
     "\"Multiplayer\" names",
     &CheckInvitation},
    {"PN_Match", "<resource text>",
     "starts the game as though opened from a match invitation's notification (its \"Params\"); \"PN_Party\" wins",
     &CheckInvitation},
    {"websocket", "<port>",
     "in developer mode, the tools module serves the WebSocket remote-control server on that port of 127.0.0.1 "
     "(0: any free port), for a browser tool; it takes clients whose request carries the token it writes to the "
     "save folder's \"websocket_token\"",
     &CheckPort},
    {"ScriptKey", "<state>,<ticks>,<key>[,<held ticks>][;...]",
     "presses a key of the key table (its code, 0 to 81) the given engine ticks after the flow first enters the "
     "state (later while the local player of a level is dead: once he is alive), and lets it go after the held "
     "ticks (1 unless given; \"d<code>\" is a developer key, \"d32\" the physics debug mode; \"t<x>:<y>\" touches the "
     "view at that point instead); prints where the player stands, and his life, at both; up to 48 keys separated by "
     "\";\", each waiting for its own state; a state written \"<state>#<n>\" is its n-th visit",
     nullptr},
    {"PlainHttpLoopback", nullptr,
     "lets the content download fetch over plain http from 127.0.0.1 (the web service of quillbrawler_services on "
     "this machine); any other address still needs https",
     nullptr},
    {"mesh", "<file>",
     "the group file the graphics debug mode (developer key 31) loads into the scene when its key \"=\" is "
     "released, selecting the group's first object",
     &CheckDebugFile},
    {"anim", "<file>", "with -mesh, the animation the graphics debug mode plays on what -mesh loaded", &CheckDebugFile},
    {"state_machine", "<file>",
     "the state machine the graphics debug mode would attach; the game has no state-machine service, so it "
     "does nothing",
     &CheckDebugFile},
};
constexpr u32 kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);
static_assert(kOptionCount <= CProgramOptions::kMaxOptions);

bool IsHelp(const char* arg) {
  return sal::StrCmp(arg, "-h") == 0 || sal::StrCmp(arg, "--help") == 0 || sal::StrICmp(arg, "-help") == 0 ||
         sal::StrCmp(arg, "/?") == 0;
}

int Find(const char* name) {
  for (u32 i = 0; i < kOptionCount; ++i)
    if (sal::StrICmp(kOptions[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

// Decimal digits only, at most max.
bool ParseWhole(const char* text, u64 max, u64& out) {
  if (!text || !*text) return false;
  u64 value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + u64(*p - '0');
    if (value > max) return false;
  }
  out = value;
  return true;
}

}  // namespace

bool ParseToday(const char* text, u32& year, u32& month, u32& day, u32& hour, u32& minute) {
  const u32 length = text ? sal::StrLen(text) : 0;
  if (length != 10 && length != 16) return false;
  auto digits = [text](u32 at, u32 n, u32& out) {
    out = 0;
    for (u32 i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + u32(text[i] - '0');
    }
    return true;
  };
  if (text[4] != '-' || text[7] != '-' || !digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day)) return false;
  hour = minute = 0;
  if (length == 16 && (text[10] != 'T' || text[13] != ':' || !digits(11, 2, hour) || !digits(14, 2, minute)))
    return false;
  static const u32 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1u : 0u)) return false;
  return hour < 24 && minute < 60;
}

bool ParseFrameCount(const char* text, u64& out) {
  u64 value = 0;
  if (!ParseWhole(text, kMaxFrameCount, value) || value == 0) return false;
  out = value;
  return true;
}

bool ParseSeed(const char* text, u32& out) {
  u64 value = 0;
  if (!ParseWhole(text, 0xFFFFFFFFull, value)) return false;
  out = u32(value);
  return true;
}

const TProgramOption* GetProgramOptions(u32& count) {
  count = kOptionCount;
  return kOptions;
}

EOptionsResult CProgramOptions::Parse(int argc, const char* const* argv) {
  for (const char*& v : mValues) v = nullptr;
  mError[0] = '\0';
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg) continue;
    if (IsHelp(arg)) return kOptionsHelp;
    const int index = (arg[0] == '-' || arg[0] == '/') && arg[1] ? Find(arg + 1) : -1;
    if (index < 0) {
      sal::SPrintf(mError, s32(sizeof mError), "unknown option \"%s\"", arg);
      return kOptionsError;
    }
    const TProgramOption& option = kOptions[index];
    const char* value = "";
    if (option.argument) {
      if (i + 1 >= argc || !argv[i + 1]) {
        sal::SPrintf(mError, s32(sizeof mError), "option -%s needs a value %s", option.name, option.argument);
        return kOptionsError;
      }
      value = argv[++i];
      char reason[200];
      if (option.check && !option.check(value, reason, u32(sizeof reason))) {
        sal::SPrintf(mError, s32(sizeof mError), "bad value for -%s: %s", option.name, reason);
        return kOptionsError;
      }
    }
    mValues[index] = value;
  }
  return kOptionsRun;
}

const char* CProgramOptions::Get(const char* name) const {
  const int index = name ? Find(name) : -1;
  return index < 0 ? nullptr : mValues[index];
}

}  // namespace qoz::game
