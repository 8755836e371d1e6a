#include "sal/social_accounts.h"

namespace qoz::sal {

namespace {
ISocialAccounts* gAccounts = nullptr;
}

void SetSocialAccounts(ISocialAccounts* accounts) { gAccounts = accounts; }

ISocialAccounts* GetSocialAccounts() { return gAccounts; }

}  // namespace qoz::sal
