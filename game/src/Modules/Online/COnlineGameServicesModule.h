#pragma once
// The online game services ("OnlineGameServicesModule"): the announcements (the configuration of
// server-driven notifications), the active live event and the extra content, each a GET of
// "Url" ["/" "ServerVersion"] + "/announcement", "/event" or "/extraContent" followed by the common
// parameters (platform, game version, language, GPU platform, the player's register date and
// segments), so that the server can tailor its answer. Driven by request records on
// "Application"; each is answered with its response record under the request's id. The address is
// "GameServicesSettings" of the online settings.
#include "Game/WeakPtr.h"
#include "gut/online/CRestModule.h"
#include "qot/dtl/string.h"
#include "qot/dtl/svector.h"

namespace qoz::game {

struct TMsgGetActiveEventsRequest;
struct TMsgGetOnlineExtraContentRequest;
struct TMsgGetOnlineNotificationsConfigRequest;
struct TMsgProfileStatsChanged;

// The query the server reads the player by. The four texts are taken once, when the parameters
// are made; the register date and the segments follow TMsgProfileStatsChanged. Every value is
// percent-encoded ("," still joins the segments).
class CCommonParams {
 public:
  static constexpr u32 kMaxSegments = 64;

  CCommonParams();
  // For tests and tools: the four texts as given (null: absent), then the query made again.
  void SetTexts(const char* platform, const char* gameVersion, const char* language, const char* gpuPlatform);
  void GenerateURL();

  dtl::string mPlatform;
  dtl::string mGameVersion;
  dtl::string mLanguage;
  dtl::string mGpuPlatform;
  bool mHasPlatform = false, mHasGameVersion = false, mHasLanguage = false, mHasGpuPlatform = false;
  s64 mRegisterDate = 0;
  dtl::svector<dtl::basic_string<char>> mSegments;
  dtl::basic_string<char> mQuery;
};

class COnlineGameServicesModule final : public CRestModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "OnlineGameServicesModule";
  static constexpr s32 kTimeOut = 5000;
  // Event ids are names of the game's own; a longer one is no event of it.
  static constexpr u32 kMaxEventIdLength = 255;

  struct TData {
    dtl::string mBaseUrl;
    dtl::string mServerVersion;
    u16 mPort = 0;
    s32 mTimeOut = kTimeOut;
    CCommonParams mParams;
    bool mConfigured = false;
  };

  COnlineGameServicesModule();
  ~COnlineGameServicesModule() override;

  int Init() override;
  void End() override;
  TTypeKey GetTypeId() override { return dtl::TypeId<COnlineGameServicesModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The address as Init reads it; a plain-HTTP address of another machine is refused (every
  // request then fails at once).
  void ConfigureServer(const char* url, u16 port, const char* serverVersion);
  // The URL of a document path ("/event", ...) with the current query.
  dtl::string MakeUrl(const char* path) const;
  TData& GetData() { return mData; }

  void OnProfileStatsChanged(const TMsgProfileStatsChanged* msg);
  void OnExtraContentRequest(const TMsgGetOnlineExtraContentRequest* msg);
  void OnNotificationsConfigRequest(const TMsgGetOnlineNotificationsConfigRequest* msg);
  void OnActiveEventsRequest(const TMsgGetActiveEventsRequest* msg);

  // The answers (public for tests, which hand them answers the way the REST module does).
  void OnExtraContent(res::CEditResRef& response, bool error, s32 tag);
  void OnNotificationsConfig(res::CEditResRef& response, bool error, s32 tag);
  void OnActiveEvents(res::CEditResRef& response, bool error, s32 tag);

 private:
  void Get(const char* path, s32 id, const CRestApi::THandler& handler);

  TData mData;
  bool mHandlers = false;
};

}  // namespace qoz::game
