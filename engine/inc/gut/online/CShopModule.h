#pragma once
// qoz::CShopModule: the game module between the store layer and the game's shop. The store layer
// reports what happens to a qoz::CInappPurchaseDelegate, which only queues the reports; the module
// drains the queues in its update in a fixed order (purchases, cancellations, failures, deferrals,
// restored purchases, the end of a restore, then product data), keeps the catalogue of the store's
// products and passes each outcome to the game through the buy-result delegate it installs.
//
// The store layer here is a client of the store service (/store/ of quillbrawler_services): product
// data, purchases and restores are its REST requests, run by the module itself.
#include "gut/GuiServices.h"
#include "gut/online/CRestModule.h"
#include "gut/online/StoreReceipt.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/map.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {

enum EBuyResult : s32 {
  eBuyResult_Completed = 1,
  eBuyResult_Restored = 2,
  eBuyResult_RestoreFinished = 3,
  eBuyResult_Cancelled = 4,
  eBuyResult_Failed = 5,
  eBuyResult_Deferred = 10,
};

// The code a failed purchase reports; the store's own code travels in the text.
constexpr s32 kBuyFailedCode = 77899;
// The code of a restore the store did not answer (or that could not be asked): nothing was restored.
constexpr s32 kRestoreFailedCode = 77900;

struct TInAppProductInfo {
  // Null until the store reports them.
  dtl::string* mPrice = nullptr;
  dtl::string* mSecond = nullptr;
  dtl::string* mThird = nullptr;
  u8 mValid = 0;

  TInAppProductInfo() = default;
  ~TInAppProductInfo();
  TInAppProductInfo(const TInAppProductInfo&) = delete;
  TInAppProductInfo& operator=(const TInAppProductInfo&) = delete;
  // The price text, "" when the store gave none.
  const char* GetPrice() const { return mPrice ? mPrice->c_str() : ""; }
};

class CShopModule;

class CInappPurchaseDelegate {
 public:
  struct TProductInfo {
    dtl::string mId, mTitle, mDescription, mPrice, mSecond, mThird;
    u8 mValid = 0;
  };
  struct TData {
    // Completed and restored purchases: the product id, with what the store vouched for them.
    dtl::vector<TStoreReceipt> mPurchased;
    dtl::vector<dtl::string> mCancelled;
    // Failures: the product of the purchase under way when the store reported, and the store's text.
    dtl::vector<dtl::pair<dtl::string, dtl::string>> mFailed;
    dtl::vector<dtl::pair<dtl::string, dtl::string>> mFailedSecond;
    dtl::vector<dtl::string> mDeferred;
    dtl::vector<TStoreReceipt> mRestored;
    u32 mRestoresFinished = 0;
    u32 mRestoresFailed = 0;
    dtl::vector<TProductInfo> mProducts;
  };

  explicit CInappPurchaseDelegate(CShopModule* module) : mModule(module) {}
  virtual ~CInappPurchaseDelegate();
  CInappPurchaseDelegate(const CInappPurchaseDelegate&) = delete;
  CInappPurchaseDelegate& operator=(const CInappPurchaseDelegate&) = delete;

  // Made just before the store layer starts, so no report can come before the queues exist.
  void CreateQueues();
  TData* GetData() const { return mData; }

  // Reports of the store layer; each only queues. Reports before the queues exist are dropped.
  // The receipt, when the store gave one, is copied with the report.
  virtual void OnPurchased(s32 state, const char* productId, const TStoreReceipt* receipt = nullptr);
  virtual void OnBuyResult4(const char* productId);
  virtual void OnBuyResult5(const char* text);
  virtual void OnBuyResult5Second(const char* text);
  virtual void OnBuyResult10(const char* productId);
  virtual void OnProductData(const char* productId, const char* title, const char* description, const char* price,
                             const char* second, const char* third, bool valid);
  virtual void OnNothing() {}
  virtual void OnRestored(const char* productId, const TStoreReceipt* receipt = nullptr);
  virtual void OnRestoreFinished();
  virtual void OnRestoreFailed();

 private:
  CShopModule* mModule;
  TData* mData = nullptr;
};

// "ShopProvider": a bound query's key names a product (by its registered name or its id); its
// text is the product's price.
class CShopProvider : public gui::IGameDataProvider {
 public:
  explicit CShopProvider(CShopModule* module) : mModule(module) {}
  qot::HashStringNS GetName() override { return qot::HashStringNS("ShopProvider"); }
  using gui::IGameDataProvider::GetString;
  const char* GetString(const gui::CGameDataQuery& query) override;
  void Changed() { Touch(); }

