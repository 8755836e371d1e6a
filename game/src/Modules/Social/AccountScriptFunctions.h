#pragma once
// What the account script functions build from outside texts: the invitation mail's HTML body.
#include "qot/dtl/string.h"

namespace qoz::game::script {

// The text with the characters HTML gives a meaning escaped, appended to out.
void AppendEscapedHtml(const char* text, dtl::string& out);
// The format up to its first "%s", the name escaped, and the rest of the format; nothing at all when
// the format has no "%s".
void AppendWithName(const char* format, const char* name, dtl::string& out);
// The invitation's body: the body, then the Game Center and the Facebook lines for the names that are
// not empty, every line break as "<br/>". The names are the player's own and are escaped.
dtl::string BuildInvitationMailBody(const char* body, const char* gameCenterFormat, const char* gameCenterAlias,
                                    const char* facebookFormat, const char* facebookName);

}  // namespace qoz::game::script
