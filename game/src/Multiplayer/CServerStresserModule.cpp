#include "Multiplayer/CServerStresserModule.h"

#include <cstdio>
#include <cstring>

#include "com/comPlayerInfo.h"
#include "com/kit/RakNetEnvironment.h"
#include "com/server/ServerLog.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "qot/io/CFileId.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/random.h"
#include "qot/sched/CScheduler.h"
#include "qot/streams/IInputStream.h"
#include "res/EType.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::gut {
namespace {
using NS = qot::HashStringNS;
using TInfoGameMsg = CStresserBot::TInfoGameMsg;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// One cell without its blanks; false when it does not fit.
bool Cell(const char* begin, const char* end, char (&out)[stress_traffic::kMaxCell + 1]) {
  u32 n = 0;
  for (const char* p = begin; p < end; ++p) {
    if (IsBlank(*p)) continue;
    if (n == stress_traffic::kMaxCell) return false;
    out[n++] = *p;
  }
  out[n] = '\0';
  return true;
}

// The cell of a column: the text between the column's ";" and the next one (the line's last cell,
// with no ";" after it, is not read). False when the line has no such cell or it does not fit.
bool ColumnCell(const char* line, const char* end, u32 column, char (&out)[stress_traffic::kMaxCell + 1]) {
  const char* begin = line;
  for (u32 c = 0; c < column; ++c) {
    const char* semi = static_cast<const char*>(std::memchr(begin, ';', size_t(end - begin)));
    if (!semi) return false;
    begin = semi + 1;
  }
  const char* semi = static_cast<const char*>(std::memchr(begin, ';', size_t(end - begin)));
  if (!semi) return false;
  return Cell(begin, semi, out);
}

// A decimal integer as atoi reads it (blanks, a sign, digits), held to +-2^60 so that the difference
// of two such values still fits in 64 bits; false without a digit.
bool Integer(const char* text, s64& value) {
  constexpr u64 kLimit = u64(1) << 60;
  while (IsBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (*text < '0' || *text > '9') return false;
  u64 v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (v == kLimit) continue;
    v = v * 10 + u64(*text - '0');
    if (v > kLimit) v = kLimit;
  }
  value = negative ? -s64(v) : s64(v);
  return true;
}

}  // namespace

namespace stress_traffic {

u32 Read(const char* text, u32 length, dtl::vector<TInfoGameMsg>& out) {
  out.clear();
  if (!text || !length) return 0;
  const char* end = text + length;
  const char* headerEnd = static_cast<const char*>(std::memchr(text, '\n', length));
  if (!headerEnd || u32(headerEnd - text) > kMaxLine) return 0;
  // Column indices by name; a name the header lacks reads the first cell.
  const char* names[4] = {"S|R", "PktID", "ByteLn", "Time"};
  u32 columns[4] = {0, 0, 0, 0};
  bool found[4] = {false, false, false, false};
  {
    const char* begin = text;
    u32 index = 0;
    for (;;) {
      const char* semi = static_cast<const char*>(std::memchr(begin, ';', size_t(headerEnd - begin)));
      if (!semi) break;
      char cell[kMaxCell + 1];
      if (Cell(begin, semi, cell))
        for (u32 k = 0; k < 4; ++k)
          if (!found[k] && sal::StrICmp(cell, names[k]) == 0) {
            found[k] = true;
            columns[k] = index;
          }
      begin = semi + 1;
      ++index;
    }
  }
  bool haveBase = false;
  s64 base = 0;
  s32 sequence = kFirstSequence;
  for (const char* line = headerEnd + 1; line < end && out.size() < kMaxRecords;) {
    const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
    // A last line without its end is still being written.
    if (!lineEnd) break;
    const char* next = lineEnd + 1;
    if (u32(lineEnd - line) > kMaxLine) {
      line = next;
      continue;
    }
    char sr[kMaxCell + 1], id[kMaxCell + 1], bytes[kMaxCell + 1], time[kMaxCell + 1];
    s64 when = 0, size = 0;
    const bool parsed = ColumnCell(line, lineEnd, columns[0], sr) && ColumnCell(line, lineEnd, columns[1], id) &&
                        ColumnCell(line, lineEnd, columns[2], bytes) && ColumnCell(line, lineEnd, columns[3], time);
    line = next;
    if (!parsed || sal::StrICmp(id, "ID_USER_PACKET_GAME_MSG") != 0 || sal::StrICmp(sr, "Snd") != 0) continue;
    if (!Integer(time, when)) when = 0;
    if (!Integer(bytes, size)) size = 0;
    if (size < 0 || size > 0x7FFFFFFF) continue;
    if (!haveBase) {
      haveBase = true;
      base = when;
    }
    const s64 offset = when - base;
    if (offset < 0 || offset > kMaxOffsetMs) continue;
    TInfoGameMsg record;
    record.mTime = offset;
    record.mSize = s32(size);
    record.mSequence = sequence++;
    out.push_back(record);
  }
  return out.size();
}

}  // namespace stress_traffic