 private:
  CShopModule* mModule;
};

class CShopModule : public CRestModule {
 public:
  // (product name, outcome, product id, code, the store's text)
  using TBuyResultDelegate =
      dtl::delegate<void(const char*, EBuyResult, const qot::HashStringCS&, s32, const qot::HashStringCS&)>;

  struct TStoreSettings {
    const char* mUrl = "http://127.0.0.1/store";
    u16 mPort = 0;
    s32 mTimeOut = 5000;
    // Who buys: the store keeps purchases, and at most one pending purchase, per device.
    const char* mDeviceId = "";
  };

  CShopModule();
  ~CShopModule() override;

  int Init() override { return 1; }
  // Drops the store's requests; a purchase or restore they carried is no longer under way.
  void End() override {
    mPurchase.clear();
    mRestoring = false;
    CRestModule::End();
  }
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CShopModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS("CShopModule"); }

  // Installs the buy-result delegate and starts the store layer, its queues made first.
  void Configure(const TStoreSettings& settings, const TBuyResultDelegate& onResult);

  // Only the delegate: the store layer keeps running (a game leaving before the store does).
  void SetBuyResultDelegate(const TBuyResultDelegate& onResult) { mOnResult = onResult; }

  // The product under its id, asked of the store once; an id already present stays as it is.
  void AddProduct(const char* productId, const char* storeData, bool flag);
  // Registers the product once under the name (a second registration of the name does nothing).
  void RegisterProduct(const qot::HashStringCS& name, const char* productId, bool flag);
  void SetProductInfo(const char* productId, const char* price, const char* second, const char* third, bool valid);
  TInAppProductInfo* FindProduct(const char* productId);
  // The product registered under the name, null when unknown.
  TInAppProductInfo* GetProductInfo(const qot::HashStringCS& name);
  // Starts the purchase of the product registered under the name; the outcome comes through the
  // buy-result delegate, also when the purchase cannot start.
  void Buy(const qot::HashStringCS& name);
  void RestorePurchases();

  // The device the next purchases and restores are made for.
  void SetDeviceId(const char* deviceId) { mDeviceId = deviceId ? deviceId : ""; }
  const char* GetDeviceId() const { return mDeviceId.c_str(); }
  // What the store vouched for the outcome being told (completed or restored), during the buy-result
  // delegate's call only; null at any other time and for the other outcomes.
  const TStoreReceipt* GetReportedReceipt() const { return mReported; }

  CInappPurchaseDelegate* GetPurchaseDelegate() const { return mDelegate; }
  // The registered name of the purchase under way, "" when none.
  const char* GetPurchaseUnderWay() const { return mPurchase.c_str(); }
  CShopProvider* GetProvider() const { return mProvider; }
  u32 GetCatalogueSize() const { return mCatalogue.size(); }
  // How often the store was asked for product data (each id once).
  u32 GetProductRequests() const { return mProductRequests; }

 private:
  void Drain();
  // The registered name of a product id (the id itself when it has none).
  const char* NameOf(const char* productId) const;
  const char* ProductIdOf(const qot::HashStringCS& name) const;
  void RequestProductData(const char* productId);
  // The transaction, receipt and signature of an answer (or of one entry of a restore).
  static TStoreReceipt Vouched(const res::CEditResRef& answer, const char* productId);
  void StorePost(const dtl::string& url, const char* bodyJson, s32 tag,
                 void (CShopModule::*handler)(res::CEditResRef&, bool, s32));

 protected:
  // The store service's answers, turned into the store layer's reports.
  void OnProductsAnswer(res::CEditResRef& response, bool error, s32 tag);
  void OnBuyAnswer(res::CEditResRef& response, bool error, s32 tag);
  void OnRestoreAnswer(res::CEditResRef& response, bool error, s32 tag);

 private:

  CShopProvider* mProvider = nullptr;
  CInappPurchaseDelegate* mDelegate = nullptr;
  TBuyResultDelegate mOnResult;
  dtl::map<qot::HashStringCS, TInAppProductInfo*> mCatalogue;
  dtl::map<qot::HashStringCS, qot::HashStringCS> mNames;  // name -> product id
  gui::CGameDataManager* mManager = nullptr;
  dtl::string mUrl;
  u16 mPort = 0;
  s32 mTimeOut = 5000;
  dtl::string mDeviceId;
  bool mStarted = false;
  // The registered name of the purchase under way, empty when none.
  dtl::string mPurchase;
  bool mRestoring = false;
  u32 mProductRequests = 0;
  const TStoreReceipt* mReported = nullptr;
};

}  // namespace qoz
