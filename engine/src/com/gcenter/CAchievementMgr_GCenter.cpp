#include "com/gcenter/CAchievementMgr_GCenter.h"

#include "com/comNames.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "res/EType.h"

#include <cmath>

namespace qoz::com {

namespace {

using qot::HashStringConst;

HashStringConst kRequestAchievements("RequestAchievements");
HashStringConst kRequestAchievementProgress("RequestAchievementProgress");
HashStringConst kReportAchivementProgress("ReportAchivementProgress");
HashStringConst kImage("IMAGE");

const CAchievementMgr_GCenter::TNamedProcess kNames[] = {
    {&kRequestAchievements.Get(), eAchievementProcess_RequestAchievements},
    {&kRequestAchievementProgress.Get(), eAchievementProcess_RequestAchievementProgress},
    {&kReportAchivementProgress.Get(), eAchievementProcess_ReportAchivementProgress},
};
constexpr u32 kNameCount = sizeof kNames / sizeof kNames[0];

enum EOp : s32 { eOp_Descriptions = 0, eOp_Progress = 1, eOp_Report = 2 };

struct TReport {
  const char* mIdentifier;
  float mPercent;
};

bool RequestDescriptions(CGameKit& kit, const CGameKit::THandler& handler, void*) {
  return kit.LoadAchievementDescriptions(handler);
}
bool RequestProgress(CGameKit& kit, const CGameKit::THandler& handler, void*) { return kit.LoadAchievements(handler); }
bool RequestReport(CGameKit& kit, const CGameKit::THandler& handler, void* data) {
  const TReport* report = static_cast<const TReport*>(data);
  return kit.ReportAchievement(report->mIdentifier, report->mPercent, handler);
}

qot::HashStringNS Id(const resLock& item, const char* key) { return qot::HashStringNS(item.DictFind(key).AsString("")); }

}  // namespace

// ---- CAchievementMgr_GCenter ----

const CAchievementMgr_GCenter::TNamedProcess* CAchievementMgr_GCenter::GetNames(u32& count) const {
  count = kNameCount;
  return kNames;
}

CQueryExec_GCenter* CAchievementMgr_GCenter::CreateExec() {
  return cfg::CreateObject<CQueryExec_Achievement_GCenter>(0);
}

comAchievement CAchievementMgr_GCenter::FindAchievement(const qot::HashStringNS& id) const {
  for (const comAchievement& a : mAchievements)
    if (a.GetId() == id) return a;
  return comAchievement();
}

comQuery CAchievementMgr_GCenter::SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                                            const comQuery::TResultDelegate& delegate) {
  const char* log = GetLogName();
  if (mProcesses.IsBusy()) return mProcesses.Refuse(log, eQueryRefusal_Busy, name, params, delegate);
  comQuery query;
  res::CRes doc;
  if (name == kReportAchivementProgress.Get()) {
    const qot::HashStringNS player = GetGameCenterPlayerId(mSystem);
    qot::HashStringNS id;
    float progress = 0.0f;
    if (params) ReadReportProgressParams(resLock(const_cast<res::CRes*>(params)), nullptr, &id, &progress);
    if (player.IsEmpty())
      query = StartError(eAchievementProcess_ReportAchivementProgress, name, params,
                         qot::HashStringNS::Format("%s: No puedo grabar ReportAchivementProgress porque no tengo PlayerId", log),
                         delegate);
    else if (!FindAchievement(id).IsValid())
      query = StartError(eAchievementProcess_ReportAchivementProgress, name, params,
                         qot::HashStringNS::Format("%s: No puedo grabar ReportAchivementProgress %s, no existe", log, id.c_str()),
                         delegate);
    else if (WriteReportProgressParams(doc, player, id, progress))
      query = Start(eAchievementProcess_ReportAchivementProgress, name, &doc, delegate);
  } else if (name == kRequestAchievements.Get()) {
    if (WriteEmptyParams(doc)) query = Start(eAchievementProcess_RequestAchievements, name, &doc, delegate);
    // An accepted request starts from nothing, even when it fails.
    if (query.IsValid()) mAchievements.clear();
  } else if (name == kRequestAchievementProgress.Get()) {
    const qot::HashStringNS player = GetGameCenterPlayerId(mSystem);
    if (player.IsEmpty())
      query = StartError(eAchievementProcess_RequestAchievementProgress, name, params,
                         qot::HashStringNS::Format("%s: No puedo leer RequestAchievementProgress porque no tengo PlayerId", log),
                         delegate);
    else if (WriteAchievementProgressParams(doc, player))
      query = Start(eAchievementProcess_RequestAchievementProgress, name, &doc, delegate);
  } else {
    return mProcesses.Refuse(log, eQueryRefusal_Unregistered, name, params, delegate);
  }
  if (!query.IsValid()) query = mProcesses.Refuse(log, eQueryRefusal_UnknownError, name, params, delegate);
  return query;
}

