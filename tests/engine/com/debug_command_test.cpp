// The debug server's command and log services and the developer commands: "help" and its errors,
// handlers run once per registration and never after their removal, replies cut at 4,096 lines,
// the engine's console commands reached through the same service, the "LogLine" record byte for
// byte, the log's ring and its re-entry guard, and the registration of console commands with the
// current server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "com/debug/CDbgCommands.h"
#include "com/debug/CDebugMgr_NetClient.h"
#include "com/debug/CDebugMgr_NetServer.h"
#include "com/debug/CDebugService_ServerCommand.h"
#include "com/debug/CDebugService_ServerLog.h"
#include "com/debug/DebugServerStartup.h"
#include "gut/DebugCommands.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/CCommandLine.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "DebugNetTest.h"

namespace {
using namespace qoz;
using namespace qoz::qot::dbg;
using qot::HashStringNS;
using Lines = std::vector<std::string>;

// A resource from its text form.
struct TDoc {
  res::CRes resource;
  resLock root;
  explicit TDoc(const std::string& text) {
    qot::CMemInputStream stream(text.data(), u32(text.size()));
    res::EditRes edit;
    EXPECT_TRUE(res::ParseTextToEditRes(&stream, edit)) << text;
    EXPECT_TRUE(res::EditRes::ToRes(edit, resource)) << text;
    root = resLock(&resource);
  }
};

Lines Read(const qot::CTextWriter& writer) {
  Lines lines;
  for (u32 i = 0; i < writer.GetLineCount(); ++i)
    lines.push_back(std::string(qot::CTextWriter::GetKindName(writer.GetLine(i).mKind)) + ":" +
                    writer.GetLine(i).mText);
  return lines;
}

// A command that counts its runs, writes `lines` lines, and may remove another handler.
struct TCommand : IDbgCommand {
  std::string tag;
  int runs = 0;
  int lines = 1;
  CDebugService_ServerCommand* service = nullptr;
  IDbgCommand* removes = nullptr;
  explicit TCommand(std::string t) : tag(std::move(t)) {}
  void Execute(const HashStringNS&, const resLock&, qot::CTextWriter& writer) override {
    ++runs;
    for (int i = 0; i < lines; ++i) writer.WriteLine("%s %d", tag.c_str(), i);
    if (removes) service->RemoveCommand(removes);
  }
  void Help(const HashStringNS&, qot::CTextWriter& writer) override { writer.WriteLine("%s help", tag.c_str()); }
};

struct TConsole : gut::ICommandHandler {
  int runs = 0;
  void ExecuteCommand(const HashStringNS&, const resLock&, qot::CTextWriter& writer) override {
    ++runs;
    writer.WriteLine("console ran");
  }
  void GetCommandHelp(const HashStringNS&, qot::CTextWriter& writer) override { writer.WriteLine("console help"); }
};

using DebugCommandTest = test::DebugNetTest;

TEST_F(DebugCommandTest, HelpListsTheCommandsAndEachHandlersHelp) {
  CDebugMgr manager;
  CDebugService_ServerCommand service;
  ASSERT_TRUE(service.Init(&manager));
  TCommand echo("echo");
  service.AddCommand(HashStringNS("Echo"), &echo);
  service.AddCommand(HashStringNS("Echo"), &echo);
  TConsole console;
  gut::RegisterCommand(HashStringNS("ConsoleOnly"), &console);
  const struct {
    const char* params;
    Lines expected;
  } cases[] = {
      {nullptr, {"Tittle:Available Commands:", "Normal:    help", "Normal:    Echo", "Normal:    ConsoleOnly"}},
      {"[ ]", {"Tittle:Available Commands:", "Normal:    help", "Normal:    Echo", "Normal:    ConsoleOnly"}},
      {"[ Missing ]", {"Error:Command 'Missing' not found"}},
      {"[ \"\" ]", {"Error:Error retrieving command name"}},
      {"[ 5 ]", {"Error:Error retrieving command name"}},
      {"[ Echo ]",
       {"Tittle:> Help for command 'Echo'.", "Normal:echo help", "Tittle:> Help for command 'Echo'.",
        "Normal:echo help"}},
      {"[ ConsoleOnly ]", {"Tittle:> Help for command 'ConsoleOnly'.", "Normal:console help"}},
  };
  for (const auto& c : cases) {
    qot::CTextWriter writer;
    std::unique_ptr<TDoc> doc = c.params ? std::make_unique<TDoc>(c.params) : nullptr;
    service.Execute(HashStringNS("help"), doc ? doc->root : resLock(), writer);
    EXPECT_EQ(Read(writer), c.expected) << (c.params ? c.params : "(none)");
  }
  gut::UnregisterCommand(&console);
}

// Each registration runs once per request; a handler removed during the request is not called
// after its removal; the last handler removed takes the command out of the list.
TEST_F(DebugCommandTest, HandlersRunPerRegistrationAndNeverAfterTheirRemoval) {
  CDebugMgr manager;
  CDebugService_ServerCommand service;
  ASSERT_TRUE(service.Init(&manager));
  TCommand a("a"), b("b");
  a.service = &service;
  service.AddCommand(HashStringNS("Twice"), &a);
  service.AddCommand(HashStringNS("Twice"), &a);
  service.AddCommand(HashStringNS("Twice"), &b);
  TDoc twice("{ .Command_Server Twice }");
  service.RunRequest(twice.root);
  EXPECT_EQ(a.runs, 2);
  EXPECT_EQ(b.runs, 1);
  a.removes = &b;
  service.RunRequest(twice.root);
  EXPECT_EQ(a.runs, 4);
  EXPECT_EQ(b.runs, 1);
  service.RemoveCommand(&a);
  EXPECT_FALSE(service.IsListed(HashStringNS("twice")));
  service.RunRequest(twice.root);
  EXPECT_EQ(a.runs, 4);
  // A name past 255 characters names no command; one of 255 does.
  TCommand longest("long");
  service.AddCommand(HashStringNS(std::string(255, 'n').c_str()), &longest);
  service.AddCommand(HashStringNS(std::string(256, 'n').c_str()), &longest);
  TDoc fits("{ .Command_Server \"" + std::string(255, 'n') + "\" }");
  TDoc over("{ .Command_Server \"" + std::string(256, 'n') + "\" }");
  service.RunRequest(fits.root);
  service.RunRequest(over.root);
  EXPECT_EQ(longest.runs, 1);
  // A name the service does not list runs through the engine's console commands.
  TConsole console;
  gut::RegisterCommand(HashStringNS("ConsoleOnly"), &console);
  TDoc request("{ .Command_Server \"consoleonly\" .Params [ 1 ] }");
  service.RunRequest(request.root);
  EXPECT_EQ(console.runs, 1);
  gut::UnregisterCommand(&console);
}

// Over the wire: one "CommandOutput" per handler, to the subscriber; a reply of more than 4,096
// lines is cut there, with an error line.
TEST_F(DebugCommandTest, RepliesReachTheSubscriberOnePerHandlerAndAreBounded) {
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  CDebugService_ServerCommand service;
  ASSERT_TRUE(service.Init(&server));
  service.SetEnabled(true);
  TCommand small("small"), large("large");
  large.lines = 5000;
  service.AddCommand(HashStringNS("Both"), &small);
  service.AddCommand(HashStringNS("Both"), &large);

  struct TSide {
    std::vector<u32> results;
    std::vector<Lines> outputs;
    bool answered = false;
    void OnResult(u32 r) { results.push_back(r); }
    void OnAnswer(qotNetConnection&, resLock&) { answered = true; }
    void OnOutput(qotNetConnection&, resLock& root) {
      Lines lines;
      const resLock list = root.DictFind("Lines");
      for (u32 i = 0; i < list.GetSize(); ++i)
        lines.push_back(std::string(list.Item(i).DictFind("Type").AsString("?")) + ":" +
                        list.Item(i).DictFind("Text").AsString(""));
      outputs.push_back(lines);
    }
  } side;
  CDebugMgr_NetClient client;
  ASSERT_TRUE(client.Init());
  ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), CDebugMgr_NetClient::TResultDelegate(&side, &TSide::OnResult)));
  client.RegisterResHandler("MsgSuscribeResponse", TResHandler(&side, &TSide::OnAnswer), nullptr);
  client.RegisterResHandler("CommandOutput", TResHandler(&side, &TSide::OnOutput), nullptr);
  ASSERT_TRUE(Pump([&] { return !side.results.empty(); }, 5000));
  auto send = [&](const char* message, const std::string& text) {
    TDoc doc(text);
    client.SendResToAll(client.GetMsgDescRes(message), doc.resource, 0);
  };
  send("MsgSuscribe", "{ .Services [ \"Command\" ] }");
  ASSERT_TRUE(Pump([&] { return side.answered; }));
  send("RemoteCommand", "{ .Command_Server Both }");
  ASSERT_TRUE(Pump([&] { return side.outputs.size() >= 2; }, 10000));
  EXPECT_EQ(side.outputs[0], Lines{"Normal:small 0"});
  ASSERT_EQ(side.outputs[1].size(), 4097u);
  EXPECT_EQ(side.outputs[1][4095], "Normal:large 4095");
  EXPECT_EQ(side.outputs[1][4096], "Error:The reply was cut at 4096 lines.");
  // Unknown commands are not answered.
  send("RemoteCommand", "{ .Command_Server Nothing }");
  send("RemoteCommand", "{ .Command_Server help .Params [ Both ] }");
  ASSERT_TRUE(Pump([&] { return side.outputs.size() >= 3; })) << side.outputs.size();
  EXPECT_EQ(side.outputs[2][0], "Tittle:> Help for command 'Both'.");
  client.Disconnect();
}

