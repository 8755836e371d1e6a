// Resource references and resource file ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ResTestDoc.h"
#include "qot/dtl/vector.h"
#include "res/resLock.h"
#include "res/resRef.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;

struct Tracked : CRes {
  explicit Tracked(bool* dead) : CRes(true), mDead(dead) {}
  ~Tracked() override { *mDead = true; }
  bool* mDead;
};

TEST(ResRef, CountsDecideTheLifeOfAHeapResource) {
  const std::vector<u8> file = DocWriter().Write(Dict({Id("a"), U(1)}));
  bool dead = false;
  auto* res = new Tracked(&dead);
  ASSERT_TRUE(Load(file, *res));
  {
    const resRef ref(res, 2);
    EXPECT_EQ(res->GetRefCount(), 1);
    resLock lock(ref);
    EXPECT_EQ(lock.AsUInt(0), 1u);
    resRef copy(ref);
    EXPECT_EQ(res->GetRefCount(), 2);
    resRef& self = copy;
    copy = self;
    EXPECT_EQ(res->GetRefCount(), 2);
    {
      const resRef gone(res, 0);
    }
    EXPECT_FALSE(dead);
    copy = resRef();  // assigning an empty reference releases the old resource
    EXPECT_EQ(copy.res, nullptr);
    EXPECT_EQ(copy.index, 0u);
    EXPECT_EQ(res->GetRefCount(), 1);
    // With the references gone the lock keeps the resource; its release destroys it.
    const_cast<resRef&>(ref).Reset();
    EXPECT_FALSE(dead);
    lock = resLock();
    EXPECT_TRUE(dead);
  }
  dead = false;
  res = new Tracked(&dead);
  ASSERT_TRUE(Load(file, *res));
  { const resRef only(res, 0); }
  EXPECT_TRUE(dead);

  const resRef empty;
  const resRef copy(empty);
  EXPECT_EQ(copy.res, nullptr);
  EXPECT_EQ(copy.index, 0u);
  EXPECT_TRUE(resRef(nullptr, 5).IsEmpty());
  EXPECT_EQ(resRef(nullptr, 5).index, 0u);
}

TEST(ResRef, WorksAsAContainerElement) {
  CRes res;
  ASSERT_TRUE(Load(DocWriter().Write(Dict({Id("a"), U(1)})), res));
  {
    dtl::vector<resRef> refs;
    for (u32 k = 0; k < 20; ++k) refs.push_back(resRef(&res, k % 3));
    EXPECT_EQ(res.GetRefCount(), 20);
    dtl::vector<resRef> copy(refs);
    EXPECT_EQ(res.GetRefCount(), 40);
    refs.erase(refs.begin());
    EXPECT_EQ(res.GetRefCount(), 39);
  }
  EXPECT_EQ(res.GetRefCount(), 0);
}

TEST(ResFileId, PartsPathsAndComparison) {
  const resFileId withExt("data/gui/Menu.xml");
  EXPECT_STREQ(withExt.GetFullPath(), "data/gui/Menu.xml");
  EXPECT_STREQ(withExt.GetFolderId().c_str(), "data/gui/");
  EXPECT_STREQ(withExt.GetNameId().c_str(), "Menu");
  EXPECT_STREQ(withExt.GetExtensionId().c_str(), "xml");
  EXPECT_EQ(withExt.GetFileNameId(), qot::HashStringNS("menu.XML"));
  const resFileId noExt("data/gui/README");
  EXPECT_STREQ(noExt.GetFullPath(), "data/gui/README");
  EXPECT_EQ(noExt.GetFileNameId(), qot::HashStringNS("readme"));
  EXPECT_EQ(resFileId("a\\b\\..\\c.d"), resFileId("a/c.d"));
  EXPECT_EQ(resFileId("data/", "x.tar.gz").GetExtensionId(), qot::HashStringNS("gz"));

  const resFileId upper("DATA/GUI/MENU.XML");
  EXPECT_EQ(upper, withExt);
  EXPECT_FALSE(upper < withExt);
  EXPECT_FALSE(withExt < upper);
  EXPECT_NE(withExt, noExt);
  EXPECT_TRUE((withExt < noExt) != (noExt < withExt));

  EXPECT_TRUE(resFileId().IsEmpty());
  EXPECT_TRUE(resFileId("").IsEmpty());
  EXPECT_STREQ(resFileId().GetFullPath(), "");
}

