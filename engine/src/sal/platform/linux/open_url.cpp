// The system browser on a Linux desktop: xdg-open, started without a shell (the address is one
// argument, never a command line) and reaped by a detached thread so that no zombie is left.
#include "sal/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <thread>

extern char** environ;

namespace qoz::sal {
namespace {

TOpenURLHandler gHandler = nullptr;

bool StartsWith(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

bool HasDesktop() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && x[0]) || (wayland && wayland[0]);
}

bool HasControls(const char* url, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(url[i]) < 0x20 || url[i] == 0x7F) return true;
  return false;
}

// The opener program with the address as its one argument, never through a shell.
EOpenURLResult Spawn(const char* url) {
  const char* chosen = std::getenv("QOZ_URL_OPENER");
  const bool own = chosen && chosen[0];
  if (!own && !HasDesktop()) {
    std::fprintf(stderr, "platform: open %s: there is no desktop to open it in\n", url);
    return kOpenURLLogged;
  }
  char fallback[] = "xdg-open";
  char* program = own ? const_cast<char*>(chosen) : fallback;
  char* argv[] = {program, const_cast<char*>(url), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "platform: open %s: %s could not be started\n", url, program);
    return kOpenURLFailed;
  }
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return kOpenURLOpened;
}

}  // namespace

bool IsMailURL(const char* url) {
  if (!url) return false;
  const size_t length = strnlen(url, kOpenMailMaxLength + 1);
  return length > 7 && length <= kOpenMailMaxLength && !HasControls(url, length) && StartsWith(url, "mailto:");
}

EOpenURLResult OpenMailURL(const char* url) {
  if (!IsMailURL(url)) {
    std::fprintf(stderr, "platform: an address that is not a mail address is not handed to the mail program\n");
    return kOpenURLRefused;
  }
  if (gHandler) {
    gHandler(url);
    return kOpenURLOpened;
  }
  return Spawn(url);
}

bool IsOpenableURL(const char* url) {
  if (!url) return false;
  const size_t length = strnlen(url, kOpenURLMaxLength + 1);
  if (length == 0 || length > kOpenURLMaxLength || HasControls(url, length)) return false;
  const char* rest = StartsWith(url, "https://") ? url + 8 : StartsWith(url, "http://") ? url + 7 : nullptr;
  // A scheme and nothing after it names no page.
  return rest && rest[0] && rest[0] != '/';
}

EOpenURLResult OpenURL(const char* url) {
  if (!IsOpenableURL(url)) {
    std::fprintf(stderr, "platform: an address that is not a web page is not opened\n");
    return kOpenURLRefused;
  }
  if (gHandler) {
    gHandler(url);
    return kOpenURLOpened;
  }
  return Spawn(url);
}

void SetOpenURLHandler(TOpenURLHandler handler) { gHandler = handler; }

}  // namespace qoz::sal
