// quillbrawler_dbg: runs one console command in a running program's debug server and prints the
// answer. It connects (the version check), asks for "Command" (and "Log" with -log), sends the
// command line as "RemoteCommand" and prints every "CommandOutput" line with its kind, and every
// log line that comes, until the answers stop.
//
//   quillbrawler_dbg -host H -port P [-secret S] [-log] <command line>
//
// With -objects, -properties or -set it asks for "Bindings" instead and works on the objects the
// program's bindings show (the panels' values, the file-system root): it lists them, lists one's
// properties ("RequestProperties"), or sets one ("DoSetProperties") and lists them again to show
// what the object holds now.
//
//   quillbrawler_dbg -host H -port P [-secret S] [-log] -objects
//   quillbrawler_dbg -host H -port P [-secret S] [-log] -properties <object>
//   quillbrawler_dbg -host H -port P [-secret S] [-log] -set <object> <property> <value>
//
// Exit status: 0 answered, 1 the connection failed or was refused, 2 bad options, 3 "Command" (or
// "Bindings") not granted, 4 no answer within 10 seconds, 5 an unknown object or property, a value
// that does not read as the property's kind, or one the object did not take.
#include <strings.h>

#include <algorithm>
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

enum EExit : int { kAnswered = 0, kNoConnection = 1, kBadOptions = 2, kNotGranted = 3, kNoAnswer = 4, kRefused = 5 };

constexpr u64 kAnswerMs = 10000;
constexpr u64 kConnectMs = 30000;
// Once an answer came, the others of the same command (one per handler) follow it at once.
constexpr u64 kQuietMs = 300;

enum class EBindings { kNone, kObjects, kProperties, kSet };

struct TOptions {
  std::string host;
  long port = -1;
  std::string secret;
  bool log = false;
  std::string line;
  EBindings bindings = EBindings::kNone;
  // -properties <object>, -set <object> <property> <value>.
  std::vector<std::string> words;
};

void Usage() {
  std::fprintf(stderr,
               "usage: quillbrawler_dbg -host H -port P [-secret S] [-log] <command line>\n"
               "       quillbrawler_dbg -host H -port P [-secret S] [-log] -objects\n"
               "       quillbrawler_dbg -host H -port P [-secret S] [-log] -properties <object>\n"
               "       quillbrawler_dbg -host H -port P [-secret S] [-log] -set <object> <property> <value>\n"
               "  runs one console command in a program's debug server (\"help\" lists them), or lists\n"
               "  the objects its bindings show, lists one's properties, or sets one (an object is named\n"
               "  by its number \"#N\" or its name as -objects lists it)\n");
}

bool ParseOptions(int argc, char** argv, TOptions& options) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-log") {
      options.log = true;
      continue;
    }
    if (arg == "-objects" || arg == "-properties" || arg == "-set") {
      const u32 count = arg == "-objects" ? 0 : arg == "-properties" ? 1 : 3;
      if (options.bindings != EBindings::kNone) {
        std::fprintf(stderr, "quillbrawler_dbg: only one of -objects, -properties and -set\n");
        return false;
      }
      if (u32(argc - i - 1) < count) {
        std::fprintf(stderr, "quillbrawler_dbg: %s needs %s\n", arg.c_str(),
                     count == 1 ? "an object" : "an object, a property and a value");
        return false;
      }
      options.bindings = count == 0 ? EBindings::kObjects : count == 1 ? EBindings::kProperties : EBindings::kSet;
      for (u32 k = 0; k < count; ++k) options.words.push_back(argv[++i]);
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
  if (options.bindings != EBindings::kNone && !options.line.empty()) {
    std::fprintf(stderr, "quillbrawler_dbg: -objects, -properties and -set take no command line\n");
    return false;
  }
  if (options.host.empty() || options.port < 0 || (options.line.empty() && options.bindings == EBindings::kNone)) {
    std::fprintf(stderr, "quillbrawler_dbg: -host, -port and a command line (or -objects, -properties, -set) are needed\n");
    return false;
  }
  return true;
}

