/*
 * Turns the server information answer in the main slot's buffer into the slot's ServerInfo.
 * ReadServerInfo chooses one of three readers from the keys: without a sign template the list is
 * matched by full address, with a user-name key by the id value in the addresses, and otherwise
 * only the IM address is read. Each reader first terminates and logs the buffer, then requires the
 * status member to equal the success value, emptying the buffer otherwise. The server list is not
 * parsed as one JSON value; it is cut out of the text and its pieces are parsed one by one.
 */
#include "transfer/ServerInfoReader.h"

#include <string_view>

#include "common/Log.h"
#include "transfer/JsonMembers.h"
#include "transfer/UrlKey.h"

namespace kavex {

namespace {

using Form = JsonMembers::Form;

// User matches a server to the page by the id value in its address and keeps no extras; NoSign
// matches by the whole address and also keeps the extra member.
enum class ListForm { User, NoSign };

// The log formatter keeps at most this many units of a line, so no more of
// the answer than this is ever converted for the log.
constexpr size_t _LOGGED_BYTES = 8191;

// The longest prefix of at most `limit` bytes that does not cut a UTF-8
// sequence apart.
std::string_view Utf8Prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    // With limit 4 over "abc" followed by a two-byte character at 3 and 4, text[4] is a
    // continuation byte, so end steps back to 3 and "abc" is returned.
    size_t end = limit;
    // Step back over continuation bytes to the start of the cut sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// Appends the zero byte the readers have always added, logs the text's
// beginning and returns the text (up to the first zero). Empty when there is
// nothing to read.
std::string_view TakeText(DownloadSlot& slot) {
    // The empty view has a null data pointer, which the readers test to mean nothing to read.
    if (slot.mBuffer.Size() == 0) {
        return std::string_view();
    }
    const _byte zero = 0;
    // A failed append also gives nothing to read. The zero ends the data as a C string, so the
    // view stops at the first zero byte and anything after a zero inside the answer is not read.
    if (!slot.mBuffer.Append(&zero, 1)) {
        return std::string_view();
    }
    std::string_view text(reinterpret_cast<const char*>(slot.mBuffer.Data()));
    String logged = String::FromUtf8(Utf8Prefix(text, _LOGGED_BYTES));
    Trace(u"[MC] Server data: %ls", logged.Text());
    return text;
}

// Reads the status; false (buffer emptied) when it is not the success value.
bool StatusAccepted(DownloadSlot& slot, JsonMembers& json, const ServerInfoKeys& keys) {
    slot.mInfo.mStatus = json.Read(nullptr, keys.mStatusKey, Form::Decoded);
    // With an invalid text every Read gives the empty string, so this check fails for any
    // non-empty success value.
    if (slot.mInfo.mStatus == keys.mSuccessValue) {
        return true;
    }
    slot.mBuffer.Clear();
    return false;
}

void ReadServerList(DownloadSlot& slot, const ServerInfoKeys& keys, const String& pageUrl, std::string_view text,
                    ListForm form) {
    ServerInfo& info = slot.mInfo;
    // Only the first "[" and the first "]" in the whole text bound the list, wherever they occur.
    size_t open = text.find('[');
    size_t close = text.find(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
        return;
    }
    String pageId = ValueOfKey(pageUrl, keys.mIdKey, keys.mSecondIdKey);
    bool currentFound = false;
    size_t start = open + 1;
    // One parser serves every piece, each parsed once.
    JsonMembers piece;
    // Pieces are cut at ",{" wherever it occurs, so a server object holding
    // a nested object is cut apart; the servers' lists are flat.
    size_t pieces = 0;
    // For [{"n":"A","u":"x"},{"n":"B","u":"y"}] the first piece runs from the first "{" to the
    // comma before the second "{", and the next from that "{" to the "]", each one a whole object.
    while (start < close) {
        // The count is compared before it is incremented, so exactly _MAX_SERVERS pieces are
        // tried, counting ones that fail to parse.
        if (pieces++ == _MAX_SERVERS) {
            Trace(u"[MC] Server list longer than %d servers, the rest is ignored", static_cast<int>(_MAX_SERVERS));
            break;
        }
        size_t cut = text.find(",{", start);
        size_t end = cut != std::string_view::npos ? cut : close;
        if (piece.Parse(text.substr(start, end - start))) {
            String name = piece.Read(nullptr, keys.mServerNameKey, Form::Raw);
            String url = piece.Read(nullptr, keys.mServerUrlKey, Form::Decoded);
            if (form == ListForm::User) {
                // A server joins the lists only with both a name and an address, but a later
                // matching piece still replaces the current name.
                if (!name.IsEmpty() && !url.IsEmpty()) {
                    info.mServerNames.push_back(name);
                    info.mServerUrls.push_back(url);
                }
                if (pageId == ValueOfKey(url, keys.mIdKey, keys.mSecondIdKey)) {
                    info.mCurrentServerName = name;
                }
            } else {
                String extra = piece.Read(nullptr, keys.mServerExtraKey, Form::Raw);
                if (!name.IsEmpty() && !url.IsEmpty()) {
                    info.mServerNames.push_back(name);
                    info.mServerExtras.push_back(extra);
                    info.mServerUrls.push_back(url);
                }
                if (url == pageUrl) {
                    info.mCurrentServerName = name;
                }
            }
            // Also true when the name equals a current name that came earlier from the
            // current-server member.
            if (name == info.mCurrentServerName) {
                currentFound = true;
            }
        }
        if (cut == std::string_view::npos) {
            break;
        }
        start = cut + 1;
    }
    // A current server named by no piece is appended with the page address, so it still shows in
    // the lists.
    if (!currentFound && !info.mCurrentServerName.IsEmpty()) {
        info.mServerNames.push_back(info.mCurrentServerName);
        info.mServerUrls.push_back(pageUrl);
    }
}

void PickCurrentServer(ServerInfo& info, const ServerInfoKeys& keys, const String& pageUrl, ListForm form) {
    String pageId = ValueOfKey(pageUrl, keys.mIdKey, keys.mSecondIdKey);
    // Bounded by the shorter list. The first match wins; with no match, the name already there is
    // kept.
    size_t count = std::min(info.mServerNames.size(), info.mServerUrls.size());
    for (size_t i = 0; i < count; ++i) {
        const String& url = info.mServerUrls[i];
        bool match = form == ListForm::User ? ValueOfKey(url, keys.mIdKey, keys.mSecondIdKey) == pageId
                                            : url == pageUrl;
        if (match) {
            info.mCurrentServerName = info.mServerNames[i];
            return;
        }
    }
}

void ReadFull(DownloadSlot& slot, const ServerInfoKeys& keys, const String& pageUrl, ListForm form) {
    std::string_view text = TakeText(slot);
    if (text.data() == nullptr) {
        return;
    }
    ServerInfo& info = slot.mInfo;
    JsonMembers json;
    json.Parse(text);
    if (!StatusAccepted(slot, json, keys)) {
        return;
    }
    // Members are read from the root, or from "data" when no IM-flag key is given and the root has
    // that member; in that case the flag is always "1".
    const char16_t* object = nullptr;
    if (!keys.mImFlagKey.IsEmpty()) {
        info.mImFlag = json.Read(nullptr, keys.mImFlagKey, Form::Decoded);
    } else {
        if (json.HasMember(u"data")) {
            object = u"data";
        }
        info.mImFlag = u"1";
    }
    info.mImUrl = json.Read(object, keys.mImUrlKey, Form::Decoded);
    info.mUserName = json.Read(object, keys.mUserNameKey, Form::Raw);
    // A current name already present is kept, and so is a list already read; then the existing
    // list only picks the current server.
    if (info.mCurrentServerName.IsEmpty()) {
        info.mCurrentServerName = json.Read(object, keys.mCurrentServerNameKey, Form::Raw);
    }
    info.mLogoutUrl = json.Read(object, keys.mLogoutUrlKey, Form::Decoded);
    if (info.mServerNames.empty()) {
        ReadServerList(slot, keys, pageUrl, text, form);
    } else {
        PickCurrentServer(info, keys, pageUrl, form);
    }
}

} // namespace

void ReadServerInfoUser(DownloadSlot& slot, const ServerInfoKeys& keys, const String& pageUrl) {
    ReadFull(slot, keys, pageUrl, ListForm::User);
}

void ReadServerInfoNoSign(DownloadSlot& slot, const ServerInfoKeys& keys, const String& pageUrl) {
    ReadFull(slot, keys, pageUrl, ListForm::NoSign);
}

void ReadServerInfoShort(DownloadSlot& slot, const ServerInfoKeys& keys) {
    std::string_view text = TakeText(slot);
    if (text.data() == nullptr) {
        return;
    }
    {
        JsonMembers json;
        json.Parse(text);
        if (!StatusAccepted(slot, json, keys)) {
            return;
        }
    }
    // The inner object runs from the first "{" after the first byte to the first "}". For
    // {"s":"ok","d":{"im":"u"}} this gives {"im":"u"}; a "}" before that "{" leaves nothing to
    // read.
    size_t open = text.size() > 1 ? text.find('{', 1) : std::string_view::npos;
    size_t close = text.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos || open >= close) {
        return;
    }
    JsonMembers inner;
    if (inner.Parse(text.substr(open, close - open + 1))) {
        slot.mInfo.mImUrl = inner.Read(nullptr, keys.mImUrlKey, Form::Decoded);
    }
}

void ReadServerInfo(DownloadSlot& slot, const ServerInfoKeys& keys, const String& pageUrl) {
    if (keys.mSignTemplate.IsEmpty()) {
        ReadServerInfoNoSign(slot, keys, pageUrl);
    } else if (!keys.mUserNameKey.IsEmpty()) {
        ReadServerInfoUser(slot, keys, pageUrl);
    } else {
        ReadServerInfoShort(slot, keys);
    }
}

} // namespace kavex
