#pragma once
// The application bundle's information dictionary: texts by key, null when the key is missing.
// "CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion", "CFBundleSubVersion" and
// "CHANGESET" are the program's own; "OnlineProfileEnvironment", the online services' environment,
// comes from the environment variable QOZ_ONLINE_ENVIRONMENT when it is set, and "RakNetEnviroment",
// the networking kit's server environment, from QOZ_KIT_ENVIRONMENT; "FlurryEnvironment" and
// "OmniataEnvironment", the analytics libraries' environments, from QOZ_FLURRY_ENVIRONMENT and
// QOZ_OMNIATA_ENVIRONMENT; "PushNotificationsEnvironment", the push gateway's, from QOZ_PUSH_ENVIRONMENT; "FacebookAppID", the social
// network's application id, from QOZ_FACEBOOK_APP_ID.
#include "qot/strings/HashString.h"

namespace qoz::game {

const char* GetBundleInfo(const char* key);

// The bundle's version keys, each null when missing: "CFBundleIdentifier", "CFBundleShortVersionString",
// "CFBundleVersion", "CFBundleSubVersion" and "CHANGESET".
const char* GetBundleIdentifier();
const char* GetBundleShortVersion();
const char* GetBundleVersion();
const char* GetBundleSubVersion();
const char* GetChangeset();

// The bundle's "CFBundleLocalizations": the languages the game ships, in order; count set.
const char* const* GetBundleLocalizations(u32& count);

// The name the game gives its platform wherever it names it: game parameters, saved data, the store's
// product table and online services key on it.
const char* GetPlatformName();

// The device's unique id from the platform's key store; the empty name when none is stored yet.
void GetDeviceUniqueId(qot::HashStringCS& out);

}  // namespace qoz::game
