#pragma once
// The outside services the game only calls, as one program plays them: each HTTP service answers
// under its path prefix, its state in one SQLite file.
//   /online/     the game's own services: player profiles, tokens, friends, merges, stats and
//                orders, registration and unique ids, rental alerts, the server time
//                ("/online/time"), the status message, and the game services' announcements,
//                active live event and extra content
//   /telemetry/  uploads of telemetry batches, answered by category
//   /store/      the in-app store: product data, purchases, restores
//   /cdn/        the content-delivery service (ServicesCdn.h)
//   /dyndns/     the dynamic-DNS service (ServicesDynDns.h)
//   /web/        the files of the folder --web-root names (ServicesWeb.h)
//   /shortener/  the URL-shortening service (ServicesShortener.h)
//   /social/     the social network (ServicesSocial.h)
//   /analytics/  the Flurry and Omniata analytics services (ServicesAnalytics.h)
//   /ads/        the ad network's interstitials (ServicesAds.h)
//   /offerwall/  the offer wall's tap points and views (ServicesOfferWall.h)
//   /admin/      test scripting (outcomes, clock, credits, the game and directory services), only with the token
//                printed at start
// Handle is safe to call from several threads: the database is used under one lock.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ServicesHttp.h"

struct cJSON;
struct sqlite3;
struct sqlite3_stmt;

namespace quill::services {

struct THttpReply {
  int status = 200;
  std::string body;
  // Held this long before it is sent (scripted slow answers).
  int delayMs = 0;
  // Closed without an answer (scripted lost answers).
  bool drop = false;
  // Empty: JSON.
  std::string contentType;
  // Extra header lines, each ending in CR LF.
  std::string headers = {};
  // A body sent from an open file instead of `body` (a large download is never held whole): its
  // first fileBytes bytes, read and sent piece by piece.
  std::shared_ptr<std::FILE> file = {};
  size_t fileBytes = 0;
};

class CGameCenterService;
class CDirectoryService;
class CCdnService;
class CDynDnsService;
class CStoreSigner;
class CWebService;
class CShortenerService;
class CSocialService;
class CAnalyticsService;
class CAdsService;
class COfferWallService;

class CServices {
 public:
  CServices();
  ~CServices();
  CServices(const CServices&) = delete;
  CServices& operator=(const CServices&) = delete;

  // Opens (creating on first start) the database; false with the reason in error.
  bool Open(const std::string& path, std::string& error);
  void Close();
  // The token /admin/ requests must carry ("Authorization: Bearer <token>"). Empty: /admin/ refuses all.
  void SetAdminToken(const std::string& token) { mAdminToken = token; }
  // How many unique ids the services keep (tests lower it).
  void SetUniqueIdCeiling(int64_t ids) { mMaxUniqueIds = ids; }
  // How many telemetry events the services keep, the newest (tests lower it).
  void SetTelemetryCeiling(int64_t events) { mMaxTelemetryEvents = events; }
  const std::string& GetAdminToken() const { return mAdminToken; }

  THttpReply Handle(const THttpRequest& request);
  // The folder /web/ serves (not owned); null or a web service without a folder: /web/ answers 404.
  void SetWebService(const CWebService* web) { mWeb = web; }
  // The platform game service whose test scripting /admin/gamecenter/ reaches (not owned).
  void SetGameService(CGameCenterService* game) { mGame = game; }
  // The directory service /admin/directory/ reaches (not owned).
  void SetDirectoryService(CDirectoryService* directory) { mDirectory = directory; }
  // The key the store signs its receipts with (not owned); without one its answers carry none.
  void SetStoreSigner(const CStoreSigner* signer) { mStoreSigner = signer; }

  // A new profile as /online/register makes it; false when it could not be stored.
  bool RegisterProfile(const std::string& device, const std::string& profileJson, const std::string& reducedJson,
                       std::string& id, std::string& secret);
  // quillbrawler_services --grant: queues an order the player's next stats answer carries: "gold"
  // and "cash" add the amount (1 or more) to what is queued, "reset-token" resets the primary login
  // token. False with the reason (an unknown profile or kind, a bad amount).
  bool Grant(const std::string& kind, const std::string& profile, int64_t amount, std::string& error);
  // The signature a platform service of this program gives a player for a login token it issued
  // (type name and token); the online service attaches or merges a token only with it.
  std::string TokenProof(const std::string& type, const std::string& token);
  bool CheckTokenProof(const std::string& type, const std::string& token, const std::string& signature);
  // How many profiles one address may register in an hour (tests lower it).
  void SetRegisterLimit(int perHour) { mRegisterLimit = perHour; }
  // Runs the function inside one transaction (bulk loads).
  bool InTransaction(const std::function<bool()>& work);
  // Unix seconds as the services tell them (the system clock plus the scripted offset).
  int64_t Now();

