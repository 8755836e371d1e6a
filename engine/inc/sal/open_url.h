#pragma once
// The platform's "open this address in the system browser". Only web addresses (http and https)
// leave the game: any other scheme (file, javascript, a custom one) is refused, since the page that
// asked for it is not trusted. On this desktop the address goes to xdg-open when there is a desktop
// session (DISPLAY or WAYLAND_DISPLAY); without one it is only said on standard error. The
// environment's QOZ_URL_OPENER names another opener program (run the same way, desktop or not).
#include "sal/types.h"

namespace qoz::sal {

// The address's room; a longer one is refused.
inline constexpr u32 kOpenURLMaxLength = 2048;

enum EOpenURLResult : s32 {
  kOpenURLRefused = 0,    // not a web address, too long or holding control characters
  kOpenURLLogged = 1,     // no desktop session: said, nothing opened
  kOpenURLOpened = 2,     // handed to the desktop
  kOpenURLFailed = 3,     // the desktop's opener could not be started
};

EOpenURLResult OpenURL(const char* url);

// Whether the address is one OpenURL hands on (the checks above).
bool IsOpenableURL(const char* url);

// A "mailto:" address, handed to the desktop's mail program the same way; anything else is refused.
inline constexpr u32 kOpenMailMaxLength = 16384;
EOpenURLResult OpenMailURL(const char* url);
bool IsMailURL(const char* url);

// Tests and tools see every address handed on instead of the desktop; null restores the desktop.
using TOpenURLHandler = void (*)(const char* url);
void SetOpenURLHandler(TOpenURLHandler handler);

}  // namespace qoz::sal
