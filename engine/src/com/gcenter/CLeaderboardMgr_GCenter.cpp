#include "com/gcenter/CLeaderboardMgr_GCenter.h"

#include "com/comNames.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "res/EType.h"
#include "res/EditRes.h"

#include <type_traits>

namespace qoz::com {

namespace {

using qot::HashStringConst;

HashStringConst kRequestConfigParams("RequestConfigParams");
HashStringConst kRequestLeaderboard("RequestLeaderboard");
HashStringConst kReportScore("ReportScore");
HashStringConst kInvalidParams("INVALID_PARAMS");

const CLeaderboardMgr_GCenter::TNamedProcess kNames[] = {
    {&kRequestConfigParams.Get(), eLeaderboardProcess_RequestConfigParams},
    {&kRequestLeaderboard.Get(), eLeaderboardProcess_RequestLeaderboard},
    {&kReportScore.Get(), eLeaderboardProcess_ReportScore},
};
constexpr u32 kNameCount = sizeof kNames / sizeof kNames[0];

enum EOp : s32 { eOp_Categories = 0, eOp_Scores = 1, eOp_Players = 2, eOp_Report = 3 };

struct TScores {
  s32 mPlayerScope, mTimeScope, mLocation, mLength;
  const char* mCategory;
};
struct TReport {
  const char* mCategory;
  s64 mValue;
};

bool RequestCategories(CGameKit& kit, const CGameKit::THandler& handler, void*) { return kit.LoadCategories(handler); }
bool RequestScores(CGameKit& kit, const CGameKit::THandler& handler, void* data) {
  const TScores* s = static_cast<const TScores*>(data);
  return kit.LoadScores(s->mPlayerScope, s->mTimeScope, s->mLocation, s->mLength, s->mCategory, handler);
}
bool RequestPlayers(CGameKit& kit, const CGameKit::THandler& handler, void* ids) {
  return kit.LoadPlayers(*static_cast<const dtl::vector<qot::HashStringCS>*>(ids), handler);
}
bool RequestReport(CGameKit& kit, const CGameKit::THandler& handler, void* data) {
  const TReport* r = static_cast<const TReport*>(data);
  return kit.ReportScore(r->mCategory, r->mValue, handler);
}

template <class THandle>
THandle FindById(const dtl::vector<THandle>& list, const qot::HashStringNS& id) {
  for (const THandle& h : list)
    if (h.GetId() == id) return h;
  return THandle();
}

template <class TRecord, class THandle>
bool Append(dtl::vector<THandle>& list, const char* id, const char* text, s32 a, s32 b = 0) {
  TRecord* made = cfg::CreateObject<TRecord>(0);
  if (!made) return false;
  const THandle handle(made);
  made->Init(qot::HashStringNS(id), qot::HashStringNS(text));
  if constexpr (std::is_same_v<TRecord, CLeaderboardRange_GCenter>) {
    made->mFirst = a;
    made->mCount = b - a + 1;
  } else if constexpr (!std::is_same_v<TRecord, CLeaderboardCategory_GCenter>) {
    made->mValue = a;
  }
  return list.push_back(handle) != nullptr;
}

}  // namespace

// ---- CLeaderboardMgr_GCenter ----

const CLeaderboardMgr_GCenter::TNamedProcess* CLeaderboardMgr_GCenter::GetNames(u32& count) const {
  count = kNameCount;
  return kNames;
}

CQueryExec_GCenter* CLeaderboardMgr_GCenter::CreateExec() {
  return cfg::CreateObject<CQueryExec_Leaderboard_GCenter>(0);
}

comLeaderboardCategory CLeaderboardMgr_GCenter::FindCategory(const qot::HashStringNS& id) const {
  return FindById(mCategories, id);
}
comLeaderboardRange CLeaderboardMgr_GCenter::FindRange(const qot::HashStringNS& id) const {
  return FindById(mRanges, id);
}
comLeaderboardTimeScope CLeaderboardMgr_GCenter::FindTimeScope(const qot::HashStringNS& id) const {
  return FindById(mTimeScopes, id);
}
comLeaderboardPlayerScope CLeaderboardMgr_GCenter::FindPlayerScope(const qot::HashStringNS& id) const {
  return FindById(mPlayerScopes, id);
}

void CLeaderboardMgr_GCenter::MakeFixedLists() {
  mCategories.clear();
  mRanges.clear();
  mTimeScopes.clear();
  mPlayerScopes.clear();
  Append<CLeaderboardRange_GCenter>(mRanges, "Range_1_100", "1-100", 1, 100);
  Append<CLeaderboardTimeScope_GCenter>(mTimeScopes, "TimeScope_AllTime", "All Time", 2);
  Append<CLeaderboardTimeScope_GCenter>(mTimeScopes, "TimeScope_Week", "Week", 1);
  Append<CLeaderboardTimeScope_GCenter>(mTimeScopes, "TimeScope_Today", "Today", 0);
  Append<CLeaderboardPlayerScope_GCenter>(mPlayerScopes, "PlayerScope_Global", "Global", 0);
  Append<CLeaderboardPlayerScope_GCenter>(mPlayerScopes, "PlayerScope_Friend_Only", "Friend Only", 1);
}

comQuery CLeaderboardMgr_GCenter::SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                                            const comQuery::TResultDelegate& delegate) {
  const char* log = GetLogName();
  if (mProcesses.IsBusy()) return mProcesses.Refuse(log, eQueryRefusal_Busy, name, params, delegate);
  const resLock given(const_cast<res::CRes*>(params));
  comQuery query;
  res::CRes doc;
  if (name == kRequestConfigParams.Get()) {
    if (WriteEmptyParams(doc)) query = Start(eLeaderboardProcess_RequestConfigParams, name, &doc, delegate);
    if (query.IsValid()) MakeFixedLists();
  } else if (name == kReportScore.Get()) {
    const qot::HashStringNS player = GetGameCenterPlayerId(mSystem);
    qot::HashStringNS category;
    dtl::vector<s64> values;
    if (params) ReadReportScoreParams(given, nullptr, &category, &values);
    const ELeaderboardMgrProcess_GCenter process = eLeaderboardProcess_ReportScore;
    if (player.IsEmpty()) {
      query = StartError(process, name, params,
                         qot::HashStringNS::Format("%s: No puedo grabar ReportScore porque no tengo PlayerId", log),
                         delegate);
    } else if (!FindCategory(category).IsValid()) {
      query = StartError(process, name, params,
                         qot::HashStringNS::Format("%s: No puedo grabar ReportScore %s, no existe", log, category.c_str()),
                         delegate);
    } else if (values.empty()) {
      // Nothing to report: refused before the platform is asked for a value that is not there.
      query = mProcesses.GenericStartProcessGenericReturnError(
          process, eSubProcess_None, name, params, Callback(), delegate, kInvalidParams.Get(),
          qot::HashStringNS::Format("%s: No puedo grabar ReportScore %s sin valores", log, category.c_str()));
    } else if (WriteReportScoreParams(doc, player, category, values)) {
      query = Start(process, name, &doc, delegate);
    }
  } else if (name == kRequestLeaderboard.Get()) {
    qot::HashStringNS category, range, timeScope, playerScope;
    if (params) ReadLeaderboardParams(given, nullptr, &category, &range, &timeScope, &playerScope);
    const char* missing = nullptr;
    const qot::HashStringNS* missingId = nullptr;
    if (!FindCategory(category).IsValid()) {
      missing = "%s: No puedo leer RequestLeaderboard la categoria %s, no existe";
      missingId = &category;
    } else if (!FindRange(range).IsValid()) {
      missing = "%s: No puedo leer RequestLeaderboard el Rango %s, no existe";
      missingId = &range;
    } else if (!FindTimeScope(timeScope).IsValid()) {
      missing = "%s: No puedo leer RequestLeaderboard el TimeScope %s, no existe";
      missingId = &timeScope;
    } else if (!FindPlayerScope(playerScope).IsValid()) {
      missing = "%s: No puedo leer RequestLeaderboard el Player Scope %s, no existe";
      missingId = &playerScope;
    }
    if (missing)
      query = StartError(eLeaderboardProcess_RequestLeaderboard, name, params,
                         qot::HashStringNS::Format(missing, log, missingId->c_str()), delegate);
    else if (WriteLeaderboardParams(doc, GetGameCenterPlayerId(mSystem), category, range, timeScope, playerScope))
      query = Start(eLeaderboardProcess_RequestLeaderboard, name, &doc, delegate);
  } else {
    return mProcesses.Refuse(log, eQueryRefusal_Unregistered, name, params, delegate);
  }
  if (!query.IsValid()) query = mProcesses.Refuse(log, eQueryRefusal_UnknownError, name, params, delegate);
  return query;
}

