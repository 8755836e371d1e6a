// A party invitation between two runs of the program and the room server on loopback: the leader
// (party_leader.states) logs in, which makes it a party of its own, and a developer key invites a
// test user: its party module prints the payload it queued as a push notification. That payload, as
// the platform hands a notification's data to the game it launches, starts the second run
// (party_invited.states -PN_Party <payload>), which configures the invitation towards the room server
// its configuration names, logs in into the leader's party and shows the party: the leader first,
// itself second. The leader's "PartyProvider" then lists the member who joined, with her level (each
// run plays its own profile, written beforehand by the game suite). A
// payload naming a room server the configuration does not list is not joined.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/PeerProcesses.h"
#include "support/ProgramRoomServer.h"

namespace {
using namespace qoz::test;

struct TRun {
  TPeerProcess process;
  std::string out;
  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& path,
             const std::string& save) {
    out = path;
    std::filesystem::create_directories(save);
    setenv("QOZ_SAVE_DIR", (save + "/").c_str(), 1);
    process = SpawnProgram(program, args, out);
    unsetenv("QOZ_SAVE_DIR");
    return process.pid > 0;
  }
  std::string Output() const { return ReadWholeFile(out); }
  bool Says(const std::string& text) const { return Output().find(text) != std::string::npos; }
  bool Entered(const std::string& state) const { return Says("quillbrawler: entered state \"" + state + "\"\n"); }
  std::string Trace(const char* who) const { return std::string(who) + "'s output:\n" + Output(); }
  ~TRun() { KillPeer(process); }
};

// The last "PartyProvider" line of a run, after its status.
std::string LastSlots(const std::string& output) {
  std::string last;
  const std::regex line("party: status [0-9]+, \"PartyProvider\":([^\n]*)\n");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    last = (*it)[1];
  return last;
}

class ProgramPartyInvitation : public ::testing::Test {
 protected:
  std::string program, dir;
  TRun server, leader, invited;

  void SetUp() override {
    const char* p = std::getenv("QOZ_PROGRAM");
    if (!p || !*p) GTEST_SKIP() << "QOZ_PROGRAM does not name the program";
    program = p;
    dir = ::testing::TempDir() + "qz_party_" + std::to_string(getpid());
    std::filesystem::create_directories(dir + "/save");
  }
  void TearDown() override {
    // The runs go before their folders do: a running one still writes there.
    for (TRun* run : {&invited, &leader, &server}) KillPeer(run->process);
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }

  int StartServer() {
    server.out = dir + "/server.txt";
    return StartRoomServer(server.process, program, dir, dir + "/save/", server.out);
  }

