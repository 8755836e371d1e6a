// The remote file link: its bytes, the server's request reader and answers, and a remote file
// system talking to a file server over 127.0.0.1 in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FsTestUtil.h"
#include "qot/io/CFileSystemServer.h"
#include "qot/io/CRemoteFileSystem.h"
#include "qot/io/RemoteFileProtocol.h"
#include "support/NetPumpTest.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using namespace qoz::qot::io;
using namespace qoz::qot::io::remote;
using namespace qoz::test;
using Request = CRequestReader::TRequest;

std::vector<u8> Words(std::initializer_list<u32> words) {
  std::vector<u8> out;
  for (u32 w : words) PutU32(out, w);
  return out;
}
std::vector<u8> Path(const std::string& path) {
  std::vector<u8> out;
  PutText(out, path.data(), u32(path.size()));
  return out;
}
std::vector<u8> Cat(std::initializer_list<std::vector<u8>> parts) {
  std::vector<u8> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<u8> Put(const std::string& path, const std::string& content) {
  std::vector<u8> payload;
  EXPECT_TRUE(Compress(content.data(), u32(content.size()), 0, payload));
  return Cat({Words({kWordPUT, u32(payload.size())}), Path(path), Words({u32(content.size())}), payload});
}

TEST(RemoteFileBytes, WordsTravelReversedAndFailuresPutTheirArgumentFirst) {
  const struct {
    u32 word;
    const char* bytes;
  } cases[] = {{kWordPVER, "REVP"}, {kWordLIST, "TSIL"}, {kWordGET, "\0TEG"},
               {kWordPUT, "\0TUP"}, {kWordFSUP, "PUSF"}, {kWordERR, "\0RRE"}};
  for (const auto& c : cases) EXPECT_EQ(std::memcmp(Words({c.word}).data(), c.bytes, 4), 0) << c.bytes;
  CFileSystemServer server;
  Request missing;
  missing.mKind = CRequestReader::eGet;
  missing.mArgument = 77;
  missing.mPath = "no/such.file";
  std::vector<u8> reply;
  server.Serve(missing, reply);
  EXPECT_EQ(reply, Words({77, kWordERR}));
}

TEST(RemoteFileBytes, ListingsDecodeOnlyWhatTheirBytesHold) {
  TListing listing(2);
  listing[0].mPath = "";
  listing[0].mFiles.push_back({"a.txt", {5, {{1, 2, 3, 4}}, {}}});
  listing[1].mPath = "levels/";
  std::vector<u8> plain;
  EncodeListing(listing, plain);
  TListing back;
  ASSERT_TRUE(DecodeListing(plain.data(), u32(plain.size()), back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].mFiles[0].mName, "a.txt");
  EXPECT_EQ(back[0].mFiles[0].mInfo.mSize, 5u);
  EXPECT_EQ(back[0].mFiles[0].mInfo.mHash.mWords[3], 4u);
  // Cut anywhere, or a count the bytes cannot hold, or a name over 1023 bytes: nothing is kept.
  for (u32 cut = 0; cut < plain.size(); ++cut) EXPECT_FALSE(DecodeListing(plain.data(), cut, back)) << cut;
  std::vector<u8> huge = Words({0x10000000});
  EXPECT_FALSE(DecodeListing(huge.data(), u32(huge.size()), back));
  TListing longName(1);
  longName[0].mFiles.push_back({std::string(1024, 'n'), {}});
  plain.clear();
  EncodeListing(longName, plain);
  EXPECT_FALSE(DecodeListing(plain.data(), u32(plain.size()), back));
  longName[0].mFiles[0].mName.resize(1023);
  plain.clear();
  EncodeListing(longName, plain);
  EXPECT_TRUE(DecodeListing(plain.data(), u32(plain.size()), back));
  // An empty tree lists a folder count of 0.
  plain.clear();
  EncodeListing(TListing(), plain);
  EXPECT_EQ(plain, Words({0}));
}

TEST(RemoteFileRequests, ReaderTakesWholeRequestsAndRefusesPathsOutsideTheTree) {
  CRequestReader reader(1 << 20);
  const std::vector<u8> stream = Cat({Words({kWordLIST, 5}), Words({0x12345678}), Words({kWordGET, 6}), Path("levels/one.lvl"),
                                      Words({kWordGET, 7}), Path("../secret"), Words({kWordGET, 8}), Path("/etc/passwd"),
                                      Words({kWordGET, 9}), Path("c:/x"), Words({kWordGET, 10}), Path("a\\b"),
                                      Words({kWordGET, 11, 600}), std::vector<u8>(600, 'x'), Words({kWordFSUP, 12}),
                                      Put("new/file.txt", "hello"), Words({kWordLIST, 13})});
  // Byte by byte: nothing whole is missed, nothing partial is taken.
  std::vector<Request> got;
  for (u8 b : stream) {
    reader.Feed(&b, 1, 0);
    Request r;
    while (reader.Next(r, 0)) got.push_back(r);
  }
  const struct {
    CRequestReader::EKind kind;
    u32 argument;
    const char* path;
  } expected[] = {{CRequestReader::eList, 5, ""},     {CRequestReader::eGet, 6, "levels/one.lvl"},
                  {CRequestReader::eRefused, 7, ""},  {CRequestReader::eRefused, 8, ""},
                  {CRequestReader::eRefused, 9, ""},  {CRequestReader::eRefused, 10, ""},
                  {CRequestReader::eRefused, 11, ""}, {CRequestReader::eRefused, 12, ""},
                  {CRequestReader::ePut, 0, "new/file.txt"}, {CRequestReader::eList, 13, ""}};
  ASSERT_EQ(got.size(), std::size(expected));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].mKind, expected[i].kind) << i;
    if (expected[i].kind != CRequestReader::ePut) EXPECT_EQ(got[i].mArgument, expected[i].argument) << i;
    if (*expected[i].path) EXPECT_EQ(got[i].mPath, expected[i].path) << i;
  }
  EXPECT_EQ(got[8].mPlainSize, 5u);
  EXPECT_EQ(reader.Held(), 0u);
}