TEST(ResFileId, CopiesKeepTheSpellingTheIdWasMadeFrom) {
  const resFileId first("Levels/Arena/Map.Bin");
  const resFileId second("levels/arena/map.bin");
  EXPECT_EQ(first, second);
  const resFileId copy(second);
  const qot::io::CFileId converted = copy;
  EXPECT_STREQ(converted.GetFullPath(), "levels/arena/map.bin");
  EXPECT_STREQ(copy.GetFullPath(), "levels/arena/map.bin");
  EXPECT_EQ(resFileId(converted), second);
  resFileId assigned;
  assigned = second;
  EXPECT_STREQ(qot::io::CFileId(assigned).GetFullPath(), "levels/arena/map.bin");

  // Made from ids alone, the parts are the ids' texts (the spelling first interned), the folder
  // normalised; an id set in place of a cached part replaces that part only.
  resFileId fromIds;
  fromIds.SetFolderId(second.GetFolderId());
  fromIds.SetNameId(second.GetNameId());
  fromIds.SetExtensionId(second.GetExtensionId());
  EXPECT_STREQ(qot::io::CFileId(fromIds).GetFullPath(), "Levels/Arena/Map.Bin");
  resFileId renamed(second);
  renamed.SetNameId(qot::HashStringNS("OtherArenaMap"));
  EXPECT_STREQ(qot::io::CFileId(renamed).GetFullPath(), "levels/arena/OtherArenaMap.bin");
  EXPECT_STREQ(renamed.GetFullPath(), "levels/arena/OtherArenaMap.bin");

  resFileId device("x/y.z");
  device.SetPath();
  EXPECT_TRUE(device.GetPathFlag());
  device.SetFolderId(qot::HashStringNS("/var/cache/"));
  EXPECT_STREQ(qot::io::CFileId(device).GetFullPath(), "/var/cache/y.z");
  resFileId spelled("x/map.BIN");
  spelled.SetPath();
  spelled.SetFolderId(qot::HashStringNS("/var/cache/"));
  EXPECT_STREQ(qot::io::CFileId(spelled).GetFullPath(), "/var/cache/map.BIN");
  resFileId flagged;
  flagged = device;
  EXPECT_TRUE(flagged.GetPathFlag());
  EXPECT_FALSE(resFileId(device).GetPathFlag());
}

TEST(ResFileId, FullPathLimits) {
  const resFileId ten("abcd/e.fgh");
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_FALSE(ten.CopyFullPath(buffer, 10));
  EXPECT_EQ(buffer[0], '#');
  EXPECT_TRUE(ten.CopyFullPath(buffer, 11));
  EXPECT_STREQ(buffer, "abcd/e.fgh");

  // A path beyond the shared buffers is refused rather than cut into another file's name.
  const std::string folder(1000, 'f');
  const resFileId longer((folder + "/" + std::string(30, 'n') + ".ext").c_str());
  EXPECT_STREQ(longer.GetFullPath(), "");
  EXPECT_FALSE(longer.CopyFullPath(buffer, sizeof buffer));
  const resFileId fits((folder + "/" + std::string(18, 'n') + ".ext").c_str());
  EXPECT_EQ(std::strlen(fits.GetFullPath()), 1023u);
  EXPECT_TRUE(resFileId((std::string(1020, 'n') + ".ext").c_str()).GetFileNameId().IsEmpty());
}

}  // namespace
