#pragma once
// The URL shortener ("DoShortenURL") and expander ("DoExpandURL"): one GET each to the
// URL-shortening service's version 3 interface, the answer a JSON document searched for "url" or
// "long_url". The service's address, base path, account and key are settings of the game (the
// application hands them in from its online settings); the key goes only over TLS or to this
// machine, and nothing here prints it.
#include "Social/url/CURLService.h"

namespace qoz::social::url {

// Where the shortening service is and who the game is there.
struct TLinkServiceSettings {
  dtl::basic_string<char> mHost;
  u16 mPort = 0;
  // Put before "/v3/shorten" and "/v3/expand" ("" by default, "/shortener" for the local service).
  dtl::basic_string<char> mBasePath;
  dtl::basic_string<char> mLogin;
  dtl::basic_string<char> mApiKey;
};
// The application's reader of the settings, asked at each start; without one (or with an empty
// host) a start ends at once in "URL_Service_Error".
using TLinkServiceSource = void (*)(TLinkServiceSettings& out);
void SetLinkServiceSource(TLinkServiceSource source);

class CURLLinkService : public CURLService {
 public:
  // The text under the key in a JSON body (any depth, the first found); false when the body is no
  // JSON document or does not hold the key as text. The body is at most kMaxJsonBytes.
  static bool FindInJson(const u8* body, u32 size, const char* key, TText& out);
  const TText& GetSourceURL() const { return mSourceURL; }
  const TText& GetResult() const { return mResult; }
  // The request's pieces for the source URL as sent (tests read them).
  void BuildRequest(dtl::vector<TText>& pieces) const;

 protected:
  CURLLinkService(CGameStates* states, const char* target) : CURLService(states), mTarget(target) {}
  bool SendRequest() override;
  void SetupHost() override;
  bool ExpectsBody() override { return true; }
  u32 GetMaxBody() const override { return CHttpAnswer::kMaxJsonBytes; }
  // Reads the settings; false (the error reported) when there is no service to ask.
  bool PrepareStart();
  // The answer's text under the key, found at any depth; false when the body is no JSON object or
  // does not hold it as text.
  bool ReadAnswer(const char* key, TText& out);

  TText mSourceURL;
  TText mResult;

 private:
  const char* mTarget;
  TLinkServiceSettings mSettings;
};

class CURLExpander final : public CURLLinkService {
 public:
  explicit CURLExpander(CGameStates* states) : CURLLinkService(states, "/v3/expand?shortUrl=") {}
  int Init() override;
  TTypeKey GetTypeId() override;
  NS GetName() override;
  void OnDoExpandURL();

 protected:
  void OnResponseComplete() override;
};

class CURLShortener final : public CURLLinkService {
 public:
  using TCallback = dtl::delegate<void(bool, const char*)>;

  explicit CURLShortener(CGameStates* states) : CURLLinkService(states, "/v3/shorten?longUrl=") {}
  int Init() override;
  TTypeKey GetTypeId() override;
  NS GetName() override;
  void OnDoShortenURL();
  // The queue's entry: the default completion is always the one used.
  void ShortenURL();
  void SetCallback(const TCallback& callback) { mCallback = callback; }
  bool HasCallback() const { return bool(mCallback); }

 protected:
  void OnResponseComplete() override;

 private:
  void OnShortened(bool found, const char* text);
  TCallback mCallback;
};

}  // namespace qoz::social::url
