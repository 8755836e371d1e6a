#pragma once
// The player's notes: named flags the community document declares ("Notes": "Groups" and
// "Individuals"), each a plain yes/no note ("Boolean") or a note with a counter ("Countdown"),
// optionally gathered in named groups. Only the backup's restore completes a note or sets its
// counter; the community manager saves them as "CompletedNotes" and the metrics conditions ask
// whether notes or whole groups are completed.
//
// Names are ids (compared without case) and are not made unique: a name may appear in several
// groups and among the individual notes; a lookup answers the first one, individual notes first.
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
namespace res {
class CEditResRef;
}
}  // namespace qoz

namespace qoz::social {

class CNotes {
 public:
  using TName = qot::HashStringNS;
  enum EType : s32 { kBoolean = 0, kCountdown = 1 };
  // A document (possibly downloaded) declares at most this many notes and groups; more are skipped.
  static constexpr u32 kMaxNotes = 4096;
  static constexpr u32 kMaxGroups = 1024;

  struct TNote {
    s32 mType = kBoolean;
    TName mName;
    bool mCompleted = false;
    u32 mValue = 0;
    u32 mStartValue = 0;
  };
  struct TNoteGroup {
    TName mName;
    dtl::vector<TNote> mNotes;
  };

  static CNotes* GetInstance();
  static void DestroyInstance();
  static bool Exists();

  CNotes() = default;
  CNotes(const CNotes&) = delete;
  CNotes& operator=(const CNotes&) = delete;

  // Reads "Notes" of "data/qzb/<file>"; a missing file leaves the notes as they are. Loading twice
  // appends the notes twice.
  void Load(const char* fileName);
  void Load(const resLock& root);

  // The group's index, appended empty unless a group of that name exists; found says which.
  u32 AddGroup(const TName& group, bool* found = nullptr);
  void AddBooleanNote(const TName& group, const TName& note);
  void AddCountdownNote(const TName& group, const TName& note, u32 startValue);

  // The first note of that name; an unknown name changes nothing.
  void SetNoteState(const TName& note, bool completed, u32 value);
  bool IsNoteCompleted(const TName& note) const;
  // Every note of the first group of that name completed (an empty group is); false when unknown.
  bool IsGroupCompleted(const TName& group) const;
  // The first note of that name, null when there is none.
  const TNote* FindNote(const TName& note) const;

  // Adds "CompletedNotes" to the backup's root dictionary: triples [name completed value], the
  // individual notes first, then the groups' notes in order.
  bool Save(res::CEditResRef& root) const;
  void Restore(const resLock& root);

  const dtl::vector<TNoteGroup>& GetGroups() const { return mGroups; }
  const dtl::vector<TNote>& GetIndividuals() const { return mIndividuals; }

 private:
  // Where a note lives: group -1 for the individual notes.
  struct TPlace {
    s32 mGroup = -1;
    u32 mNote = 0;
  };
  // Appends the notes of a flat array ["Boolean" name "Countdown" name start ...] to the list.
  void ReadFlatNotes(const resLock& notes, dtl::vector<TNote>& out);
  bool CanAddNote() const { return mNoteCount < kMaxNotes; }
  TNote* FindNoteRecord(const TName& note);
  void RefreshIndex() const;

  dtl::vector<TNoteGroup> mGroups;
  dtl::vector<TNote> mIndividuals;

  // Lookups by name go through indexes of the first group and the first note of each name (the
  // latter made again after notes were added), so that the conditions asking every frame and the
  // backup's restore do not walk every note for every name.
  u32 mNoteCount = 0;
  dtl::map<TName, u32> mGroupIndex;
  mutable bool mIndexStale = true;
  mutable dtl::map<TName, TPlace> mNoteIndex;
};

}  // namespace qoz::social
