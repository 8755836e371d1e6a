#pragma once
// The community documents: the parameter and result trees of the community queries, the directory
// service's requests and answers and the pending-report record of the offline report queue. Modules
// that ask and back ends that answer agree on a document only through these writers and readers.
//
// Whole documents are built here and converted into the caller's resource; record writers (Add...)
// append a new dictionary to an array the caller gives; result writers add their keys to a
// dictionary the caller gives, beginning with the result record.
//
// Readers never fail: an absent key (or one of another kind) gives the default named beside it, and a
// null out-parameter is skipped. Texts read "case kept" keep their spelling; the others are
// case-insensitive names. Decimal ids are 64-bit integers carried as "%lld" text; date ids are the
// Unix seconds of a date.
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/resLock.h"
#include "sal/TDateTime.h"

namespace qoz::com {

// The record every result begins with.
struct TResultRecord {
  bool mOk = false;
  qot::HashStringNS mError;      // "MsgError"
  qot::HashStringNS mDeveloper;  // "MsgDeveloperError"
};

// "Response" 1 or 0, then "MsgError" and "MsgDeveloperError" each only when not empty. False when
// the dictionary could not take them.
bool WriteResultRecord(res::CEditResRef dict, bool ok, const qot::HashStringNS& code, const qot::HashStringNS& message);
bool WriteResultRecord(res::CEditResRef dict, const TResultRecord& record);
// Any non-zero "Response" is success; without one, failure.
TResultRecord ReadResultRecord(const resLock& doc);
// A document holding only the record.
bool MakeResultDocument(res::CRes& out, const TResultRecord& record);
// A copy of a result document with "MsgError" (code) and "MsgDeveloperError" (developer) put in place
// of what it had; a null one stays as it was. False when the document is not a dictionary or the
// copy could not be made (out is then left as it was).
bool ReplaceResultTexts(res::CRes& out, const resLock& doc, const qot::HashStringNS* code,
                        const qot::HashStringNS* developer);

// ---- parameter documents (whole documents into out) ----

bool WriteLoginParams(res::CRes& out, const char* loginName, const char* password);
void ReadLoginParams(const resLock& doc, qot::HashStringCS* loginName, qot::HashStringCS* password);
bool WriteCreateAccountParams(res::CRes& out, const char* loginName, const char* nick, const char* password,
                              s32 isDevelop);
void ReadCreateAccountParams(const resLock& doc, qot::HashStringCS* loginName, qot::HashStringCS* nick, qot::HashStringCS* password, s32* isDevelop);
bool WriteChangeAccountInfoParams(res::CRes& out, const char* loginName, const char* nick, const char* password);
// The data is text in the resource text syntax; it is stored under "Data" only when it parses.
bool WriteChangeAccountExtraInfoParams(res::CRes& out, const qot::HashStringNS& playerId, const char* dataText);
bool WritePushNotificationParams(res::CRes& out, const qot::HashStringNS& playerId, const char* nick, const qot::HashStringNS& senderId,
                                 const char* senderNick, const char* dataText);
bool WriteLeaderboardParams(res::CRes& out, const qot::HashStringNS& playerId, const qot::HashStringNS& category, const qot::HashStringNS& range,
                            const qot::HashStringNS& timeScope, const qot::HashStringNS& playerScope);
// Only the keys present are read: the others leave the caller's value.
void ReadLeaderboardParams(const resLock& doc, qot::HashStringNS* playerId, qot::HashStringNS* category, qot::HashStringNS* range, qot::HashStringNS* timeScope,
                           qot::HashStringNS* playerScope);
bool WriteReportScoreParams(res::CRes& out, const qot::HashStringNS& playerId, const qot::HashStringNS& category, const dtl::vector<s64>& values);
// The values are appended to the caller's vector, in order.
void ReadReportScoreParams(const resLock& doc, qot::HashStringNS* playerId, qot::HashStringNS* category, dtl::vector<s64>* values);
bool WriteEmptyParams(res::CRes& out);
bool WriteAchievementProgressParams(res::CRes& out, const qot::HashStringNS& playerId);
void ReadAchievementProgressParams(const resLock& doc, qot::HashStringNS* playerId);
bool WriteReportProgressParams(res::CRes& out, const qot::HashStringNS& playerId, const qot::HashStringNS& achievementId, float progress);
void ReadReportProgressParams(const resLock& doc, qot::HashStringNS* playerId, qot::HashStringNS* achievementId, float* progress);

// ---- result documents (into a dictionary the caller gives) ----

// "ExtraInfo" only for a valid subtree.
bool WriteLoginResult(res::CEditResRef dict, const TResultRecord& record, const qot::HashStringNS& playerId, const char* nick,
                      const resLock& extraInfo);
void ReadLoginResult(const resLock& doc, qot::HashStringNS* playerId, qot::HashStringCS* nick);
// Each answers the new array the records go into (empty on failure).
res::CEditResRef WriteConfigParamsResult(res::CEditResRef dict, const TResultRecord& record);
res::CEditResRef WriteAchievementsResult(res::CEditResRef dict, const TResultRecord& record);
res::CEditResRef WriteProgressResult(res::CEditResRef dict, const TResultRecord& record);
res::CEditResRef WriteFriendsResult(res::CEditResRef dict, const TResultRecord& record);
bool WriteReportScoreResult(res::CEditResRef dict, const TResultRecord& record);
bool WriteReportProgressResult(res::CEditResRef dict, const TResultRecord& record);
// The array (empty when absent or not an array) and its element count.
void ReadConfigParamsResult(const resLock& doc, resLock* categories, u32* count);
void ReadAchievementsResult(const resLock& doc, resLock* achievements, u32* count);
void ReadProgressResult(const resLock& doc, resLock* achievements, u32* count);
void ReadFriendsResult(const resLock& doc, resLock* friends, u32* count);

struct TLeaderboardResult {
  s32 mMaxRows = 0;
  s32 mNumColumns = 0;
  res::CEditResRef mRows;         // an array of score records (WriteScoreRecord)
  res::CEditResRef mMyPlayerScore;  // one score record, to be filled by WriteScoreRecord
};
// Writes "MaxRows", "NumColumns", "ColumnTexts", an empty "Rows" and an empty "MyPlayerScore"; the
// answer holds the two cells to fill (empty on failure).
TLeaderboardResult WriteLeaderboardResult(res::CEditResRef dict, const TResultRecord& record, s32 maxRows,
                                          s32 numColumns, const dtl::vector<qot::HashStringNS>& columnTexts);
// "MaxRows" and "NumColumns" 0 when absent; the column texts are appended in order.
void ReadLeaderboardResult(const resLock& doc, s32* maxRows, s32* numColumns, dtl::vector<qot::HashStringNS>* columnTexts,
                           resLock* rows, u32* rowCount, resLock* myPlayerScore);

// ---- records inside result documents ----

bool AddCategory(res::CEditResRef array, const qot::HashStringNS& id, const qot::HashStringNS& text);
void ReadCategory(const resLock& record, qot::HashStringNS* id, qot::HashStringNS* text);

// The row is a dictionary the caller made; it is appended to rows when rows is not empty. The
// columns are written only when both lists have the same, non-zero count.
bool WriteScoreRecord(res::CEditResRef row, res::CEditResRef rows, s32 rank, const qot::HashStringNS& playerId, const char* nick,
                      bool isFriend, const resLock& extraInfo, const dtl::vector<s64>& values,
                      const dtl::vector<qot::HashStringNS>& formatted, const sal::TDateTime& date);
void ReadScoreUser(const resLock& row, qot::HashStringNS* playerId, qot::HashStringCS* nick, bool* isFriend);
// "Rank" -1 when absent; the "Columns" array and its count.
void ReadScoreRecord(const resLock& row, s32* rank, sal::TDateTime* date, resLock* columns, u32* count);
void ReadScoreColumn(const resLock& column, s64* value, qot::HashStringNS* formatted);

bool AddAchievementDescription(res::CEditResRef array, const qot::HashStringNS& id, const qot::HashStringNS& title, const qot::HashStringNS& image,
                               const qot::HashStringNS& achievedDesc, const qot::HashStringNS& unachievedDesc, s32 maxPoints, bool hidden);
void ReadAchievementDescription(const resLock& record, qot::HashStringNS* id, qot::HashStringNS* title, qot::HashStringNS* image, qot::HashStringNS* achievedDesc,
                                qot::HashStringNS* unachievedDesc, s32* maxPoints, bool* hidden);
bool AddProgressRecord(res::CEditResRef array, const qot::HashStringNS& id, float progress, const sal::TDateTime& date,
                       bool completed, bool hidden);
void ReadProgressRecord(const resLock& record, qot::HashStringNS* id, float* progress, sal::TDateTime* date, bool* completed,
                        bool* hidden);
bool AddFriendRecord(res::CEditResRef array, const qot::HashStringNS& playerId, const char* nick, const resLock& extraInfo);
// "ExtraInfo" as a lock, only when present.
void ReadFriendRecord(const resLock& record, qot::HashStringNS* playerId, qot::HashStringCS* nick, resLock* extraInfo);
void ReadUserInfo(const resLock& user, qot::HashStringCS* nick, bool* isFriend, resLock* extraInfo);

// ---- directory service ----

bool WriteAddressRequest(res::CEditResRef dict, const qot::HashStringNS& program, const qot::HashStringNS& subKey);
bool WriteVersionRequest(res::CEditResRef dict, const qot::HashStringNS& program, const qot::HashStringNS& subKey, const qot::HashStringNS& language);
bool WriteTransaction(res::CEditResRef dict, s32 transaction);
// -1 when absent.
s32 ReadTransaction(const resLock& doc);
// "TipoMsg" -1 (all bits) when absent.
void ReadVersionAnswer(const resLock& doc, qot::HashStringNS* version, qot::HashStringNS* text, u32* messageType);

// ---- pending report record (offline report queue) ----

bool WritePendingReport(res::CEditResRef array, const qot::HashStringNS& playerId, const qot::HashStringNS& type, const resLock& params);
void ReadPendingReport(const resLock& record, qot::HashStringNS* playerId, qot::HashStringNS* type, resLock* params);

// Decimal ids: a 64-bit integer as "%lld" text, and back (0 for an absent cell or one without text).
qot::HashStringNS DecimalId(s64 value);
s64 ReadDecimalId(const resLock& cell);

}  // namespace qoz::com