TEST(RemoteFileRequests, UploadsOverTheCapArePassedOverAndStallsAreSeen) {
  CRequestReader reader(1000);
  const std::string big(5000, 'b');
  std::vector<u8> stream = Cat({Put("big.bin", big), Words({kWordLIST, 1})});
  reader.Feed(stream.data(), u32(stream.size()), 0);
  Request r;
  ASSERT_TRUE(reader.Next(r, 0));
  EXPECT_EQ(r.mKind, CRequestReader::eRefused);
  ASSERT_TRUE(reader.Next(r, 0));
  EXPECT_EQ(r.mKind, CRequestReader::eList);
  // A message word without its argument: stalled after a second.
  const std::vector<u8> half = Words({kWordGET});
  reader.Feed(half.data(), 4, 100);
  EXPECT_FALSE(reader.Next(r, 100));
  EXPECT_FALSE(reader.Stalled(1100));
  EXPECT_TRUE(reader.Stalled(1101));
  // An upload whose payload is under way has ten seconds.
  CRequestReader upload(1 << 20);
  std::vector<u8> put = Put("slow.bin", std::string(3000, 's'));
  upload.Feed(put.data(), u32(put.size() - 10), 0);
  EXPECT_FALSE(upload.Next(r, 0));
  EXPECT_FALSE(upload.Stalled(9000));
  EXPECT_TRUE(upload.Stalled(10001));
}