CServerStresserModule::CServerStresserModule() {
  mCreationTime = s64(sal::GetTimeMs());
  mMatch.CreateBody();
}

CServerStresserModule::~CServerStresserModule() { Stop(); }

void CServerStresserModule::Configure(qot::IModule* module, const resLock& config, const resLock& configOverride) {
  mModule = module;
  ReadConfig(config);
  ReadConfig(configOverride);
  Start();
}

void CServerStresserModule::ReadConfig(const resLock& tree) {
  if (!tree.IsValid()) return;
  if (const resLock file = tree.DictFind("MatchFile"); file.IsValid()) {
    // The name is a format without arguments: "%%" is a "%", and any other conversion stays as it is
    // written (there is nothing to convert).
    const char* in = file.AsString("");
    u32 n = 0;
    for (; *in && n + 1 < sizeof mTrafficFile; ++in) {
      if (in[0] == '%' && in[1] == '%') ++in;
      mTrafficFile[n++] = *in;
    }
    mTrafficFile[n] = '\0';
  }
  const auto uint = [&](const char* key, u32& value) { value = tree.DictFind(key).AsUInt(value); };
  uint("LogLevel", mLogLevel);
  uint("NumBots", mNumBots);
  if (const resLock dev = tree.DictFind("SubEnviromentDev"); dev.IsValid())
    com::kit::RakNetEnvironment::SetDevSuffix(dev.AsString(""));
  if (const resLock local = tree.DictFind("SubEnviromentLocal"); local.IsValid())
    com::kit::RakNetEnvironment::SetLocalSuffix(local.AsString(""));
  uint("PercentGoBackLobby", mPercentGoBackLobby);
  uint("ProbabilidadServidorAbandonaPartidaEnLobby", mServerLeavesInLobby);
  uint("ProbabilidadServidorAbandonaPartidaEnGame", mServerLeavesInGame);
  uint("ProbabilidadClienteAbandonaPartidaEnLobby", mClientLeavesInLobby);
  uint("ProbabilidadClienteAbandonaPartidaEnGame", mClientLeavesInGame);
  uint("ElapsedTimeConnectingBots", mElapsedTimeConnectingBots);
  uint("TrazasTime", mTrazasTime);
  if (const resLock seed = tree.DictFind("Seed"); seed.IsValid()) {
    mSeed = seed.AsUInt(0);
    mSeeded = true;
  }
  const auto count = [&](const char* key, u16 (*get)(const CPropTable&), void (*set)(CPropTable&, u16)) {
    const u16 current = get(mMatch);
    set(mMatch, u16(tree.DictFind(key).AsUInt(current) & 0xFFFF));
  };
  count("MaxFactions", &comTableInfo::GetMaxFactions, &comTableInfo::SetMaxFactions);
  count("MinFactions", &comTableInfo::GetMinFactions, &comTableInfo::SetMinFactions);
  count("MaxPlayersForFaction", &comTableInfo::GetMaxPlayersForFaction, &comTableInfo::SetMaxPlayersForFaction);
  count("MinPlayersForFaction", &comTableInfo::GetMinPlayersForFaction, &comTableInfo::SetMinPlayersForFaction);
  if (const resLock name = tree.DictFind("GameName"); name.IsValid()) comTableInfo::SetGameName(mMatch, name.AsId(NS()));
  if (const resLock mode = tree.DictFind("GameMode"); mode.IsValid()) comTableInfo::SetGameMode(mMatch, mode.AsId(NS()));
  const resLock list = tree.DictFind("Multiplayer");
  for (u32 i = 0; !mMultiplayer && list.GetType() == res::TYPE_ARRAY && i < list.GetSize(); ++i) {
    const resLock entry = list.Item(i);
    const NS type = entry.DictFind("type").AsId(NS());
    if (type.IsEmpty() || !comMultiplayer::IsAvailable(type)) continue;
    mMultiplayer = cfg::CreateObject<TMultiplayerInfo>(0);
    if (!mMultiplayer) break;
    mMultiplayer->mType = type;
    mMultiplayer->mConfig = entry;
  }
  if (const resLock times = tree.DictFind("TimeParams"); times.GetType() == res::TYPE_DICT) mTimeParams = times;
}

