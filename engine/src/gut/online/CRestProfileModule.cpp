#include "gut/online/CRestProfileModule.h"

#include <cstring>

#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/StrData.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz {

namespace {

const char* const kPaths[CRestProfileModule::ePath_Count] = {"/profiles", "/reducedprofiles", "/friends", "/token",
                                                            "/merge",     "/stats",           "/register", "/alerts"};

bool Empty(const char* text) { return !text || !text[0]; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

void ReportPlainHttp(const char* url) {
  if (IsPlainHttpToOtherHost(url))
    QOZ_ASSERT_MSG(false, "REST address \"%s\" is plain HTTP to another machine: its traffic is not encrypted", url);
}

}  // namespace

bool IsPlainHttpToOtherHost(const char* url) {
  if (!url) return false;
  dtl::string lower(url);
  for (u32 i = 0; i < lower.size(); ++i) lower[i] = Lower(lower[i]);
  if (lower.find("http://") != 0) return false;
  u32 end = 7;
  dtl::string host;
  if (end < lower.size() && lower[end] == '[') {
    const u32 close = lower.find(']', end);
    if (close == dtl::string::npos) return true;
    host = lower.substr(end + 1, close - end - 1);
    return host != "::1";
  }
  while (end < lower.size() && lower[end] != ':' && lower[end] != '/' && lower[end] != '?' && lower[end] != '#') ++end;
  host = lower.substr(7, end - 7);
  if (host == "localhost") return false;
  // 127.x.y.z, written as four decimal parts.
  if (host.find("127.") != 0) return true;
  u32 parts = 0, digits = 0;
  for (u32 i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '.') {
      if (digits == 0 || digits > 3) return true;
      ++parts;
      digits = 0;
    } else if (host[i] >= '0' && host[i] <= '9') {
      ++digits;
    } else {
      return true;
    }
  }
  return parts != 4;
}

CRestProfileModule::CRestProfileModule() : mBaseUrl(kDefaultUrl), mGameVersion("0.0") {}

const char* CRestProfileModule::GetPath(EPath path) {
  return path >= 0 && path < ePath_Count ? kPaths[path] : "";
}

void CRestProfileModule::Configure(const char* baseUrl, u16 port, const char* serverVersion, const char* gameVersion) {
  mBaseUrl = baseUrl ? baseUrl : "";
  mPort = port;
  mServerVersion = serverVersion ? serverVersion : "";
  mGameVersion = gameVersion ? gameVersion : "";
  ReportPlainHttp(mBaseUrl.c_str());
}

dtl::string CRestProfileModule::Url(EPath path) const {
  dtl::string url = mBaseUrl;
  url.append(kPaths[path]);
  url.append(mServerVersion.c_str());
  return url;
}

void CRestProfileModule::Get(const dtl::string& url, s32 tag, THandlerMethod handler, const char* bearer) {
  CRestApi* request = cfg::CreateObject<CRestApi>(0);
  if (!request) return;
  request->PrepareGet(url.c_str(), mPort, mTimeOut, tag, CRestApi::THandler(this, handler));
  request->SetBearer(bearer);
  request->SetMaxAnswerBytes(mMaxAnswerBytes);
  AddRequest(request);
}

void CRestProfileModule::Post(const dtl::string& url, s32 tag, THandlerMethod handler, const res::CEditResRef& body,
                              const char* bearer) {
  CRestApi* request = cfg::CreateObject<CRestApi>(0);
  if (!request) return;
  request->PreparePost(url.c_str(), mPort, mTimeOut, tag, CRestApi::THandler(this, handler), body);
  request->SetBearer(bearer);
  request->SetMaxAnswerBytes(mMaxAnswerBytes);
  AddRequest(request);
}

void CRestProfileModule::RestGetProfile(s32 tag, const char* id, const char* secret) {
  if (Empty(id)) return;
  dtl::string url = Url(ePath_Profiles);
  AppendUrlSegment(url, id);
  Get(url, tag, &CRestProfileModule::OnRestProfile, secret);
}

void CRestProfileModule::RestGetReducedProfile(s32 tag, const char* id) {
  if (Empty(id)) return;
  dtl::string url = Url(ePath_ReducedProfiles);
  AppendUrlSegment(url, id);
  Get(url, tag, &CRestProfileModule::OnRestProfile);
}

