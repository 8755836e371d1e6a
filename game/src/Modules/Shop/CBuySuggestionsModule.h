#pragma once
// Recommends one shop item at a time in each of seven places of the screens (the match results'
// two sides, the respawn screen, single-player play and the three mission slots). The rules file
// ("buy_suggestions", read when the game data is loaded) gives every slot its detectors, triggers,
// default packs and purchase checks. Slots 0 and 1 are evaluated when a match's results are in, the
// others when a script asks; screens show the recommendation through "BuySuggestionProvider".
#include "Modules/Shop/CBuySuggestionSlot.h"
#include "Modules/Shop/CBuySuggestionsLibrary.h"
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

class CShopDesc;
struct TMsgGlobalDataLoaded;
struct TMsgQueryBestBuySuggestion;

class CBuySuggestionsModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "BuySuggestionsModule";

  class TBuySuggestionProvider final : public gui::IGameDataProvider {
   public:
    explicit TBuySuggestionProvider(CBuySuggestionsModule* owner);
    qot::HashStringNS GetName() override { return qot::HashStringNS("BuySuggestionProvider"); }
    void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
    void UnbindQuery(gui::CGameDataQuery* query) override;
    bool GetBool(const gui::CGameDataQuery& query) override;
    const char* GetString(const gui::CGameDataQuery& query) override;
    GColor<float> GetColor(const gui::CGameDataQuery& query) override;
    void Stamp() { Touch(); }

   private:
    const CShopDesc* ItemOf(const gui::CGameDataQuery& query) const;
    CBuySuggestionsModule* mOwner;
    char mText[64] = {};
  };

  struct TData {
    explicit TData(CBuySuggestionsModule* owner) : mProvider(owner) {
      for (u32& item : mBest) item = kNoSuggestion;
    }
    CBuySuggestionsLibrary mLibrary;
    u32 mBest[kBuySuggestionSlotCount];
    CBuySuggestionSlot* mSlots[kBuySuggestionSlotCount] = {};
    TBuySuggestionProvider mProvider;
  };

  // Where the program prints each recommendation made (one line); null for none.
  using TReportSink = void (*)(const char* text, bool error);
  static void SetReportSink(TReportSink sink);

  CBuySuggestionsModule();
  ~CBuySuggestionsModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CBuySuggestionsModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // Reads a rules tree: the library, then the configured slots.
  void Load(const resLock& root);
  // kNoSuggestion for an index outside 0..6.
  u32 GetBest(s32 slot) const;
  CBuySuggestionSlot* GetSlot(s32 slot) const;
  TData* GetData() const { return mData; }

  void OnGlobalDataLoaded(const TMsgGlobalDataLoaded* msg);
  void OnStartMatch(const TMsgStartMatch* msg);
  void OnFinishedMatchResults(const TMsgFinishedMatchResults* msg);
  void OnPlayerKilled(const TMsgPlayerKilled* msg);
  void OnBuyResponse(const TMsgBuyResponse* msg);
  void OnQueryBestBuySuggestion(const TMsgQueryBestBuySuggestion* msg);

  void OnTriggerBuySuggestedItem(const CPropTable& arguments);
  void OnTriggerGetBestSuggestion(const CPropTable& arguments);
  void OnTriggerCheckBestSuggestionAvailable(const CPropTable& arguments);
  void OnTriggerCheckSuggestedItemIsConsumable(const CPropTable& arguments);

 private:
  s32 SlotArgument(const CPropTable& arguments, const char* handler) const;
  u32 Evaluate(s32 slot);
  void Report(s32 slot) const;

  TData* mData = nullptr;
  WeakPtr<CChannel> mLevelChannel;
};

// Equipment slot types whose unique items are kept once bought: 0-4, 8, 9, 12-17.
bool IsNonConsumableSlotType(s32 slotType);

}  // namespace qoz::game
