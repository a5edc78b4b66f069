// Facts about the machine that the launcher reports: the network adapter's
// hardware address, the system version code and the user interface language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/String.h"

namespace kavex {

// One network adapter as the system lists it.
struct AdapterInfo {
    std::string mName;
    bool mHasIpv4 = false;
    _dword mIpv4 = 0;          // the adapter's first IPv4 address, network byte order
    bool mHasHardware = false;
    _byte mHardware[6] = {};   // six-byte hardware address
};

// The hardware address of the host: the first adapter whose first IPv4
// address equals the first IPv4 address the host name resolves to, as
// "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X". Empty when any step fails or nothing
// matches. May block on the name look-up.
String GetMachineAddress();

// The matching rule of GetMachineAddress over a given adapter list, for an
// address in network byte order.
String MatchAdapterAddress(const std::vector<AdapterInfo>& adapters, _dword address);

// The system version code the launcher reports. The codes name releases of
// another platform; here it is always 0 ("anything else").
_dword GetSystemVersionCode();

// The user interface language code from the locale of LC_ALL, LC_MESSAGES or
// LANG (the first that is set and not empty).
_dword GetUiLanguageCode();

// The language code of one locale name such as "zh_CN.UTF-8" or "en_GB":
// zh_CN 2, any other Chinese 3, English 1, Japanese 4, Korean 5, Malay 6,
// Portuguese 7, Thai 8, Turkish 9, Vietnamese 10, Russian 11, French 12,
// anything else 0. The "C" and "POSIX" locales speak English.
_dword LanguageCodeOfLocale(std::string_view locale);

} // namespace kavex