void CRestProfileModule::RestGetReducedProfiles(s32 tag, const res::CEditResRef& body) {
  if (body.IsEmpty()) return;
  Post(Url(ePath_ReducedProfiles), tag, &CRestProfileModule::OnRestReducedProfiles, body);
}

void CRestProfileModule::RestPostToken(s32 tag, const char* id, const res::CEditResRef& body, bool primary) {
  dtl::string url = Url(ePath_Token);
  AppendUrlSegment(url, id);
  url.append(primary ? "/primary" : "/secondary");
  Post(url, tag, &CRestProfileModule::OnRestToken, body);
}

void CRestProfileModule::RestGetFriends(s32 tag, const char* id, const char* secret) {
  if (Empty(id)) return;
  dtl::string url = Url(ePath_Friends);
  AppendUrlSegment(url, id);
  Get(url, tag, &CRestProfileModule::OnRestFriends, secret);
}

void CRestProfileModule::RestAddFriends(s32 tag, const char* id, const char* text, const res::CEditResRef& body) {
  if (body.IsEmpty() || body.Find("tokens").IsEmpty()) return;
  dtl::string url = Url(ePath_Friends);
  AppendUrlSegment(url, id);
  AppendUrlSegment(url, text);
  Post(url, tag, &CRestProfileModule::OnRestAddFriends, body);
}

void CRestProfileModule::RestMerge(s32 tag, const char* id, const char* otherId, s32 kind,
                                   const res::CEditResRef& body) {
  if (Empty(id) || Empty(otherId) || body.IsEmpty()) return;
  dtl::string url = Url(ePath_Merge);
  AppendUrlSegment(url, id);
  AppendUrlSegment(url, otherId);
  url.append(kind == 1 ? "/2" : kind == 0 ? "/1" : "/");
  Post(url, tag, &CRestProfileModule::OnRestMerge, body);
}

void CRestProfileModule::RestRegister(s32 tag, const res::CEditResRef& profile, const res::CEditResRef& reduced,
                                      const char* deviceId, const char* secret) {
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  if (profile.IsEmpty()) root.AddPair(qot::HashStringNS("profile"), res::TYPE_DICT);
  else root.AddPair(qot::HashStringNS("profile"), profile);
  if (reduced.IsEmpty()) root.AddPair(qot::HashStringNS("reducedprofile"), res::TYPE_DICT);
  else root.AddPair(qot::HashStringNS("reducedprofile"), reduced);
  const auto info = root.AddPair(qot::HashStringNS("info"), res::TYPE_DICT);
  if (info.ok) {
    res::CEditResRef infoCell = info.value;
    infoCell.AddPair(qot::HashStringNS("uniqueDeviceId"), res::StrData(deviceId ? deviceId : ""));
  }
  Post(Url(ePath_Register), tag, &CRestProfileModule::OnRestRegister, root, secret);
}

void CRestProfileModule::RestSaveProfile(s32 tag, const char* id, const res::CEditResRef& profile,
                                         const res::CEditResRef& reduced, const char* text, const char* secret) {
  if (Empty(id)) return;
  dtl::string url = Url(ePath_Profiles);
  AppendUrlSegment(url, id);
  AppendUrlSegment(url, text);
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  if (profile.IsEmpty()) root.AddPair(qot::HashStringNS("profile"), res::TYPE_DICT);
  else root.AddPair(qot::HashStringNS("profile"), profile);
  if (reduced.IsEmpty()) root.AddPair(qot::HashStringNS("profilereduced"), res::TYPE_DICT);
  else root.AddPair(qot::HashStringNS("profilereduced"), reduced);
  root.AddPair(qot::HashStringNS("game_version"), res::StrData(mGameVersion.c_str()));
  if (!Empty(secret)) root.AddPair(qot::HashStringNS("secret"), res::StrData(secret));
  const s64 now = sal::GetUnixTime();
  const u64 clock = now > 0 ? u64(now) * 1000 : 0;
  mUploadSeq = clock > mUploadSeq ? clock : mUploadSeq + 1;
  // As decimal text: the number outgrows what a tree's number cell holds.
  char seq[24];
  root.AddPair(qot::HashStringNS("seq"), res::StrData(sal::Int64ToStrBuf(seq, sizeof seq, s64(mUploadSeq))));
  Post(url, tag, &CRestProfileModule::OnUploadAnswer, root);
}