u32 U32(const u8* at) { return u32(at[0]) | u32(at[1]) << 8 | u32(at[2]) << 16 | u32(at[3]) << 24; }

TEST(DebugLogLine, TheRecordByteForByte) {
  const struct {
    u32 library;
    u32 level;
    const char* name;
    u8 rgb[3];
  } cases[] = {
      {0x0100, 0, "qot", {0, 0, 0}},
      {0x0F00, 1, "dnl", {0, 0, 192}},
      {4098u << 8, 2, "3rd party: zlib", {255, 0, 0}},
      {4097u << 8, 3, "3rd party: unknown", {255, 190, 50}},
      {0x10000000u | (77u << 8), 4, "application", {0, 170, 0}},
      {16u << 8, 5, "(no QozLibToStr)", {65, 65, 65}},
      {0, 9, "unknown", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    TLogRecord record;
    record.mTime = 0x123456789LL;
    record.mLevel = c.level;
    record.mLibrary = c.library;
    record.mCategoryLength = 3;
    record.mText = "net: link up";
    record.mSecondText = "more";
    record.mValue = 0xCAFE;
    u8 bytes[CDebugService_ServerLog::kRecordBytes];
    const u32 length = CDebugService_ServerLog::BuildRecord(record, bytes);
    const std::string message = "link up\r\n";
    const u32 name = u32(std::string(c.name).size());
    EXPECT_EQ(length, 51 + message.size() + 4 + name) << c.name;
    EXPECT_EQ(U32(bytes + 0), name);
    EXPECT_EQ(U32(bytes + 4), message.size() + 4 + 2);
    EXPECT_EQ(U32(bytes + 8), message.size());
    EXPECT_EQ(U32(bytes + 12), 0u);
    EXPECT_EQ(U32(bytes + 16), 0xCAFEu);
    EXPECT_EQ(U32(bytes + 20), 4u);
    EXPECT_EQ(U32(bytes + 24), message.size() + 1);
    EXPECT_EQ(bytes[28], c.rgb[0]);
    EXPECT_EQ(bytes[29], c.rgb[1]);
    EXPECT_EQ(bytes[30], c.rgb[2]);
    EXPECT_EQ(U32(bytes + 32), 0x23456789u);
    EXPECT_EQ(U32(bytes + 36), 0x1u);
    EXPECT_EQ(U32(bytes + 40), 0u);
    EXPECT_EQ(U32(bytes + 44), 0u);
    const std::string area(reinterpret_cast<const char*>(bytes + 48), length - 48);
    EXPECT_EQ(area, message + '\0' + "more" + '\0' + c.name + '\0') << c.name;
  }
  // A second text too long for the area gives way: all three texts and their ends still fit.
  const std::string longSecond(5000, 's');
  const std::string longMessage(3000, 'm');
  TLogRecord record;
  record.mText = longMessage.c_str();
  record.mSecondText = longSecond.c_str();
  record.mLibrary = 0x0C00;
  u8 bytes[CDebugService_ServerLog::kRecordBytes];
  const u32 length = CDebugService_ServerLog::BuildRecord(record, bytes);
  EXPECT_EQ(length, CDebugService_ServerLog::kRecordBytes);
  EXPECT_EQ(U32(bytes + 8), 2047u);
  EXPECT_EQ(U32(bytes + 20), 4096u - 2048u - 1u - 4u);
  EXPECT_EQ(U32(bytes + 0), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 48 + U32(bytes + 4))), "com");
  EXPECT_EQ(bytes[length - 1], 0);
}

