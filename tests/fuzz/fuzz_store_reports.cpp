// What the store reports to the shop comes from outside: a product name, an outcome, a code and, for
// completed and restored purchases, a transaction with a receipt and its signature. Lines of the
// input are those fields; the shop looks the name up (never uses it as a format), grants nothing it
// cannot verify, and its purchase result provider answers every key with a bounded text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/Shop/CShopGameModule.h"
#include "Shop/CShopInventory.h"
#include "gut/online/StoreReceipt.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"

using namespace qoz;
using namespace qoz::game;

namespace {

void UseStoreShop() {
  static res::CRes sDocument;
  static const bool sRead = [] {
    const char* text =
        "{ .shop_items { .pack { .name \"pack\" .level 0 .price 20 .coin Grind .slot bank }"
        " .quill { .name \"quill\" .level 1 .coin RealMoney .slot weapon_skin }"
        " .hat { .name \"hat\" .display_name \"%s%n%s\" .level 1 .price 3 .coin Grind .slot head } } }";
    qot::CMemInputStream in(text, u32(std::strlen(text)));
    res::EditRes tree;
    return res::ParseTextToEditRes(&in, tree) && res::EditRes::ToRes(tree, sDocument);
  }();
  CShopInventory* shop = CShopInventory::Get();
  if (sRead && shop->GetItemCount() == 0) shop->Load(resLock(&sDocument));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UseStoreShop();
  std::vector<std::string> fields;
  std::string field;
  for (size_t i = 0; i < size && fields.size() < 7; ++i) {
    if (data[i] == '\n') {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(char(data[i]));
    }
  }
  fields.push_back(field);
  fields.resize(7);
  // product name, outcome, code, transaction, receipt, signature, device
  TStoreReceipt receipt;
  receipt.mProductId = fields[0].c_str();
  receipt.mTransaction = fields[3].c_str();
  receipt.mReceipt = fields[4].c_str();
  receipt.mSignature = fields[5].c_str();
  u8 key[kStoreReceiptKeySize] = {1, 2, 3};
  (void)ReadStoreReceiptKey(fields[5].c_str(), key);
  // No signature of this key exists for fuzzed bytes.
  if (VerifyStoreReceipt(key, receipt, fields[6].c_str())) abort();

  CShopGameModule shop;
  const s32 outcome = std::atoi(fields[1].c_str());
  shop.OnStoreBuyResult(fields[0].c_str(), EBuyResult(outcome), qot::HashStringCS(fields[0].c_str()),
                        std::atoi(fields[2].c_str()), qot::HashStringCS(fields[4].c_str()));
  TPurchaseResultProvider& result = shop.GetData()->mResult;
  for (const char* k : {"slot", "result_text_title", "result_text_with_name", "result_text_without_name",
                        "result_errorcode", "item_bought_name", "item_bought_icon"}) {
    const char* text = result.GetText(qot::HashStringNS(k));
    if (!text || std::strlen(text) > 4096) abort();
  }
  return 0;
}
