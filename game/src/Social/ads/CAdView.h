#pragma once
// The full-screen layout an ad is drawn as while it is up (data/gui/ui/ad_fullscreen.ui): it covers
// the game, and its close button (action "AdView_Close") is the player closing the ad. A client
// opens it as its ad goes up and closes it as the ad goes, however it goes (its time over, the
// button, the client's end). One view is over the game at a time: a second ad going up takes the
// layout over, and the first one ends by its own time. Without a GUI nothing is drawn and the ad's
// time still ends it.
namespace qoz::social::ads {

class CAdView {
 public:
  static constexpr const char* kLayout = "data/gui/ui/ad_fullscreen.ui.bin";
  static constexpr const char* kCloseAction = "AdView_Close";
  // What the close button calls: the owner closes its ad (and with it the view).
  using TClose = void (*)(void* owner);

  static void Open(TClose close, void* owner);
  // Takes the layout away when it is the owner's; nothing is called back.
  static void Close(const void* owner);
  static bool IsOpenFor(const void* owner);
};

}  // namespace qoz::social::ads