// The log's ring keeps the last 199 records for a late subscriber, oldest first; a record logged
// while one is being sent is dropped.
TEST_F(DebugCommandTest, TheLogKeepsItsLast199RecordsAndDropsReentry) {
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  struct TLog : CDebugService_ServerLog {
    bool reenter = false;
    void SendRawToAll(const qotNetMsgDesc& desc, const void* data, s32 size, u32 flags) override {
      if (reenter) {
        TLogRecord inner;
        inner.mText = "inner";
        GetLogger()->LogRecord(inner);
      }
      CDebugService_ServerLog::SendRawToAll(desc, data, size, flags);
    }
  } log;
  ASSERT_TRUE(log.Init(&server));
  log.SetEnabled(true);
  log.reenter = true;
  TLogRecord first;
  first.mText = "outer";
  log.GetLogger()->LogRecord(first);
  EXPECT_EQ(log.GetBufferedCount(), 1);
  log.reenter = false;
  std::vector<std::string> texts;
  for (int i = 0; i < 250; ++i) texts.push_back("m" + std::to_string(i));
  for (const std::string& text : texts) {
    TLogRecord record;
    record.mText = text.c_str();
    log.GetLogger()->LogRecord(record);
  }
  EXPECT_EQ(log.GetBufferedCount(), 199);

  struct TSide {
    std::vector<u32> results;
    Lines lines;
    void OnResult(u32 r) { results.push_back(r); }
    void OnLine(qotNetConnection&, const u8* bytes, s32 size) {
      if (size > 48) lines.emplace_back(reinterpret_cast<const char*>(bytes + 48));
    }
  } side;
  CDebugMgr_NetClient client;
  ASSERT_TRUE(client.Init());
  ASSERT_TRUE(client.Connect("127.0.0.1", server.GetPort(), CDebugMgr_NetClient::TResultDelegate(&side, &TSide::OnResult)));
  client.RegisterRawHandler("LogLine", TRawHandler(&side, &TSide::OnLine), nullptr);
  ASSERT_TRUE(Pump([&] { return !side.results.empty(); }, 5000));
  TDoc subscribe("{ .Services [ \"Log\" ] }");
  client.SendResToAll(client.GetMsgDescRes("MsgSuscribe"), subscribe.resource, 0);
  ASSERT_TRUE(Pump([&] { return side.lines.size() >= 199; }, 10000));
  EXPECT_EQ(side.lines.front(), "m51\r\n");
  EXPECT_EQ(side.lines.back(), "m249\r\n");
  client.Disconnect();
}

