#include "Game/BundleInfo.h"

#include <cstdlib>

#include "sal/crt.h"
#include "sal/device.h"

namespace qoz::game {
namespace {

struct TBundleEntry {
  const char* mKey;
  const char* mValue;
};
constexpr TBundleEntry kBundle[] = {
    {"CFBundleIdentifier", "com.quillbrawler.game"},
    {"CFBundleShortVersionString", "1.0"},
    {"CFBundleVersion", "1"},
    {"CFBundleSubVersion", "0"},
    {"CHANGESET", "0"},
};

// The languages of data/lang.
constexpr const char* kLocalizations[] = {"en", "es", "ja", "ko", "pt", "ru", "th", "zh"};

}  // namespace

const char* const* GetBundleLocalizations(u32& count) {
  count = u32(sizeof kLocalizations / sizeof kLocalizations[0]);
  return kLocalizations;
}

const char* GetBundleInfo(const char* key) {
  if (!key) return nullptr;
  if (sal::StrCmp(key, "OnlineProfileEnvironment") == 0) {
    // The platform's own dictionary would be read here; on Linux the operator names the environment.
    const char* environment = std::getenv("QOZ_ONLINE_ENVIRONMENT");
    return environment && environment[0] ? environment : nullptr;
  }
  if (sal::StrCmp(key, "RakNetEnviroment") == 0) {
    // The networking kit's server environment, named by the operator as well.
    const char* environment = std::getenv("QOZ_KIT_ENVIRONMENT");
    return environment && environment[0] ? environment : nullptr;
  }
  // The analytics libraries' environments ("DEV", "LIVE"), named by the operator as well.
  if (sal::StrCmp(key, "FlurryEnvironment") == 0) {
    const char* environment = std::getenv("QOZ_FLURRY_ENVIRONMENT");
    return environment && environment[0] ? environment : nullptr;
  }
  if (sal::StrCmp(key, "OmniataEnvironment") == 0) {
    const char* environment = std::getenv("QOZ_OMNIATA_ENVIRONMENT");
    return environment && environment[0] ? environment : nullptr;
  }
  // The social network's application id, from QOZ_FACEBOOK_APP_ID.
  if (sal::StrCmp(key, "FacebookAppID") == 0) {
    const char* id = std::getenv("QOZ_FACEBOOK_APP_ID");
    return id && id[0] ? id : nullptr;
  }
  // The push gateway's environment ("DEV": the sandbox), from QOZ_PUSH_ENVIRONMENT.
  if (sal::StrCmp(key, "PushNotificationsEnvironment") == 0) {
    const char* environment = std::getenv("QOZ_PUSH_ENVIRONMENT");
    return environment && environment[0] ? environment : nullptr;
  }
  for (const TBundleEntry& entry : kBundle)
    if (sal::StrCmp(entry.mKey, key) == 0) return entry.mValue;
  return nullptr;
}

const char* GetPlatformName() { return "iOS"; }

const char* GetBundleIdentifier() { return GetBundleInfo("CFBundleIdentifier"); }
const char* GetBundleShortVersion() { return GetBundleInfo("CFBundleShortVersionString"); }
const char* GetBundleVersion() { return GetBundleInfo("CFBundleVersion"); }
const char* GetBundleSubVersion() { return GetBundleInfo("CFBundleSubVersion"); }
const char* GetChangeset() { return GetBundleInfo("CHANGESET"); }

void GetDeviceUniqueId(qot::HashStringCS& out) {
  const char* id = sal::GetUniqueId();
  out = qot::HashStringCS(id ? id : "");
}

}  // namespace qoz::game
