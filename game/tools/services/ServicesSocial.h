#pragma once
// The social network as the program plays it, under /social/ (the game's client's base URL):
//   POST /social/oauth/access_token   client_id, scope: the login page's player logs in (or refuses);
//                                     {"access_token", "expires", "permissions"}
//   POST /social/oauth/permissions    access_token, scope: permissions added to the session
//   GET  /social/me                   access_token: {"id", "name"}
//   GET  /social/fql                  q, access_token: the "allfriends" and "frienddetails" result
//                                     sets of the player's friends ("online_presence" when asked)
//   GET  /social/<id>/picture         the account's picture (PNG), 404 without one
//   POST /social/dialog/feed          the post's parameters, access_token: the player posts (stored,
//                                     {"post_id"}) or cancels ({"cancelled": true})
//   POST /social/dialog/requests      message, title, access_token: the player sends or cancels
//   GET  /social/intent/tweet         source, text: the tweet page; its player posts (the tweet
//                                     stored, 302 to <prefix>/intent/tweet/complete) or closes the
//                                     window (302 to "qoz:close"); .../complete answers a page
// Errors answer {"error": {"message", "type", "code"[, "reason"]}} with a 4xx status.
// Accounts, friendships, pictures, tokens (kept as digests), posts and invitations live in the
// program's database; tests script them under /admin/social/ (see Admin).
#include <mutex>
#include <string>
#include <vector>

#include "Services.h"

struct sqlite3;

namespace quill::services {

class CSocialService {
 public:
  static constexpr size_t kMaxAccounts = 200000;
  static constexpr size_t kMaxText = 1024;
  static constexpr size_t kMaxPictureBytes = 1024 * 1024;
  static constexpr int64_t kTokenSeconds = 60 * 24 * 3600;
  static constexpr size_t kMaxTweet = 4096;

  CSocialService() = default;
  ~CSocialService();
  CSocialService(const CSocialService&) = delete;
  CSocialService& operator=(const CSocialService&) = delete;

  bool Open(const std::string& path, std::string& error);
  THttpReply Handle(const THttpRequest& request);
  // /admin/social/<path>:
  //   POST accounts {"accounts": [{"id", "name", "presence", "picture" (PNG as base64), "login"
  //        ("accept", "refuse" or "settings"), "feed" ("post" or "cancel"), "requests" ("send" or
  //        "cancel")}]}: added or replaced
  //   POST friends {"pairs": [["a", "b"], ...]}: friendships, both ways
  //   POST login {"account": id}: the player the login page logs in next
  //   POST tweeting {"outcome": "post" or "close"}: what the tweet page's player does (post by default)
  //   GET  posts, GET requests, GET tweets: what was stored, oldest first
  THttpReply Admin(const std::string& method, const std::string& path, const cJSON* body);

 private:
  THttpReply Login(const std::string& appId, const std::string& scope);
  THttpReply AddPermissions(const std::string& token, const std::string& scope);
  // The account of a valid token; empty when none.
  std::string AccountOf(const std::string& token);
  THttpReply Me(const std::string& account);
  THttpReply Friends(const std::string& account, bool presence);
  THttpReply Picture(const std::string& id);
  THttpReply Feed(const std::string& account, const std::string& form);
  THttpReply Requests(const std::string& account, const std::string& message, const std::string& title);
  std::string Script(const std::string& account, const char* column);
  THttpReply TweetPage(const THttpRequest& request, const std::vector<std::string>& seg, const std::string& text,
                       const std::string& source);

  std::mutex mLock;
  sqlite3* mDb = nullptr;
};

}  // namespace quill::services
