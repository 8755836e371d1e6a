// The friends catalogue, the photo cache's files and the platform utilities, without a service: the
// catalogue filled from a friends list as the community module keeps it, photos decoded, bounded,
// scaled and written under a digest of the player id, and the calendar read through a set clock.
#include <gtest/gtest.h>
#include <sanitizer/allocator_interface.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <zlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Social/CFriends.h"
#include "Social/IGameCenter.h"
#include "Social/PlatformUtilities.h"
#include "Social/PlayerPhotos.h"
#include "com/comQueryResults.h"
#include "gal/CTexture.h"
#include "com/comUser.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "res/ResFile.h"
#include "sal/file.h"
#include "sal/local_notifications.h"
#include "SocialAppTest.h"

namespace {
using namespace qoz;
using social::CFriends;
namespace photos = social::photos;
using NS = qot::HashStringNS;

// A PNG of that size, every pixel the colour.
std::vector<u8> Png(int width, int height, u8 r, u8 g, u8 b, u8 a = 255) {
  std::vector<u8> pixels(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = r, pixels[i + 1] = g, pixels[i + 2] = b, pixels[i + 3] = a;
  std::vector<u8> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<u8>*>(context);
        o->insert(o->end(), static_cast<u8*>(data), static_cast<u8*>(data) + size);
      },
      &out, width, height, 4, pixels.data(), width * 4);
  return out;
}

// The largest block asked of the allocator while watched (the sanitizers' allocation hook).
size_t gLargestAllocation = 0;
bool gWatchAllocations = false;
void WatchAllocation(const volatile void*, size_t size) {
  if (gWatchAllocations && size > gLargestAllocation) gLargestAllocation = size;
}
void IgnoreFree(const volatile void*) {}

class User : public com::IUser {
 public:
  NS GetId() const override { return mId; }
  qot::HashStringCS GetName() const override { return mName; }
  bool IsFriend() const override { return mFriend; }
  const res::CRes* GetExtraInfo() const override { return resLock(const_cast<res::CRes*>(&mExtra)).IsValid() ? &mExtra : nullptr; }
  NS mId;
  qot::HashStringCS mName;
  bool mFriend = true;
  res::CRes mExtra;
};

comUser MakeUser(const char* id, const char* name, const char* extra = nullptr, bool isFriend = true) {
  User* user = cfg::CreateObject<User>(0);
  user->Init();
  user->mId = NS(id);
  user->mName = qot::HashStringCS(name);
  user->mFriend = isFriend;
  if (extra) {
    qot::CMemInputStream in(extra, u32(std::strlen(extra)));
    res::EditRes tree;
    if (res::ParseTextToEditRes(&in, tree)) res::EditRes::ToRes(tree, user->mExtra);
  }
  return comUser(user);
}

class Friends : public test::SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    cache = mTmp / "cache/";
    std::filesystem::create_directories(cache);
    setenv("QOZ_CACHE_DIR", cache.c_str(), 1);
  }
  void TearDown() override {
    CFriends::DestroyInstance();
    social::Platform_SetClock(nullptr);
    social::Platform_SetScheduledBadgeSumSource(nullptr);
    unsetenv("QOZ_CACHE_DIR");
    SocialAppTest::TearDown();
  }
  std::string PhotoPath(const char* id) {
    char path[1024];
    EXPECT_TRUE(photos::CachePath(id, path, sizeof path));
    return path;
  }
  std::string cache;
};

// ---- the photo cache ----

