// quillbrawler_dbg: runs one console command in a running program's debug server and prints the
// answer. It connects (the version check), asks for "Command" (and "Log" with -log), sends the
// command line as "RemoteCommand" and prints every "CommandOutput" line with its kind, and every
// log line that comes, until the answers stop.
//
//   quillbrawler_dbg -host H -port P [-secret S] [-log] <command line>
//
// Exit status: 0 answered, 1 the connection failed or was refused, 2 bad options, 3 "Command" not
// granted, 4 no answer within 10 seconds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DbgConsole.h"
#include "com/debug/CDebugMgr_NetClient.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/net/NetUpdate.h"
#include "qot/tick/Tick.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResModule.h"
#include "sal/clock.h"
#include "sal/platform.h"

namespace {

using namespace qoz;
using namespace qoz::qot::dbg;

enum EExit : int { kAnswered = 0, kNoConnection = 1, kBadOptions = 2, kNotGranted = 3, kNoAnswer = 4 };

constexpr u64 kAnswerMs = 10000;
constexpr u64 kConnectMs = 30000;
// Once an answer came, the others of the same command (one per handler) follow it at once.
constexpr u64 kQuietMs = 300;

struct TOptions {
  std::string host;
  long port = -1;
  std::string secret;
  bool log = false;
  std::string line;
};

void Usage() {
  std::fprintf(stderr,
               "usage: quillbrawler_dbg -host H -port P [-secret S] [-log] <command line>\n"
               "  runs one console command in a program's debug server (\"help\" lists them)\n");
}

bool ParseOptions(int argc, char** argv, TOptions& options) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-log") {
      options.log = true;
      continue;
    }
    if (arg == "-host" || arg == "-port" || arg == "-secret") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quillbrawler_dbg: %s needs a value\n", arg.c_str());
        return false;
      }
      const char* value = argv[++i];
      if (arg == "-host") {
        options.host = value;
      } else if (arg == "-secret") {
        options.secret = value;
      } else {
        char* end = nullptr;
        options.port = std::strtol(value, &end, 10);
        if (!*value || *end || options.port < 1 || options.port > 65535) {
          std::fprintf(stderr, "quillbrawler_dbg: -port %s is not a port number (1 to 65535)\n", value);
          return false;
        }
      }
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      std::fprintf(stderr, "quillbrawler_dbg: unknown option %s\n", arg.c_str());
      return false;
    }
    if (arg == "--") ++i;
    break;
  }
  for (; i < argc; ++i) options.line += (options.line.empty() ? "" : " ") + std::string(argv[i]);
  if (options.host.empty() || options.port < 0 || options.line.empty()) {
    std::fprintf(stderr, "quillbrawler_dbg: -host, -port and a command line are needed\n");
    return false;
  }
  return true;
}

struct TSession {
  std::vector<u32> results;
  bool answered = false;
  bool granted = false;
  u32 outputs = 0;
  u64 lastOutput = 0;

  void OnResult(u32 result) { results.push_back(result); }
  void OnAnswer(qotNetConnection&, resLock& root) {
    answered = true;
    granted = dbgtool::IsGranted(root, "Command");
  }
  void OnOutput(qotNetConnection&, resLock& root) {
    std::vector<dbgtool::TOutputLine> lines;
    if (!dbgtool::ReadCommandOutput(root, lines)) return;
    ++outputs;
    lastOutput = sal::GetTickMs();
    for (const dbgtool::TOutputLine& line : lines) std::printf("%s: %s\n", line.kind.c_str(), line.text.c_str());
  }
  void OnLog(qotNetConnection&, const u8* bytes, s32 size) {
    dbgtool::TLogLine line;
    if (!dbgtool::ReadLogLine(bytes, size, line)) return;
    while (!line.message.empty() && (line.message.back() == '\n' || line.message.back() == '\r'))
      line.message.pop_back();
    std::printf("log %s: %s\n", line.library.c_str(), line.message.c_str());
  }
};

// One frame of the network and the tasks.
void Step() {
  qot::NetUpdate();
  qot::UpdateTasks();
  sal::SleepMs(1);
}

template <class F>
bool PumpUntil(F done, u64 ms) {
  const u64 start = sal::GetTickMs();
  while (!done()) {
    if (sal::GetTickMs() - start > ms) return false;
    Step();
  }
  return true;
}