void CLeaderboardMgr_GCenter::OnFinished(const comQuery& query) {
  if (query.GetName() != kRequestConfigParams.Get() ||
      mProcesses.GetSlot().mProcess != eLeaderboardProcess_RequestConfigParams || !query.GetResult())
    return;
  const resLock result(const_cast<res::CRes*>(query.GetResult()));
  resLock list;
  u32 count = 0;
  ReadConfigParamsResult(result, &list, &count);
  if (!ReadResultRecord(result).mOk) return;
  for (u32 i = 0; i < count; ++i) {
    qot::HashStringNS id, text;
    ReadCategory(list.Item(i), &id, &text);
    if (!Append<CLeaderboardCategory_GCenter>(mCategories, id.c_str(), text.c_str(), 0)) return;
  }
}

// ---- CQueryExec_Leaderboard_GCenter ----

bool CQueryExec_Leaderboard_GCenter::Start(const qot::HashStringNS& name, const resLock& params) {
  mPage = false;
  mMaxRows = 0;
  mNumColumns = 0;
  mColumnTexts.clear();
  CLeaderboardMgr_GCenter* service = static_cast<CLeaderboardMgr_GCenter*>(
      static_cast<CLeaderboardMgr_GCenter::TContext*>(GetContext())->mService);
  if (name == kRequestConfigParams.Get()) {
    const auto added = mRoot.AddPair(names::kCategories.Get(), res::TYPE_ARRAY);
    if (!added.ok) return false;
    mCategories = added.value;
    Leaderboard_GameCenterManager* platform = cfg::CreateObject<Leaderboard_GameCenterManager>(0);
    if (!platform) return false;
    TakePlatform(platform);
    platform->loadCategoryTitles();
    return true;
  }
  if (name == kRequestLeaderboard.Get()) {
    mPage = true;
    const auto rows = mRoot.AddPair(names::kRows.Get(), res::TYPE_ARRAY);
    const auto own = mRoot.AddPair(names::kMyPlayerScore.Get(), res::TYPE_DICT);
    if (!rows.ok || !own.ok || !service) return false;
    mRows = rows.value;
    mOwnScore = own.value;
    qot::HashStringNS categoryId, rangeId, timeId, playerId;
    ReadLeaderboardParams(params, nullptr, &categoryId, &rangeId, &timeId, &playerId);
    const comLeaderboardCategory category = service->FindCategory(categoryId);
    const comLeaderboardRange range = service->FindRange(rangeId);
    const comLeaderboardTimeScope timeScope = service->FindTimeScope(timeId);
    const comLeaderboardPlayerScope playerScope = service->FindPlayerScope(playerId);
    if (!category.IsValid() || !range.IsValid() || !timeScope.IsValid() || !playerScope.IsValid()) return false;
    Leaderboard_GameCenterManager* platform = cfg::CreateObject<Leaderboard_GameCenterManager>(0);
    if (!platform) return false;
    TakePlatform(platform);
    const auto* r = static_cast<const CLeaderboardRange_GCenter*>(range.Get());
    platform->retrieveScores(category.Get()->IsActive() ? categoryId.c_str() : "", r->mFirst, r->mCount,
                             static_cast<const CLeaderboardTimeScope_GCenter*>(timeScope.Get())->mValue,
                             static_cast<const CLeaderboardPlayerScope_GCenter*>(playerScope.Get())->mValue);
    return true;
  }
  if (name == kReportScore.Get()) {
    qot::HashStringNS categoryId;
    dtl::vector<s64> values;
    ReadReportScoreParams(params, nullptr, &categoryId, &values);
    if (values.empty() || !service || !service->FindCategory(categoryId).IsValid()) return false;
    Leaderboard_GameCenterManager* platform = cfg::CreateObject<Leaderboard_GameCenterManager>(0);
    if (!platform) return false;
    TakePlatform(platform);
    platform->reportScore(values[0], categoryId.c_str());
    return true;
  }
  return false;
}

