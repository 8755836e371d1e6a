#pragma once
// "MatchBrowserModule": the game module behind the match browser screen. It owns the multiplayer
// module's matches provider ("MatchesProvider") from its first Init to its destruction, and keeps it
// attached to the multiplayer module only while it is enabled.
#include "gut/IGameModule.h"

namespace qoz::gut {
class CMatchesProvider;
}

namespace qoz::game {

class CMatchBrowserModule final : public IGameModule {
 public:
  static constexpr const char* kName = "MatchBrowserModule";

  CMatchBrowserModule() = default;
  ~CMatchBrowserModule() override;

  // Attaches the provider (made on the first call) to the multiplayer module; nothing without one.
  int Init() override;
  // Detaches the provider.
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CMatchBrowserModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  gut::CMatchesProvider* GetMatchesProvider() const { return mMatchesProvider; }

 private:
  gut::CMatchesProvider* mMatchesProvider = nullptr;
};

}  // namespace qoz::game
