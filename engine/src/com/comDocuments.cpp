#include "com/comDocuments.h"

#include "com/comNames.h"
#include "qot/streams/CMemInputStream.h"
#include "res/EditRes.h"
#include "res/EType.h"
#include "res/ParseText.h"
#include "res/StrData.h"
#include "sal/crt.h"

namespace qoz::com {

// Local to this file: the header spells the names out.
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

namespace {

using res::CEditResRef;
namespace n = names;

template <class TFill>
bool Build(res::CRes& out, TFill fill) {
  res::EditRes edit;
  CEditResRef root = edit.GetRoot();
  return !root.IsEmpty() && fill(root) && res::EditRes::ToRes(edit, out);
}

bool Text(CEditResRef dict, const NS& key, const char* text) {
  return dict.AddPair(key, res::StrData(text ? text : "")).ok;
}
bool Id(CEditResRef dict, const NS& key, const NS& id) { return dict.AddPair(key, id).ok; }
bool Int(CEditResRef dict, const NS& key, s32 value) { return dict.AddPair(key, value).ok; }
bool IdIfAny(CEditResRef dict, const NS& key, const NS& id) { return id.IsEmpty() || Id(dict, key, id); }
bool CopyIfValid(CEditResRef dict, const NS& key, const resLock& tree) {
  return !tree.IsValid() || dict.AddPair(key, tree).ok;
}
CEditResRef NewContainer(CEditResRef dict, const NS& key, res::EType type) {
  const auto added = dict.AddPair(key, type);
  return added.ok ? added.value : CEditResRef();
}
CEditResRef NewRecord(CEditResRef array) {
  if (array.IsEmpty() || array.GetType() != res::TYPE_ARRAY) return CEditResRef();
  const auto added = array.Add(res::TYPE_DICT);
  return added.ok ? added.element : CEditResRef();
}

// Parsed "Data" text: kept only when the whole text parses.
bool ParsedData(CEditResRef dict, const char* text) {
  if (!text) return true;
  qot::CMemInputStream stream(text, u32(sal::StrLen(text)));
  res::EditRes parsed;
  if (!res::ParseTextToEditRes(&stream, parsed)) return true;
  res::CRes flat;
  if (!res::EditRes::ToRes(parsed, flat)) return true;
  return dict.AddPair(n::kData.Get(), resLock(&flat)).ok;
}

void ReadId(const resLock& doc, const NS& key, NS* out) {
  if (out) *out = doc.DictFind(key).AsId(NS());
}
void ReadCase(const resLock& doc, const NS& key, CS* out) {
  if (!out) return;
  const char* text = doc.DictFind(key).AsString(nullptr);
  *out = text ? CS(text) : CS();
}
// Only when present: absent keys leave the caller's value.
void ReadIdIfAny(const resLock& doc, const NS& key, NS* out) {
  const resLock cell = doc.DictFind(key);
  if (out && cell.IsValid()) *out = cell.AsId(*out);
}
void ReadArray(const resLock& doc, const NS& key, resLock* array, u32* count) {
  resLock cell = doc.DictFind(key);
  if (cell.GetType() != res::TYPE_ARRAY) cell = resLock();
  if (array) *array = cell;
  if (count) *count = cell.GetSize();
}
bool IsNumber(const resLock& cell) {
  const u32 type = cell.GetType();
  return type == res::TYPE_INT || type == res::TYPE_UINT || type == res::TYPE_FLOAT;
}
s32 ReadInt(const resLock& doc, const NS& key, s32 def) {
  const resLock cell = doc.DictFind(key);
  return IsNumber(cell) ? cell.AsInt(def) : def;
}
float ReadFloat(const resLock& doc, const NS& key, float def) {
  const resLock cell = doc.DictFind(key);
  return IsNumber(cell) ? cell.AsFloat(def) : def;
}

NS DateId(const sal::TDateTime& date) { return DecimalId(s64(date.ToSeconds())); }
sal::TDateTime ReadDate(const resLock& cell) {
  const s64 seconds = ReadDecimalId(cell);
  sal::TDateTime date;
  date.FromSeconds(seconds > 0 ? u64(seconds) : 0);
  return date;
}

}  // namespace

// ---- decimal ids ----

NS DecimalId(s64 value) {
  char text[64];
  sal::SPrintf(text, s32(sizeof text), "%lld", static_cast<long long>(value));
  return NS(text);
}

s64 ReadDecimalId(const resLock& cell) {
  const u32 type = cell.GetType();
  if (type != res::TYPE_ID && type != res::TYPE_STRING) return 0;
  const char* text = cell.AsString(nullptr);
  return text ? sal::AtoI64(text) : 0;
}

// ---- result record ----

bool WriteResultRecord(CEditResRef dict, bool ok, const NS& code, const NS& message) {
  bool written = Int(dict, n::kResponse.Get(), ok ? 1 : 0);
  if (!code.IsEmpty()) written = Id(dict, n::kMsgError.Get(), code) && written;
  if (!message.IsEmpty()) written = Id(dict, n::kMsgDeveloperError.Get(), message) && written;
  return written;
}

bool WriteResultRecord(CEditResRef dict, const TResultRecord& record) {
  return WriteResultRecord(dict, record.mOk, record.mError, record.mDeveloper);
}

TResultRecord ReadResultRecord(const resLock& doc) {
  TResultRecord record;
  record.mOk = ReadInt(doc, n::kResponse.Get(), 0) != 0;
  ReadId(doc, n::kMsgError.Get(), &record.mError);
  ReadId(doc, n::kMsgDeveloperError.Get(), &record.mDeveloper);
  return record;
}

bool MakeResultDocument(res::CRes& out, const TResultRecord& record) {
  return Build(out, [&](CEditResRef root) { return WriteResultRecord(root, record); });
}

bool ReplaceResultTexts(res::CRes& out, const resLock& doc, const NS* code, const NS* developer) {
  if (doc.GetType() != res::TYPE_DICT) return false;
  res::EditRes edit(doc);
  CEditResRef root = edit.GetRoot();
  if (root.IsEmpty() || root.GetType() != res::TYPE_DICT) return false;
  if (code) {
    root.ErasePair(n::kMsgError.Get());
    if (!Id(root, n::kMsgError.Get(), *code)) return false;
  }
  if (developer) {
    root.ErasePair(n::kMsgDeveloperError.Get());
    if (!Id(root, n::kMsgDeveloperError.Get(), *developer)) return false;
  }
  res::CRes copy;
  if (!res::EditRes::ToRes(edit, copy)) return false;
  out = copy;
  return true;
}

// ---- parameter documents ----

bool WriteLoginParams(res::CRes& out, const char* loginName, const char* password) {
  return Build(out, [&](CEditResRef root) {
    return Text(root, n::kLoginName.Get(), loginName) && Text(root, n::kPassword.Get(), password);
  });
}

void ReadLoginParams(const resLock& doc, CS* loginName, CS* password) {
  ReadCase(doc, n::kLoginName.Get(), loginName);
  ReadCase(doc, n::kPassword.Get(), password);
}

bool WriteCreateAccountParams(res::CRes& out, const char* loginName, const char* nick, const char* password,
                              s32 isDevelop) {
  return Build(out, [&](CEditResRef root) {
    return Text(root, n::kLoginName.Get(), loginName) && Text(root, n::kNick.Get(), nick) &&
           Text(root, n::kPassword.Get(), password) && Int(root, n::kIsDevelop.Get(), isDevelop);
  });
}

void ReadCreateAccountParams(const resLock& doc, CS* loginName, CS* nick, CS* password, s32* isDevelop) {
  ReadCase(doc, n::kLoginName.Get(), loginName);
  ReadCase(doc, n::kNick.Get(), nick);
  ReadCase(doc, n::kPassword.Get(), password);
  if (isDevelop) *isDevelop = ReadInt(doc, n::kIsDevelop.Get(), 0);
}

bool WriteChangeAccountInfoParams(res::CRes& out, const char* loginName, const char* nick, const char* password) {
  return Build(out, [&](CEditResRef root) {
    return Text(root, n::kLoginName.Get(), loginName) && Text(root, n::kNick.Get(), nick) &&
           Text(root, n::kPassword.Get(), password);
  });
}

bool WriteChangeAccountExtraInfoParams(res::CRes& out, const NS& playerId, const char* dataText) {
  return Build(out, [&](CEditResRef root) {
    return IdIfAny(root, n::kPlayerId.Get(), playerId) && ParsedData(root, dataText);
  });
}

bool WritePushNotificationParams(res::CRes& out, const NS& playerId, const char* nick, const NS& senderId,
                                 const char* senderNick, const char* dataText) {
  return Build(out, [&](CEditResRef root) {
    return Id(root, n::kPlayerId.Get(), playerId) && Text(root, n::kNick.Get(), nick) &&
           Id(root, n::kPlayerIdRemitente.Get(), senderId) && Text(root, n::kNickRemitente.Get(), senderNick) &&
           ParsedData(root, dataText);
  });
}

bool WriteLeaderboardParams(res::CRes& out, const NS& playerId, const NS& category, const NS& range,
                            const NS& timeScope, const NS& playerScope) {
  return Build(out, [&](CEditResRef root) {
    return IdIfAny(root, n::kPlayerId.Get(), playerId) && Id(root, n::kCategory.Get(), category) &&
           Id(root, n::kRange.Get(), range) && Id(root, n::kTimeScope.Get(), timeScope) &&
           Id(root, n::kPlayerScope.Get(), playerScope);
  });
}

void ReadLeaderboardParams(const resLock& doc, NS* playerId, NS* category, NS* range, NS* timeScope,
                           NS* playerScope) {
  ReadIdIfAny(doc, n::kPlayerId.Get(), playerId);
  ReadIdIfAny(doc, n::kCategory.Get(), category);
  ReadIdIfAny(doc, n::kRange.Get(), range);
  ReadIdIfAny(doc, n::kTimeScope.Get(), timeScope);
  ReadIdIfAny(doc, n::kPlayerScope.Get(), playerScope);
}

bool WriteReportScoreParams(res::CRes& out, const NS& playerId, const NS& category, const dtl::vector<s64>& values) {
  return Build(out, [&](CEditResRef root) {
    if (!IdIfAny(root, n::kPlayerId.Get(), playerId) || !Id(root, n::kCategory.Get(), category)) return false;
    CEditResRef list = NewContainer(root, n::kValores.Get(), res::TYPE_ARRAY);
    if (list.IsEmpty()) return false;
    for (const s64 value : values)
      if (!list.Add(DecimalId(value)).ok) return false;
    return true;
  });
}

void ReadReportScoreParams(const resLock& doc, NS* playerId, NS* category, dtl::vector<s64>* values) {
  ReadId(doc, n::kPlayerId.Get(), playerId);
  ReadId(doc, n::kCategory.Get(), category);
  if (!values) return;
  resLock list;
  u32 count = 0;
  ReadArray(doc, n::kValores.Get(), &list, &count);
  for (u32 i = 0; i < count; ++i) values->push_back(ReadDecimalId(list.Item(i)));
}

bool WriteEmptyParams(res::CRes& out) {
  return Build(out, [](CEditResRef) { return true; });
}

bool WriteAchievementProgressParams(res::CRes& out, const NS& playerId) {
  return Build(out, [&](CEditResRef root) { return IdIfAny(root, n::kPlayerId.Get(), playerId); });
}

void ReadAchievementProgressParams(const resLock& doc, NS* playerId) { ReadId(doc, n::kPlayerId.Get(), playerId); }

bool WriteReportProgressParams(res::CRes& out, const NS& playerId, const NS& achievementId, float progress) {
  return Build(out, [&](CEditResRef root) {
    return IdIfAny(root, n::kPlayerId.Get(), playerId) && Id(root, n::kIdAchievement.Get(), achievementId) &&
           root.AddPair(n::kProgress.Get(), progress).ok;
  });
}

void ReadReportProgressParams(const resLock& doc, NS* playerId, NS* achievementId, float* progress) {
  ReadId(doc, n::kPlayerId.Get(), playerId);
  ReadId(doc, n::kIdAchievement.Get(), achievementId);
  if (progress) *progress = ReadFloat(doc, n::kProgress.Get(), 0.0f);
}

// ---- result documents ----

bool WriteLoginResult(CEditResRef dict, const TResultRecord& record, const NS& playerId, const char* nick,
                      const resLock& extraInfo) {
  return WriteResultRecord(dict, record) && Id(dict, n::kPlayerId.Get(), playerId) &&
         Text(dict, n::kNick.Get(), nick) && CopyIfValid(dict, n::kExtraInfo.Get(), extraInfo);
}

void ReadLoginResult(const resLock& doc, NS* playerId, CS* nick) {
  if (doc.DictFind(n::kPlayerId.Get()).IsValid()) ReadId(doc, n::kPlayerId.Get(), playerId);
  if (doc.DictFind(n::kNick.Get()).IsValid()) ReadCase(doc, n::kNick.Get(), nick);
}

namespace {
CEditResRef ResultWithArray(CEditResRef dict, const TResultRecord& record, const NS& key) {
  if (!WriteResultRecord(dict, record)) return CEditResRef();
  return NewContainer(dict, key, res::TYPE_ARRAY);
}
}  // namespace

CEditResRef WriteConfigParamsResult(CEditResRef dict, const TResultRecord& record) {
  return ResultWithArray(dict, record, n::kCategories.Get());
}
CEditResRef WriteAchievementsResult(CEditResRef dict, const TResultRecord& record) {
  return ResultWithArray(dict, record, n::kAchievements.Get());
}
CEditResRef WriteProgressResult(CEditResRef dict, const TResultRecord& record) {
  return ResultWithArray(dict, record, n::kAchievements.Get());
}
CEditResRef WriteFriendsResult(CEditResRef dict, const TResultRecord& record) {
  return ResultWithArray(dict, record, n::kFriends.Get());
}
bool WriteReportScoreResult(CEditResRef dict, const TResultRecord& record) { return WriteResultRecord(dict, record); }
bool WriteReportProgressResult(CEditResRef dict, const TResultRecord& record) {
  return WriteResultRecord(dict, record);
}

void ReadConfigParamsResult(const resLock& doc, resLock* categories, u32* count) {
  ReadArray(doc, n::kCategories.Get(), categories, count);
}
void ReadAchievementsResult(const resLock& doc, resLock* achievements, u32* count) {
  ReadArray(doc, n::kAchievements.Get(), achievements, count);
}
void ReadProgressResult(const resLock& doc, resLock* achievements, u32* count) {
  ReadArray(doc, n::kAchievements.Get(), achievements, count);
}
void ReadFriendsResult(const resLock& doc, resLock* friends, u32* count) {
  ReadArray(doc, n::kFriends.Get(), friends, count);
}

TLeaderboardResult WriteLeaderboardResult(CEditResRef dict, const TResultRecord& record, s32 maxRows,
                                          s32 numColumns, const dtl::vector<NS>& columnTexts) {
  TLeaderboardResult result;
  result.mMaxRows = maxRows;
  result.mNumColumns = numColumns;
  if (!WriteResultRecord(dict, record) || !Int(dict, n::kMaxRows.Get(), maxRows) ||
      !Int(dict, n::kNumColumns.Get(), numColumns))
    return result;
  CEditResRef texts = NewContainer(dict, n::kColumnTexts.Get(), res::TYPE_ARRAY);
  if (texts.IsEmpty()) return result;
  for (const NS& text : columnTexts)
    if (!texts.Add(text).ok) return result;
  CEditResRef rows = NewContainer(dict, n::kRows.Get(), res::TYPE_ARRAY);
  CEditResRef mine = NewContainer(dict, n::kMyPlayerScore.Get(), res::TYPE_DICT);
  if (rows.IsEmpty() || mine.IsEmpty()) return result;
  result.mRows = rows;
  result.mMyPlayerScore = mine;
  return result;
}

void ReadLeaderboardResult(const resLock& doc, s32* maxRows, s32* numColumns, dtl::vector<NS>* columnTexts,
                           resLock* rows, u32* rowCount, resLock* myPlayerScore) {
  if (maxRows) *maxRows = ReadInt(doc, n::kMaxRows.Get(), 0);
  if (numColumns) *numColumns = ReadInt(doc, n::kNumColumns.Get(), 0);
  if (columnTexts) {
    resLock texts;
    u32 count = 0;
    ReadArray(doc, n::kColumnTexts.Get(), &texts, &count);
    for (u32 i = 0; i < count; ++i) columnTexts->push_back(texts.Item(i).AsId(NS()));
  }
  ReadArray(doc, n::kRows.Get(), rows, rowCount);
  if (myPlayerScore) {
    const resLock mine = doc.DictFind(n::kMyPlayerScore.Get());
    *myPlayerScore = mine.GetType() == res::TYPE_DICT ? mine : resLock();
  }
}

// ---- records ----

bool AddCategory(CEditResRef array, const NS& id, const NS& text) {
  CEditResRef record = NewRecord(array);
  return !record.IsEmpty() && Id(record, n::kIdInGameCat.Get(), id) && Id(record, n::kTextCat.Get(), text);
}

void ReadCategory(const resLock& record, NS* id, NS* text) {
  ReadId(record, n::kIdInGameCat.Get(), id);
  ReadId(record, n::kTextCat.Get(), text);
}

bool WriteScoreRecord(CEditResRef row, CEditResRef rows, s32 rank, const NS& playerId, const char* nick,
                      bool isFriend, const resLock& extraInfo, const dtl::vector<s64>& values,
                      const dtl::vector<NS>& formatted, const sal::TDateTime& date) {
  if (row.IsEmpty()) return false;
  CEditResRef user = NewContainer(row, n::kUser.Get(), res::TYPE_DICT);
  if (user.IsEmpty() || !Id(user, n::kPlayerId.Get(), playerId) || !Text(user, n::kNick.Get(), nick) ||
      !Int(user, n::kFriend.Get(), isFriend ? 1 : 0) || !CopyIfValid(user, n::kExtraInfo.Get(), extraInfo))
    return false;
  CEditResRef columns = NewContainer(row, n::kColumns.Get(), res::TYPE_ARRAY);
  if (columns.IsEmpty()) return false;
  if (values.size() == formatted.size()) {
    for (u32 i = 0; i < values.size(); ++i) {
      CEditResRef column = NewRecord(columns);
      if (column.IsEmpty() || !Id(column, n::kColumnVal.Get(), DecimalId(values[i])) ||
          !Id(column, n::kColumnFormattedVal.Get(), formatted[i]))
        return false;
    }
  }
  if (!Int(row, n::kRank.Get(), rank) || !Id(row, n::kDate.Get(), DateId(date))) return false;
  return rows.IsEmpty() || rows.AddCell(row);
}

void ReadScoreUser(const resLock& row, NS* playerId, CS* nick, bool* isFriend) {
  const resLock user = row.DictFind(n::kUser.Get());
  ReadId(user, n::kPlayerId.Get(), playerId);
  ReadCase(user, n::kNick.Get(), nick);
  if (isFriend) *isFriend = ReadInt(user, n::kFriend.Get(), 0) != 0;
}

void ReadScoreRecord(const resLock& row, s32* rank, sal::TDateTime* date, resLock* columns, u32* count) {
  if (rank) *rank = ReadInt(row, n::kRank.Get(), -1);
  if (date) *date = ReadDate(row.DictFind(n::kDate.Get()));
  ReadArray(row, n::kColumns.Get(), columns, count);
}

void ReadScoreColumn(const resLock& column, s64* value, NS* formatted) {
  if (value) *value = ReadDecimalId(column.DictFind(n::kColumnVal.Get()));
  ReadId(column, n::kColumnFormattedVal.Get(), formatted);
}

bool AddAchievementDescription(CEditResRef array, const NS& id, const NS& title, const NS& image,
                               const NS& achievedDesc, const NS& unachievedDesc, s32 maxPoints, bool hidden) {
  CEditResRef record = NewRecord(array);
  return !record.IsEmpty() && Id(record, n::kIdAchievement.Get(), id) && Id(record, n::kTitleAch.Get(), title) &&
         Id(record, n::kImageAch.Get(), image) && Id(record, n::kAchieved_desc.Get(), achievedDesc) &&
         Id(record, n::kUnachieved_desc.Get(), unachievedDesc) && Int(record, n::kMaxPointsAch.Get(), maxPoints) &&
         Int(record, n::kHiddenAch.Get(), hidden ? 1 : 0);
}

void ReadAchievementDescription(const resLock& record, NS* id, NS* title, NS* image, NS* achievedDesc,
                                NS* unachievedDesc, s32* maxPoints, bool* hidden) {
  ReadId(record, n::kIdAchievement.Get(), id);
  ReadId(record, n::kTitleAch.Get(), title);
  ReadId(record, n::kImageAch.Get(), image);
  ReadId(record, n::kAchieved_desc.Get(), achievedDesc);
  ReadId(record, n::kUnachieved_desc.Get(), unachievedDesc);
  if (maxPoints) *maxPoints = ReadInt(record, n::kMaxPointsAch.Get(), 0);
  if (hidden) *hidden = ReadInt(record, n::kHiddenAch.Get(), 0) != 0;
}

bool AddProgressRecord(CEditResRef array, const NS& id, float progress, const sal::TDateTime& date, bool completed,
                       bool hidden) {
  CEditResRef record = NewRecord(array);
  return !record.IsEmpty() && Id(record, n::kIdAchievement.Get(), id) &&
         record.AddPair(n::kProgress.Get(), progress).ok && Id(record, n::kDate.Get(), DateId(date)) &&
         Int(record, n::kCompleted.Get(), completed ? 1 : 0) && Int(record, n::kHiddenAch.Get(), hidden ? 1 : 0);
}

void ReadProgressRecord(const resLock& record, NS* id, float* progress, sal::TDateTime* date, bool* completed,
                        bool* hidden) {
  ReadId(record, n::kIdAchievement.Get(), id);
  if (progress) *progress = ReadFloat(record, n::kProgress.Get(), 0.0f);
  if (date) *date = ReadDate(record.DictFind(n::kDate.Get()));
  if (completed) *completed = ReadInt(record, n::kCompleted.Get(), 0) != 0;
  if (hidden) *hidden = ReadInt(record, n::kHiddenAch.Get(), 0) != 0;
}

bool AddFriendRecord(CEditResRef array, const NS& playerId, const char* nick, const resLock& extraInfo) {
  CEditResRef record = NewRecord(array);
  return !record.IsEmpty() && Id(record, n::kPlayerId.Get(), playerId) && Text(record, n::kNick.Get(), nick) &&
         CopyIfValid(record, n::kExtraInfo.Get(), extraInfo);
}

void ReadFriendRecord(const resLock& record, NS* playerId, CS* nick, resLock* extraInfo) {
  ReadId(record, n::kPlayerId.Get(), playerId);
  ReadCase(record, n::kNick.Get(), nick);
  if (extraInfo) *extraInfo = record.DictFind(n::kExtraInfo.Get());
}

void ReadUserInfo(const resLock& user, CS* nick, bool* isFriend, resLock* extraInfo) {
  ReadCase(user, n::kNick.Get(), nick);
  if (isFriend) *isFriend = ReadInt(user, n::kFriend.Get(), 0) != 0;
  if (extraInfo) *extraInfo = user.DictFind(n::kExtraInfo.Get());
}

// ---- directory service ----

bool WriteAddressRequest(CEditResRef dict, const NS& program, const NS& subKey) {
  return Id(dict, n::kProgram.Get(), program) && Id(dict, n::kSubKey.Get(), subKey);
}

bool WriteVersionRequest(CEditResRef dict, const NS& program, const NS& subKey, const NS& language) {
  return WriteAddressRequest(dict, program, subKey) && Id(dict, n::kIdioma.Get(), language);
}

bool WriteTransaction(CEditResRef dict, s32 transaction) { return Int(dict, n::kTransaccion.Get(), transaction); }

s32 ReadTransaction(const resLock& doc) { return ReadInt(doc, n::kTransaccion.Get(), -1); }

void ReadVersionAnswer(const resLock& doc, NS* version, NS* text, u32* messageType) {
  ReadId(doc, n::kVersion.Get(), version);
  ReadId(doc, n::kTexto.Get(), text);
  if (messageType) {
    const resLock cell = doc.DictFind(n::kTipoMsg.Get());
    *messageType = IsNumber(cell) ? cell.AsUInt(~0u) : ~0u;
  }
}

// ---- pending report ----

bool WritePendingReport(CEditResRef array, const NS& playerId, const NS& type, const resLock& params) {
  CEditResRef record = NewRecord(array);
  return !record.IsEmpty() && Id(record, n::kPlayerId.Get(), playerId) && Id(record, n::kType.Get(), type) &&
         CopyIfValid(record, n::kParams.Get(), params);
}

void ReadPendingReport(const resLock& record, NS* playerId, NS* type, resLock* params) {
  ReadId(record, n::kPlayerId.Get(), playerId);
  ReadId(record, n::kType.Get(), type);
  if (params) *params = record.DictFind(n::kParams.Get());
}

}  // namespace qoz::com