void CAchievementMgr_GCenter::OnFinished(const comQuery& query) {
  if (query.GetName() != kRequestAchievements.Get() ||
      mProcesses.GetSlot().mProcess != eAchievementProcess_RequestAchievements || !query.GetResult())
    return;
  const resLock result(const_cast<res::CRes*>(query.GetResult()));
  resLock list;
  u32 count = 0;
  ReadAchievementsResult(result, &list, &count);
  if (!ReadResultRecord(result).mOk) return;
  for (u32 i = 0; i < count; ++i) {
    qot::HashStringNS id, title, image, achieved, unachieved;
    s32 points = 0;
    bool hidden = false;
    ReadAchievementDescription(list.Item(i), &id, &title, &image, &achieved, &unachieved, &points, &hidden);
    CAchievement* made = cfg::CreateObject<CAchievement>(0);
    if (!made) return;
    const comAchievement achievement(made);
    made->Init(id, title);
    made->mAchievedDesc = achieved;
    made->mUnachievedDesc = unachieved;
    made->mMaxPoints = points;
    made->mHidden = hidden;
    made->mImage = CreateGameCenterPlaceholderImage();
    mAchievements.push_back(achievement);
  }
}

// ---- CQueryExec_Achievement_GCenter ----

bool CQueryExec_Achievement_GCenter::Start(const qot::HashStringNS& name, const resLock& params) {
  const bool descriptions = name == kRequestAchievements.Get();
  const bool progress = name == kRequestAchievementProgress.Get();
  const bool report = name == kReportAchivementProgress.Get();
  if (!descriptions && !progress && !report) return false;
  if (descriptions || progress) {
    const auto added = mRoot.AddPair(names::kAchievements.Get(), res::TYPE_ARRAY);
    if (!added.ok) return false;
    (descriptions ? mDescriptions : mProgress) = added.value;
  }
  Achievement_GameCenterManager* platform = cfg::CreateObject<Achievement_GameCenterManager>(0);
  if (!platform) return false;
  TakePlatform(platform);
  if (descriptions) {
    platform->loadAchievements();
  } else if (progress) {
    platform->loadMyAchievements();
  } else {
    qot::HashStringNS id;
    float percent = 0.0f;
    ReadReportProgressParams(params, nullptr, &id, &percent);
    platform->reportAchievement(id.c_str(), percent);
  }
  return true;
}

void CQueryExec_Achievement_GCenter::End() {
  mDescriptions = res::CEditResRef();
  mProgress = res::CEditResRef();
  CQueryExec_GCenter::End();
}

// ---- Achievement_GameCenterManager ----

bool AddProgressFromAnswer(const resLock& answer, res::CEditResRef list) {
  const u32 count = GameKitArraySize(answer, "Achievements");
  for (u32 i = 0; i < count; ++i) {
    const resLock a = GameKitArrayItem(answer, "Achievements", i);
    const float percent = a.DictFind("PercentComplete").AsFloat(0.0f);
    // A percentage past every number would reach the game's progress lists as it is.
    if (!std::isfinite(percent) ||
        !AddProgressRecord(list, Id(a, "Identifier"), percent,
                           GameCenterDate(s64(a.DictFind("LastReportedDate").AsInt(0))),
                           a.DictFind("IsCompleted").AsInt(0) != 0, a.DictFind("IsHidden").AsInt(0) != 0))
      return false;
  }
  return true;
}

void Achievement_GameCenterManager::loadAchievements() {
  if (mQueryExec && !Send(eOp_Descriptions, &RequestDescriptions)) Exec()->FinishFailure();
}

void Achievement_GameCenterManager::loadMyAchievements() {
  if (mQueryExec && !Send(eOp_Progress, &RequestProgress)) Exec()->FinishFailure();
}

void Achievement_GameCenterManager::reportAchievement(const char* identifier, float percentComplete) {
  if (!mQueryExec) return;
  TReport report{identifier, percentComplete};
  // A report the platform does not take would otherwise leave the query waiting for good.
  if (!Send(eOp_Report, &RequestReport, &report)) Exec()->FinishFailure();
}

void Achievement_GameCenterManager::OnAnswer(s32 op, const TGKError& error, const resLock& answer) {
  if (!mQueryExec) return;
  if (error.IsError()) {
    Exec()->FinishFailure();
    return;
  }
  if (op == eOp_Descriptions) {
    const res::CEditResRef list = Exec()->GetDescriptionsCursor();
    const u32 count = GameKitArraySize(answer, "Descriptions");
    for (u32 i = 0; i < count; ++i) {
      const resLock d = GameKitArrayItem(answer, "Descriptions", i);
      if (!AddAchievementDescription(list, Id(d, "Identifier"), Id(d, "Title"), kImage.Get(),
                                     Id(d, "AchievedDescription"), Id(d, "UnachievedDescription"),
                                     d.DictFind("MaximumPoints").AsInt(0), d.DictFind("IsHidden").AsInt(0) != 0)) {
        Exec()->FinishFailure();
        return;
      }
    }
  } else if (op == eOp_Progress && !AddProgressFromAnswer(answer, Exec()->GetProgressCursor())) {
    Exec()->FinishFailure();
    return;
  }
  Exec()->FinishSuccess();
}

}  // namespace qoz::com
