/*
 * Checks how locale strings become numeric UI language codes, which environment variable decides
 * that code, and how an adapter list is searched for the hardware address of the adapter holding a
 * given IPv4 address. The Adapter helper builds AdapterInfo values in the shape
 * MatchAdapterAddress reads. It sets an IPv4 address only when text is given, and a hardware
 * address only when exactly six bytes are given. The last test reads this machine's real address,
 * so it can only check the format of a non-empty result.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <string>

#include "platform/MachineIdentity.h"

namespace kavex {
namespace {

// In the table, zh_CN with or without an encoding gives 2, while other Chinese regions and bare zh
// give 3. Encoding and @modifier suffixes are ignored, and C, POSIX and C.UTF-8 count as English.
// Unlisted languages, empty text and a longer prefix such as zhx all give 0.
TEST(MachineIdentityTest, LanguageTable) {
    const struct {
        const char* locale;
        _dword code;
    } cases[] = {
        {"zh_CN.UTF-8", 2}, {"zh_CN", 2},       {"zh_TW.UTF-8", 3}, {"zh_HK", 3},     {"zh_SG.GB2312", 3},
        {"zh", 3},          {"en_US.UTF-8", 1}, {"en_GB", 1},       {"en", 1},        {"C", 1},
        {"POSIX", 1},       {"C.UTF-8", 1},     {"ja_JP.UTF-8", 4}, {"ko_KR", 5},     {"ms_MY", 6},
        {"pt_BR.UTF-8", 7}, {"pt_PT", 7},       {"th_TH", 8},       {"tr_TR", 9},     {"vi_VN", 10},
        {"ru_RU.KOI8-R", 11}, {"fr_FR@euro", 12}, {"de_DE.UTF-8", 0}, {"", 0},         {"zhx_CN", 0},
    };
    // The locale is streamed into the failure message so a broken row names itself.
    for (const auto& c : cases) EXPECT_EQ(LanguageCodeOfLocale(c.locale), c.code) << c.locale;
}

TEST(MachineIdentityTest, LanguageVariablesAreTakenInPosixOrder) {
    // The environment is shared by the whole process, so the two higher-priority variables are
    // cleared first to start from a known state.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "ru_RU.UTF-8", 1);
    // Only LANG is set, so its value decides: ru_RU gives 11.
    EXPECT_EQ(GetUiLanguageCode(), 11u);
    setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    // LC_MESSAGES now outranks LANG.
    EXPECT_EQ(GetUiLanguageCode(), 4u);
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    // LC_ALL outranks both of the others.
    EXPECT_EQ(GetUiLanguageCode(), 2u);
    setenv("LC_ALL", "", 1); // set but empty: skipped
    EXPECT_EQ(GetUiLanguageCode(), 4u);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    // With none of the three set, the result falls back to 1, the same code the table gives for C
    // and POSIX.
    EXPECT_EQ(GetUiLanguageCode(), 1u);
    EXPECT_EQ(GetSystemVersionCode(), 0u);
}

// Builds an AdapterInfo whose optional parts are set only when supplied, so tests can describe
// adapters with or without an address.
AdapterInfo Adapter(const char* name, const char* ipv4, std::initializer_list<_byte> hardware) {
    AdapterInfo a;
    a.mName = name;
    if (ipv4 != nullptr) {
        a.mHasIpv4 = true;
        // inet_addr yields network byte order, the same form the tests pass to MatchAdapterAddress
        // as the address to look for.
        a.mIpv4 = inet_addr(ipv4);
    }
    // Any other length, including the empty list given for tun0, leaves the adapter without a
    // hardware address.
    if (hardware.size() == 6) {
        a.mHasHardware = true;
        std::copy(hardware.begin(), hardware.end(), a.mHardware);
    }
    return a;
}

TEST(MachineIdentityTest, FirstAdapterWithTheHostAddressGivesItsHardwareAddress) {
    std::vector<AdapterInfo> adapters = {
        Adapter("lo", "127.0.0.1", {0, 0, 0, 0, 0, 0}),
        Adapter("wlan0", "10.0.0.7", {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}),
        Adapter("eth0", "192.168.1.20", {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01}),
        Adapter("eth1", "192.168.1.20", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}),
        Adapter("tun0", "172.16.0.1", {}),
    };
    EXPECT_EQ(MatchAdapterAddress(adapters, inet_addr("192.168.1.20")), String(u"DE:AD:BE:EF:00:01"));
    EXPECT_EQ(MatchAdapterAddress(adapters, inet_addr("10.0.0.7")), String(u"0A:1B:2C:3D:4E:5F"));
    EXPECT_TRUE(MatchAdapterAddress(adapters, inet_addr("10.9.9.9")).IsEmpty());
    // The matching adapter has no hardware address: nothing else is tried.
    EXPECT_TRUE(MatchAdapterAddress(adapters, inet_addr("172.16.0.1")).IsEmpty());
    // An empty adapter list yields an empty string rather than failing.
    EXPECT_TRUE(MatchAdapterAddress({}, inet_addr("127.0.0.1")).IsEmpty());
}

TEST(MachineIdentityTest, ThisMachinesAddressIsEmptyOrWellFormed) {
    std::string address = GetMachineAddress().ToUtf8();
    if (address.empty()) return;
    // Six hex pairs and five colons make 17 characters. Every third character, at index 2, 5, 8
    // and so on, must be a colon and the rest upper-case hex digits.
    ASSERT_EQ(address.size(), 17u);
    for (size_t i = 0; i < address.size(); ++i) {
        if (i % 3 == 2)
            EXPECT_EQ(address[i], ':');
        else
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(address[i])) || (address[i] >= 'A' && address[i] <= 'F'));
    }
}

} // namespace
} // namespace kavex