  // A player's profile, written by the game suite's helper into a run's save folder: "Bea" at
  // level 1 (99 XP) for the leader, "Ada" at level 7 (1400 XP) for the invited run.
  bool WriteProfile(const char* writer, const std::string& save) {
    const char* suite = std::getenv("QOZ_GAME_SUITE");
    if (!suite || !*suite) return false;
    std::filesystem::create_directories(save);
    setenv("QOZ_PROFILE_OUT", save.c_str(), 1);
    setenv("QOZ_SAVE_DIR", (dir + "/writer/").c_str(), 1);
    TPeerProcess helper = SpawnProgram(suite, {"--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + writer},
                                       dir + "/writer.txt");
    unsetenv("QOZ_PROFILE_OUT");
    unsetenv("QOZ_SAVE_DIR");
    const bool ended = WaitUntil([&] { return ReapPeer(helper); }, 120);
    KillPeer(helper);
    return ended && WIFEXITED(helper.status) && WEXITSTATUS(helper.status) == 0;
  }

  std::string ClientConfig(int port) { return RoomServerClientConfig(QOZ_DATA_SOURCE, port, dir + "/PartyApp.cfg"); }
};

TEST_F(ProgramPartyInvitation, TheInvitedRunStartsFromThePushPayloadAndJoinsTheLeadersParty) {
  const int port = StartServer();
  ASSERT_NE(port, 0) << server.Trace("server");
  const std::string config = ClientConfig(port);
  ASSERT_FALSE(config.empty());
  ASSERT_TRUE(WriteProfile("ProfilesModuleTest.DISABLED_WriteBeaForTheProgram", dir + "/leader"))
      << ReadWholeFile(dir + "/writer.txt");
  ASSERT_TRUE(WriteProfile("ProfilesModuleTest.DISABLED_WriteAdaForTheProgram", dir + "/invited"))
      << ReadWholeFile(dir + "/writer.txt");
  ASSERT_TRUE(leader.Start(program,
                           {"-headless", "-frames", "100000", "-cfg", config, "-ActiveProfile", "Bea", "-GameStates",
                            "party_leader.states", "-ScriptKey", "PartyReady,20,d33"},
                           dir + "/leader.txt", dir + "/leader"));
  // The payload of the push query the leader issued: only one the community manager queued counts.
  const std::regex sent("party: invitation queued as a push notification: (\\{[^\n]*\\})\n");
  std::smatch payload;
  std::string leaderOut;
  ASSERT_TRUE(WaitUntil(
      [&] {
        leaderOut = leader.Output();
        return std::regex_search(leaderOut, payload, sent) || leaderOut.find("party: invitation not queued") != std::string::npos ||
               leader.Entered("onlineerror") || ReapPeer(leader.process);
      },
      90))
      << leader.Trace("leader") << server.Trace("server");
  ASSERT_FALSE(payload.empty()) << leader.Trace("leader");
  const std::string json = payload[1];
  std::smatch fields;
  ASSERT_TRUE(std::regex_match(json, fields,
                               std::regex("\\{\"InviteParty\":\\[\"([^\"]*)\",\\[\"127\\.0\\.0\\.1\",([0-9]+),\"(-?[0-9]+)\"\\]\\]\\}")))
      << json << "\n" << leader.Trace("leader");
  EXPECT_EQ(std::stoi(fields[2]), port);
  const std::string leaderName = fields[1];
  EXPECT_EQ(leaderName, "Bea");
  // The notification's data as the launch option's resource text.
  const std::string option = "{ .InviteParty [ \"" + leaderName + "\" [ \"127.0.0.1\" " + std::string(fields[2]) + " \"" +
                             std::string(fields[3]) + "\" ] ] }";
  ASSERT_TRUE(invited.Start(program,
                            {"-headless", "-frames", "100000", "-cfg", config, "-ActiveProfile", "Ada", "-GameStates",
                             "party_invited.states", "-PN_Party", option},
                            dir + "/invited.txt", dir + "/invited"));
  ASSERT_TRUE(WaitUntil([&] { return invited.Entered("inparty") || invited.Entered("onlineerror") || invited.Entered("noinvitation") || ReapPeer(invited.process); }, 90))
      << invited.Trace("invited") << leader.Trace("leader");
  ASSERT_TRUE(invited.Entered("inparty")) << invited.Trace("invited");
  EXPECT_TRUE(invited.Says("party: the invitation joins party " + std::string(fields[3]) + " through the room server 127.0.0.1:" +
                           std::string(fields[2])))
      << invited.Trace("invited");
  // Both parties read back: the invited run lists the leader first, itself second; the leader
  // lists the member who joined with his level.
  ASSERT_TRUE(WaitUntil([&] { return LastSlots(invited.Output()).find("[free] [free]") != std::string::npos &&
                                     LastSlots(leader.Output()).find("[free] [free]") != std::string::npos; }, 60))
      << invited.Trace("invited") << leader.Trace("leader");
  const std::regex twoMembers(" \\[([^\\]]*) level ([0-9]+) leader\\] \\[([^\\]]*) level ([0-9]+) you\\] \\[free\\] \\[free\\]");
  std::smatch seenByInvited;
  const std::string invitedSlots = LastSlots(invited.Output());
  ASSERT_TRUE(std::regex_match(invitedSlots, seenByInvited, twoMembers)) << invitedSlots;
  EXPECT_EQ(seenByInvited[1], leaderName);
  const std::string leaderSlots = LastSlots(leader.Output());
  const std::regex leaderView(" \\[([^\\]]*) level ([0-9]+) leader you\\] \\[([^\\]]*) level ([0-9]+)\\] \\[free\\] \\[free\\]");
  std::smatch seenByLeader;
  ASSERT_TRUE(std::regex_match(leaderSlots, seenByLeader, leaderView)) << leaderSlots;
  EXPECT_EQ(seenByLeader[1], leaderName);
  EXPECT_EQ(seenByLeader[2], "1");
  // The member's row carries the invited run's own profile: her name and her level.
  EXPECT_EQ(seenByLeader[3], "Ada");
  EXPECT_EQ(seenByLeader[4], "7");
  EXPECT_EQ(seenByLeader[3], seenByInvited[3]);
  EXPECT_EQ(seenByLeader[4], seenByInvited[4]);
  EXPECT_EQ(seenByInvited[2], seenByLeader[2]);
  EXPECT_FALSE(invited.Entered("onlineerror"));
  std::printf("payload: %s\nleader's PartyProvider:%s\ninvited's PartyProvider:%s\n", json.c_str(), leaderSlots.c_str(),
              invitedSlots.c_str());
}

TEST_F(ProgramPartyInvitation, AnInvitationToAnUnlistedRoomServerIsNotJoined) {
  const std::string config = ClientConfig(UnusedLoopbackPort());
  ASSERT_FALSE(config.empty());
  ASSERT_TRUE(invited.Start(program,
                            {"-headless", "-frames", "400", "-cfg", config, "-GameStates", "party_invited.states",
                             "-PN_Party", "{ .InviteParty [ \"Eve\" [ \"10.1.2.3\" 4300 \"66\" ] ] }"},
                            dir + "/invited.txt", dir + "/invited"));
  ASSERT_TRUE(WaitUntil([&] { return invited.Entered("joinparty") || ReapPeer(invited.process); }, 90)) << invited.Trace("invited");
  EXPECT_TRUE(invited.Says("party: an invitation names the room server 10.1.2.3:4300, which the configuration does not list"))
      << invited.Trace("invited");
  EXPECT_FALSE(invited.Says("party: the invitation joins party")) << invited.Trace("invited");
}

}  // namespace
