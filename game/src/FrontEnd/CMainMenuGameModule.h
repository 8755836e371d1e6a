#pragma once
// The game module behind the main menu ("MainMenuModule"). It owns what the main-menu layouts bind
// to: the home menu ("HomeMenuProvider", from data/qzb/HomeMenuProvider.bin), the shop-category
// carousel ("MainMenuOptionsProvider", from data/qzb/shop_categories.bin), the Options, Extras,
// Leaderboards, Achievements, Free gold and Add friends menus, and the control-method list
// ("ControlOptionsProvider"). It keeps the shop category shown, tells the shop its slot filter, tags
// and hidden-item rule (TMsgSetEquipmentSlotFilter on "Application"), follows the shop's requests
// for a slot's category (TMsgSetMainMenuOption), and stores the touch control method chosen in the
// options ("TARVOCK_SetControlMethod": the settings' "control_method", told to "Controls").
#include "FrontEnd/MainMenuProviders.h"
#include "FrontEnd/THomeMenuProvider.h"
#include "FrontEnd/TShopCategoriesProvider.h"
#include "Game/CTagList.h"
#include "Game/WeakPtr.h"
#include "gut/IGameModule.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

struct TMsgSetMainMenuOption;

// Which of the three control methods is chosen: [ControlOptionsProvider selected <method>] and
// [... not_selected <method>].
class TControlOptionsProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "ControlOptionsProvider";
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  void Stamp() { Touch(); }
};

class CMainMenuGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "MainMenuModule";

  struct TData {
    TData(CMainMenuGameModule* module, const char* platform);
    ~TData();
    TData(const TData&) = delete;
    TData& operator=(const TData&) = delete;
    void OnUnclickMainMenuButtons(const CPropTable& arguments);

    TAddFriendsProvider mAddFriends;
    TShopCategoriesProvider mShopCategories;
    THomeMenuProvider* mHomeMenu = nullptr;  // owned
    TOptionsMenuProvider mOptions;
    TExtrasMenuProvider mExtras;
    TLeaderboardsMenuProvider mLeaderboards;
    TAchievementsMenuProvider mAchievements;
    TFreeGoldMenuProvider mFreeGold;
    TControlOptionsProvider mControlOptions;
    CTagList mCategoryTags;
    qot::HashStringNS mCurrentCategory;
    bool mTrigger = false;
    // What the home list last drew the leaderboards entry as: its display reads "enabled" once, as
    // it is built, and is built again when the provider's stamp moves.
    bool mLeaderboardsReady = false;
  };

  // platform: the name the game gives its platform (the home menu hides the leaderboards on some).
  explicit CMainMenuGameModule(const char* platform);
  ~CMainMenuGameModule() override;

  // 0, with nothing registered, when the module's data or its home menu could not be made.
  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CMainMenuGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // Shows the category: the shop is told its filter (initial: the menu is being entered) and, when
  // the player changed it, "CARROUSEL_OPTION_CHANGED" is raised.
  void SetShopCategory(const qot::HashStringNS& category, bool initial);
  const qot::HashStringNS& GetCurrentCategory() const;

  // The script functions' resets and refreshes of the menus.
  void ResetLeaderboardsMenu();
  void ResetHomeMenu();
  void ResetFreeGoldMenu();
  void ResetOptionsMenu();
  void RefreshHomeMenu();
  void RefreshFreeGoldMenu();

  TData* GetData() const { return mData; }

  void OnCheckCurrentOption();
  void OnSetControlMethod(const CPropTable& arguments);
  void OnShopSliderUpdate();
  void OnSetMainMenuOption(const TMsgSetMainMenuOption* msg);

 private:
  TData* mData = nullptr;
  bool mActive = false;
};

}  // namespace qoz::game