s32 CServerStresserModule::Start() {
  for (auto& row : mCells)
    for (auto& cell : row) cell[0] = '\0';
  mColumnCount = 0;
  mRowCount = 1;
  for (u32& counter : mEvents) counter = 0;
  mMatchesPlayed = 0;
  // The bots draw from the runtime's generator: a seed makes their choices repeat.
  if (mSeeded) qot::SeedRandom(mSeed);
  if (const CGameApp* app = CGameApp::GetInstance()) {
    const resLock section = app->GetConfigRoot().DictFind("Multiplayer");
    if (section.GetType() == res::TYPE_DICT) {
      comTableInfo::SetGameMode(mMatch, section.DictFind("GameMode").AsId(NS()));
      comTableInfo::SetGameName(mMatch, section.DictFind("GameName").AsId(NS()));
    }
  }
  LoadTraffic();
  DestroyBots();
  // Bots without a back end that can play would only fail: none start.
  if (!mMultiplayer) {
    gut::ServerErrorf(
                 "ServerStresserModule: no \"Multiplayer\" entry names a multiplayer back end of this program that is "
                 "available: no bot is started\n");
    return 1;
  }
  u32 bots = mNumBots;
  if (bots > kMaxBots) {
    gut::ServerErrorf("ServerStresserModule: %u bots asked, %u started (the most one process runs)\n", bots, kMaxBots);
    bots = kMaxBots;
  }
  u32 offset = 0;
  for (u32 i = 0; i < bots; ++i) {
    CPropTable player;
    player.CreateBody();
    char name[32];
    sal::SPrintf(name, s32(sizeof name), "StresserBot%u", i);
    comPlayerInfo::SetPlayerName(player, HashStringCS(name));
    comPlayerInfo::SetFaction(player, 0);
    comTableInfo::SetQuickMatchFilter(player, 1200, 1200);
    CStresserBot* bot = cfg::CreateObject<CStresserBot>(
        0, cfg::TMemoryMonitorInfo(), static_cast<const TMultiplayerInfo*>(mMultiplayer), mTimeParams, mMatch, player,
        CStresserBot::TEventCallback(this, &CServerStresserModule::OnEvent), &mTraffic);
    if (!bot) break;
    bot->Setup(mPercentGoBackLobby, offset, mServerLeavesInLobby, mServerLeavesInGame, mClientLeavesInLobby,
               mClientLeavesInGame);
    bot->SetMatchCallback(dtl::delegate<void()>(this, &CServerStresserModule::OnMatchEnded));
    // Held at the largest start rather than wrapping round to an early one.
    offset = offset > 0xFFFFFFFFu - mElapsedTimeConnectingBots ? 0xFFFFFFFFu : offset + mElapsedTimeConnectingBots;
    mBots.push_back(bot);
  }
  // Once a frame, between the back ends' own updates: a driver that caught up on a slow frame step by
  // step would time its bots out before their back ends ever ran.
  if (mProcess < 0)
    mProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CServerStresserModule::OnStep),
                                     qot::time::EProcessKind_PerFrame, 0, 0);
  if (mProcess < 0) gut::ServerErrorf("ServerStresserModule: the bots' step could not be scheduled\n");
  mLastReport = sal::GetTimeMs();
  gut::ServerPrintf("ServerStresserModule: %u bots through \"%s\", %u recorded game messages, one bot every %u ms\n",
              mBots.size(), mMultiplayer->mType.c_str(), mTraffic.size(), mElapsedTimeConnectingBots);
  std::fflush(stdout);
  return 1;
}

void CServerStresserModule::LoadTraffic() {
  mTraffic.clear();
  if (!mTrafficFile[0]) return;
  const qot::io::CFileId id(mTrafficFile);
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  if (!files || !files->Exists(id)) {
    gut::ServerErrorf("ServerStresserModule: no traffic file \"%s\": the bots play without recorded messages\n",
                 mTrafficFile);
    return;
  }
  qot::IInputStream* stream = files->OpenRead(id);
  if (!stream) {
    gut::ServerErrorf("ServerStresserModule: the traffic file \"%s\" could not be read\n", mTrafficFile);
    return;
  }
  dtl::vector<char> text;
  char chunk[16384];
  bool tooLong = false;
  for (u32 n; (n = stream->Read(chunk, sizeof chunk)) > 0;) {
    if (text.size() + n > stress_traffic::kMaxFileBytes) {
      tooLong = true;
      break;
    }
    text.insert(text.end(), chunk, chunk + n);
  }
  files->CloseRead(stream);
  if (tooLong)
    gut::ServerErrorf("ServerStresserModule: the traffic file \"%s\" is read up to its first %u bytes\n", mTrafficFile,
                 stress_traffic::kMaxFileBytes);
  stress_traffic::Read(text.data(), text.size(), mTraffic);
}

