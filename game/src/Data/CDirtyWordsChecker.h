#pragma once
// The word filter: a game module holding groups of forbidden words, which tells whether a text (a
// player name typed at player creation) is acceptable. A group matches a text when all its words
// occur in it in the group's order, each after the end of the previous one, as substrings and
// without regard to case. A text must also hold a character above the space that the GUI's font of
// slot 0 can show.
#include "Game/WeakPtr.h"
#include "gut/IGameModule.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"

namespace qoz {

// The glyph test of the GUI's font of slot 0; the GUI installs its font when it starts.
class IFontGlyphs {
 public:
  virtual ~IFontGlyphs() = default;
  virtual bool HasGlyph(u32 code) const = 0;
};
// Null: no font, and every text is refused.
void SetWordFilterFont(const IFontGlyphs* font);

class CDirtyWordsChecker : public IGameModule, public game::CWeakRefTarget {
 public:
  // Texts and words are handled up to this many bytes; a longer text is refused, a longer word skipped.
  static constexpr u32 kMaxTextBytes = 1023;

  using TWords = dtl::vector<dtl::basic_string<char>>;
  using TGroups = dtl::vector<TWords>;

  CDirtyWordsChecker() = default;
  ~CDirtyWordsChecker() override = default;

  // Appends the groups of the dictionary document (entry 27 of the data-file table); false, with the
  // dictionary as it was, when the file is missing, unreadable or has no "words" array.
  bool LoadDictionary();
  void UnloadDictionary();
  bool IsTextClean(const dtl::basic_string<char>& text) const;
  const TGroups& GetGroups() const { return mGroups; }

  int Init() override { return 1; }
  void End() override { UnloadDictionary(); }
  void Update(u32) override {}
  int OnKey(const qot::input::TInputEvent&) override { return 0; }
  int OnTouch(const qot::input::TInputEvent&) override { return 0; }
  // Taken while active: accelerometer events reach no module after this one.
  int OnAccelerometer(const qot::input::TInputEvent&) override { return 1; }
  int OnStick(const qot::input::TInputEvent&) override { return 0; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CDirtyWordsChecker>::Id(); }
  qot::HashStringNS GetName() override;

 private:
  TGroups mGroups;
};

}  // namespace qoz
