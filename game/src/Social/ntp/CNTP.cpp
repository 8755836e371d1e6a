#include "Social/ntp/CNTP.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CHelper.h"
#include "gut/CGameStates.h"
#include "qot/io/CFileId.h"
#include "qot/mem/CreateObjects.h"
#include "qot/network.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/StrData.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "sal/crt.h"
#include "sal/net/resolver.h"
#include "sal/net/socket.h"
#include "sal/ports.h"

namespace qoz::social::ntp {

namespace {

using TName = CNTP::TName;

CNTP* gInstance = nullptr;

const qot::HashStringConst kSection("NTPServersByContinent");
const qot::HashStringConst kVersion("Version");
const qot::HashStringConst kVersionValue("1.1");
const qot::HashStringConst kActionWhenReady("ActionWhenReady");

// In the order of the continent numbers the draws use (and the backup is written in).
const char* const kContinentKeys[CNTP::kContinentCount] = {"Africa", "Asia", "Europe", "NAmerica", "Oceania", "SAmerica"};
// The public pool's zones, used when a continent (or every one) has no server of its own.
const char* const kPoolHosts[CNTP::kContinentCount] = {"africa.pool.ntp.org",  "asia.pool.ntp.org",
                                                       "europe.pool.ntp.org",  "north-america.pool.ntp.org",
                                                       "oceania.pool.ntp.org", "south-america.pool.ntp.org"};
constexpr const char* kCountryPoolHost = "es.pool.ntp.org";
// Seconds from 1900-01-01 to 1970-01-01, taken away modulo 2^32.
constexpr u32 kToUnix = 2085978496u;

TName ReadName(const resLock& cell) {
  if (cell.GetType() == res::TYPE_ID) return cell.AsId(TName());
  if (cell.GetType() == res::TYPE_STRING) {
    const char* text = cell.AsString(nullptr);
    if (text && sal::StrLen(text) <= 255) return TName(text);
  }
  return TName();
}

bool IsCellArray(const resLock& cell) { return cell.GetType() == res::TYPE_ARRAY && cell.GetElemSize() == 0; }

resFileId BackupFile() { return resFileId(qot::io::MakeInstanceFileId(qot::io::CFileId(CNTP::kBackupFile))); }

}  // namespace

CNTP* CNTP::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CNTP>(0);
  return gInstance;
}

bool CNTP::Exists() { return gInstance != nullptr; }

void CNTP::Shutdown() {
  CNTP* client = gInstance;
  if (!client) return;
  client->SaveBackup();
  gInstance = nullptr;
  cfg::DestroyObject(0, client);
}

CNTP::~CNTP() {
  CloseSocket();
  if (mLookup) sal::LookupCancel(mLookup);
}

void CNTP::BuildRequest(u8 out[kPacketBytes]) {
  sal::MemSet(out, 0, kPacketBytes);
  out[0] = 0x08;
}

bool CNTP::ReadAnswer(const u8* data, u32 size, s32& unixTime) {
  if (!data || size < kPacketBytes) return false;
  const u32 mode = data[0] & 7u;
  const u32 stratum = data[1];
  if (mode != 4 || stratum < 1 || stratum > 15) return false;
  const u32 seconds = (u32(data[40]) << 24) | (u32(data[41]) << 16) | (u32(data[42]) << 8) | u32(data[43]);
  const u32 fraction = (u32(data[44]) << 24) | (u32(data[45]) << 16) | (u32(data[46]) << 8) | u32(data[47]);
  if (seconds == 0 && fraction == 0) return false;
  unixTime = s32(seconds + kToUnix);
  return true;
}

void CNTP::LoadConfiguration(const char* fileName) {
  char path[512];
  const s32 n = sal::SPrintf(path, s32(sizeof path), "data/qzb/%s", fileName ? fileName : "");
  res::CRes document;
  if (n <= 0 || n >= s32(sizeof path) || !CHelper::LoadResFile(resFileId(path), document)) {
    LoadBackup();
    return;
  }
  LoadConfiguration(resLock(&document));
}

bool CNTP::LoadConfiguration(const resLock& root) {
  const resLock section = root.DictFind(kSection.Get());
  if (section.GetType() != res::TYPE_DICT) return false;
  mActionWhenReady = ReadName(section.DictFind(kActionWhenReady.Get()));
  // Beyond the pairs: the servers' port (123 unless the document names another).
  const resLock port = section.DictFind("Port");
  if ((port.GetType() == res::TYPE_UINT || port.GetType() == res::TYPE_INT) && port.AsInt(0) > 0 && port.AsInt(0) <= 65535)
    mPort = u16(port.AsInt(0));
  mPort = u16(sal::OverridePort(sal::kTimeServerPortVariable, mPort));
  for (u32 c = 0; c < kContinentCount; ++c)
    if (!section.DictFind(kContinentKeys[c]).IsValid()) return false;
  for (u32 c = 0; c < kContinentCount; ++c) {
    const resLock list = section.DictFind(kContinentKeys[c]);
    const u32 count = IsCellArray(list) ? list.GetSize() : 0;
    if (count == 0 || count % 2 != 0) continue;
    for (u32 i = 0; i + 1 < count && mServers[c].size() < kMaxServers; i += 2) {
      TServer server;
      server.mKey = ReadName(list.Item(i));
      server.mHost = ReadName(list.Item(i + 1));
      mServers[c].push_back(server);
    }
  }
  LoadBackup();
  return true;
}