bool CQueryExec_Leaderboard_GCenter::WriteSuccessPayload(res::CEditResRef root) {
  if (!mPage) return true;
  if (!root.AddPair(names::kMaxRows.Get(), mMaxRows).ok || !root.AddPair(names::kNumColumns.Get(), mNumColumns).ok)
    return false;
  const auto added = root.AddPair(names::kColumnTexts.Get(), res::TYPE_ARRAY);
  if (!added.ok) return false;
  res::CEditResRef texts = added.value;
  for (const qot::HashStringNS& text : mColumnTexts)
    if (!texts.Add(text).ok) return false;
  return true;
}

void CQueryExec_Leaderboard_GCenter::WriteFailurePayload(res::CEditResRef root) {
  mCategories = mRows = mOwnScore = res::CEditResRef();
  if (!mPage) return;
  // A page that failed early says so with figures of its own, never with counters nobody set.
  mMaxRows = 0;
  mNumColumns = 0;
  mColumnTexts.clear();
  WriteSuccessPayload(root);
  root.AddPair(names::kRows.Get(), res::TYPE_ARRAY);
  root.AddPair(names::kMyPlayerScore.Get(), res::TYPE_DICT);
}

void CQueryExec_Leaderboard_GCenter::End() {
  mCategories = mRows = mOwnScore = res::CEditResRef();
  CQueryExec_GCenter::End();
}

