#pragma once
#include <cctype>
// A community back end in miniature for the system, store, cache and queue tests: users, a login
// session, and a system that answers "ReportScore" (refusing category "bad") through its own query
// manager; the fixture points the writable data folder at a fresh folder and counts the reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ComTest.h"
#include "com/comDocuments.h"
#include "com/comSystem.h"
#include "engine/sal/TempDir.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "res/EditRes.h"
#include "res/ResFile.h"

namespace qoz::test {

struct TestUser : com::IUser {
  qot::HashStringNS id;
  qot::HashStringCS name;
  qot::HashStringNS GetId() const override { return id; }
  qot::HashStringCS GetName() const override { return name; }
  static comUser Make(const char* id, const char* name = "") {
    TestUser* user = cfg::CreateObject<TestUser>(0);
    user->Init();
    user->id = qot::HashStringNS(id);
    user->name = qot::HashStringCS(name);
    return comUser(user);
  }
};

struct TestSession : com::CSession {
  comUser user;
  qot::HashStringNS GetType() const override { return qot::HashStringNS("Test"); }
  comUser GetLocalUser() const override { return user; }
};

// What the system's "ReportScore" executor saw.
struct ReportLog : com::IQueryExecContext {
  std::vector<std::string> sent;
  bool hold = false;  // leave reports unanswered
};

struct ReportExec : com::IQueryExec {
  ReportLog* log = nullptr;
  bool finished = false;
  void Update() override {
    if (finished || log->hold) return;
    qot::HashStringNS category;
    com::ReadReportScoreParams(resLock(const_cast<res::CRes*>(GetQuery().GetParams())), nullptr, &category, nullptr);
    // A category is an id without case whose spelling is the one the process met first: the log keeps
    // it in lower case so the tests compare ids, not spellings.
    std::string name = category.c_str();
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    log->sent.push_back(name);
    finished = true;
    if (category == qot::HashStringNS("bad"))
      FinishWithError(qot::HashStringNS("REJECTED"), qot::HashStringNS());
    else
      FinishOk();
  }
  bool IsFinished() const override { return finished; }
  void Cancel(const qot::HashStringNS& reason) override {
    if (finished) return;
    finished = true;
    FinishWithError(reason, qot::HashStringNS());
  }
  static com::IQueryExec* Create(com::IQueryExecContext* context) {
    ReportExec* exec = cfg::CreateObject<ReportExec>(0);
    exec->Init(context);
    exec->log = static_cast<ReportLog*>(context);
    return exec;
  }
};

struct TestSystem : com::CSystem {
  TestSession* session = nullptr;
  bool connected = true;
  comQueryMgr manager;
  ReportLog* log = nullptr;

  ~TestSystem() override {
    manager.ClearExecs();
    manager.End();
    if (session) session->Release();
  }
  bool Setup(const qot::HashStringNS& type, s32 index, ReportLog* reports) {
    Init(type, index, comSystem::TResultDelegate());
    session = cfg::CreateObject<TestSession>(0);
    session->AddRef();
    log = reports;
    manager = comQueryMgr(cfg::CreateObject<com::CQueryMgr>(0));
    manager.Init();
    manager.RegisterExec(TQueryExecFactory(&ReportExec::Create), qot::HashStringNS("ReportScore"), log);
    return true;
  }
  bool IsConnected() const override { return connected; }
  com::CSession* GetSession() const override { return session; }
  comQuery SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                     const comQuery::TResultDelegate& delegate) override {
    return manager.CreateQuery(name, params, delegate);
  }
};

// Reports of damaged files go through the assertion handler.
inline int gReports = 0;
inline void CountReport(u8*, int, int, u32, const char*, int, const char*, const char*) { ++gReports; }

struct CommunityTest : ComTest {
  TempDir dir;
  std::unique_ptr<ScopedEnv> save;
  qot::dbg::TAssertHandler previous = nullptr;

  void SetUp() override {
    ComTest::SetUp();
    save = std::make_unique<ScopedEnv>("QOZ_SAVE_DIR", dir.Path().c_str());
    previous = qot::dbg::GetAssertHandler();
    qot::dbg::SetAssertHandler(&CountReport);
    gReports = 0;
  }
  void TearDown() override {
    qot::dbg::SetAssertHandler(previous);
    save.reset();
    ComTest::TearDown();
  }
  std::string Path(const char* file) const { return dir / file; }
  // Writes a binary resource built by fill.
  template <class TFill>
  void WriteFile(const char* file, TFill fill) {
    res::EditRes edit;
    fill(edit.GetRoot());
    res::CRes flat;
    ASSERT_TRUE(res::EditRes::ToRes(edit, flat));
    ASSERT_TRUE(res::SaveResFile(resFileId(qot::io::CFileId(Path(file).c_str())), flat, res::ECompressionType::NONE));
  }
  void WriteBytes(const char* file, const std::string& bytes) {
    FILE* f = fopen(Path(file).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  bool Exists(const char* file) const {
    FILE* f = fopen(Path(file).c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
  }
  res::CRes ReadFile(const char* file) {
    res::CRes out;
    EXPECT_TRUE(res::LoadResFile(resFileId(qot::io::CFileId(Path(file).c_str())), out)) << file;
    return out;
  }
};

}  // namespace qoz::test
