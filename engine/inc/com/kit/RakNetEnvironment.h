#pragma once
// The server environment the build talks to ("DEV", "LOCAL" or another name), from the bundle key
// "RakNetEnviroment" (upper-cased; "DEV" when the key is missing), and the expansion of the
// placeholder "$ENVIROMENT$" in configured server, file and host names. The application installs
// the bundle's lookup and sets the two suffixes at start-up, before any networking; the name is
// read on first use without a lock.
#include "com/kit/KitTypes.h"

namespace qoz::com::kit {

class RakNetEnvironment {
 public:
  static constexpr const char* kPlaceholder = "$ENVIROMENT$";
  static constexpr const char* kBundleKey = "RakNetEnviroment";
  // The bundle's information dictionary: the text of a key, or null.
  using TBundleInfoSource = const char* (*)(const char* key);

  static void SetBundleInfoSource(TBundleInfoSource source);
  // Forgets the name read, so the next use reads the bundle again; the suffixes are kept.
  static void Reload();

  static const char* GetName();
  // At most 63 characters are kept.
  static void SetDevSuffix(const char* text);
  static void SetLocalSuffix(const char* text);
  static const char* GetDevSuffix();
  static const char* GetLocalSuffix();
  // The name equals "LOCAL" (any letter case); the name contains "DEV".
  static bool IsLocal();
  static bool IsDev();
  // The text with its first "$ENVIROMENT$" replaced by the name followed by the local suffix in a
  // LOCAL environment (the host name when the suffix is empty, which then becomes the suffix), or
  // by the development suffix when the name contains "DEV"; a text without the placeholder as it
  // stands. Nothing is written when the result and its terminator do not fit the capacity.
  // Answers destination.
  static char* Expand(const char* text, char* destination, u32 capacity);
};

}  // namespace qoz::com::kit
