#pragma once
// Posting to Twitter and Facebook from the main menu and the match results screen: a start function
// records the network and the screen in the setting "POSTING_API_AND_STEP", then each post call
// advances the post by one step (check the pictures on the image host, shorten the picture's
// address) until the composer hands the post to the community module and clears the step.
//
// The pictures are "<host>/thumbnails/<file>" and "<host>/large/<file>" on the avatar-image host
// (the online settings' "AvatarImageSettings"/"Host", "name[:port][/path]" without a scheme), the
// file the active profile's avatar key in 32 hexadecimal digits with ".jpg", or "Default.jpg".
#include "Modules/Script/TarvockScriptFunctions.h"
#include "qot/dtl/string.h"
#include "qot/hash/THashValue.h"

namespace qoz::game::script {

TScriptFunctionTable GetPostingScriptFunctions();

namespace posting {

using TText = dtl::basic_string<char>;

// The setting that holds the step, and the folders of the image host.
constexpr const char* kStepSetting = "POSTING_API_AND_STEP";
constexpr const char* kThumbnails = "thumbnails";
constexpr const char* kLarge = "large";
constexpr const char* kDefaultFile = "Default.jpg";
// The store page's short link the default-picture tweets carry.
constexpr const char* kStoreShortLink = "https://quillbrawler.example/s";
// A tweet's text with the game link, its space, and the picture's link the composer puts after
// another space, stays within 140 characters.
constexpr u32 kTweetBound = 138;

// The last match's result a post from the results screen carries.
struct TPostResult {
  u32 mScore = 0;
  u32 mKills = 0;
  u32 mDeaths = 0;
};

// The link with "http://" in front, unless it holds "http://" or "https://" already.
TText WithScheme(const char* link);
// The tweet's text: the text, then as many of the result's parts ("<label>: <number>" for score,
// kills and deaths, in that order; none without a result) as keep text, link, a space and the game
// link within kTweetBound characters (a part that does not fit ends the parts), then a space and
// the game link. Characters are counted as UTF-8 code points.
TText TweetText(const char* text, const char* const labels[3], const TPostResult* result, const char* link,
                const char* gameLink);
// The Facebook message: with a result "<score label>: <n> <kills label>: <n> <deaths label>: <n> "
// in front of the description.
TText FacebookMessage(const char* description, const char* const labels[3], const TPostResult* result);
// The picture's file name for an avatar key: 32 lower-case hexadecimal digits, each word of the key
// from its least significant digit, and ".jpg".
TText AvatarFileName(const qot::THashValue<4>& key);
// The avatar-image host: the online settings', or the source's; empty when there is none.
TText ImageHost();
// Tools and tests may name the host their own way; null goes back to the online settings.
using TImageHostSource = TText (*)();
void SetImageHostSource(TImageHostSource source);

}  // namespace posting
}  // namespace qoz::game::script
