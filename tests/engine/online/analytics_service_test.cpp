// The services program's analytics service: an event counts as accepted only once it is kept (or
// refused for good), so that a client never drops events the database failed to store.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ServicesAnalytics.h"

namespace {

using namespace quill::services;

THttpRequest Post(const std::string& body) {
  THttpRequest request;
  request.method = "POST";
  request.path = "/analytics/flurry/events";
  request.segments = {"analytics", "flurry", "events"};
  request.body = body;
  return request;
}

TEST(AnalyticsService, EventsTheDatabaseCouldNotKeepAreNotAccepted) {
  const std::filesystem::path db =
      std::filesystem::temp_directory_path() / ("analytics_service_" + std::to_string(getpid()) + ".db");
  std::filesystem::remove(db);
  CAnalyticsService service;
  std::string error;
  ASSERT_TRUE(service.Open(db.string(), error)) << error;
  const std::string body = R"({"api_key": "k", "user_id": "u", "events": [{"name": "a"}, {"nameless": 1}]})";
  THttpReply reply = service.Handle(Post(body));
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find(R"("accepted":2)"), std::string::npos) << reply.body;
  EXPECT_NE(reply.body.find(R"("stored":1)"), std::string::npos) << reply.body;

  // The table gone under the service: nothing can be kept, and the client is told to try again.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "DROP TABLE analytics_events", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  reply = service.Handle(Post(body));
  EXPECT_EQ(reply.status, 503) << reply.body;
  EXPECT_EQ(reply.body.find("accepted"), std::string::npos) << reply.body;
  std::filesystem::remove(db);
}

}  // namespace
