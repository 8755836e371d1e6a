// The store module: the order in which the game hears of the store's reports, the catalogue, and
// purchases and restores through the services' store service.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "OnlineFixture.h"
#include "gut/CGameDataQuery.h"
#include "gut/online/CShopModule.h"
#include "ServicesStoreKey.h"

namespace qoz::test {
namespace {

struct TResult {
  std::string name;
  s32 result;
  std::string product;
  s32 code;
  std::string text;
  bool operator==(const TResult& o) const {
    return name == o.name && result == o.result && product == o.product && code == o.code && text == o.text;
  }
};
std::ostream& operator<<(std::ostream& out, const TResult& r) {
  return out << "{" << r.name << "," << r.result << "," << r.product << "," << r.code << "," << r.text << "}";
}

struct TResults {
  std::vector<TResult> all;
  void On(const char* name, EBuyResult result, const qot::HashStringCS& product, s32 code,
          const qot::HashStringCS& text) {
    all.push_back({name ? name : "", s32(result), product.c_str(), code, text.c_str()});
  }
  CShopModule::TBuyResultDelegate Delegate() { return {this, &TResults::On}; }
  std::vector<s32> Codes() const {
    std::vector<s32> out;
    for (const TResult& r : all) out.push_back(r.result);
    return out;
  }
};

using Shop = OnlineTest;

// Reports of one frame reach the game in a fixed order, whatever order they came in.
TEST_F(Shop, ReportsOfOneFrameReachTheGameInTheirOrder) {
  struct {
    const char* what;
    std::function<void(CInappPurchaseDelegate&)> reports;
    std::vector<s32> results;
  } cases[] = {
      {"two purchases and a cancellation",
       [](CInappPurchaseDelegate& d) {
         d.OnBuyResult4("c");
         d.OnPurchased(1, "a");
         d.OnPurchased(1, "b");
       },
       {1, 1, 4}},
      {"a purchase in another state", [](CInappPurchaseDelegate& d) { d.OnPurchased(0, "a"); }, {}},
      {"every kind, backwards",
       [](CInappPurchaseDelegate& d) {
         d.OnRestoreFinished();
         d.OnRestored("r");
         d.OnBuyResult10("d");
         d.OnBuyResult5Second("y");
         d.OnBuyResult5("x");
         d.OnBuyResult4("c");
         d.OnPurchased(1, "a");
       },
       {1, 4, 5, 5, 10, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CShopModule shop;
    TResults results;
    shop.Configure(CShopModule::TStoreSettings(), results.Delegate());
    c.reports(*shop.GetPurchaseDelegate());
    EXPECT_TRUE(results.all.empty()) << "reports wait for the update";
    shop.Update(1);
    EXPECT_EQ(results.Codes(), c.results);
    shop.Update(1);
    EXPECT_EQ(results.Codes(), c.results) << "each report is told once";
  }
}

TEST_F(Shop, FailuresKeepTheirCodeAndNameThePurchaseUnderWay) {
  CShopModule shop;
  TResults results;
  shop.Configure(CShopModule::TStoreSettings(), results.Delegate());
  shop.RegisterProduct(qot::HashStringCS("GoldenQuill"), "com.q.gold", true);
  shop.Buy(qot::HashStringCS("GoldenQuill"));
  shop.GetPurchaseDelegate()->OnBuyResult5("2");
  shop.GetPurchaseDelegate()->OnPurchased(1, "com.q.gold");
  shop.Update(1);
  ASSERT_EQ(results.all.size(), 2u);
  EXPECT_EQ(results.all[0], (TResult{"GoldenQuill", 1, "com.q.gold", 0, ""}));
  EXPECT_EQ(results.all[1], (TResult{"GoldenQuill", 5, "com.q.gold", kBuyFailedCode, "2"}));
  // A product never registered cannot be bought: the game still hears of it.
  shop.End();
  shop.Buy(qot::HashStringCS("Nothing"));
  shop.Update(1);
  ASSERT_EQ(results.all.size(), 3u);
  EXPECT_EQ(results.all[2], (TResult{"Nothing", 5, "", kBuyFailedCode, "unknown product"}));
}

// A restore the store does not answer restores nothing: the game hears of a failure with the
// restore's own code, never of a finished restore.
TEST_F(Shop, ARestoreTheStoreDoesNotAnswerFails) {
  const TResult failed{"", 5, "", kRestoreFailedCode, ""};
  CShopModule shop;
  TResults results;
  CShopModule::TStoreSettings settings;
  // Nobody listens on port 9 (discard) of this machine: the request fails, at the latest when it
  // times out.
  settings.mUrl = "http://127.0.0.1:9/store";
  settings.mPort = 9;
  settings.mTimeOut = 500;
  settings.mDeviceId = "device-3";
  shop.Configure(settings, results.Delegate());
  shop.RestorePurchases();
  ASSERT_TRUE(Pump(shop, [&] { return !results.all.empty(); }));
  ASSERT_EQ(results.all.size(), 1u);
  EXPECT_EQ(results.all[0], failed);
}

TEST_F(Shop, CatalogueKeepsTheFirstEntryAndDropsDataOfUnknownProducts) {
  CShopModule shop;
  TResults results;
  shop.Configure(CShopModule::TStoreSettings(), results.Delegate());
  shop.AddProduct("com.q.ink", nullptr, true);
  TInAppProductInfo* first = shop.FindProduct("com.q.ink");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetPrice(), "");
  shop.AddProduct("com.q.ink", nullptr, false);
  EXPECT_EQ(shop.FindProduct("com.q.ink"), first);
  EXPECT_EQ(shop.GetProductRequests(), 1u);
  EXPECT_EQ(shop.FindProduct("com.q.none"), nullptr);
  shop.RegisterProduct(qot::HashStringCS("Ink"), "com.q.ink", true);
  shop.RegisterProduct(qot::HashStringCS("Ink"), "com.q.other", true);
  EXPECT_EQ(shop.GetProductInfo(qot::HashStringCS("Ink")), first);
  EXPECT_EQ(shop.FindProduct("com.q.other"), nullptr);
  shop.GetPurchaseDelegate()->OnProductData("com.q.ink", "t", "d", "$1.00", "USD", "en", true);
  shop.GetPurchaseDelegate()->OnProductData("com.q.none", "t", "d", "$9.00", "USD", "en", true);
  shop.End();
  shop.Update(1);
  EXPECT_STREQ(first->GetPrice(), "$1.00");
  EXPECT_EQ(first->mValid, 1);
  EXPECT_EQ(shop.GetCatalogueSize(), 1u);
  // The GUI reads the price through "ShopProvider", by name or by id.
  ASSERT_TRUE(gui->dataManager.IsRegistered(shop.GetProvider()));
  gui::CGameDataQuery q;
  q.mKey = qot::HashStringNS("Ink");
  EXPECT_STREQ(shop.GetProvider()->GetString(q), "$1.00");
  q.mKey = qot::HashStringNS("Nope");
  EXPECT_STREQ(shop.GetProvider()->GetString(q), "");
}

TEST_F(Shop, ProductsAddedBeforeTheStoreStartsAreAskedForWhenItDoes) {
  CShopModule shop;
  shop.AddProduct("com.q.a", nullptr, true);
  shop.AddProduct("com.q.b", nullptr, true);
  EXPECT_EQ(shop.GetProductRequests(), 0u);
  TResults results;
  shop.Configure(CShopModule::TStoreSettings(), results.Delegate());
  EXPECT_EQ(shop.GetProductRequests(), 2u);
  shop.Configure(CShopModule::TStoreSettings(), results.Delegate());
  EXPECT_EQ(shop.GetProductRequests(), 2u);
  shop.End();
}

TEST_F(Shop, TheProviderLeavesTheManagerWithTheModule) {
  {
    CShopModule shop;
    EXPECT_EQ(gui->dataManager.GetProviderCount(), 1u);
  }
  EXPECT_EQ(gui->dataManager.GetProviderCount(), 0u);
}

// Through the store service: a purchase completes, a scripted one is cancelled, a second buy while
// one is deferred is refused by the store, and a restore gives each completed purchase (2) and
// then its end (3).
TEST_F(Shop, PurchasesAndRestoreThroughTheStoreService) {
  StartServices();
  CShopModule shop;
  TResults results;
  CShopModule::TStoreSettings settings;
  const std::string url = Base("/store");
  settings.mUrl = url.c_str();
  settings.mDeviceId = "device-9";
  shop.Configure(settings, results.Delegate());
  shop.RegisterProduct(qot::HashStringCS("InkPot"), "com.quillbrawler.ink.small", false);
  shop.RegisterProduct(qot::HashStringCS("GoldenQuill"), "com.quillbrawler.quill.gold", true);
  ASSERT_TRUE(Pump(shop, [&] { return shop.GetRunningCount() + shop.GetAddedCount() == 0; }));
  EXPECT_STREQ(shop.GetProductInfo(qot::HashStringCS("InkPot"))->GetPrice(), "$0.99");

  const auto buy = [&](const char* name, size_t expected) {
    shop.Buy(qot::HashStringCS(name));
    return Pump(shop, [&] { return results.all.size() >= expected; });
  };
  ASSERT_TRUE(buy("InkPot", 1));
  svc.Admin("POST", "/admin/store/outcome", R"({"device":"device-9","result":4})");
  ASSERT_TRUE(buy("GoldenQuill", 2));
  ASSERT_TRUE(buy("GoldenQuill", 3));
  svc.Admin("POST", "/admin/store/outcome", R"({"device":"device-9","result":5,"code":21})");
  ASSERT_TRUE(buy("InkPot", 4));
  svc.Admin("POST", "/admin/store/outcome", R"({"device":"*","result":10})");
  ASSERT_TRUE(buy("InkPot", 5));
  ASSERT_TRUE(buy("InkPot", 6));
  EXPECT_EQ(results.all[0], (TResult{"InkPot", 1, "com.quillbrawler.ink.small", 0, ""}));
  EXPECT_EQ(results.all[1], (TResult{"GoldenQuill", 4, "com.quillbrawler.quill.gold", -1, ""}));
  EXPECT_EQ(results.all[2], (TResult{"GoldenQuill", 1, "com.quillbrawler.quill.gold", 0, ""}));
  EXPECT_EQ(results.all[3], (TResult{"InkPot", 5, "com.quillbrawler.ink.small", kBuyFailedCode, "21"}));
  EXPECT_EQ(results.all[4], (TResult{"InkPot", 10, "com.quillbrawler.ink.small", -1, ""}));
  EXPECT_EQ(results.all[5].result, 5) << "one pending purchase per device";
  EXPECT_EQ(results.all[5].code, kBuyFailedCode);

  results.all.clear();
  shop.RestorePurchases();
  ASSERT_TRUE(Pump(shop, [&] { return results.all.size() >= 3; }));
  EXPECT_EQ(results.Codes(), (std::vector<s32>{2, 2, 3}));
  EXPECT_EQ(results.all[0].name, "InkPot");
  EXPECT_EQ(results.all[1].name, "GoldenQuill");
}

}  // namespace
}  // namespace qoz::test

namespace qoz::test {
namespace {

// With its receipt key the store vouches for what it sells: a completed purchase and each restored
// one carry a transaction and a receipt that verifies with the public half for this device and
// product only; without the key they carry none.
TEST_F(Shop, TheStoreServiceSignsReceiptsThatVerifyForTheirDevice) {
  quill::services::CStoreSigner signer;
  std::string error;
  ASSERT_TRUE(signer.Load(mTmp / "store-key.pem", error)) << error;
  u8 key[kStoreReceiptKeySize];
  ASSERT_TRUE(ReadStoreReceiptKey(signer.PublicHex().c_str(), key));
  svc.services.SetStoreSigner(&signer);
  StartServices();
  CShopModule shop;
  std::vector<TStoreReceipt> receipts;
  struct TSink {
    CShopModule* shop;
    std::vector<TStoreReceipt>* out;
    void On(const char*, EBuyResult, const qot::HashStringCS&, s32, const qot::HashStringCS&) {
      out->push_back(shop->GetReportedReceipt() ? *shop->GetReportedReceipt() : TStoreReceipt());
    }
  } sink{&shop, &receipts};
  CShopModule::TStoreSettings settings;
  const std::string url = Base("/store");
  settings.mUrl = url.c_str();
  settings.mDeviceId = "device-7";
  shop.Configure(settings, CShopModule::TBuyResultDelegate(&sink, &TSink::On));
  shop.RegisterProduct(qot::HashStringCS("GoldenQuill"), "com.quillbrawler.quill.gold", true);
  shop.Buy(qot::HashStringCS("GoldenQuill"));
  ASSERT_TRUE(Pump(shop, [&] { return receipts.size() >= 1; }));
  shop.RestorePurchases();
  ASSERT_TRUE(Pump(shop, [&] { return receipts.size() >= 3; }));
  const TStoreReceipt bought = receipts[0], restored = receipts[1];
  EXPECT_EQ(std::string(bought.mTransaction.c_str()).size(), 16u);
  EXPECT_TRUE(bought.mTransaction == restored.mTransaction);
  EXPECT_TRUE(VerifyStoreReceipt(key, bought, "device-7"));
  EXPECT_TRUE(VerifyStoreReceipt(key, restored, "device-7"));
  EXPECT_FALSE(VerifyStoreReceipt(key, bought, "device-8"));
  TStoreReceipt other = bought;
  other.mProductId = "com.quillbrawler.ink.small";
  EXPECT_FALSE(VerifyStoreReceipt(key, other, "device-7"));
  EXPECT_TRUE(receipts[2].mTransaction.empty()) << "the end of a restore vouches for nothing";

  // Without the key the store's answers carry no receipt.
  svc.services.SetStoreSigner(nullptr);
  receipts.clear();
  shop.Buy(qot::HashStringCS("GoldenQuill"));
  ASSERT_TRUE(Pump(shop, [&] { return receipts.size() >= 1; }));
  EXPECT_FALSE(receipts[0].mTransaction.empty());
  EXPECT_TRUE(receipts[0].mReceipt.empty());
  EXPECT_FALSE(VerifyStoreReceipt(key, receipts[0], "device-7"));
}

// The key is made for its owner alone, and a key file others may read is refused, not used.
TEST_F(Shop, TheStoreKeyFileIsItsOwnersAlone) {
  const std::string path = mTmp / "owner-key.pem";
  std::string error;
  {
    quill::services::CStoreSigner signer;
    ASSERT_TRUE(signer.Load(path, error)) << error;
  }
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  quill::services::CStoreSigner again;
  EXPECT_TRUE(again.Load(path, error)) << error;
  for (const mode_t mode : {0640, 0604, 0620}) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    quill::services::CStoreSigner signer;
    error.clear();
    EXPECT_FALSE(signer.Load(path, error)) << std::oct << mode;
    EXPECT_FALSE(signer.IsReady());
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace qoz::test
