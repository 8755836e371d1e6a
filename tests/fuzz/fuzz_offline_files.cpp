// The files of a community's offline data, read as they come from disk: the input is the content
// of the push-notification store, the offline query cache and the offline report queue in turn (its
// text form is stored as the binary file first). Each reader takes the whole file or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzResDocument.h"
#include "FuzzResRuntime.h"
#include "com/CQueryOffLine.h"
#include "com/CReportOffLine.h"
#include "com/comDocuments.h"
#include "com/comSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/IOWriter.h"

namespace {
using namespace qoz;

struct Session : com::CSession {
  comUser user;
  qot::HashStringNS GetType() const override { return qot::HashStringNS("Fuzz"); }
  comUser GetLocalUser() const override { return user; }
};

struct User : com::IUser {
  qot::HashStringNS GetId() const override { return qot::HashStringNS("p1"); }
};

struct System : com::CSystem {
  Session* session = nullptr;
  com::CSession* GetSession() const override { return session; }
};

fuzz::COneFileSystem gFiles;

bool Start() {
  // The readers look in the writable data folder: one of the fuzzer's own, answered by the input.
  setenv("QOZ_SAVE_DIR", "/tmp/qoz_fuzz_offline_files/", 1);
  if (!fuzz::StartResources(gFiles)) return false;
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath(), 20, &gFiles);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) abort();
  // A text document becomes the binary file it describes.
  res::CRes parsed;
  qot::CDynamicMemOutputStream binary;
  {
    qot::CMemInputStream in(data, u32(size));
    res::EditRes tree;
    res::IOWriter writer;
    if (res::ParseTextToEditRes(&in, tree) && res::EditRes::ToRes(tree, parsed) &&
        writer.Save(&binary, parsed, res::ECompressionType::NONE)) {
      data = binary.mData;
      size = binary.mSize;
    }
  }
  gFiles.Set(data, size);

  System* system = cfg::CreateObject<System>(0);
  const comSystem handle(system);
  system->Init(qot::HashStringNS("Fuzz"), 0, comSystem::TResultDelegate());
  system->session = cfg::CreateObject<Session>(0);
  const comSession session(system->session);
  User* user = cfg::CreateObject<User>(0);
  user->Init();
  system->session->user = comUser(user);
  handle.LoadPushNotifications();
  if (system->GetMyPushNotifications().size() > system->GetPushNotifications().size()) abort();

  com::CQueryOffLine cache;
  cache.Init(qot::HashStringNS("Fuzz"), 0);
  sal::TDateTime when;
  for (const auto* player : cache.GetPlayers())
    for (const auto* entry : player->mEntries) cache.Find(entry->mType, &entry->mParams, &when);

  com::CReportOffLine queue;
  queue.Init(qot::HashStringNS("Fuzz"), 0);
  if (queue.Load()) {
    for (const resLock* record = queue.GetPendingAtCursor(); record; record = queue.GetPendingAtCursor()) {
      qot::HashStringNS player, type;
      resLock params;
      com::ReadPendingReport(*record, &player, &type, &params);
      queue.SkipAtCursor();
    }
  }
  system->session = nullptr;
  return 0;
}
