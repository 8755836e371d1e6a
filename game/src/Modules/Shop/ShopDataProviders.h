#pragma once
// The shop's data providers behind its pop-ups and item panel: what the last purchase came to
// ("PurchaseResultProvider", both an information provider and a GUI data provider), what a purchase
// lacked ("PurchaseNeedProvider") and the selected item of a shop list ("ShopDataProvider"). Their
// texts are keys the layouts translate, except "result_text_with_name" and "result_text_without_name",
// which are translated here.
#include "gui/widgets/IInformationProvider.h"
#include "gut/GuiServices.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

class CShopProvider;

// Fills the translation with the name: "%%" gives "%", one "%s" takes the name; a text with any other
// conversion, or a second "%s", shows as it is. Cut to the capacity.
void FormatWithName(const char* text, const char* name, char* out, u32 capacity);

class TPurchaseResultProvider final : public gui::IInformationProvider, public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "PurchaseResultProvider";
  enum ECode : s32 {
    kBought = 0,
    kCancelled = 1,
    kCompleted = 5,
    kFailed = 6,
    kRestoreFinished = 8,
    kDeferred = 9,
  };
  static constexpr u32 kTextSize = 256;

  TPurchaseResultProvider() = default;
  ~TPurchaseResultProvider() override;

  // Code 0, the error text dropped, and copies of the name and icon (null: none).
  void SetItemBought(const char* name, const char* icon, s32 slot);
  void SetCode(s32 code) { mCode = code; }
  s32 GetCode() const { return mCode; }
  // Code 6 with the store's code written in decimal.
  void SetErrorCode(s32 code);
  // Code 6 with a text of the game's own (plain ASCII).
  void SetErrorText(const char* text);
  const char* GetErrorText() const { return mErrorText ? mErrorText : ""; }
  const char* GetItemName() const { return mItemName ? mItemName : ""; }
  // Both kinds of change stamps move.
  void Changed();

  // ---- information provider (one item) ----
  float GetValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;

  // ---- GUI data provider: [PurchaseResultProvider key parameter] ----
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  bool GetBool(const gui::CGameDataQuery& query) override;
  using gui::IGameDataProvider::GetString;
  const char* GetString(const gui::CGameDataQuery& query) override;

 private:
  static void Replace(char*& field, const char* text);

  s32 mCode = kBought;
  char* mErrorText = nullptr;
  char* mIcon = nullptr;
  char* mItemName = nullptr;
  s32 mSlot = -1;
  char* mFormatted = nullptr;
  qot::HashStringNS mParameter;
};

class TPurchaseNeedProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "PurchaseNeedProvider";
  enum ENeed : s32 { kNone = -1, kGrind = 0, kPremium = 1 };

  void Set(s32 need, bool level) {
    mNeed = need;
    mLevel = level;
    Touch();
  }
  s32 GetNeed() const { return mNeed; }
  bool GetLevelNeeded() const { return mLevel; }

  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  using gui::IGameDataProvider::GetString;
  const char* GetString(const gui::CGameDataQuery& query) override;

 private:
  s32 mNeed = kNone;
  bool mLevel = false;
};

class TShopDataProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "ShopDataProvider";

  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  // The source becomes the shop list, the query item -1.
  void SetSource(CShopProvider* source);
  CShopProvider* GetSource() const { return mSource; }
  s32 GetQueryItem() const { return mQueryItem; }
  void Stamp() { Touch(); }
  // The source's selection moves without telling this provider: another selected item is a change.
  u32 GetChangeStamp() override;

  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  bool GetBool(const gui::CGameDataQuery& query) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  using gui::IGameDataProvider::GetString;
  const char* GetString(const gui::CGameDataQuery& query) override;

 private:
  // The query item, else the source's selected item; -1 when none.
  s32 ItemId() const;

  CShopProvider* mSource = nullptr;
  s32 mQueryItem = -1;
  s32 mSeenSelected = -1;
  char mText[32] = {};
};

}  // namespace qoz::game