// A peer that pours requests faster than they are served leaves them in its socket: the reader
// takes no more than the biggest request allowed, and takes more as requests are served.
TEST(RemoteFileRequests, AReaderHoldsAtMostTheBiggestRequestWhateverArrivesAtOnce) {
  CRequestReader reader(1024);
  const u32 biggest = 16 + kMaxPathBytes + 1024;
  std::vector<u8> pour;
  for (u32 i = 0; i < (1u << 17); ++i) PutU32(pour, i % 2 ? i : kWordLIST);
  EXPECT_EQ(reader.Feed(pour.data(), u32(pour.size()), 0), biggest);
  EXPECT_EQ(reader.Room(), 0u);
  Request r;
  u32 served = 0;
  while (reader.Next(r, 0)) ++served;
  EXPECT_EQ(served, biggest / 8);
  EXPECT_EQ(reader.Room(), biggest - biggest % 8);
  // The biggest legitimate upload still comes whole.
  CRequestReader uploads(1024);
  std::mt19937 random(5);
  std::string noise(900, ' ');
  for (char& c : noise) c = char(random());
  const std::vector<u8> put = Put(std::string(kMaxPathBytes, 'p'), noise);
  ASSERT_LE(put.size(), biggest);
  EXPECT_EQ(uploads.Feed(put.data(), u32(put.size()), 0), put.size());
  ASSERT_TRUE(uploads.Next(r, 0));
  EXPECT_EQ(r.mKind, CRequestReader::ePut);
  EXPECT_EQ(r.mPayload.size(), put.size() - 16 - kMaxPathBytes);
}

struct RemoteFiles : NetPumpTest {
  RegistryScope scope;
  TempDir served, local;
  std::unique_ptr<CFileSystemServer> server;

  void SetUp() override {
    NetPumpTest::SetUp();
    WriteFile(served / "a.txt", std::string("alpha"));
    std::filesystem::create_directories(served / "levels/deep");
    std::filesystem::create_directories(served / "only/sub");
    WriteFile(served / "levels/one.lvl", std::string(3000, '1'));
    WriteFile(served / "levels/deep/two.lvl", std::string("two"));
    WriteFile(served / "only/sub/x.txt", std::string("x"));
    SetBasePath(CPath::Normalize(served.Path().c_str()));
    server = std::make_unique<CFileSystemServer>();
    ASSERT_TRUE(server->Start(0));
  }
  void TearDown() override {
    server.reset();
    NetPumpTest::TearDown();
  }
  std::unique_ptr<CRemoteFileSystem> Client(bool upload = false, bool cache = true) {
    CRemoteFileSystem::TSettings settings;
    settings.mUpload = upload;
    const CFileId cacheId = cache ? CFileId((local.Path() + "remote_cache").c_str()) : CFileId();
    return std::make_unique<CRemoteFileSystem>("127.0.0.1", server->GetPort(), cacheId, settings);
  }
  static std::string Read(CRemoteFileSystem& fs, const char* path) {
    IInputStream* in = fs.OpenRead(CFileId(path));
    if (!in) return "<none>";
    std::string text = ReadAll(in, 1000);
    EXPECT_TRUE(fs.CloseRead(in)) << path;
    return text;
  }
};

TEST_F(RemoteFiles, TheListingGoesDepthFirstAndLeavesOutFoldersWithoutFiles) {
  TListing listing;
  CFileSystemServer::CollectListing(listing);
  std::vector<std::string> folders;
  for (const TListedFolder& f : listing) folders.push_back(f.mPath);
  EXPECT_EQ(folders, (std::vector<std::string>{"", "levels/", "levels/deep/", "only/sub/"}));
  auto client = Client();
  ASSERT_EQ(client->GetState(), CRemoteFileSystem::eIdle);
  EXPECT_EQ(client->GetListedFileCount(), 4u);
  u32 size = 0;
  EXPECT_TRUE(client->GetFileSize(CFileId("levels/one.lvl"), &size));
  EXPECT_EQ(size, 3000u);
  THashValue<4> hash;
  EXPECT_TRUE(client->GetFileHash(CFileId("LEVELS/Deep/two.lvl"), &hash));
  EXPECT_EQ(hash, Md5Of("two"));
  EXPECT_TRUE(client->Exists(CFileId("only/sub/x.txt")));
  EXPECT_FALSE(client->Exists(CFileId("nowhere.txt")));
  EXPECT_EQ(client->OpenRead(CFileId("nowhere.txt")), nullptr);
}

