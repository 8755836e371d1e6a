#pragma once
// The mail publisher: hands a subject and a body to the platform's mail composer (IMailComposer,
// installed by the platform glue or a test; this desktop has none) or, without one, opens the
// address "mailto:?subject=...&body=..." with the platform's URL opener (sal::OpenMailURL: xdg-open,
// or the program QOZ_URL_OPENER names), which gives the mail to the desktop's mail program. The
// request queue's Mail service ends the request on "MailPublish_Ok": raised when the composer closes
// whatever its result, or at once when the mail goes to the mail program, whose result is not seen.
// Whether the mail window opened at all is raised beside it: "MailHanded" (the composer presented,
// or the mail program started) or "MailNotHanded" (no program could be started, no desktop, an
// address refused), so that the screen says what happened.
//
// CMail holds the configuration ("MailConfiguration" of the community document) and the pop-up;
// CMailPublisher the requests. One instance each; main thread.
#include "qot/dtl/delegate.h"
#include "qot/dtl/string.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
}

namespace qoz::social::mail {

using TText = dtl::basic_string<char>;
using TName = qot::HashStringNS;

class IMailComposer {
 public:
  using TDone = dtl::delegate<void()>;
  virtual ~IMailComposer() = default;
  virtual bool CanSendMail() = 0;
  // Presents the composer; an empty subject or body is not set (the body goes as HTML). done is
  // called once when the player closes it, whatever the result.
  virtual void Present(const char* subject, const char* body, const TDone& done) = 0;
};
void SetMailComposer(IMailComposer* composer);
IMailComposer* GetMailComposer();

class CMail {
 public:
  enum EPopUpTiming : s32 { kPopUpNever = 0, kPopUpWhenQueued = 1, kPopUpWhenExecuted = 2 };

  static CMail* GetInstance();
  static bool Exists();
  static void DestroyInstance();

  void LoadConfiguration(const char* fileName);
  void LoadConfiguration(const resLock& root);
  void OpenPopUp();
  void ClosePopUp();

  bool mPopUpOpen = false;
  TName mPopUpLayout;
  s32 mPopUpTiming = kPopUpNever;
  // Read and kept; no request looks at it.
  bool mInternalMail = false;
};

class CMailPublisher {
 public:
  static constexpr const char* kHandedAction = "MailHanded";
  static constexpr const char* kNotHandedAction = "MailNotHanded";

  static CMailPublisher* GetInstance();
  static bool Exists();
  static void DestroyInstance();

  // Subject and body go out with their letters as given.
  void Publish(const char* subject, const char* body);

 private:
  void OnDone();
};

// "mailto:?subject=<subject>&body=<body>", each value escaped as one query value (an "&" or a
// "&body=" in the subject stays in the subject). Texts are cut to kMaxMailText bytes first.
constexpr u32 kMaxMailText = 4096;
TText MailToAddress(const char* subject, const char* body);

}  // namespace qoz::social::mail
