// The stress test's rounds: 200 stress bots in one process (the release program as the stress
// process, "quillbrawler -server -cfg server/StressBots.cfg") against the room server run here, in
// this benchmark's process: the room-server host of the program's room-server mode
// (gut::CRakNetServerModule with its rooms and statistics frameworks, ExternalMsgs.cfg of data/),
// stepped every millisecond as the server process steps it. Phases are short: no lobby, loading or
// after-game wait, every bot back to the lobby after its game, one recorded game message (the
// shortest game a recording gives: 5 s).
// Goals: at least 50 matches completed a second; the room server's step (one Update: packets to the
// frameworks, their updates) at most 1 ms at the 99th percentile. A game lasts at least 5 s and a
// match takes 2 bots, so 200 bots complete at most 20 matches a second: the run reports its rate as
// a share of that bound too (matches_share_of_bound).
// Reported: matches a second (from the stress process's own figures over the measured window),
// the step's 50th and 99th percentiles and maximum in microseconds of wall time, the 99th percentile
// and maximum of the thread's own CPU time in the step (on a loaded machine the wall time also holds
// the time other processes ran), steps measured. Logging in and
// the first matches happen before the window opens.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "com/server/CRakNetServerModule.h"
#include "gut/GutModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CPath.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/net/NetUpdate.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "res/ResModule.h"

extern char** environ;

