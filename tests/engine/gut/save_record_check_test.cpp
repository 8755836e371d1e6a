// The save record's integrity check and the store's copies on the device's own folder: a copy that is
// cut, has a bit flipped or is no record is refused and the other copy read, never a different
// record; the backup only ever receives a copy that verifies; each copy is replaced by a rename, so a
// write that fails leaves the old one whole.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gut/CSaveRecordCheck.h"
#include "gut/CSaveStore.h"
#include "qot/hash/md5.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/ResDigest.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;
using gut::CSaveRecordCheck;
using gut::CSaveStore;

const char* const kKey = "a-body-key-of-thirty-two-chars!!";
const char* const kPrefix = "prefix-k";

// A record shaped like a profile save: stats, an id, a nested profile with numbers, texts, arrays.
res::CRes Record(u32 experience, bool checked = true) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  root.SetType(res::TYPE_DICT);
  if (checked) CSaveRecordCheck::Begin(root);
  res::CEditResRef stats = tree.NewCell(res::TYPE_DICT);
  stats.AddPair(NS("register_date"), u32(1798600000));
  root.AddPairCell(NS("profile_stats"), stats);
  root.AddPair(NS("user_id"), res::StrData("5f3a9c0e11aa"));
  res::CEditResRef profile = tree.NewCell(res::TYPE_DICT);
  profile.AddPair(NS("version"), 3.0f);
  res::CEditResRef players = tree.NewCell(res::TYPE_ARRAY);
  for (u32 p = 0; p < 2; ++p) {
    res::CEditResRef player = tree.NewCell(res::TYPE_DICT);
    player.AddPair(NS("name"), res::StrData(p ? "Bea" : "Ada"));
    player.AddPair(NS("experience_points"), experience + p);
    res::CEditResRef owned = tree.NewCell(res::TYPE_DICT);
    for (u32 i = 0; i < 12; ++i) owned.AddPair(NS(("item_" + std::to_string(i)).c_str()), i * 3 + p);
    player.AddPairCell(NS("owned"), owned);
    players.AddCell(player);
  }
  profile.AddPairCell(NS("profiles"), players);
  root.AddPairCell(NS("profile"), profile);
  res::CRes flat;
  EXPECT_TRUE(res::EditRes::ToRes(tree, flat));
  return flat;
}

// The content of a record, its check left out: what a reader of the record gets.
std::string Content(const res::CRes& record) {
  const resLock root(const_cast<res::CRes*>(&record));
  qot::MD5 md5;
  md5.Init();
  for (u32 i = 0; i < root.GetSize(); ++i) {
    const NS key = root.DictKey(i).AsId(NS());
    if (key == NS(CSaveRecordCheck::kKey)) continue;
    md5.UpdateText(key.c_str(), key.GetLength(), true);
    res::DigestResLock(root.DictVal(i), md5);
  }
  qot::THashValue<4> digest;
  md5.Final(digest);
  std::string out;
  for (u32 i = 0; i < 16; ++i) out.push_back(char(digest.Byte(i)));
  return out;
}