bool CNTP::SaveBackup() const {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  bool ok = root.SetType(res::TYPE_DICT);
  res::EditResRef::CAddPairResult section = ok ? root.AddPair(kSection.Get(), res::TYPE_DICT) : res::EditResRef::CAddPairResult();
  ok = section.ok && section.value.AddPair(kVersion.Get(), kVersionValue.Get()).ok;
  for (u32 c = 0; ok && c < kContinentCount; ++c) {
    res::EditResRef::CAddPairResult list = section.value.AddPair(TName(kContinentKeys[c]), res::TYPE_ARRAY);
    ok = list.ok;
    for (const TServer& server : mServers[c]) {
      if (!ok || server.mAddresses.empty()) continue;
      res::EditResRef::CAddResult element = list.value.Add(res::TYPE_ARRAY);
      ok = element.ok && element.element.Add(server.mKey).ok;
      for (const TText& address : server.mAddresses)
        ok = ok && element.element.Add(res::StrData(address.c_str(), address.size())).ok;
    }
  }
  res::CRes flat;
  ok = ok && res::EditRes::ToRes(tree, flat) && res::SaveResFile(BackupFile(), flat, res::ECompressionType::NONE);
  if (!ok) std::fprintf(stderr, "NTP: %s could not be written\n", kBackupFile);
  return ok;
}

void CNTP::LoadBackup() {
  res::CRes backup;
  if (!CHelper::LoadResFile(BackupFile(), backup)) return;
  if (!MergeBackup(resLock(&backup))) std::fprintf(stderr, "NTP: %s is not a backup of version 1.1: ignored\n", kBackupFile);
}

bool CNTP::MergeBackup(const resLock& root) {
  const resLock section = root.DictFind(kSection.Get());
  if (section.GetType() != res::TYPE_DICT || ReadName(section.DictFind(kVersion.Get())) != kVersionValue.Get()) return false;
  for (u32 c = 0; c < kContinentCount; ++c)
    if (!section.DictFind(kContinentKeys[c]).IsValid()) return false;
  for (u32 c = 0; c < kContinentCount; ++c) {
    const resLock list = section.DictFind(kContinentKeys[c]);
    const u32 count = IsCellArray(list) ? list.GetSize() : 0;
    for (u32 i = 0; i < count; ++i) {
      const resLock element = list.Item(i);
      const u32 items = IsCellArray(element) ? element.GetSize() : 0;
      if (items < 2) continue;
      const TName key = ReadName(element.Item(0));
      if (key.IsEmpty()) continue;
      for (TServer& server : mServers[c]) {
        if (server.mKey != key) continue;
        for (u32 k = 1; k < items && server.mAddresses.size() < kMaxAddresses; ++k) {
          const resLock cell = element.Item(k);
          const char* text = cell.GetType() == res::TYPE_STRING ? cell.AsString(nullptr) : nullptr;
          // Only dotted IPv4 addresses: the request is sent to what is read here.
          if (text && sal::StrLen(text) <= 15 && sal::ParseIPv4(text, nullptr)) server.mAddresses.push_back(TText(text));
        }
      }
    }
  }
  return true;
}

u32 CNTP::Next() {
  // xorshift32: repeatable from the seed, never 0.
  u32 x = mRandom;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  mRandom = x;
  return x;
}

CNTP::TServer* CNTP::PickServer(TText& host) {
  bool any = false;
  for (const auto& list : mServers) any = any || !list.empty();
  if (!any) {
    host = kCountryPoolHost;
    return nullptr;
  }
  u32 continent = 0;
  do continent = Next() % kContinentCount;
  while (mServers[continent].empty());
  return PickServerOfContinent(host, continent);
}

CNTP::TServer* CNTP::PickServerOfContinent(TText& host, u32 continent) {
  if (continent >= kContinentCount) return nullptr;
  if (mServers[continent].empty()) {
    host = kPoolHosts[continent];
    return nullptr;
  }
  const u32 i = Next() % mServers[continent].size();
  host = mServers[continent][i].mHost.c_str();
  mChosenContinent = s32(continent);
  mChosenIndex = s32(i);
  return &mServers[continent][i];
}