TEST_F(RemoteFiles, AFileIsFetchedOnceThenReadFromTheCache) {
  auto client = Client();
  ASSERT_EQ(client->GetState(), CRemoteFileSystem::eIdle);
  const u32 before = client->GetRequestCount();
  EXPECT_EQ(Read(*client, "levels/one.lvl"), std::string(3000, '1'));
  EXPECT_EQ(client->GetRequestCount(), before + 1);
  // Same hash on both sides: no message at all.
  EXPECT_EQ(Read(*client, "levels/one.lvl"), std::string(3000, '1'));
  EXPECT_EQ(client->GetRequestCount(), before + 1);
  // Without a cache every read asks; a payload larger than its file (random bytes) comes whole.
  std::mt19937 random(3);
  std::string noise(100000, ' ');
  for (char& c : noise) c = char(random());
  WriteFile(served / "noise.bin", noise);
  auto plain = Client(false, false);
  EXPECT_EQ(Read(*plain, "noise.bin"), noise);
  EXPECT_EQ(Read(*plain, "noise.bin"), noise);
  EXPECT_EQ(Read(*plain, "missing.bin"), "<none>");
}

TEST_F(RemoteFiles, UploadsReachTheServerAndExistingFilesAreLeftAlone) {
  auto client = Client(true);
  ASSERT_EQ(client->GetState(), CRemoteFileSystem::eIdle);
  IOutputStream* out = client->OpenWrite(CFileId("made/here.txt"), kOpenWriteCreate);
  ASSERT_NE(out, nullptr);
  out->Write("fresh", 5);
  ASSERT_TRUE(client->CloseWrite(out));
  ASSERT_TRUE(Pump([&] { return FileOnDisk(served / "made/here.txt"); }));
  Run(20);
  EXPECT_EQ(ReadFile(served / "made/here.txt"), Bytes({'f', 'r', 'e', 's', 'h'}));
  // A file the server has already is not written over, and the upload gets no answer.
  Request put;
  CRequestReader reader(1 << 20);
  const std::vector<u8> bytes = Put("a.txt", "overwritten");
  reader.Feed(bytes.data(), u32(bytes.size()), 0);
  ASSERT_TRUE(reader.Next(put, 0));
  std::vector<u8> reply;
  server->Serve(put, reply);
  EXPECT_TRUE(reply.empty());
  EXPECT_EQ(ReadFile(served / "a.txt"), Bytes({'a', 'l', 'p', 'h', 'a'}));
  // A file only the cache knows is read from it, and uploaded first.
  THashValue<4> none;
  ASSERT_TRUE(client->GetCache()->WriteFileData(CFileId("cache/only.txt"), "local", 5, 5, &none, true));
  EXPECT_EQ(Read(*client, "cache/only.txt"), "local");
  EXPECT_TRUE(Pump([&] { return FileOnDisk(served / "cache/only.txt"); }));
}

// The cache keeps a written file compressed; bytes that do not compress take more room stored than
// the write buffer that held them, and still go up whole.
TEST_F(RemoteFiles, AnUploadThatStoresLargerThanItsWriteBufferStillGoesUp) {
  auto client = Client(true);
  ASSERT_EQ(client->GetState(), CRemoteFileSystem::eIdle);
  std::mt19937 random(7);
  std::vector<u8> noise(1u << 16);
  for (u8& b : noise) b = u8(random());
  IOutputStream* out = client->OpenWrite(CFileId("made/noise.bin"), kOpenWriteCreate);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Write(noise.data(), u32(noise.size())), noise.size());
  EXPECT_TRUE(client->CloseWrite(out));
  ASSERT_TRUE(Pump([&] { return FileOnDisk(served / "made/noise.bin"); }));
  Run(20);
  EXPECT_EQ(ReadFile(served / "made/noise.bin"), noise);
}