// ---- Leaderboard_GameCenterManager ----

void Leaderboard_GameCenterManager::loadCategoryTitles() {
  if (mQueryExec && !Send(eOp_Categories, &RequestCategories)) Exec()->FinishFailure();
}

void Leaderboard_GameCenterManager::retrieveScores(const char* category, s32 location, s32 length, s32 timeScope,
                                                   s32 playerScope) {
  if (!mQueryExec) return;
  TScores scores{playerScope, timeScope, location, length, category};
  if (!Send(eOp_Scores, &RequestScores, &scores)) Exec()->FinishFailure();
}

void Leaderboard_GameCenterManager::reportScore(s64 value, const char* category) {
  if (!mQueryExec) return;
  TReport report{category, value};
  if (!Send(eOp_Report, &RequestReport, &report)) Exec()->FinishFailure();
}

void Leaderboard_GameCenterManager::LoadPlayersInfo() {
  dtl::vector<qot::HashStringCS> batch;
  for (u32 i = mNext; i < mIds.size() && batch.size() < kPlayersPerRequest; ++i) batch.push_back(mIds[i]);
  mNext += batch.size();
  if (!Send(eOp_Players, &RequestPlayers, &batch)) Exec()->FinishFailure();
}

void Leaderboard_GameCenterManager::OnAnswer(s32 op, const TGKError& error, const resLock& answer) {
  if (!mQueryExec) return;
  if (error.IsError()) {
    Exec()->FinishFailure();
    return;
  }
  if (op == eOp_Categories) {
    const res::CEditResRef list = Exec()->GetCategoriesCursor();
    const u32 ids = GameKitArraySize(answer, "Categories"), titles = GameKitArraySize(answer, "Titles");
    for (u32 i = 0; i < ids && i < titles; ++i) {
      if (!AddCategory(list, qot::HashStringNS(GameKitArrayItem(answer, "Categories", i).AsString("")),
                       qot::HashStringNS(GameKitArrayItem(answer, "Titles", i).AsString("")))) {
        Exec()->FinishFailure();
        return;
      }
    }
    Exec()->FinishSuccess();
    return;
  }
  if (op == eOp_Report) {
    Exec()->FinishSuccess();
    return;
  }
  if (op == eOp_Scores) {
    // The answer lives for this call only: the page is written once the players are known.
    res::EditRes copy(answer);
    if (!res::EditRes::ToRes(copy, mScores)) {
      Exec()->FinishFailure();
      return;
    }
    const resLock scores(&mScores);
    mIds.clear();
    mNext = 0;
    mPlayerIds.clear();
    mAliases.clear();
    mFriends.clear();
    const u32 count = GameKitArraySize(scores, "Scores");
    auto ask = [&](const char* id) {
      const qot::HashStringNS key(id);
      for (const qot::HashStringCS& known : mIds)
        if (qot::HashStringNS(known.c_str()) == key) return;
      mIds.push_back(qot::HashStringCS(id));
    };
    for (u32 i = 0; i < count; ++i) ask(GameKitArrayItem(scores, "Scores", i).DictFind("PlayerId").AsString(""));
    const resLock own = scores.DictFind("LocalPlayerScore");
    if (own.DictFind("Rank").AsInt(0) != 0) ask(own.DictFind("PlayerId").AsString(""));
    if (mIds.empty()) {
      Exec()->SetPage(0);
      Exec()->FinishSuccess();
      return;
    }
    LoadPlayersInfo();
    return;
  }
  // Players: kept by identifier, whatever order or count the platform answers with.
  const u32 count = GameKitArraySize(answer, "Players");
  for (u32 i = 0; i < count; ++i) {
    const resLock p = GameKitArrayItem(answer, "Players", i);
    mPlayerIds.push_back(qot::HashStringNS(p.DictFind("PlayerId").AsString("")));
    mAliases.push_back(qot::HashStringCS(p.DictFind("Alias").AsString("")));
    mFriends.push_back(p.DictFind("IsFriend").AsInt(0) != 0 ? 1 : 0);
  }
  if (mNext < mIds.size()) {
    LoadPlayersInfo();
    return;
  }
  WritePage();
}