bool CNTP::OpenSocket() {
  CloseSocket();
  mSocket = sal::SockOpen(sal::SOCKET_KIND_UDP);
  if (mSocket < 0) return false;
  if (!sal::SetNonBlocking(mSocket, true)) {
    CloseSocket();
    return false;
  }
  return true;
}

void CNTP::CloseSocket() {
  if (mSocket >= 0) sal::SockClose(mSocket);
  mSocket = -1;
}

bool CNTP::SendToAddress(const char* address) {
  u32 ip = 0;
  if (mSocket < 0 || !sal::ParseIPv4(address, &ip)) return false;
  u8 packet[kPacketBytes];
  BuildRequest(packet);
  if (sal::SockSendTo(mSocket, packet, s32(kPacketBytes), ip, sal::HostToNet16(mPort)) < s32(kPacketBytes)) return false;
  mAskedAddress = ip;
  return true;
}

bool CNTP::ResolveAndSend(const char* host) {
  // One lookup at a time; its answer serves the pass that finds it done.
  u32 address = 0;
  if (sal::ParseIPv4(host, &address)) {
    mLookup = 0;
  } else if (!mLookup) {
    mLookup = sal::LookupStart(host);
    mLookupHost = host;
    return false;
  } else {
    const int state = sal::LookupPoll(mLookup, &address);
    if (state == sal::LOOKUP_PENDING) return false;
    const bool sameHost = sal::StrCmp(mLookupHost.c_str(), host) == 0;
    mLookup = 0;
    if (state != sal::LOOKUP_DONE) return false;
    // The answer names the host looked up; another host drawn since then starts its own lookup.
    if (!sameHost) return false;
  }
  char text[16];
  sal::FormatIPv4(address, text, s32(sizeof text));
  if (!SendToAddress(text)) return false;
  if (mChosenContinent >= 0) {
    TServer& server = mServers[mChosenContinent][u32(mChosenIndex)];
    bool known = false;
    for (const TText& cached : server.mAddresses) known = known || sal::StrCmp(cached.c_str(), text) == 0;
    if (!known && server.mAddresses.size() < kMaxAddresses) server.mAddresses.push_back(TText(text));
  }
  return true;
}

void CNTP::Update(u32 elapsed) {
  if (mDelay != 0) {
    mDelay = elapsed >= mDelay ? 0 : mDelay - elapsed;
    return;
  }
  if (!mRequested || !(mProbe ? mProbe() : IsNetworkAvailable())) return;
  switch (mStep) {
    case 0:
      if (!OpenSocket()) {
        mDelay = kRetryMs;
        return;
      }
      mStep = 1;
      mChosenContinent = mChosenIndex = -1;
      return;
    case 1: {
      TText host;
      mChosenContinent = mChosenIndex = -1;
      TServer* server = PickServer(host);
      if (server && !server->mAddresses.empty()) {
        if (SendToAddress(server->mAddresses[0].c_str())) {
          mStep = 2;
          mDelay = kRetryMs;
        } else {
          // An address the request cannot go to is forgotten; the next pass draws again.
          server->mAddresses.erase(server->mAddresses.begin());
        }
        return;
      }
      if (ResolveAndSend(host.c_str())) {
        mStep = 2;
        mDelay = kRetryMs;
      } else {
        mStep = 0;
        mDelay = kRetryMs;
        CloseSocket();
      }
      return;
    }
    case 2: {
      static u8 sAnswer[4096];
      u32 from = 0;
      u16 port = 0;
      s32 time = -1;
      // Datagrams from anyone else are read and dropped; the first from the server decides.
      for (u32 tries = 0; tries < 64; ++tries) {
        const int n = sal::SockRecvFrom(mSocket, sAnswer, s32(sizeof sAnswer), &from, &port);
        if (n < 0) break;
        if (from != mAskedAddress || port != sal::HostToNet16(mPort)) continue;
        if (ReadAnswer(sAnswer, u32(n), time)) {
          mTime = time;
          mStep = 3;
          char text[16];
          sal::FormatIPv4(from, text, s32(sizeof text));
          std::fprintf(stderr, "NTP: the time is %d (from %s:%u)\n", time, text, unsigned(mPort));
        }
        break;
      }
      if (mStep != 3) {
        mDelay = kRetryMs;
        mStep = 0;
        CloseSocket();
      }
      return;
    }
    case 3:
      CloseSocket();
      if (!mActionWhenReady.IsEmpty())
        if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(mActionWhenReady);
      mRequested = false;
      mDelay = kRetryMs;
      mStep = 0;
      return;
    default:
      mStep = 0;
      return;
  }
}

}  // namespace qoz::social::ntp