// A refused upload is answered with its payload length and ERR; the read asked for right after it
// is still answered.
TEST_F(RemoteFiles, ARefusedUploadDoesNotFailTheReadBehindIt) {
  auto client = Client(true, false);
  ASSERT_EQ(client->GetState(), CRemoteFileSystem::eIdle);
  const std::string tooLong = std::string(600, 'd') + "/refused.txt";
  IOutputStream* out = client->OpenWrite(CFileId(tooLong.c_str()), kOpenWriteCreate);
  ASSERT_NE(out, nullptr);
  out->Write("lost", 4);
  EXPECT_TRUE(client->CloseWrite(out));
  EXPECT_EQ(Read(*client, "a.txt"), "alpha");
  EXPECT_EQ(Read(*client, "levels/deep/two.lvl"), "two");
  EXPECT_EQ(client->GetState(), CRemoteFileSystem::eIdle);
}

TEST_F(RemoteFiles, ChangesReachEveryClientAndAClientThatStallsIsDropped) {
  struct TPeer {
    qotNetSocket socket;
    std::vector<u8> in;
    void On(qotNetSocket& s, qotNetSocket&, qotNetSocket::EResult r, unsigned) {
      u8 buf[4096];
      if (r == qotNetSocket::eResult_Data)
        for (s32 n; (n = s.Receive(0, buf, sizeof buf)) > 0;) in.insert(in.end(), buf, buf + n);
    }
  } one, two;
  for (TPeer* p : {&one, &two})
    ASSERT_TRUE(p->socket.CreateTcp("127.0.0.1", server->GetPort(), 1, {p, &TPeer::On}, {p, &TPeer::On}, false));
  ASSERT_TRUE(Pump([&] { return one.in.size() >= 8 && two.in.size() >= 8; }));
  EXPECT_EQ(one.in, Words({kWordPVER, 3}));
  TFileChangeList changes;
  changes.push_back(TFileChange(CFileId("levels/one.lvl"), sal_enums::FILE_UPDATE_CHANGED));
  CFileSystem::Instance()->NotifyListeners(changes);
  std::vector<TChange> sent(1);
  sent[0].mPath = "levels/one.lvl";
  sent[0].mKind = sal_enums::FILE_UPDATE_CHANGED;
  sent[0].mInfo.mSize = 3000;
  sent[0].mInfo.mHash = Md5Of(std::string(3000, '1'));
  ASSERT_TRUE(CFileSystem::Instance()->GetFileDate(CFileId("levels/one.lvl"), &sent[0].mInfo.mDate));
  const std::vector<u8> expected = Cat({Words({kWordPVER, 3}), [&] {
                                          std::vector<u8> m;
                                          EncodeChanges(sent, m);
                                          return m;
                                        }()});
  ASSERT_TRUE(Pump([&] { return one.in.size() >= expected.size() && two.in.size() >= expected.size(); }));
  EXPECT_EQ(one.in, expected);
  EXPECT_EQ(two.in, expected);
  // A request word whose argument never comes: the client is dropped after a second.
  EXPECT_EQ(server->GetClientCount(), 2u);
  const std::vector<u8> half = Words({kWordGET});
  one.socket.Send(half.data(), 4, 4);
  EXPECT_TRUE(Pump([&] { return server->GetClientCount() == 1; }, 3000));
}

