// Feeds arbitrary server information texts to the three readers, with the
// lists empty and then filled, the way the run loop calls them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Log.h"
#include "transfer/ServerInfoReader.h"

namespace {

kavex::ServerInfoKeys Keys(bool sign, bool user, bool imFlag) {
    kavex::ServerInfoKeys keys;
    keys.mStatusKey = u"status";
    keys.mSuccessValue = u"0";
    keys.mSignTemplate = sign ? u"k{sid}" : u"";
    keys.mIdKey = u"sid";
    keys.mSecondIdKey = u"server";
    keys.mUserNameKey = user ? u"name" : u"";
    keys.mLogoutUrlKey = u"logout";
    keys.mCurrentServerNameKey = u"current";
    keys.mServerNameKey = u"sname";
    keys.mServerUrlKey = u"surl";
    keys.mServerExtraKey = u"extra";
    keys.mImUrlKey = u"im";
    keys.mImFlagKey = imFlag ? u"imflag" : u"";
    return keys;
}

void DiscardLog(const char16_t*, void*, bool) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        kavex::SetLogSinks(kavex::LogSink{DiscardLog, nullptr}, kavex::LogSink{DiscardLog, nullptr});
        return true;
    }();
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the reader and the keys.
    uint8_t selector = data[0];
    kavex::ServerInfoKeys keys = Keys(selector & 1, selector & 2, selector & 4);
    kavex::DownloadSlot slot;
    for (int reading = 0; reading < 2; ++reading) {
        slot.mBuffer.Clear();
        slot.mBuffer.Append(data + 1, static_cast<kavex::_dword>(size - 1));
        kavex::ReadServerInfo(slot, keys, u"http://g/play?sid=2");
    }
    return 0;
}
