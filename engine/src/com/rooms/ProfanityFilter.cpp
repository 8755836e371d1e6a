#include "com/rooms/ProfanityFilter.h"

#include <cstring>

#include "qot/random.h"

namespace qoz::com::kit {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool IsWordCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Byte-wise order of a counted word against a listed one.
int Compare(const char* word, u32 length, const RakString& listed) {
  const u32 other = listed.GetLength();
  const int byBytes = std::memcmp(word, listed.C_String(), length < other ? length : other);
  if (byBytes != 0) return byBytes;
  return length < other ? -1 : (length > other ? 1 : 0);
}

}  // namespace

void ProfanityFilter::AddWord(const char* word) {
  if (!word || !*word) return;
  const u32 length = u32(std::strlen(word));
  if (length > RakString::kMaxLength) return;
  dtl::vector<char> bytes;
  if (!bytes.resize(length + 1)) return;
  for (u32 i = 0; i < length; ++i) bytes[i] = Lower(word[i]);
  bytes[length] = 0;
  const RakString lowered(bytes.data(), length);
  u32 low = 0, high = mWords.size();
  while (low < high) {
    const u32 mid = (low + high) / 2;
    const int order = Compare(lowered.C_String(), length, mWords[mid]);
    if (order == 0) return;
    if (order < 0) high = mid;
    else low = mid + 1;
  }
  mWords.insert(mWords.begin() + low, lowered);
}

bool ProfanityFilter::IsForbidden(const char* word, u32 length) const {
  u32 low = 0, high = mWords.size();
  while (low < high) {
    const u32 mid = (low + high) / 2;
    const int order = Compare(word, length, mWords[mid]);
    if (order == 0) return true;
    if (order < 0) high = mid;
    else low = mid + 1;
  }
  return false;
}

u32 ProfanityFilter::Filter(const char* text, RakString* output) const {
  if (!text) text = "";
  const u32 length = u32(std::strlen(text));
  dtl::vector<char> lowered;
  if (!lowered.resize(length + 1)) return 0;
  for (u32 i = 0; i < length; ++i) lowered[i] = Lower(text[i]);
  lowered[length] = 0;
  dtl::vector<char> censored;
  if (output) {
    if (!censored.resize(length + 1)) return 0;
    std::memcpy(censored.data(), text, length + 1);
  }
  u32 found = 0;
  for (u32 i = 0; i < length;) {
    if (!IsWordCharacter(lowered[i])) {
      ++i;
      continue;
    }
    u32 end = i;
    while (end < length && IsWordCharacter(lowered[end])) ++end;
    if (IsForbidden(&lowered[i], end - i)) {
      ++found;
      if (output)
        for (u32 k = i; k < end; ++k) censored[k] = kReplacementCharacters[u32(qot::RandomFloat() * 1000.0f) % 10];
    }
    i = end;
  }
  if (output) *output = RakString(censored.data(), length);
  return found;
}

bool ProfanityFilter::HasProfanity(const char* text) const { return Filter(text, nullptr) > 0; }

u32 ProfanityFilter::Censor(const char* text, RakString* output) const { return Filter(text, output); }

}  // namespace qoz::com::kit
