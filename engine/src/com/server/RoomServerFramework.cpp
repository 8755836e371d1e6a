#include "com/server/RoomServerFramework.h"

#include <cstdio>
#include <cstring>

#include "com/kit/RakNetEnvironment.h"
#include "com/server/CRakNetServerModule.h"
#include "com/server/CloudServerFramework.h"
#include "com/server/ServerLog.h"
#include "com/server/StatisticsServerFramework.h"
#include "qot/io/CFileId.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "sal/crt.h"
#include "sal/paths.h"

namespace qoz::gut {
namespace {

using com::kit::RakString;

// At most max characters of a cell's text.
RakString Cut(const resLock& cell, u32 max) {
  const char* text = cell.AsString("");
  if (!text) text = "";
  const u32 length = sal::StrLen(text);
  return RakString(text, length < max ? length : max);
}

// The report the rooms write for a console command.
struct TReportBuffer final : com::kit::IRoomsReportOutput {
  dtl::vector<char> text;
  void Write(const char* bytes, u32 length) override {
    for (u32 i = 0; i < length; ++i) text.push_back(bytes[i]);
  }
};

// Appends " part" (or "part" at the start) while it fits; false once something did not.
struct TLine {
  char* out;
  u32 capacity;
  u32 length = 0;
  bool fits = true;
  void Add(const char* a, const char* b = "", const char* c = "") {
    const char* parts[] = {length ? " " : "", a, b, c};
    for (const char* p : parts) {
      const u32 n = sal::StrLen(p);
      if (length + n + 1 > capacity) {
        fits = false;
        return;
      }
      for (u32 i = 0; i < n; ++i) out[length++] = p[i];
      out[length] = '\0';
    }
  }
};

}  // namespace

bool BuildMailCommand(const char* host, const char* user, const char* password, const char* origen, const char* subject,
                      const char* body, const char* destination, const char* attachment, bool withPassword, char* out,
                      u32 capacity) {
  if (!out || capacity == 0) return false;
  out[0] = '\0';
  if (!destination || !*destination) return false;
  char environment[4096];
  com::kit::RakNetEnvironment::Expand("$ENVIROMENT$ ", environment, sizeof environment);
  const u32 length = sal::StrLen(environment);
  if (length) environment[length - 1] = '\0';
  TLine line{out, capacity};
  line.Add("mailsend1.16.exe");
  line.Add("-smtp ", host ? host : "");
  line.Add("-user ", user ? user : "");
  line.Add("-pass ", withPassword ? (password ? password : "") : "***");
  line.Add("-from ", origen ? origen : "");
  line.Add("-t ", destination);
  char subjectText[4352];
  sal::SPrintf(subjectText, s32(sizeof subjectText), "-sub \"%s: %s\"", environment, subject ? subject : "");
  line.Add(subjectText);
  line.Add("-auth-login");
  line.Add("-M \"", body ? body : "", "\"");
  if (attachment && *attachment) line.Add("-attach \"", attachment, "\"");
  return line.fits;
}

RoomServerFramework::RoomServerFramework() = default;

RoomServerFramework::~RoomServerFramework() { Shutdown(mPeer); }

void RoomServerFramework::Init(com::kit::RakPeer* peer, CRakNetServerModule* host) {
  SampleFramework::Init(peer, host);
  if (mUnsupported) return;
  mReloadTimeOut.Start(kReloadMs, kReloadChecks);
  mPlugin = cfg::CreateObject<com::kit::RoomsPlugin>(0, cfg::TMemoryMonitorInfo());
  if (!mPlugin) return;
  mPlugin->AddRoomsCallback(this);
  if (peer) peer->AttachPlugin(mPlugin);
  mPlugin->SetBackgroundTimeout(host ? host->mTimeoutBackGround : 5000);
  mProfanityFilter.AddWord("Crapola");
  mPlugin->SetProfanityFilter(&mProfanityFilter);
  mPlugin->SetMaxPartyMembers(host ? host->mMaxMembersPerParty : 4);
  LoadExternalMsgs();
  if (host && host->mStatisticsServer) {
    host->mStatisticsServer->SetIntColumn("rooms", 0);
    host->mStatisticsServer->SetIntColumn("conexionbyplayers", 0);
    host->mStatisticsServer->SetIntColumn("playersplaying", 0);
  }
}

void RoomServerFramework::Shutdown(com::kit::RakPeer* peer) {
  if (!mPlugin) return;
  mPlugin->RemoveRoomsCallback(this);
  if (peer) peer->DetachPlugin(mPlugin);
  cfg::DestroyObject(0, mPlugin);
  mPlugin = nullptr;
}

void RoomServerFramework::Update(com::kit::RakPeer*) {
  if (!mPlugin || !mReloadTimeOut.HasExpired()) return;
  LoadExternalMsgs();
  mReloadTimeOut.Restart();
}

void RoomServerFramework::LoadExternalMsgs() {
  if (!mPlugin) return;
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  const qot::io::CFileId id(kExternalMsgsFile);
  qot::TDateTime stamp;
  const bool exists = files->GetFileDate(id, &stamp);
  if (exists == mHaveStamp && (!exists || stamp == mStamp)) return;
  mPlugin->ClearLoginMessages();
  mPlugin->ClearInformationMessages();
  qot::IInputStream* stream = files->OpenRead(id);
  if (!stream) return;
  res::EditRes edit;
  res::CRes parsed;
  const bool good = res::ParseTextToEditRes(stream, edit) && res::EditRes::ToRes(edit, parsed);
  files->CloseRead(stream);
  const resLock root(&parsed);
  if (!good || !ApplyExternalMsgs(root))
    ServerErrorf(
                 "RoomServer: \"%s\" is not a dictionary in the resource text syntax; its messages are cleared\n",
                 kExternalMsgsFile);
  else
    ServerPrintf("RoomServer: \"%s\" read: %u games, login mode %d\n", kExternalMsgsFile,
                mHost ? mHost->mGames.size() : 0u, mPlugin->GetLoginMode());
  mStamp = stamp;
  mHaveStamp = exists;
}

bool RoomServerFramework::ApplyExternalMsgs(const resLock& root) {
  if (!mPlugin || root.GetType() != res::TYPE_DICT) return false;
  const resLock games = root.DictFind("Games");
  const u32 gameCount = games.GetType() == res::TYPE_ARRAY ? games.GetSize() : 0;
  for (u32 i = 0; i < gameCount && i < kMaxGames; ++i) {
    const resLock entry = games.Item(i);
    const qot::HashStringNS name = entry.DictFind("Name").AsId(qot::HashStringNS());
    if (name.IsEmpty()) continue;
    CRakNetServerModule::TGames* game = nullptr;
    bool known = true;
    if (mHost) {
      for (CRakNetServerModule::TGames& g : mHost->mGames)
        if (g.Name == name) game = &g;
      if (!game) {
        CRakNetServerModule::TGames added;
        added.Name = name;
        mHost->mGames.push_back(added);
        game = &mHost->mGames.back();
        known = false;
      }
    }
    const resLock filter = entry.DictFind("QuickMatchFilter");
    if (!filter.IsValid() || !game) continue;
    const resLock ranges = filter.DictFind("Ranges");
    if (ranges.IsValid()) {
      game->Ranges.clear();
      for (u32 r = 0; ranges.GetType() == res::TYPE_ARRAY && r < ranges.GetSize() && r < kMaxRanges; ++r) {
        com::kit::TQuickMatchRange range;
        range.minimumRoomCount = ranges.Item(r).Item(0u).AsInt(0);
        range.spread = ranges.Item(r).Item(1u).AsInt(0);
        game->Ranges.push_back(range);
      }
    }
    game->AutoCalculateQuickMatchFilter = filter.DictFind("AutoCalculateQuickMatchFilter").AsBool(false);
    game->BeforeTrysGoIntoAny = filter.DictFind("BeforeTrysGoIntoAny").AsBool(false);
    game->Value = filter.DictFind("Value").AsInt(0);
    game->Porcentaje = filter.DictFind("Porcentaje").AsInt(0);
    game->Trys = filter.DictFind("Trys").AsInt(0);
    char upper[256];
    sal::SPrintf(upper, s32(sizeof upper), "%.255s", name.c_str());
    sal::StrUpr(upper);
    com::kit::QuickMatchSettings settings;
    settings.AutoCalculateQuickMatchFilter = game->AutoCalculateQuickMatchFilter;
    settings.BeforeTrysGoIntoAny = game->BeforeTrysGoIntoAny;
    settings.Value = game->Value;
    settings.Porcentaje = game->Porcentaje;
    settings.Trys = game->Trys;
    if (!known) mPlugin->roomsContainer.AddTitle(upper, &settings, &game->Ranges);
    else mPlugin->roomsContainer.ReplaceTitleSettings(upper, &settings, &game->Ranges);
  }
  const resLock login = root.DictFind("WhenMakeLogin");
  if (login.IsValid()) {
    mPlugin->SetLoginMode(login.DictFind("UserCanMakeLogin").AsUInt(1) != 0 ? 1 : 2);
    const resLock messages = login.DictFind("Msg");
    for (u32 i = 0; messages.GetType() == res::TYPE_ARRAY && i < messages.GetSize() && i < kMaxMessages; ++i)
      mPlugin->AddLoginMessage(Cut(messages.Item(i).DictFind("Languaje"), kMaxMessageText).C_String(),
                               Cut(messages.Item(i).DictFind("Text"), kMaxMessageText).C_String());
  }
  const resLock now = root.DictFind("SendThisMsgNow").DictFind("Msg");
  u32 sent = 0;
  for (u32 i = 0; now.GetType() == res::TYPE_ARRAY && i < now.GetSize() && i < kMaxMessages; ++i, ++sent)
    mPlugin->AddInformationMessage(Cut(now.Item(i).DictFind("Languaje"), kMaxMessageText).C_String(),
                                   Cut(now.Item(i).DictFind("Text"), kMaxMessageText).C_String());
  if (sent) mPlugin->SendInformationMessages();
  return true;
}

void RoomServerFramework::SendEloReport(const char* text) {
  if (!mPlugin || !text) return;
  TReportBuffer report;
  mPlugin->Report(text, &report);
  // The report ends its text with a terminator: that alone is no report.
  while (!report.text.empty() && report.text.back() == '\0') report.text.pop_back();
  if (report.text.empty() || sal::StrICmp(text, "RoomElo", 7) != 0 || sal::StrLen(text) < 9) return;
  const char* destination = text + 7;
  if (!mPeer) return;
  const com::kit::SystemAddress external = mPeer->GetMyBoundAddress(0);
  if (!external.IsAssigned()) return;
  char addressText[32];
  const u32 a = external.address;
  sal::SPrintf(addressText, s32(sizeof addressText), "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
               a & 0xFF);

  char path[1024];
  const qot::io::CFileId name = qot::io::MakeInstanceFileId(qot::io::CFileId(kEloReportFile));
  const char* fileName = name.GetFullPath();
  sal::SPrintf(path, s32(sizeof path), "%s%s", sal::GetSavePath(), fileName ? fileName : kEloReportFile);
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  const qot::io::CFileId file(path);
  qot::IOutputStream* stream = files->OpenWrite(file, 2);
  if (!stream) {
    ServerErrorf("RoomServer: the Elo report \"%s\" could not be written\n", path);
    return;
  }
  stream->Write(report.text.data(), report.text.size());
  files->CloseWrite(stream);

  char subject[256];
  sal::SPrintf(subject, s32(sizeof subject), "Room Elo Info Server %s: %d.", addressText, s32(external.port));
  const CRakNetServerModule::TMailSettings none;
  const CRakNetServerModule::TMailSettings& mail = mHost ? mHost->mMail : none;
  // The command the mail tool would take is released unrun; the copy that may be printed carries no
  // password.
  char command[sizeof mLastMailCommand];
  BuildMailCommand(mail.host, mail.user, mail.password, mail.origen, subject, "Look Attached File", destination, path,
                   true, command, sizeof command);
  sal::MemSet(command, 0, sizeof command);
  BuildMailCommand(mail.host, mail.user, mail.password, mail.origen, subject, "Look Attached File", destination, path,
                   false, mLastMailCommand, sizeof mLastMailCommand);
  ServerPrintf("RoomServer: Elo report written to \"%s\"; mail command (not run): %s\n", path, mLastMailCommand);
}

void RoomServerFramework::ProcessCommand(const char* text) { SendEloReport(text); }

void RoomServerFramework::DescribeWait(char* out, u32 size) const {
  u64 members = 0, pairs = 0;
  if (mPlugin) mPlugin->roomsContainer.GetMemberStatistics(&members, &pairs);
  sal::SPrintf(out, s32(size), "%llu players in rooms", static_cast<unsigned long long>(members));
}

bool RoomServerFramework::CanClose() {
  if (!mPlugin) return true;
  u64 members = 0, pairs = 0;
  mPlugin->roomsContainer.GetMemberStatistics(&members, &pairs);
  return members == 0;
}

void RoomServerFramework::UsersChanged_Callback() {
  if (mHost && mHost->mCloudServer) mHost->mCloudServer->PublishCounts(mPeer);
}

void RoomServerFramework::RoomsChanged_Callback() {
  if (mPlugin && mHost && mHost->mStatisticsServer)
    mHost->mStatisticsServer->SetIntColumn("rooms", s64(mPlugin->roomsContainer.GetTotalRooms()));
}

void RoomServerFramework::PlayersChanged_Callback() {
  if (!mPlugin || !mHost || !mHost->mStatisticsServer) return;
  u64 members = 0, pairs = 0;
  mPlugin->roomsContainer.GetMemberStatistics(&members, &pairs);
  mHost->mStatisticsServer->SetIntColumn("conexionbyplayers", s64(pairs));
  mHost->mStatisticsServer->SetIntColumn("playersplaying", s64(members));
}

}  // namespace qoz::gut