void Leaderboard_GameCenterManager::WritePage() {
  const resLock scores(&mScores);
  res::EditRes emptyDict;
  res::CRes extra;
  res::EditRes::ToRes(emptyDict, extra);
  const resLock extraInfo(&extra);
  auto write = [&](res::CEditResRef row, const resLock& score) {
    const qot::HashStringNS id(score.DictFind("PlayerId").AsString(""));
    const char* nick = "";
    bool isFriend = false;
    for (u32 i = 0; i < mPlayerIds.size(); ++i)
      if (mPlayerIds[i] == id) {
        nick = mAliases[i].c_str();
        isFriend = mFriends[i] != 0;
        break;
      }
    dtl::vector<s64> values;
    dtl::vector<qot::HashStringNS> formatted;
    values.push_back(ReadDecimalId(score.DictFind("Value")));
    formatted.push_back(qot::HashStringNS(score.DictFind("FormattedValue").AsString("")));
    return WriteScoreRecord(row, res::CEditResRef(), score.DictFind("Rank").AsInt(0), id, nick, isFriend, extraInfo,
                            values, formatted, GameCenterDate(s64(score.DictFind("Date").AsInt(0))));
  };
  const resLock own = scores.DictFind("LocalPlayerScore");
  if (own.DictFind("Rank").AsInt(0) != 0 && !write(Exec()->GetOwnScoreCursor(), own)) {
    Exec()->FinishFailure();
    return;
  }
  Exec()->SetPage(scores.DictFind("MaxRange").AsInt(0));
  res::CEditResRef rows = Exec()->GetRowsCursor();
  const u32 count = GameKitArraySize(scores, "Scores");
  for (u32 i = 0; i < count; ++i) {
    const auto row = rows.Add(res::TYPE_DICT);
    if (!row.ok || !write(row.element, GameKitArrayItem(scores, "Scores", i))) {
      Exec()->FinishFailure();
      return;
    }
  }
  Exec()->FinishSuccess();
}

}  // namespace qoz::com
