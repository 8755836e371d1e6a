#pragma once
// The word filter of room names. A word is a run of the word characters (lower-case letters and
// digits) in the lower-cased text; it is forbidden when it equals, ignoring case, one of the words
// the filter's owner put in. Forbidden words are kept lower-cased and sorted, so a text costs its
// words times the logarithm of the list.
#include "com/kit/RakString.h"
#include "qot/dtl/vector.h"

namespace qoz::com::kit {

class ProfanityFilter {
 public:
  static constexpr const char* kReplacementCharacters = "!@#$%^&*()";
  static constexpr const char* kWordCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";

  // An empty word, or one already listed, changes nothing.
  void AddWord(const char* word);
  void Clear() { mWords.free_mem(); }
  u32 GetWordCount() const { return mWords.size(); }

  bool HasProfanity(const char* text) const;
  // The text with every character of each forbidden word replaced by one of the replacement
  // characters; the number of forbidden words found.
  u32 Censor(const char* text, RakString* output) const;

 private:
  u32 Filter(const char* text, RakString* output) const;
  bool IsForbidden(const char* word, u32 length) const;
  dtl::vector<RakString> mWords;
};

}  // namespace qoz::com::kit