// Console commands reach the current server's "Command" service, and only it: none without a
// server, none on a server without that service; the developer commands register when they are
// made after the server.
TEST_F(DebugCommandTest, CommandsRegisterWithTheCurrentServersCommandService) {
  TCommand command("c");
  EXPECT_EQ(RegisterCommand(HashStringNS("C"), &command), nullptr);
  {
    qoztest::CDbgCommands early;
    EXPECT_EQ(GetCurrentDebugMgr(), nullptr);
  }
  for (const bool withCommand : {false, true}) {
    TDoc config(withCommand ? "{ .Dbg_Server { .Services { .Command { .Enabled 1 } } } }" : "{ .Dbg_Server { } }");
    qot::CCommandLine commandLine;
    char error[160] = {};
    ASSERT_TRUE(CreateDebugServer(commandLine, config.root, error, sizeof error)) << error;
    ConfigureDebugServer("Quillbrawler", config.root);
    auto* service = dynamic_cast<CDebugService_ServerCommand*>(GetDebugServer()->FindService(HashStringNS("Command")));
    ASSERT_EQ(service != nullptr, withCommand);
    // The log service is always there, enabled.
    ASSERT_NE(GetDebugServer()->FindService(HashStringNS("Log")), nullptr);
    EXPECT_TRUE(GetDebugServer()->FindService(HashStringNS("Log"))->IsEnabled());
    EXPECT_EQ(RegisterCommand(HashStringNS("C"), &command), withCommand ? &command : nullptr);
    if (withCommand) {
      EXPECT_TRUE(service->IsEnabled());
      EXPECT_TRUE(service->IsListed(HashStringNS("c")));
      {
        qoztest::CDbgCommands commands;
        for (u32 i = 0; i < qoztest::CDbgCommands::GetCommandCount(); ++i)
          EXPECT_TRUE(service->IsListed(HashStringNS(qoztest::CDbgCommands::GetCommandName(i))));
      }
      EXPECT_FALSE(service->IsListed(HashStringNS("Quit")));
      UnregisterCommand(&command);
      EXPECT_FALSE(service->IsListed(HashStringNS("c")));
    }
    DestroyDebugServices();
  }
}

