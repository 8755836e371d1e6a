#pragma once
// The platform's social-network account service and its post composer. A phone platform offers one
// (a Facebook account kept by the system, whose composer posts for the player); Linux offers none,
// so GetSocialAccounts answers null and the game talks to the network through its own client. Tests
// install a service of their own to drive the paths that use one.
#include "sal/types.h"

namespace qoz::sal {

class ISocialAccounts {
 public:
  // How the composer ended.
  enum EComposeResult : s32 { kCancelled = 0, kDone = 1 };
  using TComposeDone = void (*)(s32 result, void* user);

  virtual ~ISocialAccounts() = default;
  // Whether the platform can post to the network for the player now (an account is set up).
  virtual bool IsAvailable() = 0;
  // Opens the composer with its initial text, a link (may be empty) and an image (PNG or JPEG bytes,
  // may be none); done is called once, on the main thread. false when it could not be opened.
  virtual bool Compose(const char* text, const char* link, const u8* image, u32 imageSize, TComposeDone done,
                       void* user) = 0;
};

// The installed service (not owned; null: none, as on Linux).
void SetSocialAccounts(ISocialAccounts* accounts);
ISocialAccounts* GetSocialAccounts();

}  // namespace qoz::sal