void CServerStresserModule::OnEvent(u32 index, const HashStringCS& who) {
  if (index < kMaxEvents) ++mEvents[index];
  if (mLogLevel > 0) gut::ServerPrintf("ServerStresserModule: event %u (%s)\n", index, who.c_str());
}

void CServerStresserModule::Update() {
  // By index: a bot never adds or removes bots.
  for (u32 i = 0; i < mBots.size(); ++i) mBots[i]->Tick();
  const u64 now = sal::GetTimeMs();
  if (now - mLastReport >= kReportEveryMs) {
    mLastReport = now;
    PrintFigures("running");
  }
}

void CServerStresserModule::PrintFigures(const char* when) const {
  gut::ServerPrintf("ServerStresserModule: %s: %u bots, %u matches played, events 6: %u, 8: %u\n", when, mBots.size(),
              mMatchesPlayed, mEvents[CStresserBot::kEventFailure], mEvents[CStresserBot::kEventConnection]);
  std::fflush(stdout);
}

void CServerStresserModule::DestroyBots() {
  while (!mBots.empty()) {
    CStresserBot* bot = mBots.front();
    mBots.erase(mBots.begin());
    cfg::DestroyObject(0, bot);
  }
}

void CServerStresserModule::Stop() {
  if (mProcess >= 0) qot::time::RemoveProcess(mProcess);
  mProcess = -1;
  DestroyBots();
  if (mMultiplayer) cfg::DestroyObject(0, mMultiplayer);
  mMultiplayer = nullptr;
}

// ---- the table provider ----

void CServerStresserModule::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  query->mKey = description.Item(1u).AsId(NS());
  const s64 index = description.Item(2u).AsInt(0);
  query->mData = uintptr_t(index < 0 || index > 0x7FFFFFFF ? -1 : index);
}

float CServerStresserModule::GetFloat(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (key == NS("NumBots")) return float(mBots.size());
  if (key == NS("Rows")) return float(mRowCount);
  if (key == NS("Columns")) return float(mColumnCount);
  if (key == NS("titlerows")) return 1.0f;
  if (key == NS("columnwidth")) return s32(intptr_t(query.mData)) == 0 ? 50.0f : 20.0f;
  return 0.0f;
}

const char* CServerStresserModule::GetString(const gui::CGameDataQuery& query) {
  if (query.mKey == NS("columnwidth")) return "columnwidth";
  if (query.mKey == NS("cell")) return GetCell(s32(intptr_t(query.mData)));
  return "";
}

const char* CServerStresserModule::GetCell(s32 index) const {
  // Without columns there is no cell to divide the index into.
  if (index < 0 || mColumnCount == 0) return "";
  const u32 row = u32(index) / mColumnCount, column = u32(index) % mColumnCount;
  return row < kRows ? mCells[row][column] : "";
}

void CServerStresserModule::SetCell(u32 row, u32 column, const char* text) {
  if (row >= kRows || column >= kColumns) return;
  sal::SPrintf(mCells[row][column], s32(kCellChars), "%s", text ? text : "");
}

// ---- the engine module ----

namespace {

class CServerStresserEngineModule final : public IServerModule {
 public:
  const char* GetName() override { return "ServerStresserModule"; }
  int Init() override {
    if (!mObject) mObject = cfg::CreateObject<CServerStresserModule>(0);
    return 0;
  }
  int Shutdown() override {
    if (mObject) {
      mObject->PrintFigures("ended");
      cfg::DestroyObject(0, mObject);
      mObject = nullptr;
    }
    return 0;
  }
  void Configure(const resLock& config, const resLock& configOverride) override {
    if (mObject) mObject->Configure(this, config, configOverride);
  }
  CServerStresserModule* mObject = nullptr;
};

CServerStresserEngineModule& EngineModule() {
  static CServerStresserEngineModule sModule;
  return sModule;
}

}  // namespace

IServerModule* GetServerStresserModule() { return &EngineModule(); }
CServerStresserModule* GetServerStresser() { return EngineModule().mObject; }
void RegisterServerStresserModule() { GetServerStresserModule(); }

}  // namespace qoz::gut