bool SendResource(CDebugMgr_NetClient& client, const char* message, res::EditRes& edit) {
  res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  if (!resource) return false;
  resource->AddRef();
  const bool ok = res::EditRes::ToRes(edit, *resource);
  if (ok) client.SendResToAll(client.GetMsgDescRes(message), *resource, 0);
  resource->ReleaseRef();
  return ok;
}

int Run(const TOptions& options) {
  res::EditRes command;
  std::string error;
  if (!dbgtool::BuildRemoteCommand(options.line, command, error)) {
    std::fprintf(stderr, "quillbrawler_dbg: %s\n", error.c_str());
    return kBadOptions;
  }
  TSession session;
  CDebugMgr_NetClient client;
  if (!client.Init() ||
      !client.Connect(options.host.c_str(), u16(options.port),
                      CDebugMgr_NetClient::TResultDelegate(&session, &TSession::OnResult))) {
    std::fprintf(stderr, "quillbrawler_dbg: cannot connect to %s:%ld\n", options.host.c_str(), options.port);
    return kNoConnection;
  }
  client.RegisterResHandler("MsgSuscribeResponse", TResHandler(&session, &TSession::OnAnswer), nullptr);
  client.RegisterResHandler("CommandOutput", TResHandler(&session, &TSession::OnOutput), nullptr);
  if (options.log) client.RegisterRawHandler("LogLine", TRawHandler(&session, &TSession::OnLog), nullptr);

  if (!PumpUntil([&] { return !session.results.empty(); }, kConnectMs) ||
      session.results[0] != CDebugMgr_NetClient::eConnected) {
    const u32 result = session.results.empty() ? CDebugMgr_NetClient::eCouldNotConnect : session.results[0];
    std::fprintf(stderr, "quillbrawler_dbg: %s:%ld: %s\n", options.host.c_str(), options.port,
                 result == CDebugMgr_NetClient::eOtherVersion ? "the server speaks another version"
                 : result == CDebugMgr_NetClient::eLost       ? "the connection was lost"
                                                              : "the connection could not be made");
    return kNoConnection;
  }

  res::EditRes subscribe;
  res::CEditResRef root = subscribe.GetRoot();
  res::CEditResRef names = subscribe.NewCell(res::TYPE_ARRAY);
  names.Add(res::StrData("Command"));
  if (options.log) names.Add(res::StrData("Log"));
  root.AddPairCell(qot::HashStringNS("Services"), names);
  if (!options.secret.empty()) root.AddPair(qot::HashStringNS("Secret"), res::StrData(options.secret.c_str()));
  if (!SendResource(client, "MsgSuscribe", subscribe)) return kNoConnection;
  const size_t results = session.results.size();
  if (!PumpUntil([&] { return session.answered || session.results.size() > results; }, kAnswerMs)) {
    std::fprintf(stderr, "quillbrawler_dbg: no answer to the subscription within 10 seconds\n");
    return kNoAnswer;
  }
  if (!session.answered) {
    std::fprintf(stderr, "quillbrawler_dbg: the connection was closed\n");
    return kNoConnection;
  }
  if (!session.granted) {
    std::fprintf(stderr, "quillbrawler_dbg: the server does not grant \"Command\" (not enabled, or a wrong secret)\n");
    return kNotGranted;
  }

  if (!SendResource(client, "RemoteCommand", command)) return kBadOptions;
  if (!PumpUntil([&] { return session.outputs > 0; }, kAnswerMs)) {
    std::fprintf(stderr, "quillbrawler_dbg: no answer within 10 seconds (an unknown command is not answered)\n");
    return kNoAnswer;
  }
  PumpUntil([&] { return sal::GetTickMs() - session.lastOutput > kQuietMs; }, kAnswerMs);
  client.Disconnect();
  return kAnswered;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (argc > 1 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
    Usage();
    return 0;
  }
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return kBadOptions;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  sal::SetCommandLine(1, argv);
  qot::GetRuntimeModule();
  res::GetModule();
  if (qot::LoadModules("qot") != 0 || qot::LoadModules("res") != 0) {
    std::fprintf(stderr, "quillbrawler_dbg: the runtime did not start\n");
    return kNoConnection;
  }
  const int status = Run(options);
  qot::UnloadAllModules();
  return status;
}
