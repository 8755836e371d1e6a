// The file downloader fetching a 16 MiB file from quillbrawler_services' /web/ over loopback, its
// Update called once a frame at 60 Hz as the game calls it. The frames' pacing is real (the server
// keeps sending between frames), but the time reported per iteration is the download's wall time
// from the start to the file renamed into place; the set-up (the program started, the file written)
// is not counted. Counters: MB/s over the download, the slowest Update (wall and the thread's CPU
// time), the slowest first Update that receives a download's bytes (its file is asked for then),
// how many Updates of all took over 2 ms (wall, CPU), the Updates' CPU time a MiB, the time before
// the answer's header came and the frame count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "Social/url/CURLFileServices.h"
#include "gut/CGameApp.h"
#include "gut/CSettings.h"
#include "gut/GutModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/net/NetUpdate.h"
#include "qot/sched/CScheduler.h"
#include "qot/tick/Tick.h"
#include "res/ResModule.h"
#include "sal/platform.h"

extern char** environ;

namespace {
using namespace qoz;
using NS = qot::HashStringNS;
using Clock = std::chrono::steady_clock;

constexpr size_t kFileBytes = 16u << 20;
constexpr auto kFrame = std::chrono::microseconds(16667);

std::string gScratch;
pid_t gServices = -1;
unsigned gPort = 0;
CGameApp* gApp = nullptr;

// The calling thread's CPU time: an Update's own work, apart from the time the machine's other
// processes take the core.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bench_url_download: %s\n", what);
  std::exit(1);
}

void StopServices() {
  if (gServices > 0) {
    kill(gServices, SIGTERM);
    waitpid(gServices, nullptr, 0);
    gServices = -1;
  }
  std::error_code error;
  if (!gScratch.empty()) std::filesystem::remove_all(gScratch, error);
}

void StartServices() {
  std::filesystem::create_directories(gScratch + "web");
  {
    std::ofstream out(gScratch + "web/level.bin", std::ios::binary);
    std::vector<char> bytes(kFileBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 2654435761u) >> 24);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) Fail("the 16 MiB file cannot be written");
  }
  const std::string out = gScratch + "services.txt";
  std::string db = gScratch + "services.db", root = gScratch + "web";
  std::vector<char*> argv = {const_cast<char*>(QOZ_SERVICES_PROGRAM), const_cast<char*>("--db"), db.data(),
                             const_cast<char*>("--web-root"), root.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The services stand for a web server on another machine. Our reads wake their sending threads,
  // and the system would run them on the frame's own core, which a remote server never takes: as a
  // batch process they wait for an idle core instead.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sched_param batch{};
  posix_spawnattr_setschedpolicy(&attributes, SCHED_BATCH);
  posix_spawnattr_setschedparam(&attributes, &batch);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSCHEDULER);
  const int rc = posix_spawn(&gServices, QOZ_SERVICES_PROGRAM, &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) Fail("quillbrawler_services does not start");
  std::atexit(&StopServices);
  for (int i = 0; i < 2000 && gPort == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("services http ", 0) == 0) gPort = unsigned(std::atoi(line.substr(line.find(':') + 1).c_str()));
  }
  if (gPort == 0) Fail("quillbrawler_services printed no HTTP port");
}

// The runtime as the program brings it up, and a bare application whose settings the downloader
// reads its request from; the save folder is the scratch folder's.
void SetUp() {
  gScratch = bench::MakeScratchFolder("url_download");
  StartServices();
  setenv("QOZ_SAVE_DIR", (gScratch + "save/").c_str(), 1);
  std::filesystem::create_directories(gScratch + "save");
  qot::GetRuntimeModule();
  res::GetModule();
  gut::GetModule();
  if (qot::LoadModules("qot") != 0 || qot::LoadModules("res gut") != 0) Fail("the runtime does not start");
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(gScratch.c_str()));
  {
    std::ofstream cfg(gScratch + "app.cfg");
    cfg << "{ }";
  }
  static std::string cfgPath = gScratch + "app.cfg";
  static const char* args[] = {"quillbrawler", "-cfg", cfgPath.c_str()};
  sal::SetCommandLine(3, args);
  gApp = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
  if (!gApp->Init()) Fail("the application does not start");
  gApp->AddService(cfg::CreateObject<CSettings>(0, cfg::TMemoryMonitorInfo(), nullptr, NS("CSettings"), false));
  CSettings* settings = gApp->GetService<CSettings>();
  settings->SetString(NS("HTTPGetAddress"), "127.0.0.1");
  settings->SetInt(NS("HTTPGetPort"), s32(gPort));
  settings->SetString(NS("HTTPGetServerAbsolutePath"), "/web/");
  settings->SetString(NS("HTTPGetServerFile"), "level.bin");
  settings->SetString(NS("HTTPGetDestinationFile"), "level.bin");
  settings->SetString(NS("HTTPGetTimeStamp"), "");
}
const bench::TSetUp kSetUp(&SetUp);