// Clients that each begin a large upload and never finish it: what they hold together stays under the
// shared cap (each past it is dropped), their count stays under the client cap, and a real client
// is still served.
TEST_F(RemoteFiles, UnfinishedUploadsHoldNoMoreThanTheCapAndARealClientIsServed) {
  CFileSystemServer::TSettings settings;
  settings.mMaxHeldBytes = 2u << 20;
  settings.mMaxClients = 8;
  server = std::make_unique<CFileSystemServer>(settings);
  ASSERT_TRUE(server->Start(0));
  struct TPeer {
    qotNetSocket socket;
    std::vector<u8> out;
    size_t sent = 0;
    void On(qotNetSocket& s, qotNetSocket&, qotNetSocket::EResult r, unsigned) {
      u8 buf[4096];
      if (r == qotNetSocket::eResult_Data)
        while (s.Receive(0, buf, sizeof buf) > 0) {
        }
    }
    void Push() {
      while (sent < out.size()) {
        const s32 n = socket.Send(out.data() + sent, s32(std::min<size_t>(out.size() - sent, 1 << 16)), 0);
        if (n <= 0) return;
        sent += size_t(n);
      }
    }
  };
  // Each announces 60 MiB and sends 1 MiB of it.
  const std::string path = "held.bin";
  std::vector<TPeer> peers(12);
  for (TPeer& p : peers) {
    p.out = Words({kWordPUT, 60u << 20, u32(path.size())});
    p.out.insert(p.out.end(), path.begin(), path.end());
    const std::vector<u8> plain = Words({60u << 20});
    p.out.insert(p.out.end(), plain.begin(), plain.end());
    p.out.resize(p.out.size() + (1u << 20), 0x5A);
    ASSERT_TRUE(p.socket.CreateTcp("127.0.0.1", server->GetPort(), 1, {&p, &TPeer::On}, {&p, &TPeer::On}, false));
  }
  u64 mostHeld = 0;
  Pump([&] {
    for (TPeer& p : peers) p.Push();
    mostHeld = std::max(mostHeld, server->GetHeldBytes());
    return false;
  }, 1500);
  EXPECT_LE(mostHeld, settings.mMaxHeldBytes + settings.mMaxClients * CFileSystemServer::kRequestShare);
  EXPECT_LE(server->GetClientCount(), settings.mMaxClients);
  auto client = Client();
  EXPECT_EQ(Read(*client, "a.txt"), "alpha");
  EXPECT_FALSE(FileOnDisk(served / "held.bin"));
}

// Links inside the served folder: what they lead to inside it is served, what lies outside is
// neither read, written, listed nor reported, and a link back to a folder above lists nothing twice.
struct RemoteFilesLinks : RemoteFiles {
  TempDir outside;

  void SetUp() override {
    RemoteFiles::SetUp();
    WriteFile(outside / "secret.txt", std::string("secret"));
    std::filesystem::create_directories(outside / "folder");
    WriteFile(outside / "folder/inner.txt", std::string("inner"));
    std::filesystem::create_symlink(outside / "secret.txt", served / "to_secret.txt");
    std::filesystem::create_symlink(outside / "folder", served / "out");
    std::filesystem::create_symlink(outside / "nothing_yet.txt", served / "dangling.txt");
    std::filesystem::create_symlink(served / "levels/one.lvl", served / "alias.lvl");
    std::filesystem::create_symlink(served / "levels", served / "levels_again");
    std::filesystem::create_symlink(served.Path(), served / "levels/deep/up");
  }
  std::vector<u8> Answer(const std::vector<u8>& bytes) {
    CRequestReader reader(1 << 20);
    reader.Feed(bytes.data(), u32(bytes.size()), 0);
    Request request;
    EXPECT_TRUE(reader.Next(request, 0));
    std::vector<u8> reply;
    server->Serve(request, reply);
    return reply;
  }
  bool Served(const char* path) {
    const std::vector<u8> reply = Answer(Cat({Words({kWordGET, 3}), Path(path)}));
    return reply.size() > 12 && reply != Words({3, kWordERR});
  }
};

