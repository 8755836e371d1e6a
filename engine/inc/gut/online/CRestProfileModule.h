#pragma once
// qoz::CRestProfileModule: the online profile service's REST operations (profiles, reduced
// profiles, friends, tokens, merges, stats, registration, alerts) and qoz::CRestTimeModule: the
// time server. Both are abstract: the game's modules derive from them, give the name, type id and
// Init, configure the address and override the result handlers they need.
//
// Every URL is the base URL, the route's path, the server version, then the route's own parts,
// each after a "/" and percent-encoded.
#include "gut/online/CRestModule.h"
#include "qot/dtl/string.h"

namespace qoz {

class CRestProfileModule : public CRestModule {
 public:
  static constexpr const char* kDefaultUrl = "http://127.0.0.1";
  static constexpr u16 kDefaultPort = 3000;
  static constexpr s32 kDefaultTimeOut = 5000;

  enum EPath : s32 {
    ePath_Profiles,
    ePath_ReducedProfiles,
    ePath_Friends,
    ePath_Token,
    ePath_Merge,
    ePath_Stats,
    ePath_Register,
    ePath_Alerts,
    ePath_Count,
  };

  CRestProfileModule();
  ~CRestProfileModule() override = default;

  // Replaces the four values. A plain-HTTP address of a host other than this machine is reported:
  // profiles and their secrets would cross the network unencrypted.
  void Configure(const char* baseUrl, u16 port, const char* serverVersion, const char* gameVersion);

  // The full profile: the service answers it to its owner, whose secret the request carries (as
  // "Authorization: Bearer <secret>"); without it the service answers the reduced form.
  void RestGetProfile(s32 tag, const char* id, const char* secret = "");
  void RestGetReducedProfile(s32 tag, const char* id);
  void RestGetReducedProfiles(s32 tag, const res::CEditResRef& body);
  void RestPostToken(s32 tag, const char* id, const res::CEditResRef& body, bool primary);
  // A player's friends are his own: the request carries his secret (as for the full profile).
  void RestGetFriends(s32 tag, const char* id, const char* secret = "");
  void RestAddFriends(s32 tag, const char* id, const char* text, const res::CEditResRef& body);
  void RestMerge(s32 tag, const char* id, const char* otherId, s32 kind, const res::CEditResRef& body);
  // A device already bound to a profile registers again only with that profile's secret (the
  // request carries it as for the full profile): nobody else can take a device's binding.
  void RestRegister(s32 tag, const res::CEditResRef& profile, const res::CEditResRef& reduced, const char* deviceId,
                    const char* secret = "");
  // A secret, when given, rides in the body as "secret": the credential of the write. Each upload
  // also carries "seq", a number greater than every earlier upload's (the wall clock's seconds times
  // 1000, one more than the last when that has not moved on): the service takes an upload
  // only above the last it took from that secret, so a copy of an earlier body is refused.
  void RestSaveProfile(s32 tag, const char* id, const res::CEditResRef& profile, const res::CEditResRef& reduced,
                       const char* text, const char* secret = "");
  // The stats answer (GET) and the acknowledgement of the orders it carried (POST {"_id"}).
  void RestGetStats(s32 tag, const char* id, const char* secret = "");
  void RestPostStats(s32 tag, const char* id, const char* secret = "");
  // The unique id of an online user, the user's registration time, and a rental alert for a user
  // are the user's own: each request carries the user's secret (as for the full profile).
  void RestRegisterId(s32 tag, const char* id, const char* text, const char* secret = "");
  void RestGetRegister(s32 tag, const char* id, const char* secret = "");
  void RestGetAlerts(s32 tag);
  void RestSetAlerts(s32 tag, const res::CEditResRef& body, const char* secret = "");
  // The "seq" of the last upload sent, or of the one the service last took when it refused an
  // upload as not newer (a device whose clock went back): the next upload is numbered above it.
  u64 GetLastUploadSeq() const { return mUploadSeq; }

  // Result handlers, in slot order; the default does nothing.
  virtual void OnRestRegister(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestSaveProfile(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestProfile(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestToken(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestFriends(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestAddFriends(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestMerge(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestReducedProfiles(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestGetStats(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestStats(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestUnused2(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestUnused3(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestUnused4(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestRegisterId(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestGetRegister(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestGetAlerts(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestSetAlerts(res::CEditResRef& response, bool error, s32 tag);
  virtual void OnRestUnused5(res::CEditResRef& response, bool error, s32 tag);

  const char* GetBaseUrl() const { return mBaseUrl.c_str(); }
  u16 GetPort() const { return mPort; }
  s32 GetTimeOut() const { return mTimeOut; }
  void SetTimeOut(s32 ms) { mTimeOut = ms; }
  // The bound of the answers of the requests made from now on (CRestApi::kMaxAnswerBytes at most).
  void SetMaxAnswerBytes(u32 bytes) { mMaxAnswerBytes = bytes; }
  const char* GetServerVersion() const { return mServerVersion.c_str(); }
  const char* GetGameVersion() const { return mGameVersion.c_str(); }
  static const char* GetPath(EPath path);

 private:
  using THandlerMethod = void (CRestProfileModule::*)(res::CEditResRef&, bool, s32);
  // Base URL, path and server version.
  dtl::string Url(EPath path) const;
  void Get(const dtl::string& url, s32 tag, THandlerMethod handler, const char* bearer = "");
  void Post(const dtl::string& url, s32 tag, THandlerMethod handler, const res::CEditResRef& body,
            const char* bearer = "");
  // An upload's answer: a refusal as not newer raises the next number, then OnRestSaveProfile.
  void OnUploadAnswer(res::CEditResRef& response, bool error, s32 tag);

  dtl::string mBaseUrl;
  dtl::string mServerVersion;
  dtl::string mGameVersion;
  u16 mPort = kDefaultPort;
  s32 mTimeOut = kDefaultTimeOut;
  u32 mMaxAnswerBytes = CRestApi::kMaxAnswerBytes;
  // The "seq" of the last upload sent (or refused as taken already).
  u64 mUploadSeq = 0;
};

class CRestTimeModule : public CRestModule {
 public:
  CRestTimeModule();
  ~CRestTimeModule() override = default;

  // Replaces the three values; the path stays "/time".
  void Configure(const char* baseUrl, u16 port, const char* suffix);
  void RestGetTime(s32 tag);
  virtual void OnRestTime(res::CEditResRef& response, bool error, s32 tag);

  const char* GetBaseUrl() const { return mBaseUrl.c_str(); }
  u16 GetPort() const { return mPort; }

 private:
  void OnAnswer(res::CEditResRef& response, bool error, s32 tag) { OnRestTime(response, error, tag); }

  dtl::string mBaseUrl;
  dtl::string mPath;
  dtl::string mSuffix;
  u16 mPort = CRestProfileModule::kDefaultPort;
  s32 mTimeOut = CRestProfileModule::kDefaultTimeOut;
};

// Whether a plain-HTTP URL names a host other than this machine (127.0.0.0/8, "localhost", ::1);
// false for HTTPS and for URLs without a scheme's host.
bool IsPlainHttpToOtherHost(const char* url);

}  // namespace qoz