TEST_F(Friends, PhotoFilesAreNamedByADigestOfTheId) {
  char a[photos::kNameLength + 1], b[photos::kNameLength + 1];
  ASSERT_TRUE(photos::FileName("../../etc/passwd", a));
  ASSERT_TRUE(photos::FileName("G:1003", b));
  EXPECT_EQ(std::strlen(a), 64u);
  EXPECT_EQ(std::string(a).find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_STRNE(a, b);
  EXPECT_EQ(PhotoPath("../../etc/passwd"), cache + a);
  EXPECT_FALSE(photos::FileName(nullptr, a));
}

TEST_F(Friends, APhotoIsBoundedBeforeItIsDecoded) {
  photos::TImage image;
  // The largest legitimate photo is taken whole.
  const std::vector<u8> largest = Png(1024, 1024, 10, 20, 30);
  ASSERT_TRUE(photos::Decode(largest.data(), u32(largest.size()), image));
  EXPECT_EQ(image.mWidth, 1024u);
  EXPECT_EQ(image.mPixels.size(), 1024u * 1024u * 4u);
  struct TCase {
    const char* what;
    std::vector<u8> bytes;
  };
  std::vector<u8> huge = Png(2, 2, 1, 2, 3);
  huge.resize(photos::kMaxBytes + 1, 0);
  const std::vector<u8> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  const TCase refused[] = {{"1025 pixels wide", Png(1025, 1, 0, 0, 0)},
                           {"1025 pixels high", Png(1, 1025, 0, 0, 0)},
                           {"past 2 MiB", huge},
                           {"not a PNG", gif},
                           {"a cut PNG", std::vector<u8>(largest.begin(), largest.begin() + 40)}};
  for (const TCase& c : refused) {
    EXPECT_FALSE(photos::Decode(c.bytes.data(), u32(c.bytes.size()), image)) << c.what;
    EXPECT_TRUE(image.mPixels.empty()) << c.what;
  }
  // A small photo whose data chunk (after the signature and the header chunk) declares a gigabyte
  // is refused before anything that size is reserved.
  std::vector<u8> declared = Png(8, 5, 1, 2, 3);
  declared[33] = 0x40, declared[34] = declared[35] = declared[36] = 0;
  // A 1 x 1 photo whose data inflates to 64 MiB (a few kilobytes sent) is refused before it is.
  std::vector<u8> inflating = Png(1, 1, 1, 2, 3);
  inflating.resize(33);  // the signature and the header chunk
  {
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    std::vector<u8> zeros(1 << 20, 0), data(1 << 17);
    for (int i = 0; i <= 64; ++i) {
      z.next_in = zeros.data(), z.avail_in = i < 64 ? u32(zeros.size()) : 0;
      do {
        z.next_out = data.data() + z.total_out, z.avail_out = u32(data.size() - z.total_out);
        deflate(&z, i < 64 ? Z_NO_FLUSH : Z_FINISH);
      } while (z.avail_in > 0);
    }
    const u32 length = u32(z.total_out);
    deflateEnd(&z);
    const u8 head[8] = {u8(length >> 24), u8(length >> 16), u8(length >> 8), u8(length), 'I', 'D', 'A', 'T'};
    inflating.insert(inflating.end(), head, head + 8);
    inflating.insert(inflating.end(), data.begin(), data.begin() + length);
    const u8 tail[16] = {0, 0, 0, 0, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    inflating.insert(inflating.end(), tail, tail + 16);
  }
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(&WatchAllocation, &IgnoreFree) != 0;
  for (const std::vector<u8>* hostile : {&declared, &inflating}) {
    gLargestAllocation = 0;
    gWatchAllocations = true;
    EXPECT_FALSE(photos::Decode(hostile->data(), u32(hostile->size()), image));
    gWatchAllocations = false;
    if (hooked) EXPECT_LT(gLargestAllocation, size_t(16) << 20) << hostile->size() << " bytes";
  }
}

TEST_F(Friends, PhotosAreKeptAtTheirSizeOrScaled) {
  const std::vector<u8> photo = Png(20, 10, 200, 40, 60);
  // Sizes of 0 keep the size given, whichever is 0.
  for (const auto& [width, height] : {std::pair<u32, u32>{0, 0}, {48, 0}, {0, 48}}) {
    ASSERT_TRUE(photos::Save("G:1003", photo.data(), u32(photo.size()), width, height));
    photos::TImage kept;
    ASSERT_TRUE(photos::Load("G:1003", kept));
    EXPECT_EQ(kept.mWidth, 20u);
    EXPECT_EQ(kept.mHeight, 10u);
  }
  ASSERT_TRUE(photos::Save("G:1003", photo.data(), u32(photo.size()), 48, 48));
  photos::TImage scaled;
  ASSERT_TRUE(photos::Load("G:1003", scaled));
  EXPECT_EQ(scaled.mWidth, 48u);
  EXPECT_EQ(scaled.mHeight, 48u);
  EXPECT_EQ(scaled.mPixels[0], 200);
  // A refused photo writes nothing and leaves the one cached.
  const std::vector<u8> wide = Png(1025, 1, 0, 0, 0);
  EXPECT_FALSE(photos::Save("G:1003", wide.data(), u32(wide.size()), 0, 0));
  ASSERT_TRUE(photos::Load("G:1003", scaled));
  EXPECT_EQ(scaled.mWidth, 48u);
  EXPECT_FALSE(std::filesystem::exists(PhotoPath("G:1003") + ".part"));
}

TEST_F(Friends, CachedPhotosComeBackWithPremultipliedAlpha) {
  const std::vector<u8> photo = Png(2, 2, 255, 100, 0, 128);
  ASSERT_TRUE(photos::Save("G:1004", photo.data(), u32(photo.size()), 0, 0));
  u32 width = 0, height = 0, bpp = 0;
  char* pixels = nullptr;
  ASSERT_TRUE(social::GameCenter_LoadCachedPhoto("G:1004", width, height, bpp, pixels));
  EXPECT_EQ(width, 2u);
  EXPECT_EQ(bpp, 4u);
  EXPECT_EQ(u8(pixels[0]), 128);
  EXPECT_EQ(u8(pixels[1]), 50);
  EXPECT_EQ(u8(pixels[3]), 128);
  cfg::DestroyObjects<char>(0, pixels);
  // None cached: the outputs are left as they were.
  width = 77;
  EXPECT_FALSE(social::GameCenter_LoadCachedPhoto("G:9999", width, height, bpp, pixels));
  EXPECT_EQ(width, 77u);
}

TEST_F(Friends, ACachedPhotoIsFreshForADay) {
  const std::vector<u8> photo = Png(2, 2, 1, 2, 3);
  ASSERT_TRUE(photos::Save("G:1003", photo.data(), u32(photo.size()), 0, 0));
  struct stat info {};
  ASSERT_EQ(stat(PhotoPath("G:1003").c_str(), &info), 0);
  const s64 written = s64(info.st_mtime);
  EXPECT_TRUE(photos::IsFresh("G:1003", written + 23 * 3600));
  EXPECT_FALSE(photos::IsFresh("G:1003", written + 25 * 3600));
  EXPECT_FALSE(photos::IsFresh("G:1005", written));
  static s64 sNow = 0;
  sNow = written + 23 * 3600;
  social::GameCenter_SetClock([] { return sNow; });
  EXPECT_TRUE(social::GameCenter_IsCachedPhotoFresh("G:1003"));
  sNow = written + 25 * 3600;
  EXPECT_FALSE(social::GameCenter_IsCachedPhotoFresh("G:1003"));
  social::GameCenter_SetClock(nullptr);
}

// ---- the catalogue ----

TEST_F(Friends, TheCatalogueTakesTheCommunitysFriendsInOrder) {
  com::CFriendsList* list = cfg::CreateObject<com::CFriendsList>(0);
  list->mFriends.push_back(MakeUser("G:1003", "Ann", "{ .CSID \"G:1003\" }"));
  list->mFriends.push_back(MakeUser("G:1009", "Stranger", nullptr, false));
  list->mFriends.push_back(MakeUser("gc-lower", "Bo", "{ .CSID \"G:1004\" .Image { .Width 1 .Height 1 .BPP 4 .Data [!1 09 08 07 06 ] } }"));
  list->mFriends.push_back(MakeUser("G:1005", "Cy", "{ .Image { .Width 2 .Height 2 .BPP 4 .Data [!1 01 02 03 04 ] } }"));
  list->mFriends.push_back(MakeUser("G:1006", "Di", "{ .Image { .Width 1 .Height 1 .BPP 3 .Data [!1 01 02 03 ] } }"));
  CFriends* friends = CFriends::GetInstance();
  friends->RefreshFrom(comFriendsList(list));
  dtl::vector<dtl::pair<qot::HashStringCS, qot::HashStringCS>> out;
  ASSERT_EQ(friends->GetFriendList(out), 4u);
  EXPECT_STREQ(out[0].first.c_str(), "Ann");
  EXPECT_STREQ(out[1].second.c_str(), "G:1004");  // the "CSID" is the identifier
  EXPECT_STREQ(friends->GetFriendName("G:1004"), "Bo");
  EXPECT_STREQ(friends->GetFriendName("G:1009"), "");
  // Complete pictures are taken; too few bytes for the size, or 3 bytes a pixel, are none.
  EXPECT_EQ(friends->GetFriend(1)->mPixels.size(), 4u);
  EXPECT_EQ(friends->GetFriend(1)->mPixels[0], 9);
  EXPECT_TRUE(friends->GetFriend(2)->mPixels.empty());
  EXPECT_TRUE(friends->GetFriend(3)->mPixels.empty());
  // Refilled whole on each refresh.
  friends->RefreshFrom(comFriendsList());
  EXPECT_EQ(friends->GetCount(), 0u);
  EXPECT_FALSE(friends->ReloadFriendImage("G:1003"));
}

TEST_F(Friends, LookUpsAnswerTheFirstFriendOfAnIdentifier) {
  com::CFriendsList* list = cfg::CreateObject<com::CFriendsList>(0);
  list->mFriends.push_back(MakeUser("G:2001", ""));
  list->mFriends.push_back(MakeUser("G:2002", "Eve"));
  list->mFriends.push_back(MakeUser("G:2001", "Later"));
  CFriends* friends = CFriends::GetInstance();
  friends->RefreshFrom(comFriendsList(list));
  EXPECT_STREQ(friends->GetFriendName("G:2001"), "");
  EXPECT_STREQ(friends->GetFriendName("G:2002"), "Eve");
  // A photo cached for that identifier goes to the first of them only.
  const std::vector<u8> photo = Png(3, 3, 9, 9, 9);
  ASSERT_TRUE(photos::Save("G:2001", photo.data(), u32(photo.size()), 0, 0));
  EXPECT_TRUE(friends->ReloadFriendImage("G:2001"));
  EXPECT_EQ(friends->GetFriend(0)->mWidth, 3u);
  EXPECT_TRUE(friends->GetFriend(2)->mPixels.empty());
}

TEST_F(Friends, SetImageNeverReplacesAPicture) {
  CFriends::TFriend record;
  const u8 first[4] = {1, 2, 3, 4}, second[16] = {9};
  EXPECT_FALSE(record.SetImage(0, 5, 4, first));
  EXPECT_TRUE(record.SetImage(1, 1, 4, first));
  EXPECT_FALSE(record.SetImage(2, 2, 4, second));
  EXPECT_EQ(record.mWidth, 1u);
  EXPECT_EQ(record.mPixels[0], 1);
  // The loader uploads only for "User"; anything but an id is refused.
  EXPECT_FALSE(record.LoadTexture(galTexture(), dtl::any()));
  EXPECT_FALSE(record.LoadTexture(galTexture(), dtl::any(5)));
  EXPECT_TRUE(record.LoadTexture(galTexture(), dtl::any(NS("Other"))));
}

// A layout may keep a friend's texture past the refresh that dropped him: a context loss then finds
// no loader instead of the record that went.
TEST_F(Friends, ATextureKeptPastItsFriendIsNotReloadedFromHim) {
  LoadGraphics();
  com::CFriendsList* list = cfg::CreateObject<com::CFriendsList>(0);
  list->mFriends.push_back(MakeUser("G:3001", "Fay", "{ .Image { .Width 1 .Height 1 .BPP 4 .Data [!1 01 02 03 04 ] } }"));
  CFriends* friends = CFriends::GetInstance();
  friends->RefreshFrom(comFriendsList(list));
  const galTexture kept = friends->GetFriend(0)->mTexture;
  ASSERT_FALSE(kept.IsEmpty());
  EXPECT_EQ(kept.GetWidth(), 1);
  friends->RefreshFrom(comFriendsList());
  gal::CTexture* texture = const_cast<gal::CTexture*>(kept.GetTexture().get());
  // Nothing can build it again, so it keeps what it shows.
  EXPECT_FALSE(texture->Invalidate());
  texture->Load();
  EXPECT_EQ(kept.GetWidth(), 1);
}

TEST_F(Friends, TheConfigurationGivesTheActionAndThePhotoSize) {
  const char* text = "{ .FriendsConfiguration { .Actions { .ActionWhenFriends FriendsIn } .Resize { .Width 48 .Height 40 } } }";
  qot::CMemInputStream in(text, u32(std::strlen(text)));
  res::CRes document;
  ASSERT_TRUE(res::ParseTextToRes(&in, document));
  CFriends* friends = CFriends::GetInstance();
  friends->Load(resLock(&document));
  EXPECT_NE(friends->GetLocalPlayer(), nullptr);
  EXPECT_EQ(friends->GetResizeWidth(), 48u);
  EXPECT_EQ(friends->GetResizeHeight(), 40u);
  friends->RaiseActionWhenFriends();
  EXPECT_EQ(Count("FriendsIn"), 1u);
  // A missing document keeps the defaults.
  CFriends::DestroyInstance();
  CFriends::GetInstance()->Load("NoSuchCommunity.bin");
  EXPECT_EQ(CFriends::GetInstance()->GetResizeWidth(), 0u);
  EXPECT_TRUE(CFriends::GetInstance()->GetActionWhenFriends().IsEmpty());
}

// ---- platform utilities ----

sal::TDateTime gNow;
sal::TDateTime Now() { return gNow; }

TEST_F(Friends, TheCalendarComesFromTheClock) {
  gNow.Set(2026, 12, 17, 10, 30, 5);
  social::Platform_SetClock(&Now);
  s32 d = 0, m = 0, y = 0;
  social::Platform_GetDate(d, m, y);
  EXPECT_EQ(d * 10000 + m * 100 + (y - 2000), 171226);
  social::Platform_GetTime(d, m, y);
  EXPECT_EQ(d * 10000 + m * 100 + y, 103005);
  char text[256];
  social::Platform_FormatDate(7, 11, 2026, text);
  EXPECT_STREQ(text, "07-11-2026");
  struct TCase {
    s32 day, month, year, days;
  };
  const TCase cases[] = {
      {17, 12, 2026, 0},   // earlier today
      {16, 12, 2026, 1},   // yesterday
      {15, 12, 2026, 2},   // two calendar days back
      {17, 11, 2026, 30},  // a month back
      {24, 12, 2026, -7},  // a week ahead: negative
      {18, 12, 2026, -1},  // tomorrow, though less than a day ahead
      {31, 12, 2025, 351}, // over a year end
      {31, 2, 2026, 0},    // no such date
      {1, 13, 2026, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(social::Platform_GetDaysSince(c.day, c.month, c.year), c.days) << c.day << "-" << c.month << "-" << c.year;
}

TEST_F(Friends, BadgesBundleAndNotificationsAnswerWhatTheyHave) {
  // Without a source of its own the badge sum is the platform store's: badges 1 and 2 pending.
  const char* previous = getenv("QOZ_SAVE_DIR");
  const std::string kept = previous ? previous : "";
  const std::filesystem::path save = mTmp / "save_badges";
  std::filesystem::create_directories(save);
  setenv("QOZ_SAVE_DIR", save.c_str(), 1);
  sal::CloseLocalNotificationStore();
  EXPECT_EQ(social::Platform_GetScheduledBadgeSum(), 0);
  ASSERT_GT(sal::ScheduleLocalNotification("Play", "come back", 3600), 0);
  ASSERT_GT(sal::ScheduleLocalNotification("Play", "come back later", 7200), 0);
  EXPECT_EQ(social::Platform_GetScheduledBadgeSum(), 3);
  sal::CloseLocalNotificationStore();
  if (previous) setenv("QOZ_SAVE_DIR", kept.c_str(), 1);
  else unsetenv("QOZ_SAVE_DIR");

  social::Platform_SetScheduledBadgeSumSource([] { return s32(7); });
  EXPECT_EQ(social::Platform_GetScheduledBadgeSum(), 7);
  EXPECT_FALSE(social::Platform_AreRemoteNotificationsEnabled());
  qot::HashStringCS version;
  social::Platform_GetBundleVersion(version);
  EXPECT_STREQ(version.c_str(), "1");
  dtl::vector<qot::HashStringCS> languages;
  languages.push_back(qot::HashStringCS("stale"));
  social::Platform_GetLocalizations(languages);
  ASSERT_GE(languages.size(), 2u);
  EXPECT_STREQ(languages[0].c_str(), "en");
  EXPECT_STREQ(languages[1].c_str(), "es");
  char address[social::kStoreAddressSize];
  social::Platform_FormatStoreAddress("Quillbrawler", address);
  EXPECT_EQ(std::string(address).rfind("itms-apps://", 0), 0u);
  EXPECT_NE(std::string(address).find("/apps/Quillbrawler"), std::string::npos);
  social::Platform_FormatStoreAddress(std::string(400, 'x').c_str(), address);
  EXPECT_EQ(std::strlen(address), social::kStoreAddressSize - 1);
}

TEST_F(Friends, ClearingTheCachesEmptiesTheFolderWithoutFollowingLinks) {
  const std::string outside = mTmp / "outside/";
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "keep.txt") << "mine";
  std::filesystem::create_directories(cache + "photos/deeper");
  std::ofstream(cache + "photos/deeper/a.png") << "a";
  std::ofstream(cache + "download.bin") << "b";
  std::filesystem::create_directory_symlink(outside, cache + "link");
  social::Platform_ClearCaches();
  EXPECT_TRUE(std::filesystem::is_empty(cache));
  EXPECT_TRUE(std::filesystem::exists(outside + "keep.txt"));
}

}  // namespace
