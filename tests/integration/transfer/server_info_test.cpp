/*
 * Checks JsonMembers parsing and the ServerInfoReader functions that turn a server information
 * answer in a slot's buffer into the slot's ServerInfo. Fill puts answer text into the buffer, and
 * UserKeys names the JSON keys the readers look for. Each test adjusts keys, runs one reader with
 * the page address that selects the current server, and compares the resulting fields, lists and
 * log lines. Cases cover decoded against raw string forms, refused input, the user, no-sign and
 * short answer forms, list cutting at nested objects and the cap on huge lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "TransferTestSupport.h"
#include "transfer/JsonMembers.h"
#include "transfer/ServerInfoReader.h"

using namespace kavex;
using namespace kavex::test;

namespace {

// Replaces the slot's buffer with the given answer text, as if it had just been downloaded.
void Fill(DownloadSlot& slot, const std::string& text) {
    slot.mBuffer.Clear();
    slot.mBuffer.Append(text.data(), static_cast<_dword>(text.size()));
}

// Key names for the user answer form; single tests clear the sign template or user name key where
// a case needs it.
ServerInfoKeys UserKeys() {
    ServerInfoKeys keys;
    keys.mStatusKey = u"status";
    keys.mSuccessValue = u"0";
    keys.mSignTemplate = u"k{sid}";
    keys.mIdKey = u"sid";
    keys.mUserNameKey = u"name";
    keys.mLogoutUrlKey = u"logout";
    keys.mCurrentServerNameKey = u"current";
    keys.mServerNameKey = u"sname";
    keys.mServerUrlKey = u"surl";
    keys.mServerExtraKey = u"extra";
    keys.mImUrlKey = u"im";
    return keys;
}

// Root status, a data object with user name, IM address with escaped slashes and logout address,
// and three servers whose sid values are 1 to 3.
const char* _THREE_SERVERS =
    R"({"status":0,"data":{"name":"\u5f20\u4e09","im":"http:\/\/im\/x","logout":"http://out"},)"
    R"("list":[{"sname":"One","surl":"http://g/?sid=1","extra":"a"},{"sname":"Two","surl":"http://g/?sid=2","extra":"b"},)"
    R"({"sname":"Three","surl":"http://g/?sid=3","extra":"c"}]})";

} // namespace

TEST(JsonMembers, DecodedAndRawForms) {
    JsonMembers json;
    // The key a appears twice, and reads return the first value, x/y, not second.
    ASSERT_TRUE(json.Parse(R"({"a":"x\/y","b":"\u5f20\ud83d\ude00","c":12.50,"d":true,"e":{"f":"g"},"a":"second",)"
                           R"("h":"tab\there","i":"caf\u00e9"})"));
    struct Case {
        const char16_t* mKey;
        const char16_t* mDecoded;
        const char16_t* mRaw;
    } cases[] = {
        {u"a", u"x/y", u"xy"},                         // an escaped slash vanishes in raw form
        {u"b", u"\u5f20\U0001F600", u"\u5f20\xd83d\xde00"}, // units kept one by one in raw form
        {u"c", u"12.50", u"12.50"},                    // numbers as written
        {u"d", u"", u""},                              // neither string nor number
        {u"e", u"", u""},
        {u"missing", u"", u""},
        {u"h", u"tab\there", u"tabhere"},
        {u"i", u"caf\u00e9", u"caf\u00e9"},
    };
    for (const Case& c : cases) {
        // A null parent reads from the root object.
        EXPECT_EQ(json.Read(nullptr, c.mKey, JsonMembers::Form::Decoded), String(c.mDecoded)) << String(c.mKey).ToUtf8();
        EXPECT_EQ(json.Read(nullptr, c.mKey, JsonMembers::Form::Raw), String(c.mRaw));
    }
    // A parent key reads a member of that inner object.
    EXPECT_EQ(json.Read(u"e", u"f", JsonMembers::Form::Decoded), String(u"g"));
    // Text sent as it stands is UTF-8 in both forms: CJK, an emoji and a CJK
    // Extension B character, also beside escapes.
    JsonMembers utf8;
    ASSERT_TRUE(utf8.Parse("{\"n\":\"\xc3\xa9\",\"s\":\"\xe6\xb8\xb8\xf0\x9f\x98\x80\\u0031\xf0\xa0\xae\xb7\\/\"}"));
    EXPECT_EQ(utf8.Read(nullptr, u"n", JsonMembers::Form::Raw), String(u"\u00e9"));
    EXPECT_EQ(utf8.Read(nullptr, u"n", JsonMembers::Form::Decoded), String(u"\u00e9"));
    EXPECT_EQ(utf8.Read(nullptr, u"s", JsonMembers::Form::Raw), String(u"\u6e38\xd83d\xde00" u"1\xd842\xdfb7"));
    EXPECT_EQ(utf8.Read(nullptr, u"s", JsonMembers::Form::Decoded), String(u"\u6e38\xd83d\xde00" u"1\xd842\xdfb7/"));
}

TEST(JsonMembers, RefusesWhatIsNotJson) {
    // Two hundred nested arrays, deeper than the parser accepts.
    std::string deep(200, '[');
    deep += std::string(200, ']');
    // The string content alone is _MAX_TEXT bytes, so with its key, quotes and braces the text is
    // over the limit.
    std::string huge = "{\"a\":\"" + std::string(JsonMembers::_MAX_TEXT, 'x') + "\"}";
    for (const std::string& text : {std::string("{\"status\":\"0\", oops"), std::string("not json"), std::string(),
                                    std::string("{\"status\":\"0\"} trailing"), deep, huge}) {
        JsonMembers json;
        EXPECT_FALSE(json.Parse(text)) << text.substr(0, 40);
        // A failed parse leaves nothing to read.
        EXPECT_TRUE(json.Read(nullptr, u"status", JsonMembers::Form::Decoded).IsEmpty());
    }
}

TEST(ServerInfoReader, UserFormReadsDataAndThreeServers) {
    LogCapture log;
    DownloadSlot slot;
    Fill(slot, _THREE_SERVERS);
    // The page address has sid=2, which picks Two as the current server.
    ReadServerInfoUser(slot, UserKeys(), u"http://g/play?sid=2");
    const ServerInfo& info = slot.mInfo;
    EXPECT_EQ(info.mStatus, String(u"0"));
    // The IM flag comes out 1 although no IM flag key is set.
    EXPECT_EQ(info.mImFlag, String(u"1"));
    EXPECT_EQ(info.mUserName, String(u"\u5f20\u4e09"));
    EXPECT_EQ(info.mImUrl, String(u"http://im/x"));
    EXPECT_EQ(info.mLogoutUrl, String(u"http://out"));
    ASSERT_EQ(info.mServerNames.size(), 3u);
    EXPECT_EQ(info.mServerNames[2], String(u"Three"));
    EXPECT_EQ(info.mServerUrls[0], String(u"http://g/?sid=1"));
    // The user form fills names and addresses only; the extra values in the list are not kept.
    EXPECT_TRUE(info.mServerExtras.empty());
    EXPECT_EQ(info.mCurrentServerName, String(u"Two"));
    EXPECT_EQ(log.Matching("[MC] Server data: {\"status\":0").size(), 1u);

    // A second reading with the lists filled only selects the current server.
    Fill(slot, _THREE_SERVERS);
    // Clearing only the current name shows that a second reading keeps the lists at three and just
    // picks Three from sid=3.
    slot.mInfo.mCurrentServerName = String();
    ReadServerInfoUser(slot, UserKeys(), u"http://g/play?sid=3");
    EXPECT_EQ(slot.mInfo.mServerNames.size(), 3u);
    EXPECT_EQ(slot.mInfo.mCurrentServerName, String(u"Three"));
}

TEST(ServerInfoReader, NoSignFormAppendsTheCurrentServer) {
    ServerInfoKeys keys = UserKeys();
    keys.mSignTemplate = String();
    // With an IM flag key set, the IM address is read from the root object.
    keys.mImFlagKey = u"imflag";
    DownloadSlot slot;
    Fill(slot, R"({"status":"0","imflag":"0","current":"Old \u0031","im":"http://im",)"
               R"("list":[{"sname":"One","surl":"http://g/1","extra":"e\/1"},{"sname":"Two","surl":"http://g/2"}]})");
    ReadServerInfoNoSign(slot, keys, u"http://g/9");
    const ServerInfo& info = slot.mInfo;
    EXPECT_EQ(info.mImFlag, String(u"0"));
    EXPECT_EQ(info.mImUrl, String(u"http://im")) << "read from the root when an IM flag key is set";
    EXPECT_EQ(info.mCurrentServerName, String(u"Old 1"));
    ASSERT_EQ(info.mServerNames.size(), 3u);
    EXPECT_EQ(info.mServerNames[2], String(u"Old 1"));
    EXPECT_EQ(info.mServerUrls[2], String(u"http://g/9"));
    // Extras are read in raw form, so e\/1 becomes e1; the second server, having none, gets an
    // empty extra, and the appended entry adds none, leaving two.
    ASSERT_EQ(info.mServerExtras.size(), 2u);
    EXPECT_EQ(info.mServerExtras[0], String(u"e1"));
    EXPECT_EQ(info.mServerExtras[1], String());
}

// A server name with CJK, an emoji and a CJK Extension B character, sent as
// UTF-8 or as escapes, reaches the server list (and the log) whole.
TEST(ServerInfoReader, ServerNamesKeepEveryCharacter) {
    ServerInfoKeys keys = UserKeys();
    keys.mSignTemplate = String();
    LogCapture log;
    DownloadSlot slot;
    Fill(slot, "{\"status\":\"0\",\"list\":[{\"sname\":\"\xe6\xb8\xb8\xe5\xae\xa2\xf0\x9f\x98\x80\xf0\xa0\xae\xb7\","
               "\"surl\":\"http://g/1\"},{\"sname\":\"\\u6e38\\ud83d\\ude00\\ud842\\udfb7\",\"surl\":\"http://g/2\"}]}");
    ReadServerInfoNoSign(slot, keys, u"http://g/1");
    const ServerInfo& info = slot.mInfo;
    ASSERT_EQ(info.mServerNames.size(), 2u);
    EXPECT_EQ(info.mServerNames[0], String(u"\u6e38\u5ba2\xd83d\xde00\xd842\xdfb7"));
    EXPECT_EQ(info.mServerNames[1], String(u"\u6e38\xd83d\xde00\xd842\xdfb7"));
    // The page address equals the first server's address, which makes it current.
    EXPECT_EQ(info.mCurrentServerName, info.mServerNames[0]);
    // The UTF-8 name appears in exactly one log line.
    EXPECT_EQ(log.Matching("\xe6\xb8\xb8\xe5\xae\xa2\xf0\x9f\x98\x80\xf0\xa0\xae\xb7").size(), 1u);
}

TEST(ServerInfoReader, RejectedStatusOnlyChangesTheStatus) {
    // A refused status and text that is not JSON both empty the buffer and fill no user or server
    // fields, though the second text holds a list-like fragment.
    for (const char* text : {R"({"status":1,"data":{"name":"x"},"list":[{"sname":"a","surl":"b"}]})",
                             "this is not json [{\"sname\":\"a\",\"surl\":\"b\"}]"}) {
        DownloadSlot slot;
        Fill(slot, text);
        ReadServerInfoUser(slot, UserKeys(), u"http://g/");
        EXPECT_EQ(slot.mBuffer.Size(), 0u);
        EXPECT_TRUE(slot.mInfo.mUserName.IsEmpty());
        EXPECT_TRUE(slot.mInfo.mServerNames.empty());
    }
    DownloadSlot slot;
    // A refused status is still stored.
    Fill(slot, R"({"status":1})");
    ReadServerInfoUser(slot, UserKeys(), u"");
    EXPECT_EQ(slot.mInfo.mStatus, String(u"1"));
    DownloadSlot empty;
    // An empty buffer leaves even the status empty.
    ReadServerInfoUser(empty, UserKeys(), u"");
    EXPECT_TRUE(empty.mInfo.mStatus.IsEmpty());
}

TEST(ServerInfoReader, ListCuttingAtNestedObjects) {
    // Cutting follows the text: a space after the comma, a nested array holding an object, or a
    // later array with an object after the list each leave no servers, while a nested object alone
    // still gives two.
    struct Case {
        const char* mText;
        size_t mServers;
    } cases[] = {
        // The nested object is cut at its ",{", and its "]" ends the list early.
        {R"({"status":0,"list":[{"sname":"A","surl":"u1","x":[1,{"y":2}]},{"sname":"B","surl":"u2"}]})", 0},
        {R"({"status":0,"list":[{"sname":"A","surl":"u1","x":{"y":2}},{"sname":"B","surl":"u2"}]})", 2},
        {R"({"status":0,"list":[]})", 0},
        {R"({"status":0,"list":"]["})", 0},
        {R"({"status":0,"list":[{"sname":"A","surl":"u1"}, {"sname":"B","surl":"u2"}]})", 0},
        {R"({"status":0,"list":[{"sname":"A","surl":"u1"}],"more":[1,{"z":1}]})", 0},
    };
    for (const Case& c : cases) {
        DownloadSlot slot;
        Fill(slot, c.mText);
        ServerInfoKeys keys = UserKeys();
        keys.mSignTemplate = String();
        ReadServerInfoNoSign(slot, keys, u"http://none");
        EXPECT_EQ(slot.mInfo.mServerNames.size(), c.mServers) << c.mText;
    }
}

TEST(ServerInfoReader, ShortFormReadsTheFirstInnerObject) {
    ServerInfoKeys keys = UserKeys();
    keys.mUserNameKey = String();
    DownloadSlot slot;
    Fill(slot, R"({"status":"0","data":{"im":"http:\/\/im\/short"},"z":1})");
    // With no user name key, the short form reads the IM address from the first inner object, data
    // here, and decodes its escaped slashes.
    ReadServerInfo(slot, keys, u"");
    EXPECT_EQ(slot.mInfo.mImUrl, String(u"http://im/short"));
}

// A huge answer is logged by its beginning only, cut on a whole character,
// and a list longer than the cap keeps its first entries and says so. (Raw
// names arrive as \u escapes, as the servers send them.)
TEST(ServerInfoReader, HugeAnswersAreLoggedCutAndListsCapped) {
    // 5000 entries past the cap, so capping must drop the rest.
    const size_t total = _MAX_SERVERS + 5000;
    std::string text = R"({"status":0,"data":{"name":"\u5f20\u4e09 名前 😀"},"list":[)";
    for (size_t i = 0; i < total; ++i) {
        text += (i == 0 ? "" : ",");
        // Each name is the same three escaped characters followed by its index i, and its address
        // carries sid=i.
        text += R"({"sname":"\u670d\u52a1\u5668)" + std::to_string(i) + R"(","surl":"http://g/?sid=)" + std::to_string(i) + R"("})";
    }
    text += "]}";
    // Keeps the answer far longer than the 8191-byte log cut checked below.
    ASSERT_GT(text.size(), 8191u * 4);
    DownloadSlot slot;
    Fill(slot, text);
    LogCapture log;
    ReadServerInfoUser(slot, UserKeys(), u"http://g/?sid=7");
    // The list keeps its first _MAX_SERVERS entries, so the last kept one has index _MAX_SERVERS -
    // 1.
    EXPECT_EQ(slot.mInfo.mServerNames.size(), _MAX_SERVERS);
    EXPECT_EQ(slot.mInfo.mServerNames.back(), String::FromUtf8("服务器" + std::to_string(_MAX_SERVERS - 1)));
    // sid=7 still selects entry 7 among the kept entries.
    EXPECT_EQ(slot.mInfo.mCurrentServerName, String::FromUtf8("服务器7"));
    auto lines = log.Matching("[MC] Server data: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].size(), 8191u + 64);
    // Cutting inside a multi-byte character would leave a replacement character, which must not
    // appear.
    EXPECT_EQ(lines[0].find("\xEF\xBF\xBD"), std::string::npos) << "no character is cut apart";
    EXPECT_EQ(log.Matching("[MC] Server list longer than 10000 servers, the rest is ignored").size(), 1u)
        << log.All();
}
