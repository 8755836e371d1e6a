#include "Social/mail/CMail.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CHelper.h"
#include "Social/SocialConfig.h"
#include "Social/twitter/CTwitter.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "sal/crt.h"
#include "sal/open_url.h"

namespace qoz::social::mail {

namespace {

CMail* gMail = nullptr;
CMailPublisher* gPublisher = nullptr;
IMailComposer* gComposer = nullptr;

const qot::HashStringConst kMailOk("MailPublish_Ok");

void RaiseOk() {
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(kMailOk.Get());
}

// What the screen that waits for the mail says: the mail window opened, or it did not.
void RaiseHanded(bool handed) {
  if (CGameStates* states = game::GetGameStatesService())
    states->RaiseAction(qot::HashStringNS(handed ? CMailPublisher::kHandedAction : CMailPublisher::kNotHandedAction));
}

TText Cut(const char* text) { return config::CutText(text, kMaxMailText); }

}  // namespace

void SetMailComposer(IMailComposer* composer) { gComposer = composer; }
IMailComposer* GetMailComposer() { return gComposer; }

CMail* CMail::GetInstance() {
  if (!gMail) gMail = cfg::CreateObject<CMail>(0);
  return gMail;
}

bool CMail::Exists() { return gMail != nullptr; }

void CMail::DestroyInstance() {
  CMail* mail = gMail;
  gMail = nullptr;
  cfg::DestroyObject(0, mail);
}

void CMail::LoadConfiguration(const char* fileName) {
  char path[resFileId::kMaxFullPath + 1];
  const s32 n = sal::SPrintf(path, s32(sizeof path), "data/qzb/%s", fileName ? fileName : "");
  res::CRes document;
  if (n < 0 || n >= s32(sizeof path) || !CHelper::LoadResFile(resFileId(path), document)) return;
  LoadConfiguration(resLock(&document));
}

void CMail::LoadConfiguration(const resLock& root) {
  const resLock section = config::Dict(root, "MailConfiguration");
  if (!section.IsValid()) return;
  mPopUpLayout = config::ReadId(section.DictFind("PopUpUI"));
  mPopUpTiming = config::ReadPopUpTiming(section.DictFind("WhenToCallPopUp"), mPopUpTiming);
  u32 internal = 0;
  mInternalMail = config::ReadUnsigned(section.DictFind("InternalMail"), internal) && internal == 1;
}

void CMail::OpenPopUp() { config::OpenPopUp(mPopUpLayout, mPopUpOpen); }

void CMail::ClosePopUp() { config::ClosePopUp(mPopUpLayout, mPopUpOpen); }

CMailPublisher* CMailPublisher::GetInstance() {
  if (!gPublisher) gPublisher = cfg::CreateObject<CMailPublisher>(0);
  return gPublisher;
}

bool CMailPublisher::Exists() { return gPublisher != nullptr; }

void CMailPublisher::DestroyInstance() {
  CMailPublisher* publisher = gPublisher;
  gPublisher = nullptr;
  cfg::DestroyObject(0, publisher);
}

TText MailToAddress(const char* subject, const char* body) {
  return "mailto:?subject=" + twitter::EscapeQueryValue(Cut(subject).c_str()) +
         "&body=" + twitter::EscapeQueryValue(Cut(body).c_str());
}

void CMailPublisher::Publish(const char* subject, const char* body) {
  if (gComposer && gComposer->CanSendMail()) {
    gComposer->Present(subject ? subject : "", body ? body : "", IMailComposer::TDone(this, &CMailPublisher::OnDone));
    RaiseHanded(true);
    return;
  }
  // The mail program gives no result back: the request is complete once the mail is handed over.
  RaiseOk();
  const TText address = MailToAddress(subject, body);
  const sal::EOpenURLResult result = sal::OpenMailURL(address.c_str());
  std::fprintf(stderr, "mail: %s (%s)\n",
               result == sal::kOpenURLOpened   ? "handed to the mail program"
               : result == sal::kOpenURLLogged ? "no desktop to hand it to"
               : result == sal::kOpenURLFailed ? "the mail program could not be started"
                                               : "refused",
               address.size() > 64 ? "mailto:..." : address.c_str());
  RaiseHanded(result == sal::kOpenURLOpened);
}

void CMailPublisher::OnDone() { RaiseOk(); }

}  // namespace qoz::social::mail