void BM_Download16MiBAt60Hz(benchmark::State& state) {
  social::url::CURLFileDownloader downloader(nullptr);
  if (downloader.Init() != 1) {
    state.SkipWithError("the downloader does not start");
    return;
  }
  double maxUpdateMs = 0, maxUpdateCpuMs = 0, bytes = 0, seconds = 0, waitMs = 0, waitTotal = 0;
  double firstUpdateMs = 0, cpuTotal = 0;
  u64 frames = 0, overWall = 0, overCpu = 0;
  for (auto _ : state) {
    std::filesystem::remove(gScratch + "save/level.bin");
    downloader.OnDoGetFile();
    const Clock::time_point start = Clock::now();
    Clock::time_point frame = start;
    u32 elapsed = 0;
    bool firstReceive = false;
    for (int i = 0; i < 60 * 60; ++i) {
      // The frame's other work: the engine's sockets polled, as the application does before the
      // modules' updates.
      qot::NetUpdate();
      qot::UpdateTasks();
      const bool receiving = downloader.GetState() == social::url::CURLService::kReceive;
      const Clock::time_point before = Clock::now();
      const double cpuBefore = ThreadCpuMs();
      downloader.Update(elapsed);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
      const double cpu = ThreadCpuMs() - cpuBefore;
      if (ms > maxUpdateMs) maxUpdateMs = ms;
      if (cpu > maxUpdateCpuMs) maxUpdateCpuMs = cpu;
      cpuTotal += cpu;
      if (ms > 2.0) ++overWall;
      if (cpu > 2.0) ++overCpu;
      if (receiving && !firstReceive) {
        firstReceive = true;
        if (ms > firstUpdateMs) firstUpdateMs = ms;
      }
      if (downloader.GetContentLength() < 0) waitMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      ++frames;
      if (downloader.IsDone()) break;
      frame += kFrame;
      std::this_thread::sleep_until(frame);
      elapsed = 16;
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    if (!downloader.IsDone() || downloader.IsError() || std::filesystem::file_size(gScratch + "save/level.bin") != kFileBytes) {
      const char* message = gApp->GetService<CSettings>()->GetString(NS("HTTPGet_ErrorMsg"));
      const char* text = gApp->GetService<CSettings>()->GetString(NS("HTTPGet_ErrorTxt"));
      std::fprintf(stderr, "bench_url_download: the download ended %s: %s (%s)\n",
                   downloader.IsDone() ? "in an error" : "unfinished", message ? message : "", text ? text : "");
      state.SkipWithError("the download did not end with the whole file");
      break;
    }
    bytes += double(kFileBytes);
    waitTotal += waitMs;
    seconds += took;
  }
  downloader.End();
  state.counters["MB_per_s"] = seconds > 0 ? bytes / seconds / 1e6 : 0;
  state.counters["max_update_ms"] = maxUpdateMs;
  state.counters["max_update_cpu_ms"] = maxUpdateCpuMs;
  state.counters["ms_before_answer"] = state.iterations() ? waitTotal / double(state.iterations()) : 0;
  // The slowest first receiving Update of a download, and the Updates over 2 ms of all.
  state.counters["max_first_receive_ms"] = firstUpdateMs;
  state.counters["updates_over_2ms"] = double(overWall);
  state.counters["updates_over_2ms_cpu"] = double(overCpu);
  state.counters["updates"] = double(frames);
  // The Updates' CPU time over the bytes downloaded: their cost a MiB.
  state.counters["update_cpu_ms_per_MiB"] = bytes > 0 ? cpuTotal / (bytes / double(1u << 20)) : 0;
  state.counters["frames_per_download"] = state.iterations() ? double(frames) / double(state.iterations()) : 0;
}
BENCHMARK(BM_Download16MiBAt60Hz)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