 private:
  // A registration of the last hour: when, and the profile it made.
  struct TRecentRegistration {
    int64_t at;
    std::string profile;
  };
  THttpReply Online(const THttpRequest& request);
  // POST /online/profiles/<id>/<device or secret>.
  THttpReply StoreUpload(const THttpRequest& request);
  THttpReply Telemetry(const THttpRequest& request);
  THttpReply Store(const THttpRequest& request);
  THttpReply Admin(const THttpRequest& request);

  sqlite3_stmt* Prepare(const char* sql);
  void ResetStatements();
  bool Exec(const char* sql);
  std::string Setting(const std::string& key, const std::string& fallback);
  bool SetSetting(const std::string& key, const std::string& value);
  // The unique id of the user (a new one, the user's from then on, when it has none); for no user
  // always a new one. Empty when it could not be stored.
  std::string IssueUniqueId(const std::string& user);
  // Profiles registered more than 30 days ago and never used since go (anyone may register).
  void ExpireUnusedProfiles(int64_t now);
  // Deletes a profile with its device binding, tokens, friends, alerts and its user's unique id.
  void DeleteProfile(const std::string& id);
  // Whether a profile was used since it was registered: an upload, a login token, a merge into it, a
  // grant, or its secret presented while it was recent.
  bool ProfileUsed(const std::string& id);
  // Makes room in an address's registrations of the hour by deleting its oldest profile never used
  // since; false when every one of them was used.
  bool EvictUnusedRegistration(std::deque<TRecentRegistration>& recent);
  // Whether the secret is one /register issued for the profile (or for a profile merged into it).
  bool HoldsSecret(const std::string& profile, const std::string& secret);
  bool RegisterLocked(const std::string& device, const std::string& profileJson, const std::string& reducedJson,
                      std::string& id, std::string& secret);

  // Profile reads, the busiest route, run outside the lock on read connections of their own (the
  // database is in WAL mode, so readers do not wait for the writer).
  bool ReadProfile(const std::string& column, const std::string& key, const std::string& id, THttpReply& reply);
  struct TReader;
  TReader* TakeReader();
  void GiveReader(TReader* reader);

  sqlite3* mDb = nullptr;
  std::mutex mLock;
  std::string mPath;
  std::mutex mReadersLock;
  std::vector<TReader*> mReaders;
  std::string mAdminToken;
  // How many unique ids the database holds; -1 until counted.
  int64_t mUniqueIds = -1;
  int64_t mMaxUniqueIds = 1000000;
  int64_t mMaxTelemetryEvents = 500000;
  int mRegisterLimit = 100;
  // Registrations of the last hour by address, oldest first; addresses without one are dropped.
  std::map<std::string, std::deque<TRecentRegistration>> mRegistrations;
  // The profiles of those registrations, each with whether its secret has been presented since
  // (used, so kept).
  std::map<std::string, bool> mRecentProfiles;
  std::string mProofKey;
  CGameCenterService* mGame = nullptr;
  CDirectoryService* mDirectory = nullptr;
  const CStoreSigner* mStoreSigner = nullptr;
  struct TStatements;
  std::unique_ptr<TStatements> mStatements;
  std::unique_ptr<CCdnService> mCdn;
  std::unique_ptr<CDynDnsService> mDynDns;
  std::unique_ptr<CShortenerService> mShortener;
  std::unique_ptr<CSocialService> mSocial;
  std::unique_ptr<CAnalyticsService> mAnalytics;
  std::unique_ptr<CAdsService> mAds;
  std::unique_ptr<COfferWallService> mOfferWall;
  const CWebService* mWeb = nullptr;
};

// Secrets compared in constant time (false for empty ones), and what a database keeps of one: its
// SHA-256 as lower-case hex.
bool SameSecret(const std::string& a, const std::string& b);
std::string SecretDigest(const std::string& secret);

// A service's own connection to the database file (created on first start) with its schema
// applied; false with the reason, and db null.
bool OpenServiceDatabase(const std::string& path, const char* schema, sqlite3*& db, std::string& error);
// Admin answers of the services: the object as the body (consumed), or {"SERVER_ERROR": why}.
THttpReply JsonReply(int status, cJSON* j);
THttpReply JsonRefusal(int status, const char* why);

// Random bytes from the system, as lower-case hex; empty when the system gives none.
std::string RandomHex(size_t bytes);
// The HMAC-SHA256 of the message under the key, as lower-case hex; empty when OpenSSL refuses.
std::string HmacSha256Hex(const std::string& key, const std::string& message);

}  // namespace quill::services