// A received resource as a table; false when it does not read.
bool LoadTable(const resLock& root, CPropTable& out) {
  out = CPropTable();
  out.CreateBody();
  const u32 bytes = root.res ? root.res->GetApproxSize() : 0;
  return CPropTable::LoadFromResWithin(out, root, bytes) != 0;
}

struct TSession {
  std::vector<u32> results;
  const char* service = "Command";
  bool answered = false;
  bool granted = false;
  u32 outputs = 0;
  u64 lastOutput = 0;
  // The bindings: objects met so far, when the last attach came, the last properties answer.
  std::vector<dbgtool::TBoundObject> objects;
  u64 lastAttach = 0;
  s32 awaited = 0;
  u32 answers = 0;
  CPropTable properties;

  void OnResult(u32 result) { results.push_back(result); }
  void OnAnswer(qotNetConnection&, resLock& root) {
    answered = true;
    granted = dbgtool::IsGranted(root, service);
  }
  void OnAttach(qotNetConnection&, resLock& root) {
    CPropTable message;
    if (!LoadTable(root, message)) return;
    dbgtool::FindBoundObjects(message, objects);
    lastAttach = sal::GetTickMs();
  }
  void OnProperties(qotNetConnection&, resLock& root) {
    CPropTable answer;
    if (!LoadTable(root, answer)) return;
    const int* handle = answer.FindValue<int>(qot::HashStringNS("ObjPtr"));
    if (!handle || *handle != awaited) return;
    properties = answer;
    ++answers;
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

bool SendTable(CDebugMgr_NetClient& client, const char* message, CPropTable& table) {
  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  if (!CPropTable::SaveToRes(root, table, nullptr, nullptr)) return false;
  return SendResource(client, message, edit);
}

// Connects, registers the handlers (`handlers`) and subscribes the session's service (and "Log");
// kAnswered when it is granted.
template <class F>
int Subscribe(CDebugMgr_NetClient& client, TSession& session, const TOptions& options, F handlers) {
  if (!client.Init() ||
      !client.Connect(options.host.c_str(), u16(options.port),
                      CDebugMgr_NetClient::TResultDelegate(&session, &TSession::OnResult))) {
    std::fprintf(stderr, "quillbrawler_dbg: cannot connect to %s:%ld\n", options.host.c_str(), options.port);
    return kNoConnection;
  }
  client.RegisterResHandler("MsgSuscribeResponse", TResHandler(&session, &TSession::OnAnswer), nullptr);
  handlers();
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
  names.Add(res::StrData(session.service));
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
    std::fprintf(stderr, "quillbrawler_dbg: the server does not grant \"%s\" (not enabled, or a wrong secret)\n",
                 session.service);
    return kNotGranted;
  }
  return kAnswered;
}

int RunCommand(const TOptions& options) {
  res::EditRes command;
  std::string error;
  if (!dbgtool::BuildRemoteCommand(options.line, command, error)) {
    std::fprintf(stderr, "quillbrawler_dbg: %s\n", error.c_str());
    return kBadOptions;
  }
  TSession session;
  CDebugMgr_NetClient client;
  const auto handlers = [&] {
    client.RegisterResHandler("CommandOutput", TResHandler(&session, &TSession::OnOutput), nullptr);
  };
  if (const int status = Subscribe(client, session, options, handlers)) return status;

  if (!SendResource(client, "RemoteCommand", command)) return kBadOptions;
  if (!PumpUntil([&] { return session.outputs > 0; }, kAnswerMs)) {
    std::fprintf(stderr, "quillbrawler_dbg: no answer within 10 seconds (an unknown command is not answered)\n");
    return kNoAnswer;
  }
  PumpUntil([&] { return sal::GetTickMs() - session.lastOutput > kQuietMs; }, kAnswerMs);
  client.Disconnect();
  return kAnswered;
}

// Asks for the object's properties; false when no answer came.
bool AskProperties(CDebugMgr_NetClient& client, TSession& session, const dbgtool::TBoundObject& object) {
  CPropTable request = dbgtool::BuildPropertiesRequest(object);
  session.awaited = object.handle;
  const u32 before = session.answers;
  if (!SendTable(client, "RequestProperties", request)) return false;
  return PumpUntil([&] { return session.answers > before; }, kAnswerMs);
}

void PrintProperties(const dbgtool::TBoundObject& object, const std::vector<dbgtool::TPropertyLine>& lines) {
  std::printf("#%d %s: %zu %s\n", object.handle, object.name.c_str(), lines.size(),
              lines.size() == 1 ? "property" : "properties");
  for (const dbgtool::TPropertyLine& line : lines)
    std::printf("  %s (%s%s) = %s\n", line.name.c_str(), line.kind.c_str(), line.settable ? "" : ", not settable here",
                line.value.c_str());
}

int RunBindings(const TOptions& options) {
  TSession session;
  session.service = "Bindings";
  CDebugMgr_NetClient client;
  const auto handlers = [&] {
    for (const char* message : {"AttachBinding", "RefreshAttach", "SetFileSystemRoot"})
      client.RegisterResHandler(message, TResHandler(&session, &TSession::OnAttach), nullptr);
    client.RegisterResHandler("BindingProperties", TResHandler(&session, &TSession::OnProperties), nullptr);
  };
  if (const int status = Subscribe(client, session, options, handlers)) return status;
  // The server sends what it holds at once on subscribing: the root, then every attach.
  const u64 start = sal::GetTickMs();
  PumpUntil([&] {
    const u64 now = sal::GetTickMs();
    return now - start > kQuietMs && now - std::max(session.lastAttach, start) > kQuietMs;
  }, kAnswerMs);

  int status = kAnswered;
  if (options.bindings == EBindings::kObjects) {
    std::printf("%zu bound %s\n", session.objects.size(), session.objects.size() == 1 ? "object" : "objects");
    for (const dbgtool::TBoundObject& object : session.objects)
      std::printf("#%d %s\n", object.handle, object.name.c_str());
  } else {
    dbgtool::TBoundObject object;
    std::string error;
    std::vector<dbgtool::TPropertyLine> lines;
    if (!dbgtool::FindBoundObject(session.objects, options.words[0], object, error)) {
      std::fprintf(stderr, "quillbrawler_dbg: %s\n", error.c_str());
      status = kRefused;
    } else if (!AskProperties(client, session, object)) {
      std::fprintf(stderr, "quillbrawler_dbg: no properties of %s within 10 seconds\n", object.name.c_str());
      status = kNoAnswer;
    } else if (options.bindings == EBindings::kProperties) {
      dbgtool::ListProperties(session.properties, lines);
      PrintProperties(object, lines);
    } else {
      CPropTable request;
      std::string asked;
      if (!dbgtool::BuildSetRequest(object, session.properties, options.words[1], options.words[2], request, asked,
                                    error)) {
        std::fprintf(stderr, "quillbrawler_dbg: %s\n", error.c_str());
        status = kRefused;
      } else if (!SendTable(client, "DoSetProperties", request) || !AskProperties(client, session, object)) {
        std::fprintf(stderr, "quillbrawler_dbg: no properties of %s within 10 seconds after the change\n",
                     object.name.c_str());
        status = kNoAnswer;
      } else {
        dbgtool::ListProperties(session.properties, lines);
        PrintProperties(object, lines);
        for (const dbgtool::TPropertyLine& line : lines)
          if (strcasecmp(line.name.c_str(), options.words[1].c_str()) == 0 && line.value != asked) {
            std::fprintf(stderr, "quillbrawler_dbg: %s kept %s = %s (asked %s)\n", object.name.c_str(),
                         line.name.c_str(), line.value.c_str(), asked.c_str());
            status = kRefused;
          }
      }
    }
  }
  // Log lines of what the change did follow it.
  if (options.log) {
    const u64 end = sal::GetTickMs();
    PumpUntil([&] { return sal::GetTickMs() - end > kQuietMs; }, kAnswerMs);
  }
  client.Disconnect();
  return status;
}

int Run(const TOptions& options) { return options.bindings == EBindings::kNone ? RunCommand(options) : RunBindings(options); }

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
