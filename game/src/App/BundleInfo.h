#pragma once
// The application bundle's information dictionary: texts by key, null when the key is missing.
// "CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion", "CFBundleSubVersion" and
// "CHANGESET" are the program's own; "OnlineProfileEnvironment", the online services' environment,
// comes from the environment variable QOZ_ONLINE_ENVIRONMENT when it is set.
namespace qoz::game {

const char* GetBundleInfo(const char* key);

}  // namespace qoz::game
