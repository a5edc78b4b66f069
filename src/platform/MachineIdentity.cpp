/*
 * Finds the host's hardware address and maps locale names to language codes. HostAddress resolves
 * the host name to an IPv4 address, and ListAdapters gathers each adapter's first IPv4 address and
 * six-byte link address. Each of them frees its system list before it returns. GetMachineAddress
 * needs both to succeed before MatchAdapterAddress compares them. GetUiLanguageCode reads the
 * locale variables in precedence order and hands the first non-empty one to LanguageCodeOfLocale.
 */
#include "platform/MachineIdentity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kavex {

namespace {

// The first IPv4 address the host name resolves to, in network byte order.
bool HostAddress(_dword* address) {
    char host[256] = {};
    // Passing one byte less than the buffer leaves its zeroed last byte as a terminator even when
    // a long name is cut.
    if (gethostname(host, sizeof(host) - 1) != 0 || host[0] == 0) return false;
    addrinfo hints = {};
    // Only IPv4 results are asked for, since adapters keep only an IPv4 address to compare with.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &results) != 0 || results == nullptr) return false;
    bool found = false;
    // The loop stops at the first usable IPv4 entry, so later addresses of the host name are never
    // compared.
    for (addrinfo* r = results; r != nullptr && !found; r = r->ai_next) {
        if (r->ai_family != AF_INET || r->ai_addr == nullptr) continue;
        *address = reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr.s_addr;
        found = true;
    }
    freeaddrinfo(results);
    return found;
}

// Appends an empty adapter when the name is new; the returned reference holds only until the next
// append to the vector.
AdapterInfo& AdapterNamed(std::vector<AdapterInfo>& adapters, const char* name) {
    for (AdapterInfo& adapter : adapters)
        if (adapter.mName == name) return adapter;
    adapters.push_back(AdapterInfo{});
    adapters.back().mName = name;
    return adapters.back();
}

// The adapters in the order the system lists them, each with its first IPv4
// address and its Ethernet-style hardware address.
bool ListAdapters(std::vector<AdapterInfo>& adapters) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    // getifaddrs lists one entry per address, so an adapter's name recurs, and AdapterNamed merges
    // its IPv4 and link entries into one record.
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr || entry->ifa_addr == nullptr) continue;
        AdapterInfo& adapter = AdapterNamed(adapters, entry->ifa_name);
        // Only an adapter's first IPv4 entry is kept; later ones fall through and are ignored.
        if (entry->ifa_addr->sa_family == AF_INET && !adapter.mHasIpv4) {
            adapter.mIpv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
            adapter.mHasIpv4 = true;
        } else if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // Link addresses of any other length are skipped, leaving mHasHardware false.
            if (link->sll_halen == 6) {
                for (int i = 0; i < 6; ++i) adapter.mHardware[i] = link->sll_addr[i];
                adapter.mHasHardware = true;
            }
        }
    }
    freeifaddrs(list);
    return true;
}

} // namespace

String MatchAdapterAddress(const std::vector<AdapterInfo>& adapters, _dword address) {
    for (const AdapterInfo& adapter : adapters) {
        if (!adapter.mHasIpv4 || adapter.mIpv4 != address) continue;
        // A matching adapter without a hardware address ends the search empty instead of trying
        // later adapters.
        if (!adapter.mHasHardware) return String();
        const _byte* h = adapter.mHardware;
        char text[24];
        // Each byte prints as two upper-case hex digits: {0x0a,0x1b,0x2c,0x3d,0x4e,0x5f} gives
        // 0A:1B:2C:3D:4E:5F, 17 characters plus the terminator.
        std::snprintf(text, sizeof(text), "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", h[0], h[1], h[2], h[3], h[4], h[5]);
        return String::FromUtf8(text);
    }
    return String();
}

String GetMachineAddress() {
    _dword address = 0;
    std::vector<AdapterInfo> adapters;
    if (!HostAddress(&address) || !ListAdapters(adapters)) return String();
    return MatchAdapterAddress(adapters, address);
}

_dword GetSystemVersionCode() { return 0; }

_dword LanguageCodeOfLocale(std::string_view locale) {
    // "language[_territory][.codeset][@modifier]"
    size_t end = locale.find_first_of(".@");
    // With neither `.` nor `@`, npos keeps the whole name; "zh_CN.UTF-8" becomes "zh_CN".
    std::string_view name = locale.substr(0, end);
    if (name == "C" || name == "POSIX") return 1;
    // Both `_` and `-` separate the territory, so "pt-BR" splits like "pt_BR".
    size_t underscore = name.find_first_of("_-");
    std::string language(name.substr(0, underscore));
    std::string territory(underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1));
    // Case is folded both ways, so "ZH_cn" gives language "zh" and territory "CN", code 2.
    for (char& c : language) c = char((c >= 'A' && c <= 'Z') ? c + 32 : c);
    for (char& c : territory) c = char((c >= 'a' && c <= 'z') ? c - 32 : c);
    if (language == "zh") return territory == "CN" ? 2 : 3;
    static const struct {
        const char* language;
        _dword code;
    } table[] = {{"en", 1}, {"ja", 4}, {"ko", 5}, {"ms", 6},  {"pt", 7},
                 {"th", 8}, {"tr", 9}, {"vi", 10}, {"ru", 11}, {"fr", 12}};
    for (const auto& row : table)
        if (language == row.language) return row.code;
    // Unknown languages, an empty name among them, give 0.
    return 0;
}

_dword GetUiLanguageCode() {
    // The first variable with non-empty text decides, even when its locale maps to 0.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != 0) return LanguageCodeOfLocale(value);
    }
    // With no locale set the C locale applies.
    return LanguageCodeOfLocale("C");
}

} // namespace kavex
