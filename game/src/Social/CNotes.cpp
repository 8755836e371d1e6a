#include "Social/CNotes.h"

#include "Social/CLinkClosure.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resLock.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;
using catalogue::IdOf;
using catalogue::IsArray;

CNotes* gInstance = nullptr;

const qot::HashStringConst kBooleanWord("Boolean");
const qot::HashStringConst kCountdownWord("Countdown");
const qot::HashStringConst kCompletedNotes("CompletedNotes");

}  // namespace

CNotes* CNotes::GetInstance() {
  if (!gInstance) gInstance = cfg::CreateObject<CNotes>(0);
  return gInstance;
}

void CNotes::DestroyInstance() {
  CNotes* notes = gInstance;
  gInstance = nullptr;
  cfg::DestroyObject(0, notes);
}

bool CNotes::Exists() { return gInstance != nullptr; }

void CNotes::Load(const char* fileName) {
  res::CRes document;
  if (catalogue::LoadDocument(fileName, document)) Load(resLock(&document));
}

void CNotes::Load(const resLock& root) {
  const resLock notes = root.DictFind("Notes");
  const resLock groups = notes.DictFind("Groups");
  for (u32 i = 0, n = IsArray(groups) ? groups.GetSize() : 0; i < n; ++i) {
    const resLock group = groups.Item(i);
    if (group.GetType() != res::TYPE_DICT) continue;
    const NS name = IdOf(group.DictFind("Name"));
    if (mGroups.size() >= kMaxGroups && !mGroupIndex.contains(name)) continue;
    const u32 index = AddGroup(name);
    ReadFlatNotes(group.DictFind("Notes"), mGroups[index].mNotes);
  }
  ReadFlatNotes(notes.DictFind("Individuals"), mIndividuals);
  mIndexStale = true;
}

void CNotes::ReadFlatNotes(const resLock& notes, dtl::vector<TNote>& out) {
  const u32 size = IsArray(notes) ? notes.GetSize() : 0;
  for (u32 i = 0; i < size;) {
    const NS word = IdOf(notes.Item(i));
    if (word != kBooleanWord.Get() && word != kCountdownWord.Get()) {
      ++i;
      continue;
    }
    const bool countdown = word == kCountdownWord.Get();
    if (i + 1 < size && CanAddNote()) {
      TNote note;
      note.mType = countdown ? kCountdown : kBoolean;
      note.mName = IdOf(notes.Item(i + 1));
      note.mValue = note.mStartValue = countdown ? notes.Item(i + 2).AsUInt(0) : 0;
      out.push_back(note);
      ++mNoteCount;
    }
    i += countdown ? 3 : 2;
  }
}

u32 CNotes::AddGroup(const TName& group, bool* found) {
  auto it = mGroupIndex.find(group);
  if (found) *found = it != mGroupIndex.end();
  if (it != mGroupIndex.end()) return it->second;
  mGroups.emplace_back()->mName = group;
  mGroupIndex[group] = mGroups.size() - 1;
  return mGroups.size() - 1;
}

void CNotes::AddBooleanNote(const TName& group, const TName& note) {
  if (!CanAddNote()) return;
  const u32 index = AddGroup(group);
  TNote& added = *mGroups[index].mNotes.emplace_back();
  added.mType = kBoolean;
  added.mName = note;
  ++mNoteCount;
  mIndexStale = true;
}

void CNotes::AddCountdownNote(const TName& group, const TName& note, u32 startValue) {
  if (!CanAddNote()) return;
  const u32 index = AddGroup(group);
  TNote& added = *mGroups[index].mNotes.emplace_back();
  added.mType = kCountdown;
  added.mName = note;
  added.mValue = added.mStartValue = startValue;
  ++mNoteCount;
  mIndexStale = true;
}

void CNotes::RefreshIndex() const {
  if (!mIndexStale) return;
  mNoteIndex.clear();
  // The first of each name wins: individual notes before the groups, groups in order.
  for (u32 i = 0; i < mIndividuals.size(); ++i)
    if (!mNoteIndex.contains(mIndividuals[i].mName)) mNoteIndex[mIndividuals[i].mName] = TPlace{-1, i};
  for (u32 g = 0; g < mGroups.size(); ++g) {
    for (u32 i = 0; i < mGroups[g].mNotes.size(); ++i)
      if (!mNoteIndex.contains(mGroups[g].mNotes[i].mName)) mNoteIndex[mGroups[g].mNotes[i].mName] = TPlace{s32(g), i};
  }
  mIndexStale = false;
}

const CNotes::TNote* CNotes::FindNote(const TName& note) const {
  RefreshIndex();
  auto it = mNoteIndex.find(note);
  if (it == mNoteIndex.end()) return nullptr;
  const TPlace& place = it->second;
  return place.mGroup < 0 ? &mIndividuals[place.mNote] : &mGroups[u32(place.mGroup)].mNotes[place.mNote];
}

CNotes::TNote* CNotes::FindNoteRecord(const TName& note) { return const_cast<TNote*>(FindNote(note)); }

void CNotes::SetNoteState(const TName& note, bool completed, u32 value) {
  if (TNote* record = FindNoteRecord(note)) {
    record->mCompleted = completed;
    record->mValue = value;
  }
}

bool CNotes::IsNoteCompleted(const TName& note) const {
  const TNote* record = FindNote(note);
  return record && record->mCompleted;
}

bool CNotes::IsGroupCompleted(const TName& group) const {
  auto it = mGroupIndex.find(group);
  if (it == mGroupIndex.end()) return false;
  for (const TNote& note : mGroups[it->second].mNotes)
    if (!note.mCompleted) return false;
  return true;
}

bool CNotes::Save(res::CEditResRef& root) const {
  res::EditResRef::CAddPairResult list = root.AddPair(kCompletedNotes.Get(), res::TYPE_ARRAY);
  bool ok = list.ok;
  const auto add = [&list, &ok](const TNote& note) {
    ok = ok && list.value.Add(note.mName).ok && list.value.Add(u32(note.mCompleted ? 1 : 0)).ok &&
         list.value.Add(note.mValue).ok;
  };
  for (const TNote& note : mIndividuals) add(note);
  for (const TNoteGroup& group : mGroups)
    for (const TNote& note : group.mNotes) add(note);
  return ok;
}

void CNotes::Restore(const resLock& root) {
  const resLock list = root.DictFind(kCompletedNotes.Get());
  const u32 size = IsArray(list) ? list.GetSize() : 0;
  for (u32 p = 0; p < size; p += 3)
    SetNoteState(IdOf(list.Item(p)), list.Item(p + 1).AsUInt(0) == 1, list.Item(p + 2).AsUInt(0));
}

}  // namespace qoz::social
