#include "Social/ads/CAdView.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "gut/CGameStates.h"
#include "gut/PopupApi.h"
#include "qot/io/CFileId.h"
#include "qot/strings/HashString.h"

namespace qoz::social::ads {

namespace {

using NS = qot::HashStringNS;

// The view over the game: its owner and what closes it. Only plain pointers: the owner takes the
// view away before it goes.
void* gOwner = nullptr;
CAdView::TClose gClose = nullptr;
bool gFiltering = false;

bool OnAction(const qot::HashStringNS& action) {
  if (!gOwner || action != NS(CAdView::kCloseAction)) return false;
  void* const owner = gOwner;
  const CAdView::TClose close = gClose;
  std::printf("ad view: closed by the player\n");
  std::fflush(stdout);
  close(owner);
  // An owner that did not take its view away still loses it: the player closed it.
  CAdView::Close(owner);
  return true;
}

}  // namespace

void CAdView::Open(TClose close, void* owner) {
  if (!close || !owner) return;
  if (gOwner) Close(gOwner);
  gOwner = owner;
  gClose = close;
  if (CGameStates* states = game::GetGameStatesService()) {
    states->AddActionFilter(CGameStates::TFilter(&OnAction));
    gFiltering = true;
  }
  gut::popups::OpenPopup(qot::io::CFileId(kLayout));
}

void CAdView::Close(const void* owner) {
  if (!owner || owner != gOwner) return;
  gOwner = nullptr;
  gClose = nullptr;
  gut::popups::ClosePopup(qot::io::CFileId(kLayout));
  if (gFiltering)
    if (CGameStates* states = game::GetGameStatesService()) states->RemoveActionFilter(CGameStates::TFilter(&OnAction));
  gFiltering = false;
}

bool CAdView::IsOpenFor(const void* owner) { return owner && owner == gOwner; }

}  // namespace qoz::social::ads