namespace {
using namespace qoz;
using TClock = std::chrono::steady_clock;

constexpr u32 kBots = 200;
constexpr auto kWarmUp = std::chrono::seconds(20);
constexpr int kWindowReports = 6;  // the stress process reports every 5 s: a 30 s window

struct TDoc {
  res::CRes res;
  resLock root;
};
bool Parse(const std::string& text, TDoc& doc) {
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::EditRes edit;
  if (!res::ParseTextToEditRes(&in, edit) || !res::EditRes::ToRes(edit, doc.res)) return false;
  doc.root = resLock(&doc.res);
  return true;
}

double ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The matches played at each of the stress process's reports so far.
std::vector<int> Reports(const std::string& output) {
  std::vector<int> out;
  const std::regex line("ServerStresserModule: running: [0-9]+ bots, ([0-9]+) matches played");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoi((*it)[1]));
  return out;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath) {
  std::vector<std::string> all = args;
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void BM_StressRounds(benchmark::State& state) {
  const std::string dir = bench::MakeScratchFolder("stress");
  qot::GetRuntimeModule();
  res::GetModule();
  gut::GetModule();
  qot::LoadModules("qot");
  qot::LoadModules("res gut");
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(QOZ_DATA_DIR));
  TDoc config, over;
  if (!Parse("{ .Port 0 .MaxMsgPorVuelta 30 .Plugings [ STATISTICS_SERVER ROOMS_SERVER ] .TimeoutBackGround 5000 "
             ".AllowedIncomingConnections 1024 .AllowedConnectionsPerAddress 0 }",
             config) ||
      !Parse("{ }", over)) {
    state.SkipWithError("the server configuration does not parse");
    return;
  }
  auto* host = new gut::CRakNetServerModule();
  host->SetConsoleFd(-1);
  host->Configure(nullptr, config.root, over.root);
  if (host->mState != gut::CRakNetServerModule::kRunning || !host->mPeer) {
    state.SkipWithError("the room server did not start");
    delete host;
    return;
  }
  const u16 port = host->mPeer->GetMyBoundAddress(0).port;

  std::ofstream(dir + "traffic.csv")
      << "Clock;;S|R;Typ;Reliable#;Frm #;PktID;EXTRA1;EXTRA2;ByteLn;ByteLn cab;Time     ;Local IP:Port;RemoteIP:Port;\n"
      << "1;;Snd;Nrm;RELIABLE_ORDERED;1;ID_USER_PACKET_GAME_MSG;;;40;49;1500;127.0.0.1:1;127.0.0.1:2;\n";
  std::ofstream(dir + "StressConf.cfg")
      << "{ .Sleep 1 .ServerStresserModule { .NumBots " << kBots
      << " .ElapsedTimeConnectingBots 5 .PercentGoBackLobby 100 "
         ".MaxFactions 2 .MinFactions 2 .MaxPlayersForFaction 1 .MinPlayersForFaction 1 "
         ".MatchFile \""
      << dir
      << "traffic.csv\" "
         ".Multiplayer [ { .type RakNet .Develop_DisableUPNP true .Develop_DisableNatTypeDetection true "
         ".Develop_ServerTable { .ServerAddr \"127.0.0.1\" .ServerPort "
      << port
      << " } } ] "
         ".TimeParams { .Lobby_Time 0 .Loading_Time 0 .GameEnded_Time 0 } } }\n";
  const std::string out = dir + "stress.txt";
  const pid_t stress = Spawn({QOZ_PROGRAM_PATH, "-server", "-cfg", "server/StressBots.cfg", "-FileServersConf",
                              dir + "StressConf.cfg"},
                             out);
  if (stress <= 0) {
    state.SkipWithError("the stress process did not start");
    delete host;
    return;
  }

  std::vector<double> steps, cpuSteps;
  steps.reserve(1 << 20);
  cpuSteps.reserve(1 << 20);
  double matchesPerSecond = 0.0;
  for (auto _ : state) {
    const TClock::time_point start = TClock::now();
    TClock::time_point looked = start;
    size_t firstReport = 0;
    int firstMatches = -1;
    bool measuring = false;
    for (;;) {
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
      const TClock::time_point a = TClock::now();
      const double cpuA = ThreadCpuMicros();
      host->Update(1);
      const double cpuB = ThreadCpuMicros();
      const TClock::time_point b = TClock::now();
      if (measuring) {
        steps.push_back(std::chrono::duration<double, std::micro>(b - a).count());
        cpuSteps.push_back(cpuB - cpuA);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The stress process's output is looked at twice a second, outside the measured step.
      if (b - looked < std::chrono::milliseconds(500)) continue;
      looked = b;
      int status = 0;
      if (waitpid(stress, &status, WNOHANG) == stress) {
        state.SkipWithError("the stress process ended early");
        break;
      }
      const std::vector<int> reports = Reports(ReadAll(out));
      if (!measuring) {
        if (TClock::now() - start < kWarmUp || reports.empty()) continue;
        measuring = true;
        firstReport = reports.size();
        firstMatches = reports.back();
        continue;
      }
      if (reports.size() >= firstReport + size_t(kWindowReports)) {
        matchesPerSecond = double(reports[firstReport + kWindowReports - 1] - firstMatches) / (5.0 * kWindowReports);
        break;
      }
    }
  }
  kill(stress, SIGTERM);
  int status = 0;
  waitpid(stress, &status, 0);
  const std::string output = ReadAll(out);
  const size_t last = output.rfind("ServerStresserModule: ended");
  if (last != std::string::npos) std::printf("%s", output.substr(last, output.find('\n', last) - last + 1).c_str());
  host->Stop();
  delete host;
  std::sort(steps.begin(), steps.end());
  std::sort(cpuSteps.begin(), cpuSteps.end());
  const auto at = [](const std::vector<double>& v, double q) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
  };
  state.counters["matches_per_s"] = matchesPerSecond;
  // Two bots a match, each game at least the recording's 5 s.
  state.counters["matches_share_of_bound"] = matchesPerSecond / (double(kBots) / 2.0 / 5.0);
  state.counters["step_p50_us"] = at(steps, 0.50);
  state.counters["step_p99_us"] = at(steps, 0.99);
  state.counters["step_max_us"] = steps.empty() ? 0.0 : steps.back();
  // The step's own work, without the time the machine gave to other processes meanwhile.
  state.counters["step_cpu_p99_us"] = at(cpuSteps, 0.99);
  state.counters["step_cpu_max_us"] = cpuSteps.empty() ? 0.0 : cpuSteps.back();
  state.counters["steps"] = double(steps.size());
  state.counters["bots"] = double(kBots);
}
BENCHMARK(BM_StressRounds)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
