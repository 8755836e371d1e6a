#pragma once
// quillbrawler_services with its game service on a free port and the player "G:1001" (alias
// "Inkwell", secret "s3cret"), and the platform layer configured for that player and installed, as
// the game installs it from its "GameCenter" section. Tests call it from their set-up with a folder
// path ending in "/".
#include <gtest/gtest.h>

#include <string>

#include "com/gcenter/CGameKit.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "support/ServicesProcess.h"

namespace qoz::test {

inline void StartGameService(TServicesProcess& services, const std::string& folder, com::CGameKit& kit) {
  services.db = folder + "services.db";
  services.out = folder + "services.txt";
  services.extra = {"--game-port", "0"};
  ASSERT_TRUE(services.Start(0)) << ReadWholeFile(services.out);
  ASSERT_NE(services.gamePort, 0u);
  ASSERT_NE(services.Call("POST", "/admin/gamecenter/players", R"({"id":"G:1001","alias":"Inkwell","secret":"s3cret"})")
                .find("\"ok\""),
            std::string::npos);
  res::EditRes section;
  const std::string json = "{\"Address\":\"127.0.0.1\",\"Port\":" + std::to_string(services.gamePort) +
                           ",\"PlayerId\":\"G:1001\",\"Secret\":\"s3cret\",\"Version\":\"6.0\"}";
  res::CRes flat;
  ASSERT_TRUE(qot::JSONToEditRes(&section, json.c_str()) && res::EditRes::ToRes(section, flat));
  ASSERT_TRUE(kit.Configure(resLock(&flat)));
  com::SetGameKit(&kit);
}

}  // namespace qoz::test
