// Store price texts come from the platform's store: whatever a text holds, reading it as a price
// stays within the text and gives a finite number, never below 0.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Shop/CShopProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<char> text(data, data + size);
  text.push_back(0);
  const float price = qoz::game::ParseStorePrice(text.data());
  if (!std::isfinite(price) || price < 0.0f) __builtin_trap();
  return 0;
}
