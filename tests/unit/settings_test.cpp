// The settings from the file's values: which values are used, which take
// their default and are reported, the report's sentences, and the values
// written for the settings.
#include "records/setting_changes.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace tavelin;

namespace {

const char kK[] = "sensor/pulses_per_liter";
const char kKeep[] = "sensor/keep_total";
const char kDays[] = "store/retention_days";

struct ExpectedProblem {
    const char* key;
    const char* value;
    const char* defaultValue;
    const char* reason;
};

const char kNotANumber[] = "not a number";
const char kEmpty[] = "empty";
const char kKRange[] = "out of range (greater than 0, up to 10000000)";
const char kDaysRange[] = "out of range (greater than 0, up to 36500)";
const char kNotBoolean[] = "neither true nor false (true/false, yes/no or 1/0)";

struct ValuesCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> values;
    double pulsesPerLiter;
    bool keepTotal;
    double retentionDays;
    std::vector<ExpectedProblem> problems;
};

class FromValues : public ::testing::TestWithParam<ValuesCase> {};

TEST_P(FromValues, UsesTheUsableValuesAndReportsTheOthersWithTheirDefault)
{
    const ValuesCase& c = GetParam();
    QMap<QString, QString> values;
    for (const auto& [key, value] : c.values)
        values.insert(QString::fromUtf8(key), QString::fromUtf8(value));

    QVector<SettingsProblem> problems;
    const Settings s = settingsFromValues(values, &problems);

    EXPECT_EQ(s.sensor.pulsesPerLiter, c.pulsesPerLiter);
    EXPECT_EQ(s.sensor.keepTotal, c.keepTotal);
    EXPECT_EQ(s.store.retentionDays, c.retentionDays);
    ASSERT_EQ(problems.size(), int(c.problems.size()));
    for (int i = 0; i < problems.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(problems[i].key.toStdString(), c.problems[i].key);
        EXPECT_EQ(problems[i].value.toStdString(), c.problems[i].value);
        EXPECT_EQ(problems[i].defaultValue.toStdString(), c.problems[i].defaultValue);
        EXPECT_EQ(problems[i].reason.toStdString(), c.problems[i].reason);
    }
    // Without a list of problems the settings are the same.
    const Settings quiet = settingsFromValues(values, nullptr);
    EXPECT_EQ(quiet.sensor.pulsesPerLiter, c.pulsesPerLiter);
    EXPECT_EQ(quiet.sensor.keepTotal, c.keepTotal);
    EXPECT_EQ(quiet.store.retentionDays, c.retentionDays);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FromValues,
    ::testing::Values(
        // What is used.
        ValuesCase{"NoKeysAllDefaults", {}, 6900, false, 7, {}},
        ValuesCase{"GoodValues", {{kK, "450.25"}, {kKeep, "true"}, {kDays, "0.5"}}, 450.25, true, 0.5, {}},
        ValuesCase{"BlanksAround", {{kK, "  7000 "}, {kKeep, " yes\t"}, {kDays, "\t30 "}}, 7000, true, 30, {}},
        ValuesCase{"MissingKeysTakeDefaultsSilently", {{kDays, "14"}}, 6900, false, 14, {}},
        ValuesCase{"UpperBounds", {{kK, "10000000"}, {kDays, "36500"}}, 10000000, false, 36500, {}},
        ValuesCase{"SmallFractions", {{kK, "0.001"}, {kDays, "0.01"}}, 0.001, false, 0.01, {}},
        ValuesCase{"ExponentAndSign", {{kK, "6.9e3"}, {kDays, "+3"}}, 6900, false, 3, {}},
        ValuesCase{"OtherSectionsIgnored", {{"mqtt/url", "mqtt://x"}, {"alarms/high", "abc"}}, 6900, false, 7, {}},
        // Booleans.
        ValuesCase{"TrueUpper", {{kKeep, "TRUE"}}, 6900, true, 7, {}},
        ValuesCase{"YesMixed", {{kKeep, "Yes"}}, 6900, true, 7, {}},
        ValuesCase{"One", {{kKeep, "1"}}, 6900, true, 7, {}},
        ValuesCase{"FalseMixed", {{kKeep, "fAlSe"}}, 6900, false, 7, {}},
        ValuesCase{"No", {{kKeep, "NO"}}, 6900, false, 7, {}},
        ValuesCase{"Zero", {{kKeep, "0"}}, 6900, false, 7, {}},
        ValuesCase{"Maybe", {{kKeep, "maybe"}}, 6900, false, 7, {{kKeep, "maybe", "false", kNotBoolean}}},
        ValuesCase{"On", {{kKeep, "on"}}, 6900, false, 7, {{kKeep, "on", "false", kNotBoolean}}},
        ValuesCase{"TwoIsNotABoolean", {{kKeep, "2"}}, 6900, false, 7, {{kKeep, "2", "false", kNotBoolean}}},
        ValuesCase{"EmptyBoolean", {{kKeep, ""}}, 6900, false, 7, {{kKeep, "", "false", kEmpty}}},
        // Numbers that cannot be used.
        ValuesCase{"Letters", {{kK, "abc"}}, 6900, false, 7, {{kK, "abc", "6900", kNotANumber}}},
        ValuesCase{"Empty", {{kK, ""}}, 6900, false, 7, {{kK, "", "6900", kEmpty}}},
        ValuesCase{"Blank", {{kK, "   "}}, 6900, false, 7, {{kK, "   ", "6900", kEmpty}}},
        ValuesCase{"Overflow", {{kK, "1e400"}}, 6900, false, 7, {{kK, "1e400", "6900", kKRange}}},
        ValuesCase{"Underflow", {{kK, "1e-400"}}, 6900, false, 7, {{kK, "1e-400", "6900", kKRange}}},
        ValuesCase{"NaN", {{kK, "nan"}}, 6900, false, 7, {{kK, "nan", "6900", kNotANumber}}},
        ValuesCase{"Infinity", {{kK, "inf"}}, 6900, false, 7, {{kK, "inf", "6900", kKRange}}},
        ValuesCase{"Negative", {{kK, "-5"}}, 6900, false, 7, {{kK, "-5", "6900", kKRange}}},
        ValuesCase{"ZeroK", {{kK, "0"}}, 6900, false, 7, {{kK, "0", "6900", kKRange}}},
        ValuesCase{"AboveTheMaximum", {{kK, "10000000.5"}}, 6900, false, 7, {{kK, "10000000.5", "6900", kKRange}}},
        ValuesCase{"DecimalComma", {{kK, "6,9"}}, 6900, false, 7, {{kK, "6,9", "6900", kNotANumber}}},
        ValuesCase{"GroupSeparator", {{kK, "6,900"}}, 6900, false, 7, {{kK, "6,900", "6900", kNotANumber}}},
        ValuesCase{"Hexadecimal", {{kK, "0x10"}}, 6900, false, 7, {{kK, "0x10", "6900", kNotANumber}}},
        ValuesCase{"Unit", {{kK, "6900 pulses"}}, 6900, false, 7, {{kK, "6900 pulses", "6900", kNotANumber}}},
        ValuesCase{"DaysZero", {{kDays, "0"}}, 6900, false, 7, {{kDays, "0", "7", kDaysRange}}},
        ValuesCase{"DaysAboveTheMaximum", {{kDays, "36500.01"}}, 6900, false, 7, {{kDays, "36500.01", "7", kDaysRange}}},
        ValuesCase{"DaysLetters", {{kDays, "a week"}}, 6900, false, 7, {{kDays, "a week", "7", kNotANumber}}},
        // Each value on its own: the usable ones are used.
        ValuesCase{"OneBadAmongGood",
                   {{kK, "abc"}, {kKeep, "yes"}, {kDays, "2.5"}},
                   6900, true, 2.5, {{kK, "abc", "6900", kNotANumber}}},
        ValuesCase{"AllBad",
                   {{kK, "-1"}, {kKeep, "x"}, {kDays, ""}},
                   6900, false, 7,
                   {{kK, "-1", "6900", kKRange}, {kKeep, "x", "false", kNotBoolean}, {kDays, "", "7", kEmpty}}}),
    [](const ::testing::TestParamInfo<ValuesCase>& info) { return std::string(info.param.name); });

