// The QQ client bridge: the message layouts byte for byte, and the calls
// into a helper library built for the tests that records what it receives.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Log.h"
#include "launcher/services/TencentBridge.h"
#include "launcher/state/LauncherState.h"
#include "support/TestEnvironment.h"

namespace kavex::test {
namespace {

namespace fs = std::filesystem;

// Each value is cut to its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(uint8_t(v));
    return bytes;
}

// Appends the raw text bytes, with no length and no terminator.
std::vector<uint8_t> Append(std::vector<uint8_t> bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The layout opens with four bytes 3, 0, 0, 0. Next comes a 32-bit little-endian length of 17,
// which is 12 plus the text byte counts 2 and 3. Then come the second argument and then the first,
// each 32-bit little-endian. Each text follows as a 16-bit byte count and its bytes.
TEST(QQMessages, OpenPageLayoutPutsBBeforeA) {
    std::vector<uint8_t> expected = Bytes({3, 0, 0, 0, 17, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0});
    expected = Append(expected, "ab");
    expected.insert(expected.end(), {3, 0});
    expected = Append(expected, "xyz");
    EXPECT_EQ(buildQQOpenPageMessage(1, 2, u"ab", u"xyz"), expected);
    // Empty texts give 4+4+4+4+2+2 = 20 bytes. Byte 8 is 4, the low byte of 0x01020304, because
    // the second argument comes first.
    EXPECT_EQ(buildQQOpenPageMessage(-1, 0x01020304, u"", u"").size(), 20u);
    EXPECT_EQ(buildQQOpenPageMessage(-1, 0x01020304, u"", u"")[8], 4);
}

// A text is cut to the most whole characters that fit the byte limit. 'a' plus 21 three-byte
// characters is 64 bytes, so the last character goes and 61 bytes remain.
TEST(QQMessages, TextsAreCutAtTheLastWholeCharacter) {
    // 21 three-byte characters are 63 bytes; one more would not fit.
    const String fits(std::u16string(21, u'中'));
    const String longer(std::u16string(22, u'中'));
    EXPECT_EQ(qqUtf8(fits, 63).size(), 63u);
    EXPECT_EQ(qqUtf8(longer, 63).size(), 63u);
    const String mixed = String(u"a") + String(std::u16string(21, u'中'));  // 64 bytes
    EXPECT_EQ(qqUtf8(mixed, 63), "a" + qqUtf8(String(std::u16string(20, u'中')), 60));
    // A character outside the basic plane is one four-byte sequence, never halved.
    EXPECT_EQ(qqUtf8(u"\U0001F600", 4), "\xF0\x9F\x98\x80");
    // The four-byte sequence does not fit in 3 bytes, so nothing is written.
    EXPECT_EQ(qqUtf8(u"\U0001F600", 3), "");

    // The first text is held to 63 bytes and the second to 2047. The total length field is 63 +
    // 2047 + 12, and each 16-bit count sits just before its own text.
    const std::vector<uint8_t> page = buildQQOpenPageMessage(1, 2, longer, String(std::u16string(3000, u'x')));
    ASSERT_EQ(page.size(), 20u + 63u + 2047u);
    EXPECT_EQ(page[4] | (page[5] << 8), 63 + 2047 + 12);
    EXPECT_EQ(page[16] | (page[17] << 8), 63);
    EXPECT_EQ(page[18 + 63] | (page[19 + 63] << 8), 2047);
}

// The bytes 6, 0, 0, 0 are followed by a length of 10: "pay " is 4 bytes and the two three-byte
// characters add 6.
TEST(QQMessages, PaymentLengthIsTheUtf8ByteCount) {
    const std::vector<uint8_t> payment = buildQQPaymentMessage(u"pay 中文");
    EXPECT_EQ(payment, Append(Bytes({6, 0, 0, 0, 10, 0, 0, 0}), "pay 中文"));
    // 70000 bytes of text are held to 65535, the most a 16-bit count can hold.
    EXPECT_EQ(buildQQPaymentMessage(String(std::u16string(70000, u'a'))).size(), 8u + 65535u);
}

// The bridge against the test library, copied into the current directory
// under the helper's name, as the bridge loads it from there.
class TencentBridgeTest : public ::testing::Test {
protected:
    // Each test runs in a fresh temporary folder, because the helper is loaded from the current
    // directory. It also clears the two variables the helper reads to fake failures, and sends log
    // lines into mLog.
    void SetUp() override {
        ResetLauncherState();
        mSaved = fs::current_path();
        mFolder = MakeTempDir("qq");
        fs::current_path(mFolder);
        unsetenv("FAKE_QQ_FAIL");
        unsetenv("FAKE_QQ_SEND");
        SetLogSinks(LogSink{&Capture, this}, LogSink{&Ignore, nullptr});
    }
    // Releases the client first, then closes the logs, restores the directory and clears the
    // failure variables.
    void TearDown() override {
        releaseTencentClient();
        CloseLogFiles();
        fs::current_path(mSaved);
        unsetenv("FAKE_QQ_FAIL");
        unsetenv("FAKE_QQ_SEND");
    }
    // Each line gets a newline, so a test can search the whole log for one message.
    static void Capture(const char16_t* text, void* self, bool) {
        static_cast<TencentBridgeTest*>(self)->mLog += String(text).ToUtf8() + "\n";
    }
    static void Ignore(const char16_t*, void*, bool) {}

    void InstallLibrary() {
        // Copies the built helper under the file name that the load looks for.
        fs::copy_file(KAVEX_FAKE_QQ_HELPER, mFolder / "QQGameProcMsgHelper.dll", fs::copy_options::overwrite_existing);
    }
    // The library the bridge loaded (the same file gives the same handle).
    template <typename F>
    F Probe(const char* name) {
        // RTLD_NOLOAD returns a handle only if the file is already loaded, so a null handle means
        // the bridge never loaded it. The dlclose drops only the reference this dlopen added,
        // which keeps the looked-up function usable while the bridge still holds the library.
        void* handle = dlopen((mFolder / "QQGameProcMsgHelper.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr);
        F function = handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
        if (handle) dlclose(handle);
        return function;
    }

    fs::path mSaved, mFolder;
    std::string mLog;
};

// Without the library the create call fails and logs the load failure. Later page and payment
// calls then fail as not ready.
TEST_F(TencentBridgeTest, WithoutTheLibraryEveryCallFails) {
    EXPECT_FALSE(createTencentClient(u"game"));
    EXPECT_NE(mLog.find("[MC] Load QQGameProcMsgHelper library failed!"), std::string::npos);
    EXPECT_FALSE(openQQPage(1, 2, u"c", u"d"));
    EXPECT_FALSE(sendQQPayment(u"pay"));
    EXPECT_NE(mLog.find("[MC] Client not ready"), std::string::npos);
}

TEST_F(TencentBridgeTest, ConnectsSendsAndReleases) {
    InstallLibrary();
    ASSERT_TRUE(createTencentClient(u"游戏"));
    EXPECT_NE(mLog.find("[MC] Create tencent client object Success!"), std::string::npos) << mLog;
    // The helper records the name it was given as UTF-8 text.
    EXPECT_STREQ(Probe<const char* (*)()>("FakeQQLastName")(), "游戏");
    EXPECT_EQ(Probe<int (*)()>("FakeQQCallHandler")(), 1);

    EXPECT_TRUE(openQQPage(7, 8, u"name", u"http://page"));
    EXPECT_TRUE(sendQQPayment(u"支付"));
    auto count = Probe<int (*)()>("FakeQQMessageCount");
    auto message = Probe<int (*)(int, void*, int)>("FakeQQMessage");
    ASSERT_EQ(count(), 2);
    // The buffer is sized to 4096 for the helper to fill, then shrunk to the byte count the helper
    // returns.
    std::vector<uint8_t> bytes(4096);
    bytes.resize(size_t(message(0, bytes.data(), 4096)));
    EXPECT_EQ(bytes, buildQQOpenPageMessage(7, 8, u"name", u"http://page"));
    // The buffer is grown back to full size before the second message is read into it.
    bytes.resize(4096);
    bytes.resize(size_t(message(1, bytes.data(), 4096)));
    EXPECT_EQ(bytes, buildQQPaymentMessage(u"支付"));

    // The helper returns this number as the send error code, and the bridge logs that code.
    setenv("FAKE_QQ_SEND", "42", 1);
    EXPECT_FALSE(sendQQPayment(u"x"));
    EXPECT_NE(mLog.find("[MC] Send msg to tencent client failed! Error Code:42"), std::string::npos);

    // A second call makes a further client object from the loaded library.
    EXPECT_TRUE(createTencentClient(u"again"));
    // The helper counts the client objects made: the earlier one plus this one.
    EXPECT_EQ(Probe<int (*)()>("FakeQQCreated")(), 2);
}

TEST_F(TencentBridgeTest, EachFailingStepIsReported) {
    InstallLibrary();
    const struct {
        const char* mFail;
        const char* mLine;
    } cases[] = {
        {"create", "[MC] Create tencent client object failed!"},
        {"init", "[MC] Init tencent client fail"},
        {"connect", "[MC] Connect tencent client failed: game"},
    };
    // setenv overwrites the value, so each case fails at a single named step.
    for (const auto& c : cases) {
        mLog.clear();
        setenv("FAKE_QQ_FAIL", c.mFail, 1);
        EXPECT_FALSE(createTencentClient(u"game")) << c.mFail;
        EXPECT_NE(mLog.find(c.mLine), std::string::npos) << mLog;
    }
    // Not connected: the page is quietly refused, the payment says why.
    mLog.clear();
    // After the failed connect, the page call fails without logging anything, while the payment
    // call logs why.
    EXPECT_FALSE(openQQPage(1, 2, u"c", u"d"));
    EXPECT_EQ(mLog, "");
    EXPECT_FALSE(sendQQPayment(u"pay"));
    EXPECT_NE(mLog.find("[MC] Client not connected"), std::string::npos) << mLog;
}

} // namespace
} // namespace kavex::test
