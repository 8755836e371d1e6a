// The store service's answers (product data, a purchase, a restore) as the store module reads them,
// then drained to the game.
#include <cstddef>
#include <cstdint>

#include "gut/online/CShopModule.h"
#include "FuzzFormatTypes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

namespace {
using namespace qoz;

class CFuzzShop : public CShopModule {
 public:
  using CShopModule::OnBuyAnswer;
  using CShopModule::OnProductsAnswer;
  using CShopModule::OnRestoreAnswer;
};

struct TSink {
  u32 results = 0;
  void On(const char*, EBuyResult, const qot::HashStringCS&, s32, const qot::HashStringCS&) { ++results; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FormatTypes();
  res::EditRes answer;
  const bool read = CRestApi::ReadAnswer(data, u32(size), answer);
  CFuzzShop shop;
  TSink sink;
  shop.Configure(CShopModule::TStoreSettings(), CShopModule::TBuyResultDelegate(&sink, &TSink::On));
  shop.RegisterProduct(qot::HashStringCS("Ink"), "com.q.ink", true);
  shop.End();
  res::CEditResRef root = answer.GetRoot();
  shop.OnProductsAnswer(root, !read, 1);
  shop.OnBuyAnswer(root, !read, 2);
  shop.OnRestoreAnswer(root, !read, 3);
  shop.Update(0);
  (void)shop.FindProduct("com.q.ink")->GetPrice();
  return 0;
}
