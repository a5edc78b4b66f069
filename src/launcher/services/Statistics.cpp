/*
 * Builds and sends the statistics reports without waiting for answers. The start report is taken
 * as a StartReportFields snapshot, formatted into a query and pinged through the loader's report
 * client. The channel report keeps its own client in a static record; pumpChannelReport drives it
 * from idle turns and drops it once its pings finish or the time limit passes. The report address
 * lives in a function-local static so that it can be replaced.
 */
#include "launcher/services/Statistics.h"

#include <memory>

#include "BuildSettings.h"
#include "common/Log.h"
#include "common/StringFormatter.h"
#include "launcher/loader/LoaderState.h"
#include "launcher/state/LauncherState.h"
#include "platform/Environment.h"
#include "platform/MachineIdentity.h"
#include "transfer/WebClient.h"

namespace kavex {

namespace {

constexpr const char16_t* _START_REPORT_FORMAT =
    u"?g=%ls&p=%c&v=%ls&l=%c&t=%d%02d%02d%02d%02d%02d&z=%d&m=%d&o=%d&y=%d&d=%ls";
// The channel report gives up after this long; nobody waits for it, but a
// server that never answers should not hold a connection for the whole run.
constexpr _dword _CHANNEL_REPORT_TIME_LIMIT = 3000;

String& StatisticsAddressSlot() {
    // Initialised from the build setting on first use; setStatisticsAddress replaces it for every
    // later report.
    static String address(KAVEX_STATISTICS_ADDRESS);
    return address;
}

struct ChannelReport {
    std::unique_ptr<WebClient> mClient;
    // The tick of the latest channel send. The time limit counts from here, so a second send
    // restarts it.
    _dword mSentAt = 0;
};

ChannelReport& Channel() {
    static ChannelReport report;
    return report;
}

bool IsReportUnit(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

} // namespace

String reportApplicationId(const String& applicationId) {
    // Keeps the first 63 units, then maps every unit outside ASCII 0-9, a-z and A-Z to '_', so
    // "my.app-1" becomes "my_app_1".
    String id = applicationId.Sub(0, int32_t(_REPORT_APPLICATION_ID_UNITS));
    std::u16string units(id.View());
    for (char16_t& unit : units) {
        if (!IsReportUnit(unit)) unit = u'_';
    }
    return String(std::u16string_view(units));
}

bool microClientMarkerPresent() {
    _dword value = 0;
    // An absent variable and a value of zero both read as no marker.
    return Environment::GetNumber(_MICRO_CLIENT_VARIABLE, value) && value != 0;
}

StartReportFields currentStartReportFields(const String& applicationId) {
    StartReportFields fields;
    fields.mApplicationId = applicationId;
    fields.mMicroClient = microClientMarkerPresent();
    fields.mTime = Clock::Now();
    fields.mSystemCode = GetSystemVersionCode();
    fields.mLanguageCode = GetUiLanguageCode();
    fields.mMachineAddress = GetMachineAddress();
    return fields;
}

String startReportQuery(const StartReportFields& fields) {
    const String id = reportApplicationId(fields.mApplicationId);
    const LocalTime& t = fields.mTime;
    // The %c fields receive the letters as ints. The time fields after the year print two digits
    // each, so month 3 gives "03", and z and m are always 0.
    return StringFormatter::Format(_START_REPORT_FORMAT, id.Text(), int(fields.mMicroClient ? u'm' : u'p'),
                                   _LOADER_PROTOCOL_VERSION, int(u'd'), t.year, t.month, t.day, t.hour, t.minute,
                                   t.second, 0, 0, int(fields.mSystemCode), int(fields.mLanguageCode),
                                   fields.mMachineAddress.Text());
}

const String& statisticsAddress() { return StatisticsAddressSlot(); }

void setStatisticsAddress(const String& address) { StatisticsAddressSlot() = address; }

void sendStartReport(LoaderState& loader) {
    WebClient* client = loader.ReportClient();
    // Sends nothing without a report client, or when the address has been set empty.
    if (client == nullptr || statisticsAddress().IsEmpty()) return;
    const String query = startReportQuery(currentStartReportFields(loader.ApplicationId()));
    client->Ping(statisticsAddress() + query);
    // One turn now, so that the request leaves before the loader's first
    // heavy work; the drive step pumps it from then on.
    client->Pump();
}

void sendChannelReport(const LauncherState& state) {
    if (state.mReportAddress.IsEmpty()) return;
    Trace(u"[MC] Report to url %ls", state.mReportAddress.Text());
    ChannelReport& channel = Channel();
    // One client is created on first use and reused by later sends until pumping drops it.
    if (!channel.mClient) channel.mClient = WebClient::Open(true);
    if (!channel.mClient) return;
    channel.mClient->Ping(state.mReportAddress);
    channel.mSentAt = Clock::Tick();
    channel.mClient->Pump();
}

void pumpChannelReport() {
    ChannelReport& channel = Channel();
    if (!channel.mClient) return;
    if (channel.mClient->Pump()) {
        // While Pump reports true, the client is kept and is dropped only when no pings remain; a
        // false result falls through to the timeout check.
        if (channel.mClient->PendingPings() == 0) channel.mClient.reset();
        return;
    }
    // Dropping the client abandons the transfer; its outcome is not wanted.
    if (Clock::Tick() - channel.mSentAt > _CHANNEL_REPORT_TIME_LIMIT) channel.mClient.reset();
}

size_t pendingChannelReports() {
    const ChannelReport& channel = Channel();
    // Zero whenever the client has been dropped.
    return channel.mClient ? channel.mClient->PendingPings() : 0;
}

} // namespace kavex
