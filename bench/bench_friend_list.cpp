// The Facebook publisher's friend list from quillbrawler_services' social network over loopback.
// - BM_FriendList5000: a 5,000-row friends query with presence, from the request to the list in the
//   publisher (the answer read, bounded and every row added); the time per iteration is that wall
//   time. The player's login and the seeding are set-up, not counted.
// - BM_FriendPictures500: the same query with pictures for a list of 500 friends with pictures, run
//   at 60 Hz as the game runs it; the time per iteration is from the request to the last picture in
//   the caches folder, and "max_frame_ms" is the longest a frame's network work took (the frame
//   budget is 20 ms).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "BenchMain.h"
#include "Social/PlayerPhotos.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "Social/facebook/CFacebookPublisherInternal.h"
#include "Social/facebook/SocialSdk.h"
#include "gut/GutModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/net/NetUpdate.h"
#include "qot/tick/Tick.h"
#include "res/ResModule.h"
#include "res/resLock.h"
#include "support/ServicesProcess.h"

namespace {
using namespace qoz;
using Clock = std::chrono::steady_clock;
using social::facebook::CFacebookPublisher;

std::string gScratch;
test::TServicesProcess* gServices = nullptr;

// The calling thread's CPU time: a frame's own work, apart from the time other processes take the core.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bench_friend_list: %s\n", what);
  std::exit(1);
}

void StopServices() {
  if (gServices) gServices->Stop();
  std::error_code error;
  if (!gScratch.empty()) std::filesystem::remove_all(gScratch, error);
}

std::string Picture(u8 shade) {
  social::photos::TImage image;
  image.mWidth = image.mHeight = 32;
  for (u32 i = 0; i < 32 * 32; ++i)
    image.mPixels.push_back(shade), image.mPixels.push_back(u8(i)), image.mPixels.push_back(u8(255 - shade)),
        image.mPixels.push_back(255);
  dtl::vector<u8> png;
  if (!social::photos::EncodePng(image, png)) Fail("no picture could be made");
  std::string out(4 * ((png.size() + 2) / 3) + 1, '\0');
  out.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), png.data(), int(png.size()))));
  return out;
}

// The player "1" with 5,000 friends "100000".."104999", and the player "2" with 500 friends with
// pictures "200000".."200499".
void Seed() {
  const char* presences[] = {"active", "idle", "offline", "error"};
  for (int block = 0; block < 2; ++block) {
    const int first = block == 0 ? 100000 : 200000, count = block == 0 ? 5000 : 500;
    std::string accounts = R"({"accounts": [{"id": ")" + std::to_string(block + 1) + R"(", "name": "Player"})";
    std::string pairs = R"({"pairs": [)";
    for (int i = 0; i < count; ++i) {
      const std::string id = std::to_string(first + i);
      accounts += R"(,{"id": ")" + id + R"(", "name": "Friend )" + id + R"(", "presence": ")" + presences[i % 4] + "\"";
      if (block == 1) accounts += R"(, "picture": ")" + Picture(u8(i)) + "\"";
      accounts += "}";
      pairs += std::string(i ? "," : "") + "[\"" + std::to_string(block + 1) + "\",\"" + id + "\"]";
    }
    accounts += "]}";
    pairs += "]}";
    if (gServices->Call("POST", "/admin/social/accounts", accounts).find("\"ok\"") == std::string::npos ||
        gServices->Call("POST", "/admin/social/friends", pairs).find("\"ok\"") == std::string::npos)
      Fail("the social network cannot be seeded");
  }
}