TEST_F(RemoteFilesLinks, WhatLeadsOutOfTheFolderIsRefusedAndWhatStaysInIsServed) {
  const struct {
    const char* path;
    bool served;
  } gets[] = {{"a.txt", true},          {"alias.lvl", true},        {"levels_again/one.lvl", true},
              {"to_secret.txt", false}, {"out/inner.txt", false},   {"dangling.txt", false},
              {"levels/deep/up/a.txt", true}};
  for (const auto& get : gets) EXPECT_EQ(Served(get.path), get.served) << get.path;

  const struct {
    const char* path;
    bool accepted;
    std::filesystem::path made;
  } puts[] = {{"out/new.txt", false, outside / "folder/new.txt"},
              {"out/deeper/new.txt", false, outside / "folder/deeper"},
              {"dangling.txt", false, outside / "nothing_yet.txt"},
              {"levels_again/made.txt", true, served / "levels/made.txt"}};
  for (const auto& put : puts) {
    EXPECT_EQ(Answer(Put(put.path, "planted")).empty(), put.accepted) << put.path;
    EXPECT_EQ(std::filesystem::exists(put.made), put.accepted) << put.path;
  }

  TListing listing;
  server->CollectServedListing(listing);
  std::vector<std::string> names;
  for (const TListedFolder& folder : listing)
    for (const TListedFile& file : folder.mFiles) names.push_back(folder.mPath + file.mName);
  for (const std::string& name : names) {
    EXPECT_EQ(name.find("secret"), std::string::npos) << name;
    EXPECT_EQ(name.find("inner"), std::string::npos) << name;
  }
  // Each real folder once: the loop back up and the second name of "levels" add nothing.
  EXPECT_EQ(std::count(names.begin(), names.end(), "levels/one.lvl") +
                std::count(names.begin(), names.end(), "levels_again/one.lvl"),
            1);
  EXPECT_LT(names.size(), 12u);
}

TEST(RemoteFileClient, ChangesUpdateTheListingAndReachTheListenersWhileAnUnusablePathDropsItsMessage) {
  RegistryScope scope;
  CHStrMgr::Init();
  struct TListener {
    std::vector<TFileChange> heard;
    void On(const TFileChange* first, const TFileChange* last) { heard.insert(heard.end(), first, last); }
  } listener;
  CFileSystem::Instance()->AddListener(TFileListener(&listener, &TListener::On));
  std::unique_ptr<CRemoteFileSystem> client(CRemoteFileSystem::CreateUnconnected({}, CRemoteFileSystem::eIdle));
  std::vector<TChange> bad(2);
  bad[0].mPath = "fine.txt";
  bad[1].mPath = std::string(512, 'p');
  std::vector<TChange> good(1);
  good[0].mPath = "levels/one.lvl";
  good[0].mKind = sal_enums::FILE_UPDATE_ADDED;
  good[0].mInfo.mSize = 42;
  std::vector<u8> bytes;
  EncodeChanges(bad, bytes);
  EncodeChanges(good, bytes);
  for (u8 b : bytes) client->TakeBytes(&b, 1);
  ASSERT_EQ(listener.heard.size(), 1u);
  EXPECT_EQ(listener.heard[0].mId, CFileId("levels/one.lvl"));
  EXPECT_EQ(listener.heard[0].mType, sal_enums::FILE_UPDATE_ADDED);
  TFileInfo info;
  EXPECT_FALSE(client->GetListed(CFileId("fine.txt"), info));
  ASSERT_TRUE(client->GetListed(CFileId("levels/one.lvl"), info));
  EXPECT_EQ(info.mSize, 42u);
  u32 size = 0;
  EXPECT_TRUE(client->GetFileSize(CFileId("LEVELS/ONE.LVL"), &size));
  EXPECT_EQ(size, 42u);
  CFileSystem::Instance()->RemoveListener(TFileListener(&listener, &TListener::On));
  client.reset();
  CFileSystem::DestroyInstance();
  CHStrMgr::Shutdown();
}

}  // namespace
