#pragma once
// qoz::com::CMatchBrowserRakNet: the rooms browser of the networking-kit back end. Refresh asks the
// room server for the joinable rooms of the filter's game ("GameName" upper-cased) whose
// "PROPERTY_GAMEMODE" is the filter's "GameMode" (and "PROPERTY_GAMEVERSION" its "Version", when it has
// one); each room of the answer is one match whose "MatchId" and "ServerId" are the room's id, and the
// rooms that are gone leave the list.
#include "com/CMatchBrowser.h"
#include "com/rooms/RoomsPlugin.h"

namespace qoz::com {

class CMatchBrowserRakNet : public CMatchBrowser, public kit::RoomsCallback {
 public:
  // Rooms held at once: the answer is outside input.
  static constexpr u32 kMaxMatches = 1024;

  ~CMatchBrowserRakNet() override;
  // Remembers the back end that executes its searches (null: none, Refresh sends nothing).
  bool Start(IRoomsSearch* backEnd, const CPropTable& filter, const TResultDelegate& listener);
  bool Start(const comMatchMaking& matchMaking, const CPropTable& filter, const TResultDelegate& listener) override;
  void Stop() override;
  bool Refresh() override;
  void Pause() override {}

  // The search call of this browser's filter, as Refresh hands it to the back end.
  void FillSearch(kit::SearchByFilter_Func& call) const;
  // Takes only the answer to this browser's own search (same game, mode and version).
  void SearchByFilter_Callback(const kit::SystemAddress& sender, kit::SearchByFilter_Func* result) override;
  bool IsOwnSearch(const kit::SearchByFilter_Func& result) const;

 private:
  IRoomsSearch* mBackEnd = nullptr;
};

}  // namespace qoz::com
