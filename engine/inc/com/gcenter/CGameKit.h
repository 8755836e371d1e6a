#pragma once
// The platform game service as the Game Center back end calls it: the local player, its
// authentication, friends, players, achievement descriptions and progress, leaderboard categories
// and scores. On Linux the service is the outside-services program's game service, reached over
// the engine's message connection at the address of the "GameCenter" section of the configuration
// ("Address", "Port", the local player's "PlayerId" and "Secret", and "Version", the platform
// version the back end checks).
//
// Each call sends one request and calls its handler once, on the main thread (from the engine's
// network update), with the answer or an error. A non-zero error code always means failure; codes
// are the platform's (2 cancelled, 6 not authenticated, 7 authentication in progress, 17 invalid
// parameter), and a lost or refused link answers kErrorLinkLost in the URL-loading domain.
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetConnection.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/strings/HashString.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz::com {

struct TGKError {
  s32 mCode = 0;
  qot::HashStringNS mDomain;
  bool IsError() const { return mCode != 0; }
};

class CGameKit {
 public:
  // The answer's tree is valid during the call only.
  using THandler = dtl::delegate<void(const TGKError&, const resLock&)>;
  // Told when the service no longer holds the local player as authenticated (the link was lost).
  using TAuthObserver = dtl::delegate<void(CGameKit&)>;

  static constexpr s32 kErrorCancelled = 2;
  static constexpr s32 kErrorNotAuthenticated = 6;
  static constexpr s32 kErrorInProgress = 7;
  static constexpr s32 kErrorLinkLost = -1005;
  static constexpr const char* kURLDomain = "NSURLErrorDomain";
  // Requests waiting for their answer; a call past them fails at once.
  static constexpr u32 kMaxInFlight = 64;
  // Elements of an answer's arrays that are read (players, achievements, scores).
  static constexpr u32 kMaxArray = 1000;

  CGameKit() = default;
  ~CGameKit();
  CGameKit(const CGameKit&) = delete;
  CGameKit& operator=(const CGameKit&) = delete;

  // From the "GameCenter" section; false (and unconfigured) without an address, a port or a player.
  bool Configure(const resLock& section);
  bool IsConfigured() const { return mPort != 0; }
  const char* GetVersion() const { return mVersion.c_str(); }
  // Closes the link; pending handlers hear kErrorLinkLost.
  void End();

  // The local player: authenticated by the last successful Authenticate on a link still up.
  bool IsAuthenticated() const { return mAuthenticated; }
  const qot::HashStringCS& GetPlayerId() const { return mPlayerId; }
  const qot::HashStringCS& GetAlias() const { return mAlias; }
  // The player the configuration names, whom Authenticate logs in.
  const qot::HashStringCS& GetConfiguredPlayerId() const { return mConfiguredId; }
  // The service's signed proof of the player id, given with the authentication (empty when it gave
  // none): other services take the id as the player's only with it.
  const qot::HashStringCS& GetTokenProof() const { return mTokenProof; }
  void AddAuthObserver(const TAuthObserver& observer);
  void RemoveAuthObserver(const TAuthObserver& observer);
  void ClearAuthObservers() { mObservers.clear(); }

  // The operations; false (handler not called) when unconfigured or too many wait.
  bool Authenticate(const THandler& handler);
  bool LoadFriends(const THandler& handler) { return Request("LoadFriends", nullptr, handler); }
  bool LoadPlayers(const dtl::vector<qot::HashStringCS>& ids, const THandler& handler);
  bool LoadAchievementDescriptions(const THandler& handler) {
    return Request("LoadAchievementDescriptions", nullptr, handler);
  }
  bool LoadAchievements(const THandler& handler) { return Request("LoadAchievements", nullptr, handler); }
  bool ReportAchievement(const char* identifier, double percent, const THandler& handler);
  bool LoadCategories(const THandler& handler) { return Request("LoadCategories", nullptr, handler); }
  // playerScope 0 global, 1 friends; timeScope 0 today, 1 week, 2 all time; range from location
  // (1-based) for length; an empty category is the default board.
  bool LoadScores(s32 playerScope, s32 timeScope, s32 location, s32 length, const char* category,
                  const THandler& handler);
  bool ReportScore(const char* category, s64 value, const THandler& handler);

  // One request of the service: "Op" and "Seq" are added to the parameters.
  bool Request(const char* op, const res::CRes* params, const THandler& handler);
  u32 GetInFlight() const { return mPending.size(); }

 private:
  struct TPending {
    s32 mSeq = 0;
    THandler mHandler;
    bool mAuthenticate = false;
  };
  bool EnsureLink();
  void OnLink(qotNetConnection& connection, qotNetConnection& other, NetConnection::EResult result);
  void OnAnswer(qotNetResponseParams* params);
  void FailAll(s32 code, const char* domain);

  qot::HashStringCS mAddress;
  u32 mPort = 0;
  qot::HashStringCS mConfiguredId;
  qot::HashStringCS mSecret;
  qot::HashStringCS mVersion;
  qotNetConnection mLink;
  qotNetMsgDesc mRequestMsg, mAnswerMsg;
  dtl::vector<TPending> mPending;
  s32 mNextSeq = 1;
  bool mAuthenticated = false;
  qot::HashStringCS mPlayerId;
  qot::HashStringCS mAlias;
  qot::HashStringCS mTokenProof;
  dtl::vector<TAuthObserver> mObservers;
};

// The layer the Game Center back end calls: the one the application installed, or null. A layer
// that goes away while installed uninstalls itself, so nobody reaches it afterwards. A layer put
// aside for another loses its observers: the back end watches only the installed one, and drops
// its observers only there.
CGameKit* GetGameKit();
void SetGameKit(CGameKit* kit);

// An answer's bytes as its tree; false (tree empty) unless they hold one binary resource dictionary.
bool ReadGameKitAnswer(const u8* bytes, u32 size, res::CRes& tree);

// Readers of the answers' arrays, bounded by CGameKit::kMaxArray: the element at index, or an
// invalid lock past the bound or the array's end.
u32 GameKitArraySize(const resLock& answer, const char* key);
resLock GameKitArrayItem(const resLock& answer, const char* key, u32 index);

}  // namespace qoz::com