// The developer commands' answers where the application has no game states and no settings: the
// syntax errors with the command's help, and every help text.
TEST_F(DebugCommandTest, DeveloperCommandsAnswerWithTheirErrorsAndHelp) {
  qoztest::CDbgCommands commands;
  const struct {
    const char* name;
    const char* params;
    Lines expected;
  } cases[] = {
      {"MemoryLog", nullptr, {}},
      {"TestRes", nullptr, {}},
      {"Quit", nullptr, {}},
      {"RaiseAction", "[ ]",
       {"Error:Syntax error or no action found.", "Tittle:> RaiseAction Help", "Tittle:RaiseAction Action name",
        "Normal:Raise the action"}},
      {"SetState", nullptr,
       {"Error:Syntax error or no state found.", "Tittle:> SetState Help", "Tittle:SetState StateName",
        "Normal:Set the State"}},
      {"SetState", "[ Title ]", {}},
      {"SetSettings", "{ .data { .Volume 3 } }",
       {"Error:CSettings doesn't exits", "Tittle:> SetSettings Help",
        "Tittle:SetSettings data [ .SettingName0 SettingVal0 .SettingName1 SettingVal1  ] }",
        "Normal:Modify the settings"}},
      {"SetStateCombo", "{ .data { } }",
       {"Error:Syntax error or no state found.", "Tittle:> SetStateCombo Help",
        "Tittle:SetStateCombo .State StateName .data [ .SettingName0 SettingVal0 .SettingName1 SettingVal1  ] }",
        "Normal:Modify the module settings and THEN set an State"}},
      {"SetStateCombo", "{ .State Title }",
       {"Error:CSettings doesn't exits", "Tittle:> SetStateCombo Help",
        "Tittle:SetStateCombo .State StateName .data [ .SettingName0 SettingVal0 .SettingName1 SettingVal1  ] }",
        "Normal:Modify the module settings and THEN set an State"}},
  };
  for (const auto& c : cases) {
    qot::CTextWriter writer;
    std::unique_ptr<TDoc> doc = c.params ? std::make_unique<TDoc>(c.params) : nullptr;
    commands.Execute(HashStringNS(c.name), doc ? doc->root : resLock(), writer);
    EXPECT_EQ(Read(writer), c.expected) << c.name << " " << (c.params ? c.params : "");
  }
  const struct {
    const char* name;
    Lines expected;
  } helps[] = {
      {"MemoryLog", {"Tittle:> MemoryLog Help", "Normal:Shows the current state of the application's memory."}},
      {"TestRes", {"Tittle:> TestRes Help", "Normal:Only for testing if a resource arrives ok to the client"}},
      {"Quit", {"Tittle:> Quit Help", "Tittle:Quit Quits Application."}},
      {"Exit", {"Tittle:> Exit Help", "Tittle:Exit Quits Application."}},
      {"Nope", {"Tittle:> Nope Help"}},
  };
  for (const auto& h : helps) {
    qot::CTextWriter writer;
    commands.Help(HashStringNS(h.name), writer);
    EXPECT_EQ(Read(writer), h.expected) << h.name;
  }
}

}  // namespace
