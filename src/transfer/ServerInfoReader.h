// Readers of the operator's server information (a JSON text in the main
// download slot's buffer). Which members are read is configured by the
// launcher script; the results land in the slot's ServerInfo.
#pragma once

#include "common/String.h"
#include "transfer/DownloadSlot.h"

namespace kavex {

// The server list is read up to this many entries; a longer list is cut
// there (with a log line) instead of holding up the window thread.
inline constexpr size_t _MAX_SERVERS = 10000;

struct ServerInfoKeys {
    String mStatusKey;
    String mSuccessValue;
    // Also selects the reader: without it the no-sign form is used.
    String mSignTemplate;
    String mIdKey;
    String mSecondIdKey;
    String mUserNameKey;
    String mLogoutUrlKey;
    String mCurrentServerNameKey;
    String mServerNameKey;
    String mServerUrlKey;
    String mServerExtraKey;
    String mImUrlKey;
    String mImFlagKey;
};

// With a sign template and a user name key.
void ReadServerInfoUser(DownloadSlot& slot, const ServerInfoKeys& keys, const String& pageUrl);
// With a sign template and no user name key.
void ReadServerInfoShort(DownloadSlot& slot, const ServerInfoKeys& keys);
// Without a sign template.
void ReadServerInfoNoSign(DownloadSlot& slot, const ServerInfoKeys& keys, const String& pageUrl);
// Calls the reader the keys select.
void ReadServerInfo(DownloadSlot& slot, const ServerInfoKeys& keys, const String& pageUrl);

} // namespace kavex