class SaveRecordCheck : public RuntimeTest {
 protected:
  std::filesystem::path Path(const char* name) { return std::filesystem::path(mTmp.Path()) / "save" / name; }
  std::string Bytes(const char* name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Put(const char* name, const std::string& bytes) {
    std::filesystem::create_directories(Path(name).parent_path());
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  void Drop(const char* name) { std::filesystem::remove(Path(name)); }
  // The bytes a save of the record leaves in the file.
  std::string Saved(u32 experience) {
    res::CRes record = Record(experience);
    EXPECT_TRUE(CSaveStore::WriteFileKeepingPrevious(resFileId("save/probe.dat"), record, kKey, kPrefix, false));
    const std::string bytes = Bytes("probe.dat");
    Drop("probe.dat");
    return bytes;
  }
  // What LoadFile gives for the profile file as it stands: the content, or "" for nothing.
  std::string Loaded() {
    res::CRes out;
    if (!CSaveStore::LoadFile(resFileId("save/profile.dat"), out, kKey, kPrefix)) return "";
    return Content(out);
  }
};

TEST_F(SaveRecordCheck, ARecordVerifiesAfterTheRoundTripAndCarriesItsCheckFirst) {
  res::CRes record = Record(570);
  EXPECT_EQ(CSaveRecordCheck::Verify(record), CSaveRecordCheck::kBad) << "not sealed yet";
  ASSERT_TRUE(CSaveStore::WriteFileKeepingPrevious(resFileId("save/profile.dat"), record, kKey, kPrefix, false));
  res::CRes read;
  ASSERT_EQ(CSaveStore::ReadCopy(qot::io::CFileId("save/profile.dat"), read, kKey, kPrefix), CSaveStore::kCopyGood);
  EXPECT_EQ(CSaveRecordCheck::Verify(read), CSaveRecordCheck::kGood);
  EXPECT_EQ(Content(read), Content(Record(570)));
  const resLock root(&read);
  EXPECT_EQ(root.DictKey(0).AsId(NS()), NS(CSaveRecordCheck::kKey));
  EXPECT_EQ(root.DictFind("profile").DictFind("profiles").Item(0).DictFind("experience_points").AsUInt(0), 570u);

  // A record of an older build has no check: it is read, as such.
  res::CRes older = Record(9, false);
  EXPECT_EQ(CSaveRecordCheck::Verify(older), CSaveRecordCheck::kAbsent);
  // WriteFile seals whatever it is given: a record without the pair gets one, in front.
  ASSERT_TRUE(CSaveStore::WriteFile(resFileId("save/settings.dat"), older, kKey, kPrefix));
  ASSERT_EQ(CSaveStore::ReadCopy(qot::io::CFileId("save/settings.dat"), read, kKey, kPrefix), CSaveStore::kCopyGood);
  EXPECT_EQ(resLock(&read).DictKey(0).AsId(NS()), NS(CSaveRecordCheck::kKey));
  EXPECT_EQ(Content(read), Content(older));
}

// Every length a cut can leave of a real save, with the backup good, missing or itself cut: the
// backup's record, or nothing without a whole backup, never a third record. A cut that leaves all the
// reader needs (the compressed stream's last bytes) reads the record itself.
TEST_F(SaveRecordCheck, ACutAtEveryLengthReadsTheBackupOrNothing) {
  const std::string previous = Saved(100), current = Saved(570);
  const std::string before = Content(Record(100)), now = Content(Record(570));
  ASSERT_GT(current.size(), 200u);
  size_t firstWhole = current.size();
  for (size_t cut = 0; cut <= current.size(); ++cut) {
    Put("profile.dat", current.substr(0, cut));
    Put("profile.bak", previous);
    const std::string got = Loaded();
    EXPECT_TRUE(got == before || got == now) << "cut at " << cut;
    if (got == now) firstWhole = std::min(firstWhole, cut);
    Drop("profile.bak");
    EXPECT_EQ(Loaded(), got == now ? now : "") << "cut at " << cut << ", no backup";
    Put("profile.bak", previous.substr(0, cut % previous.size()));
    EXPECT_EQ(Loaded(), got == now ? now : "") << "cut at " << cut << ", backup cut too";
  }
  EXPECT_GE(firstWhole + 16, current.size()) << "only a cut in the last bytes can leave the record whole";
}

// One bit flipped at each byte of a real save (the bit moving through the byte's eight): either the
// flip changed nothing the reader sees, or the copy is refused and the backup read.
TEST_F(SaveRecordCheck, OneFlippedBitAtEachByteNeverReadsAsAnotherRecord) {
  const std::string previous = Saved(100), current = Saved(570);
  const std::string before = Content(Record(100)), now = Content(Record(570));
  u32 refused = 0;
  for (size_t at = 0; at < current.size(); ++at) {
    std::string flipped = current;
    flipped[at] = char(flipped[at] ^ (1 << (at % 8)));
    Put("profile.dat", flipped);
    Put("profile.bak", previous);
    const std::string got = Loaded();
    EXPECT_TRUE(got == now || got == before) << "a flip at byte " << at << " reads as another record";
    refused += got == before;
    // Both copies flipped at the same place: nothing, or what the flips left unchanged.
    std::string other = previous;
    other[at % previous.size()] = char(other[at % previous.size()] ^ (1 << (at % 8)));
    Put("profile.bak", other);
    const std::string both = Loaded();
    EXPECT_TRUE(both == now || both == before || both.empty()) << "flips at byte " << at;
  }
  // The rest fall where the reader looks at nothing (padding, a hash it works out again).
  EXPECT_GT(refused, current.size() * 3 / 4) << "most flips are seen";
}

// Main and backup in every combination of good, missing, cut, flipped, not a record at all, plain
// text, and another program's keys: what is read, and what the run's first save leaves in the backup
// (never a copy that does not verify).
TEST_F(SaveRecordCheck, EveryCombinationOfTheTwoCopies) {
  const std::string mainGood = Saved(570), backupGood = Saved(100), fresh = Saved(999);
  std::string otherKeys;
  {
    res::CRes record = Record(570);
    ASSERT_TRUE(CSaveStore::WriteFileKeepingPrevious(resFileId("save/probe.dat"), record, "another-body-key-of-32-chars!!!!",
                                                     "other-k!", false));
    otherKeys = Bytes("probe.dat");
  }
  // What each state of a copy is, for the main and for the backup.
  const auto bytesOf = [&](const char* state, bool main) -> std::string {
    const std::string good = main ? mainGood : backupGood;
    if (std::string(state) == "good") return good;
    if (std::string(state) == "cut") return good.substr(0, good.size() / 2);
    if (std::string(state) == "flipped") {
      std::string f = good;
      f[f.size() / 2] = char(f[f.size() / 2] ^ 0x10);
      return f;
    }
    if (std::string(state) == "garbage") return std::string(300, '\x5a');
    if (std::string(state) == "text") return "{ .profile { } }";
    if (std::string(state) == "other keys") return otherKeys;
    return "";
  };
  const char* const states[] = {"good", "missing", "cut", "flipped", "garbage", "text", "other keys"};
  for (const char* m : states) {
    for (const char* b : states) {
      Drop("profile.dat");
      Drop("profile.bak");
      if (std::string(m) != "missing") Put("profile.dat", bytesOf(m, true));
      if (std::string(b) != "missing") Put("profile.bak", bytesOf(b, false));
      const std::string got = Loaded();
      const std::string want = std::string(m) == "good"   ? Content(Record(570))
                               : std::string(b) == "good" ? Content(Record(100))
                                                          : "";
      EXPECT_EQ(got, want) << "main " << m << ", backup " << b;
      // The run's first save: the backup becomes the old main when that verifies, stays when only
      // it verifies, else takes the new record; the main is the new record.
      res::CRes next = Record(999);
      ASSERT_TRUE(CSaveStore::WriteFileKeepingPrevious(resFileId("save/profile.dat"), next, kKey, kPrefix, true));
      EXPECT_TRUE(Bytes("profile.dat") == fresh) << "main " << m << ", backup " << b;
      const std::string backup = Bytes("profile.bak");
      const std::string wantBackup = std::string(m) == "good"   ? mainGood
                                     : std::string(b) == "good" ? backupGood
                                                                : fresh;
      EXPECT_TRUE(backup == wantBackup) << "main " << m << ", backup " << b << ": the backup is "
                                        << (backup == mainGood     ? "the old main"
                                            : backup == backupGood ? "the old backup"
                                            : backup == fresh      ? "the new record"
                                                                   : "something else");
      // A later save of the same run replaces only the file.
      res::CRes later = Record(1000);
      ASSERT_TRUE(CSaveStore::WriteFileKeepingPrevious(resFileId("save/profile.dat"), later, kKey, kPrefix, false));
      EXPECT_TRUE(Bytes("profile.bak") == wantBackup) << "main " << m << ", backup " << b << ", a later save";
    }
  }
}

TEST_F(SaveRecordCheck, AnOlderSaveWithoutACheckIsReadAfterACheckedCopy) {
  res::CRes older = Record(42, false);
  // What an older build wrote: the same store, no check.
  qot::CDynamicMemOutputStream memory(4096);
  ASSERT_TRUE(res::SaveResStream(&memory, older, res::ECompressionType::LZV4));
  u32 written = 0;
  ASSERT_TRUE(CSaveStore::WriteEncryptedFile(qot::io::CFileId("save/profile.dat"), memory.mData, memory.mSize, kKey,
                                             kPrefix, written));
  res::CRes read;
  EXPECT_EQ(CSaveStore::ReadCopy(qot::io::CFileId("save/profile.dat"), read, kKey, kPrefix), CSaveStore::kCopyUnchecked);
  EXPECT_EQ(Loaded(), Content(older));
  // A backup whose check holds comes first: a main without one may be a checked one whose check was
  // what got damaged.
  Put("profile.bak", Saved(100));
  EXPECT_EQ(Loaded(), Content(Record(100)));
  // The run's first save never makes the unchecked main the backup.
  res::CRes next = Record(7);
  ASSERT_TRUE(CSaveStore::WriteFileKeepingPrevious(resFileId("save/profile.dat"), next, kKey, kPrefix, true));
  res::CRes backup;
  EXPECT_EQ(CSaveStore::ReadCopy(qot::io::CFileId("save/profile.bak"), backup, kKey, kPrefix), CSaveStore::kCopyGood);
  EXPECT_EQ(Content(backup), Content(Record(100)));
}

// Each copy goes through a temporary file renamed into place: a write that cannot finish leaves the
// old copy as it was, and a whole one leaves no temporary behind.
TEST_F(SaveRecordCheck, ACopyIsReplacedByARenameOrNotAtAll) {
  res::CRes first = Record(1);
  ASSERT_TRUE(CSaveStore::WriteFile(resFileId("save/profile.dat"), first, kKey, kPrefix));
  const std::string kept = Bytes("profile.dat");
  EXPECT_FALSE(std::filesystem::exists(Path("profile.dat~")));
  EXPECT_FALSE(std::filesystem::exists(Path("profile.bak~")));
  // The temporary's name taken by a folder: no copy can be written, the old one stays.
  std::filesystem::create_directories(Path("profile.dat~"));
  res::CRes second = Record(2);
  EXPECT_FALSE(CSaveStore::WriteFileKeepingPrevious(resFileId("save/profile.dat"), second, kKey, kPrefix, false));
  EXPECT_EQ(Bytes("profile.dat"), kept);
  EXPECT_EQ(Loaded(), Content(Record(1)));
  std::filesystem::remove(Path("profile.dat~"));
  // A temporary left by a run killed mid-write is no copy: it is neither read nor in the way.
  Put("profile.dat~", "half a save");
  ASSERT_TRUE(CSaveStore::WriteFileKeepingPrevious(resFileId("save/profile.dat"), second, kKey, kPrefix, false));
  EXPECT_EQ(Loaded(), Content(Record(2)));
  EXPECT_FALSE(std::filesystem::exists(Path("profile.dat~")));
}

}  // namespace
