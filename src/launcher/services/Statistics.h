// The statistics reports: the start report each time the loader work starts
// on a render window, and the channel report at start-up. The tick reports
// ("&pf=0/1/2") are sent by the loader hosting through the same report
// client. Every report is a plain GET that is started and never waited for;
// the answers are not read.
//
// Start report query, in this order (the values are those of the moment the
// report is sent):
//
//   g  application id, first 63 units, every unit other than 0-9, a-z and
//      A-Z replaced by "_"
//   p  "m" when the "[MICRO-CLIENT]" variable is set to a non-zero
//      hexadecimal number, else "p"
//   v  protocol version "10005"
//   l  "d"
//   t  local time as year, month, day, hour, minute, second ("%d%02d...")
//   z  0
//   m  0
//   o  operating-system code
//   y  user-interface language code
//   d  the machine's adapter address text
#pragma once

#include "common/String.h"
#include "platform/Clock.h"

namespace kavex {

class LoaderState;
struct LauncherState;

// The longest application id the start report carries.
inline constexpr _dword _REPORT_APPLICATION_ID_UNITS = 63;
// The process environment variable that marks a micro-client start.
inline constexpr const char16_t* _MICRO_CLIENT_VARIABLE = u"[MICRO-CLIENT]";

struct StartReportFields {
    String mApplicationId;
    bool mMicroClient = false;
    LocalTime mTime;
    _dword mSystemCode = 0;
    _dword mLanguageCode = 0;
    String mMachineAddress;
};

// The fields as this process sees them now.
StartReportFields currentStartReportFields(const String& applicationId);
// The application id as the report carries it.
String reportApplicationId(const String& applicationId);
// "?g=...&p=...&v=...&l=d&t=...&z=0&m=0&o=...&y=...&d=...".
String startReportQuery(const StartReportFields& fields);

// Whether "[MICRO-CLIENT]" exists and reads as a non-zero hexadecimal number.
bool microClientMarkerPresent();

// The statistics server's report address (the build setting until changed,
// which only tests do).
const String& statisticsAddress();
void setStatisticsAddress(const String& address);

// Sends the start report through the loader's report client. Installed as
// the loader hosting's start report.
void sendStartReport(LoaderState& loader);

// The channel report of start-up: when `reportChannel` gave an address, logs
// "[MC] Report to url %ls" and sends one GET there.
void sendChannelReport(const LauncherState& state);
// Lets the channel report's transfer move on; called from the idle turns.
void pumpChannelReport();
// Pings of the channel report still under way.
size_t pendingChannelReports();

} // namespace kavex