struct ReportCase {
    const char* name;
    const char* file;
    std::vector<SettingsProblem> problems;
    const char* report;
};

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, NamesTheFileTheKeyTheValueAndTheDefault)
{
    const ReportCase& c = GetParam();
    EXPECT_EQ(settingsProblemReport(QString::fromUtf8(c.file), QVector<SettingsProblem>(c.problems.begin(), c.problems.end()))
                  .toStdString(),
              c.report);
}

SettingsProblem problem(const char* key, const char* value, const char* defaultValue, const char* reason)
{
    return {QString::fromUtf8(key), QString::fromUtf8(value), QString::fromUtf8(defaultValue), QString::fromUtf8(reason)};
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, Report,
    ::testing::Values(
        ReportCase{"None", "/home/x/.config/tavelin/tavelin.conf", {}, ""},
        ReportCase{"NotANumber",
                   "/home/x/.config/tavelin/tavelin.conf",
                   {problem(kK, "abc", "6900", kNotANumber)},
                   "The setting pulses_per_liter in [sensor] of /home/x/.config/tavelin/tavelin.conf is \"abc\", "
                   "which is not a number; 6900 is used instead."},
        ReportCase{"OutOfRange",
                   "/etc/t.conf",
                   {problem(kDays, "-5", "7", kDaysRange)},
                   "The setting retention_days in [store] of /etc/t.conf is \"-5\", which is out of range "
                   "(greater than 0, up to 36500); 7 is used instead."},
        ReportCase{"OneLineEach",
                   "t.conf",
                   {problem(kK, "", "6900", kEmpty), problem(kKeep, "maybe", "false", kNotBoolean)},
                   "The setting pulses_per_liter in [sensor] of t.conf is \"\", which is empty; 6900 is used instead.\n"
                   "The setting keep_total in [sensor] of t.conf is \"maybe\", which is neither true nor false "
                   "(true/false, yes/no or 1/0); false is used instead."},
        ReportCase{"PercentSignsStayAsWritten",
                   "/tmp/%1/t.conf",
                   {problem(kK, "%2", "6900", kNotANumber)},
                   "The setting pulses_per_liter in [sensor] of /tmp/%1/t.conf is \"%2\", which is not a number; "
                   "6900 is used instead."},
        ReportCase{"LongValueCut",
                   "t.conf",
                   {problem(kK, "0123456789012345678901234567890123456789012345678901234567890123456789", "6900",
                            kNotANumber)},
                   "The setting pulses_per_liter in [sensor] of t.conf is "
                   "\"012345678901234567890123456789012345678901234567890123456...\", which is not a number; "
                   "6900 is used instead."}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

struct NumberCase {
    double value;
    const char* text;
};

class NumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, IsTheShortestCLocaleTextThatReadsBack)
{
    const QString text = settingsNumberText(GetParam().value);
    EXPECT_EQ(text.toStdString(), GetParam().text);
    bool ok = false;
    EXPECT_EQ(QLocale::c().toDouble(text, &ok), GetParam().value);
    EXPECT_TRUE(ok);
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberText,
                         ::testing::Values(NumberCase{6900, "6900"}, NumberCase{0.5, "0.5"},
                                           NumberCase{450.25, "450.25"}, NumberCase{7, "7"},
                                           NumberCase{10000000, "10000000"}, NumberCase{36500, "36500"},
                                           NumberCase{0.1, "0.1"}, NumberCase{0.1 + 0.2, "0.30000000000000004"},
                                           NumberCase{1234567.125, "1234567.125"}, NumberCase{0.000001, "0.000001"},
                                           NumberCase{1e-7, "1e-07"}, NumberCase{0, "0"}, NumberCase{-2.5, "-2.5"}));

class RoundTrip : public ::testing::TestWithParam<Settings> {};

TEST_P(RoundTrip, ValuesReadBackAsTheSameSettings)
{
    const Settings& s = GetParam();
    const QMap<QString, QString> values = valuesFromSettings(s);
    EXPECT_EQ(values.keys().join(QLatin1Char(' ')).toStdString(),
              "mqtt/ca_file mqtt/cert_file mqtt/device_id mqtt/discovery_prefix mqtt/insecure_skip_verify "
              "mqtt/key_file mqtt/password_file mqtt/topic_prefix mqtt/url mqtt/username " + std::string(kKeep) + " "
                  + kK + " store/interval_years " + kDays);
    QVector<SettingsProblem> problems;
    const Settings back = settingsFromValues(values, &problems);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(back.sensor.pulsesPerLiter, s.sensor.pulsesPerLiter);
    EXPECT_EQ(back.sensor.keepTotal, s.sensor.keepTotal);
    EXPECT_EQ(back.store.retentionDays, s.store.retentionDays);
    EXPECT_EQ(back.store.intervalYears, s.store.intervalYears);
    EXPECT_TRUE(back.mqtt == s.mqtt);
}

Settings settings(double k, bool keep, double days, double years = 10)
{
    Settings s;
    s.sensor.pulsesPerLiter = k;
    s.sensor.keepTotal = keep;
    s.store.retentionDays = days;
    s.store.intervalYears = years;
    return s;
}

Settings withMqtt()
{
    Settings s;
    s.mqtt = {QStringLiteral("mqtts://[::1]:8884"), QStringLiteral("Line_2"), QStringLiteral("plant/flow"),
              QStringLiteral("meter"), QStringLiteral("/etc/tavelin/mqtt-password"), QStringLiteral("/etc/ca.crt"),
              QStringLiteral("/etc/client.crt"), QStringLiteral("/etc/client.key"), true, QString()};
    return s;
}

INSTANTIATE_TEST_SUITE_P(Settings, RoundTrip,
                         ::testing::Values(Settings{}, withMqtt(), settings(450.25, true, 0.5), settings(1.0 / 3.0, false, 2.0 / 3.0, 0),
                                           settings(10000000, true, 36500), settings(0.0001, false, 0.001),
                                           settings(1e-9, true, 1e-9)));

TEST(DefaultValues, AreWrittenWithoutNeedlessZeros)
{
    const QMap<QString, QString> values = valuesFromSettings(Settings{});
    EXPECT_EQ(values.value(QString::fromLatin1(kK)).toStdString(), "6900");
    EXPECT_EQ(values.value(QString::fromLatin1(kKeep)).toStdString(), "false");
    EXPECT_EQ(values.value(QString::fromLatin1(kDays)).toStdString(), "7");
}

// --- [mqtt] -------------------------------------------------------------------

struct MqttCase {
    const char* name;
    const char* key;   // under [mqtt], or "section/key"
    const char* value;
    const char* used;  // the setting afterwards
    const char* reason; // empty: no problem
};

class MqttValues : public ::testing::TestWithParam<MqttCase> {};

TEST_P(MqttValues, UsesAddressesAndTopicsThatWorkAndReportsTheRest)
{
    const MqttCase& c = GetParam();
    const QString key = QString::fromLatin1(c.key).contains(QLatin1Char('/')) ? QString::fromLatin1(c.key)
                                                                                : QStringLiteral("mqtt/") + c.key;
    QVector<SettingsProblem> problems;
    const Settings s = settingsFromValues({{key, QString::fromUtf8(c.value)}}, &problems);
    const QMap<QString, QString> written = valuesFromSettings(s);
    EXPECT_EQ(written.value(key).toStdString(), c.used);
    ASSERT_EQ(problems.size(), *c.reason ? 1 : 0);
    if (*c.reason) {
        EXPECT_EQ(problems[0].reason.toStdString(), c.reason);
        EXPECT_EQ(problems[0].value.indexOf(QStringLiteral("hunter2")), -1) << "a password is repeated";
    }
}

const char kNotMqtt[] = "not an MQTT address (mqtt://host[:port] or mqtts://host[:port])";
const char kUserInUrl[] = "an address with a user name in it (put the user name in username and the password in "
                          "a file named by password_file)";

INSTANTIATE_TEST_SUITE_P(
    Mqtt, MqttValues,
    ::testing::Values(
        MqttCase{"UrlPlain", "url", "mqtt://broker.lan", "mqtt://broker.lan", ""},
        MqttCase{"UrlTlsWithPortAndBlanks", "url", " mqtts://10.0.0.5:8884 ", "mqtts://10.0.0.5:8884", ""},
        MqttCase{"UrlIpv6", "url", "mqtt://[::1]:1884", "mqtt://[::1]:1884", ""},
        MqttCase{"UrlEmptyIsOff", "url", "", "", ""},
        MqttCase{"UrlOtherScheme", "url", "http://broker.lan", "", kNotMqtt},
        MqttCase{"UrlNoHost", "url", "mqtt://:1883", "", kNotMqtt},
        MqttCase{"UrlPath", "url", "mqtt://broker/x", "", kNotMqtt},
        MqttCase{"UrlBadPort", "url", "mqtt://broker:99999", "", kNotMqtt},
        MqttCase{"UrlHostOnly", "url", "broker.lan", "", kNotMqtt},
        MqttCase{"UrlWithPassword", "url", "mqtt://meter:hunter2@broker", "", kUserInUrl},
        MqttCase{"PasswordFile", "password_file", "/etc/tavelin/mqtt-password", "/etc/tavelin/mqtt-password", ""},
        MqttCase{"PasswordFileThatIsThePassword", "password_file", "hunter2", "",
                 "not an absolute path (name the file that holds the password: the password itself never goes "
                 "in the settings)"},
        MqttCase{"DeviceId", "device_id", "Line_2-a", "Line_2-a", ""},
        MqttCase{"DeviceIdWithSlash", "device_id", "line/2", "", "not made of letters, digits, _ and - alone"},
        MqttCase{"DeviceIdWithWildcard", "device_id", "line+", "", "not made of letters, digits, _ and - alone"},
        MqttCase{"PrefixWithLevels", "topic_prefix", "plant/flow", "plant/flow", ""},
        MqttCase{"PrefixEmpty", "topic_prefix", "", "tavelin", "empty"},
        MqttCase{"PrefixWildcard", "topic_prefix", "plant/#", "tavelin", "not a topic (it holds + or #)"},
        MqttCase{"PrefixLeadingSlash", "topic_prefix", "/plant", "tavelin", "not a topic (it starts or ends with /)"},
        MqttCase{"DiscoveryEmptyIsOff", "discovery_prefix", "", "", ""},
        MqttCase{"DiscoveryWildcard", "discovery_prefix", "ha+", "homeassistant", "not a topic (it holds + or #)"},
        MqttCase{"Insecure", "insecure_skip_verify", "yes", "true", ""},
        MqttCase{"InsecureNotBoolean", "insecure_skip_verify", "maybe", "false",
                 "neither true nor false (true/false, yes/no or 1/0)"},
        MqttCase{"PathsAsWritten", "ca_file", " /etc/ssl/my ca.pem ", "/etc/ssl/my ca.pem", ""}),
    [](const ::testing::TestParamInfo<MqttCase>& info) { return std::string(info.param.name); });

TEST(MqttAddress, PortsDefaultByScheme)
{
    MqttEndpoint endpoint;
    QString reason;
    ASSERT_TRUE(parseMqttUrl(QStringLiteral("MQTTS://Broker.Lan"), &endpoint, &reason));
    EXPECT_TRUE(endpoint.tls);
    EXPECT_EQ(endpointText(endpoint).toStdString(), "broker.lan:8883");
    ASSERT_TRUE(parseMqttUrl(QStringLiteral("mqtt://[::1]"), &endpoint, &reason));
    EXPECT_FALSE(endpoint.tls);
    EXPECT_EQ(endpointText(endpoint).toStdString(), "[::1]:1883");
}

// --- [modbus] -----------------------------------------------------------------

const char kNotListen[] = "not an address to listen on (a literal address and a port, such as 127.0.0.1:1502 or "
                          "[::1]:1502)";

INSTANTIATE_TEST_SUITE_P(
    Modbus, MqttValues,
    ::testing::Values(
        MqttCase{"Loopback", "modbus/listen", " 127.0.0.1:1502 ", "127.0.0.1:1502", ""},
        MqttCase{"Ipv6", "modbus/listen", "[::1]:1502", "[::1]:1502", ""},
        MqttCase{"EmptyIsOff", "modbus/listen", "", "", ""},
        MqttCase{"HostName", "modbus/listen", "localhost:1502", "", kNotListen},
        MqttCase{"NoPort", "modbus/listen", "127.0.0.1", "", kNotListen},
        MqttCase{"PortZero", "modbus/listen", "127.0.0.1:0", "",
                 "not an address to listen on (the port is 1 to 65535)"},
        MqttCase{"UnitIdZero", "modbus/unit_id", "0", "1", "out of range (1 to 255)"},
        MqttCase{"UnitIdHex", "modbus/unit_id", "0x10", "1", "not a whole number"},
        MqttCase{"MaxClients", "modbus/max_clients", " +16 ", "16", ""},
        MqttCase{"MaxClientsHuge", "modbus/max_clients", "99999999999999999999", "8", "out of range (1 to 256)"},
        MqttCase{"Allowed", "modbus/allowed_clients", "10.0.0.5, 192.168.1.0/24", "10.0.0.5, 192.168.1.0/24", ""},
        MqttCase{"AllowedName", "modbus/allowed_clients", "10.0.0.5, scada.lan", "",
                 "a list holding \"scada.lan\", which is neither an address nor a range (such as 192.168.1.20, "
                 "10.0.0.0/8 or fd00::/8)"}),
    [](const ::testing::TestParamInfo<MqttCase>& info) { return std::string(info.param.name); });

TEST(MqttDeviceId, DefaultsToTheHostAndThePortsNameReduced)
{
    struct Row {
        const char* host;
        const char* port; // the device path
        const char* id;
    };
    const Row rows[] = {{"Meter-Host_1", "", "tavelin-meter-host_1"},
                        {"lab.example.com", "", "tavelin-labexamplecom"},
                        {"hÃ¶st", "", "tavelin-hst"},
                        {"", "", "tavelin"},
                        {"...", "", "tavelin"},
                        {"pumphouse", "/dev/ttyUSB0", "tavelin-pumphouse-ttyusb0"},
                        {"pumphouse", "/dev/ttyUSB1", "tavelin-pumphouse-ttyusb1"},
                        {"", "/dev/ttyACM0", "tavelin-ttyacm0"},
                        {"pumphouse", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                         "tavelin-pumphouse-usb-ftdi_ft232r_usb_uart_a50285bi-if00-port0"},
                        {"pumphouse", "/dev/pts/3", "tavelin-pumphouse-3"},
                        {"pumphouse", "ttyS0", "tavelin-pumphouse-ttys0"}};
    for (const Row& row : rows)
        EXPECT_EQ(defaultDeviceId(QString::fromUtf8(row.host), portInstance(QString::fromUtf8(row.port))).toStdString(),
                  row.id)
            << row.host << " " << row.port;
    MqttSettings set;
    set.deviceId = QStringLiteral("mine");
    EXPECT_EQ(effectiveDeviceId(set, QStringLiteral("host"), QStringLiteral("ttyUSB0")).toStdString(), "mine");
}

// --- a password in the url ---------------------------------------------------------

struct ShownUrlCase {
    const char* name;
    const char* url;
    const char* password; // what must never be repeated; empty: none in the url
    const char* shown;
};

class ShownUrl : public ::testing::TestWithParam<ShownUrlCase> {};

TEST_P(ShownUrl, ThePasswordIsMaskedInEveryFormAndTheUrlRefused)
{
    const ShownUrlCase& c = GetParam();
    const QString url = QString::fromUtf8(c.url);
    EXPECT_EQ(urlWithoutPassword(url).toStdString(), c.shown);
    QVector<SettingsProblem> problems;
    settingsFromValues({{QStringLiteral("mqtt/url"), url}}, &problems);
    const bool login = url.contains(QLatin1Char('@'));
    ASSERT_EQ(problems.size(), login ? 1 : 0);
    if (!login)
        return;
    EXPECT_EQ(problems[0].reason.toStdString(), kUserInUrl);
    const QString report = settingsProblemReport(QStringLiteral("t.conf"), problems);
    if (*c.password) {
        EXPECT_FALSE(report.contains(QString::fromUtf8(c.password))) << report.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ShownUrl,
    ::testing::Values(ShownUrlCase{"Plain", "mqtt://u:hunter2@broker", "hunter2", "mqtt://u:***@broker"},
                      ShownUrlCase{"Slash", "mqtt://u:ab/cd@broker:1883", "ab/cd", "mqtt://u:***@broker:1883"},
                      ShownUrlCase{"At", "mqtts://u:hun@ter2@broker", "ter2", "mqtts://u:***@broker"},
                      ShownUrlCase{"Colon", "mqtt://u:hun:ter2@broker", "ter2", "mqtt://u:***@broker"},
                      ShownUrlCase{"PercentEncoded", "mqtt://u:hun%40ter%2F2@broker", "ter%2F2",
                                   "mqtt://u:***@broker"},
                      ShownUrlCase{"Ipv6", "mqtt://u:hunter2@[::1]:1884", "hunter2", "mqtt://u:***@[::1]:1884"},
                      ShownUrlCase{"NoScheme", "u:hunter2@broker", "hunter2", "u:***@broker"},
                      ShownUrlCase{"EmptyPassword", "mqtt://u:@broker", "", "mqtt://u:***@broker"},
                      ShownUrlCase{"UserOnly", "mqtt://meter@broker", "", "mqtt://meter@broker"},
                      ShownUrlCase{"NoLogin", "mqtt://[::1]:1884", "", "mqtt://[::1]:1884"}),
    [](const ::testing::TestParamInfo<ShownUrlCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(ServiceLogging, ModeAndIntervalTakeOnlyTheLoggerDialogsChoices)
{
    struct Row {
        const char* mode;
        const char* interval;
        FileOpenMode expectedMode;
        double expectedInterval;
        int problems;
    };
    const Row rows[] = {{"overwrite", "0.5", FileOpenMode::Overwrite, 0.5, 0},
                        {" Append ", "60", FileOpenMode::Append, 60, 0},
                        {"truncate", "3", FileOpenMode::Append, 1, 2},
                        {"append", "0.25", FileOpenMode::Append, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        QVector<SettingsProblem> problems;
        const Settings s = settingsFromValues({{QStringLiteral("logging/file"), QStringLiteral(" /var/log/f.txt ")},
                                               {QStringLiteral("logging/mode"), QLatin1String(row.mode)},
                                               {QStringLiteral("logging/interval_s"), QLatin1String(row.interval)}},
                                              &problems);
        EXPECT_EQ(s.logging.file, QStringLiteral("/var/log/f.txt"));
        EXPECT_EQ(s.logging.mode, row.expectedMode);
        EXPECT_EQ(s.logging.intervalS, row.expectedInterval);
        EXPECT_EQ(problems.size(), row.problems);
    }
    EXPECT_FALSE(valuesFromSettings(Settings()).contains(QStringLiteral("logging/file")))
        << "the window's dialogs leave the service's keys as written";
}

TEST(ReadAgain, AValueThatCannotBeUsedKeepsTheOneInUseAndTheOthersAreTaken)
{
    Settings inUse;
    inUse.sensor.pulsesPerLiter = 450;
    inUse.logging.intervalS = 5;
    QVector<SettingsProblem> problems;
    const Settings s = settingsKeepingInUse({{QStringLiteral("sensor/pulses_per_liter"), QStringLiteral("abc")},
                                             {QStringLiteral("logging/interval_s"), QStringLiteral("7")},
                                             {QStringLiteral("store/retention_days"), QStringLiteral("3")}},
                                            inUse, &problems);
    EXPECT_EQ(s.sensor.pulsesPerLiter, 450);
    EXPECT_EQ(s.logging.intervalS, 5);
    EXPECT_EQ(s.store.retentionDays, 3);
    ASSERT_EQ(problems.size(), 2);
    EXPECT_EQ(problems[0].defaultValue, QStringLiteral("450"));
    EXPECT_TRUE(settingsProblemReport(QStringLiteral("f.conf"), problems).contains(QStringLiteral("450 is used")));

    // Also where the section is not in the file the settings in use came from.
    inUse.modbus.listen = QStringLiteral("127.0.0.1:1502");
    problems.clear();
    const Settings modbus = settingsKeepingInUse({{QStringLiteral("modbus/listen"), QStringLiteral("scada:502")}},
                                                 inUse, &problems);
    EXPECT_EQ(modbus.modbus.listen, inUse.modbus.listen);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].defaultValue, QStringLiteral("127.0.0.1:1502"));
}

} // namespace

// --- The [alarms] section ----------------------------------------------------

namespace {

std::string optionalText(const std::optional<double>& value)
{
    return value ? settingsNumberText(*value).toStdString() : "-";
}

// "high=2.5 low=- delay=10 deadband=5 none=- leak=-/- batch=- latching=true inFile=false"
std::string described(const AlarmSettings& a)
{
    return "high=" + optionalText(a.highFlowLMin) + " low=" + optionalText(a.lowFlowLMin)
           + " delay=" + settingsNumberText(a.flowDelayS).toStdString()
           + " deadband=" + settingsNumberText(a.deadbandPercent).toStdString() + " none=" + optionalText(a.noReadingS)
           + " leak=" + optionalText(a.leakFlowLMin) + "/" + optionalText(a.leakMinutes)
           + " batch=" + optionalText(a.batchLiters) + " latching=" + (a.latching ? "true" : "false")
           + " inFile=" + (a.inFile ? "true" : "false");
}

const char kHigh[] = "alarms/high_flow_l_min";
const char kLow[] = "alarms/low_flow_l_min";
const char kDelay[] = "alarms/flow_delay_s";
const char kDeadband[] = "alarms/deadband_percent";
const char kNone[] = "alarms/no_reading_s";
const char kLeak[] = "alarms/leak_flow_l_min";
const char kLeakMinutes[] = "alarms/leak_minutes";
const char kBatch[] = "alarms/batch_liters";
const char kLatching[] = "alarms/latching";

struct AlarmValuesCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> values;
    const char* alarms; // described()
    std::vector<ExpectedProblem> problems;
};

class AlarmValues : public ::testing::TestWithParam<AlarmValuesCase> {};

TEST_P(AlarmValues, EmptyIsOffEveryValueADecimalTheRestReported)
{
    const AlarmValuesCase& c = GetParam();
    QMap<QString, QString> values;
    for (const auto& [key, value] : c.values)
        values.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    QVector<SettingsProblem> problems;
    EXPECT_EQ(described(settingsFromValues(values, &problems).alarms), c.alarms);
    ASSERT_EQ(problems.size(), int(c.problems.size()));
    for (int i = 0; i < problems.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(problems[i].key.toStdString(), c.problems[i].key);
        EXPECT_EQ(problems[i].defaultValue.toStdString(), c.problems[i].defaultValue);
        EXPECT_EQ(problems[i].reason.toStdString(), c.problems[i].reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Alarms, AlarmValues,
    ::testing::Values(
        AlarmValuesCase{"NoSectionEveryRuleOff", {{kK, "7000"}},
                        "high=- low=- delay=10 deadband=5 none=- leak=-/- batch=- latching=true inFile=false", {}},
        AlarmValuesCase{"DecimalsEverywhereABlankIsOff",
                        {{kHigh, "2.5"}, {kLow, " 0.25 "}, {kDelay, "0"}, {kDeadband, "0"}, {kNone, "2.5"},
                         {kBatch, "\t"}, {kLeak, "0"}, {kLeakMinutes, "0.1"}, {kLatching, "no"}},
                        "high=2.5 low=0.25 delay=0 deadband=0 none=2.5 leak=0/0.1 batch=- latching=false "
                        "inFile=true",
                        {}},
        AlarmValuesCase{"UnusableValuesKeepTheirDefault",
                        {{kHigh, "abc"}, {kLow, "0"}, {kDelay, "-1"}, {kDeadband, "60"}, {kLeak, "-0.5"},
                         {kLeakMinutes, "20000"}, {kLatching, ""}},
                        "high=- low=- delay=10 deadband=5 none=- leak=-/- batch=- latching=true inFile=true",
                        {{kHigh, "abc", "off", kNotANumber},
                         {kLow, "0", "off", "out of range (greater than 0, up to 1000000)"},
                         {kLeak, "-0.5", "off", "out of range (0 or more, up to 1000000)"},
                         {kLeakMinutes, "20000", "off", "out of range (greater than 0, up to 10080)"},
                         {kDelay, "-1", "10", "out of range (0 or more, up to 86400)"},
                         {kDeadband, "60", "5", "out of range (0 or more, up to 50)"},
                         {kLatching, "", "true", kEmpty}}}),
    [](const ::testing::TestParamInfo<AlarmValuesCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct RecordedChangeRow {
    const char* name;
    std::function<void(Settings&)> change;
    QStringList changes; // "key: old -> new"
};

// What the event log records of a change of settings: each key that changed,
// with its old and new value as the file writes them, never a password.
TEST(RecordedSettings, EachChangedKeyWithItsValuesAndNeverAPassword)
{
    const RecordedChangeRow rows[] = {
        {"nothing", [](Settings&) {}, {}},
        {"the K-factor", [](Settings& s) { s.sensor.pulsesPerLiter = 7012.5; },
         {"sensor/pulses_per_liter: 6900 -> 7012.5"}},
        {"an alarm's section coming with its defaults is no change", [](Settings& s) { s.alarms.inFile = true; }, {}},
        {"a rule switched on", [](Settings& s) { s.alarms.highFlowLMin = 12.0; }, {"alarms/high_flow_l_min:  -> 12"}},
        {"the service's log file and mode",
         [](Settings& s) {
             s.logging.file = QStringLiteral("/var/log/flow.txt");
             s.logging.mode = FileOpenMode::Overwrite;
         },
         {"logging/file:  -> /var/log/flow.txt", "logging/mode: append -> overwrite"}},
        {"a password in the broker's address is starred",
         [](Settings& s) { s.mqtt.url = QStringLiteral("mqtt://op:secret@broker:1883"); },
         {"mqtt/url:  -> mqtt://op:***@broker:1883"}},
        {"the password file's path, not what it holds",
         [](Settings& s) { s.mqtt.passwordFile = QStringLiteral("/etc/tavelin/mqtt.pass"); },
         {"mqtt/password_file:  -> /etc/tavelin/mqtt.pass"}},
    };
    for (const RecordedChangeRow& row : rows) {
        SCOPED_TRACE(row.name);
        Settings after;
        row.change(after);
        QStringList found;
        const auto changes = settingChangesBetween(recordedSettingValues(Settings()), recordedSettingValues(after));
        for (const SettingChange& change : changes)
            found.append(QStringLiteral("%1: %2 -> %3").arg(change.key, change.oldValue, change.newValue));
        EXPECT_EQ(found, row.changes);
        EXPECT_EQ(recordedSettingsFrom(recordedSettingsText(recordedSettingValues(after))),
                  recordedSettingValues(after)) << "kept between runs as it was";
    }
    for (const QString& key : recordedSettingValues(Settings()).keys())
        EXPECT_TRUE(!key.contains("password") || key == QLatin1String(settings_key::mqttPasswordFile)) << key.toStdString();
    EXPECT_TRUE(recordedSettingsFrom(QStringLiteral("not a record")).isEmpty());
}

} // namespace