void SetUp() {
  gScratch = bench::MakeScratchFolder("friend_list");
  setenv("QOZ_SERVICES", QOZ_SERVICES_PROGRAM, 1);
  setenv("QOZ_SAVE_DIR", (gScratch + "save/").c_str(), 1);
  setenv("QOZ_CACHE_DIR", (gScratch + "cache/").c_str(), 1);
  std::filesystem::create_directories(gScratch + "save");
  std::filesystem::create_directories(gScratch + "cache");
  static test::TServicesProcess services;
  gServices = &services;
  services.db = gScratch + "services.db";
  services.out = gScratch + "services.txt";
  if (!services.Start(0)) Fail("quillbrawler_services does not start");
  std::atexit(&StopServices);
  qot::GetRuntimeModule();
  res::GetModule();
  gut::GetModule();
  if (qot::LoadModules("qot") != 0 || qot::LoadModules("res gut") != 0) Fail("the runtime does not start");
  qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(gScratch.c_str()));
  Seed();
  social::sdk::CSdk::Get()->SetBaseURL(("http://127.0.0.1:" + std::to_string(services.port) + "/social").c_str());
}
const bench::TSetUp kSetUp(&SetUp);

void Pump() {
  qot::NetUpdate();
  qot::UpdateTasks();
}

// The player logged in through the SDK back end (the login is set-up).
CFacebookPublisher* LoggedIn(const char* account) {
  CFacebookPublisher::DestroyInstance();
  social::sdk::CSdk::ClearCache();
  gServices->Call("POST", "/admin/social/login", std::string(R"({"account": ")") + account + "\"}");
  CFacebookPublisher* publisher = CFacebookPublisher::GetInstance();
  publisher->LoadConfiguration(resLock());
  publisher->mAppId = "4242";
  publisher->Connect();
  for (int i = 0; i < 20000 && !publisher->IsLoggedIn(); ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!publisher->IsLoggedIn()) Fail("the player does not log in");
  return publisher;
}

void BM_FriendList5000(benchmark::State& state) {
  CFacebookPublisher* publisher = LoggedIn("1");
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    publisher->RequestFriends(true, false);
    while (publisher->GetBackEnd()->GetCurrentTask() != CFacebookPublisher::kTaskNone) {
      Pump();
      if (Clock::now() - start > std::chrono::seconds(30)) break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (publisher->GetFriendList().size() != 5000) {
      state.SkipWithError("the list does not hold the 5,000 friends");
      break;
    }
  }
}
BENCHMARK(BM_FriendList5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FriendPictures500(benchmark::State& state) {
  CFacebookPublisher* publisher = LoggedIn("2");
  double maxFrameMs = 0, maxFrameCpuMs = 0;
  u64 frames = 0, overBudget = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(gScratch + "cache");
    std::filesystem::create_directories(gScratch + "cache");
    const Clock::time_point start = Clock::now();
    Clock::time_point frame = start;
    publisher->RequestFriends(true, true);
    social::sdk::CSdk* client = social::sdk::CSdk::Get();
    for (int i = 0; i < 60 * 120; ++i) {
      const Clock::time_point before = Clock::now();
      const double cpuBefore = ThreadCpuMs();
      Pump();
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
      const double cpu = ThreadCpuMs() - cpuBefore;
      if (ms > maxFrameMs) maxFrameMs = ms;
      if (cpu > maxFrameCpuMs) maxFrameCpuMs = cpu;
      ++frames;
      if (ms > 20) ++overBudget;
      if (publisher->GetBackEnd()->GetCurrentTask() == CFacebookPublisher::kTaskNone &&
          client->GetRequestsInFlight() == 0 && client->GetPicturesWaiting() == 0)
        break;
      frame += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(frame);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    u32 stored = 0;
    for (const auto& entry : std::filesystem::directory_iterator(gScratch + "cache")) stored += entry.is_regular_file();
    if (publisher->GetFriendList().size() != 500 || stored != 500) {
      state.SkipWithError("the 500 pictures are not all in the caches folder");
      break;
    }
  }
  state.counters["max_frame_ms"] = maxFrameMs;
  state.counters["max_frame_cpu_ms"] = maxFrameCpuMs;
  state.counters["frames_over_20ms"] = double(overBudget);
  state.counters["frames"] = double(frames);
}
BENCHMARK(BM_FriendPictures500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