void CRestProfileModule::OnUploadAnswer(res::CEditResRef& response, bool error, s32 tag) {
  if (error && !response.IsEmpty() && response.Find("stale_upload").ResolveRef().AsBool(false)) {
    const s64 taken = sal::AtoI64(response.Find("last_seq").ResolveRef().AsString("0"));
    if (taken > 0 && u64(taken) > mUploadSeq) mUploadSeq = u64(taken);
  }
  OnRestSaveProfile(response, error, tag);
}

void CRestProfileModule::RestGetStats(s32 tag, const char* id, const char* secret) {
  if (Empty(id)) return;
  dtl::string url = Url(ePath_Stats);
  AppendUrlSegment(url, id);
  Get(url, tag, &CRestProfileModule::OnRestGetStats, secret);
}

void CRestProfileModule::RestPostStats(s32 tag, const char* id, const char* secret) {
  if (Empty(id)) return;
  dtl::string url = Url(ePath_Stats);
  AppendUrlSegment(url, id);
  res::EditRes body;
  res::CEditResRef root = body.GetRoot();
  root.AddPair(qot::HashStringNS("_id"), res::StrData(id));
  if (!Empty(secret)) root.AddPair(qot::HashStringNS("secret"), res::StrData(secret));
  Post(url, tag, &CRestProfileModule::OnRestStats, root);
}

void CRestProfileModule::RestRegisterId(s32 tag, const char* id, const char* text, const char* secret) {
  if (Empty(id)) return;
  dtl::string url = Url(ePath_Register);
  AppendUrlSegment(url, id);
  AppendUrlSegment(url, text);
  res::EditRes body;
  Post(url, tag, &CRestProfileModule::OnRestRegisterId, body.GetRoot(), secret);
}

void CRestProfileModule::RestGetRegister(s32 tag, const char* id, const char* secret) {
  dtl::string url = Url(ePath_Register);
  if (!Empty(id)) AppendUrlSegment(url, id);
  Get(url, tag, &CRestProfileModule::OnRestGetRegister, secret);
}

void CRestProfileModule::RestGetAlerts(s32 tag) { Get(Url(ePath_Alerts), tag, &CRestProfileModule::OnRestGetAlerts); }

void CRestProfileModule::RestSetAlerts(s32 tag, const res::CEditResRef& body, const char* secret) {
  Post(Url(ePath_Alerts), tag, &CRestProfileModule::OnRestSetAlerts, body, secret);
}

void CRestProfileModule::OnRestRegister(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestSaveProfile(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestProfile(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestToken(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestFriends(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestAddFriends(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestMerge(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestReducedProfiles(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestGetStats(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestStats(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestUnused2(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestUnused3(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestUnused4(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestRegisterId(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestGetRegister(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestGetAlerts(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestSetAlerts(res::CEditResRef&, bool, s32) {}
void CRestProfileModule::OnRestUnused5(res::CEditResRef&, bool, s32) {}

// ---------------------------------------------------------------------------------------------

CRestTimeModule::CRestTimeModule() : mBaseUrl(CRestProfileModule::kDefaultUrl), mPath("/time") {}

void CRestTimeModule::Configure(const char* baseUrl, u16 port, const char* suffix) {
  mBaseUrl = baseUrl ? baseUrl : "";
  mPort = port;
  mSuffix = suffix ? suffix : "";
  ReportPlainHttp(mBaseUrl.c_str());
}

void CRestTimeModule::RestGetTime(s32 tag) {
  dtl::string url = mBaseUrl;
  url.append(mPath.c_str());
  url.append(mSuffix.c_str());
  RequestGet(url.c_str(), mPort, mTimeOut, tag, CRestApi::THandler(this, &CRestTimeModule::OnAnswer));
}

void CRestTimeModule::OnRestTime(res::CEditResRef&, bool, s32) {}

}  // namespace qoz
