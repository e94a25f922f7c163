// The Settings dialog on a real settings file: OK with good values saves them
// and accepts; a field that cannot be used, or a save that fails, is named
// under the fields and the dialog stays open with the file unchanged; Cancel
// saves nothing.
#include "platform/qt/settings_file.h"
#include "ui/settings/settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using namespace tavelin;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

struct DialogBench {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("tavelin/tavelin.conf"));
    SettingsFile file{path};
    Settings current;
    std::unique_ptr<SettingsDialog> dialog;

    DialogBench()
    {
        current.sensor.pulsesPerLiter = 5000;
        current.store.retentionDays = 0.5;
    }
    SettingsDialog& open()
    {
        dialog = std::make_unique<SettingsDialog>(file, current, nullptr);
        dialog->show();
        return *dialog;
    }
    template <typename T>
    T* child(const char* name) const
    {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* pulsesPerLiter() const { return child<QLineEdit>("pulsesPerLiter"); }
    QCheckBox* keepTotal() const { return child<QCheckBox>("keepTotal"); }
    QLineEdit* retentionDays() const { return child<QLineEdit>("retentionDays"); }
    QLabel* problem() const { return child<QLabel>("problem"); }
    QPushButton* button(QDialogButtonBox::StandardButton which) const
    {
        return dialog->findChild<QDialogButtonBox*>()->button(which);
    }
    static void type(QLineEdit* field, const char* text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QString::fromUtf8(text));
    }
};

TEST(SettingsDialog, ShowsTheCurrentSettingsOnTheSensorPage)
{
    DialogBench b;
    b.current.sensor.keepTotal = true;
    SettingsDialog& d = b.open();
    EXPECT_EQ(d.windowTitle().toStdString(), "Settings");
    auto* tabs = d.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Sensor");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Alarms");
    EXPECT_EQ(tabs->tabText(2).toStdString(), "MQTT");
    EXPECT_EQ(tabs->tabText(3).toStdString(), "Modbus");
    EXPECT_EQ(b.pulsesPerLiter()->text().toStdString(), "5000");
    EXPECT_TRUE(b.keepTotal()->isChecked());
    EXPECT_EQ(b.keepTotal()->text().toStdString(), "Keep the total across restarts");
    EXPECT_EQ(b.retentionDays()->text().toStdString(), "0.5");
    EXPECT_FALSE(b.problem()->isVisible());
    // The labels beside the fields.
    QStringList labels;
    for (QLabel* label : tabs->widget(0)->findChildren<QLabel*>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Pulses per liter")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Keep readings for (days)")));
}

struct DialogCase {
    const char* name;
    const char* pulsesPerLiter;
    bool keepTotal;
    const char* retentionDays;
    QDialogButtonBox::StandardButton button;
    enum Existing { NoFile, OldFile, FolderAtPath } existing;
    bool accepted;
    const char* problem;  // the sentence under the fields; {file} stands for the file's path
    const char* written;  // the file afterwards; nullptr: as it was
};

// What a save writes for MQTT left off.
#define DEFAULT_MQTT_SECTION \
    "[mqtt]\nca_file=\ncert_file=\ndevice_id=\ndiscovery_prefix=homeassistant\ninsecure_skip_verify=false\n" \
    "key_file=\npassword_file=\ntopic_prefix=tavelin\nurl=\nusername=\n\n"

const char kOldFile[] = "[historian]\nurl=http://x\n\n[sensor]\npulses_per_liter=5000\n";

class DialogRows : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogRows, OkSavesGoodValuesOtherwiseTheDialogSaysWhyAndStays)
{
    const DialogCase& c = GetParam();
    DialogBench b;
    if (c.existing == DialogCase::OldFile) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(b.path).absolutePath()));
        QFile f(b.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kOldFile);
    } else if (c.existing == DialogCase::FolderAtPath) {
        ASSERT_TRUE(QDir().mkpath(b.path));
    }
    const QByteArray before = contentsOf(b.path);

    SettingsDialog& d = b.open();
    bool acceptedSignal = false;
    QObject::connect(&d, &QDialog::accepted, [&] { acceptedSignal = true; });
    DialogBench::type(b.pulsesPerLiter(), c.pulsesPerLiter);
    if (b.keepTotal()->isChecked() != c.keepTotal)
        QTest::mouseClick(b.keepTotal(), Qt::LeftButton, {}, QPoint(4, b.keepTotal()->height() / 2));
    ASSERT_EQ(b.keepTotal()->isChecked(), c.keepTotal);
    DialogBench::type(b.retentionDays(), c.retentionDays);
    QTest::mouseClick(b.button(c.button), Qt::LeftButton);

    EXPECT_EQ(acceptedSignal, c.accepted);
    EXPECT_EQ(d.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
    const bool staysOpen = c.button == QDialogButtonBox::Ok && !c.accepted;
    EXPECT_EQ(d.isVisible(), staysOpen);
    const std::string expectedProblem = [&] {
        std::string text = c.problem;
        const std::string file = b.path.toStdString();
        for (auto at = text.find("{file}"); at != std::string::npos; at = text.find("{file}"))
            text.replace(at, 6, file);
        return text;
    }();
    EXPECT_EQ(b.problem()->text().toStdString(), expectedProblem);
    EXPECT_EQ(b.problem()->isVisible(), staysOpen);
    EXPECT_EQ(contentsOf(b.path).toStdString(), c.written ? c.written : before.toStdString());

    if (c.accepted) {
        const Settings saved = d.settings();
        EXPECT_EQ(SettingsFile(b.path).load().settings.sensor.pulsesPerLiter, saved.sensor.pulsesPerLiter);
        EXPECT_EQ(saved.sensor.keepTotal, c.keepTotal);
    } else {
        EXPECT_EQ(d.settings().sensor.pulsesPerLiter, 5000); // still the ones it was given
        EXPECT_EQ(d.settings().store.retentionDays, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DialogRows,
    ::testing::Values(
        DialogCase{"OkGoodValuesWritesTheFile", "450.25", true, "2", QDialogButtonBox::Ok, DialogCase::NoFile, true, "",
                   DEFAULT_MQTT_SECTION "[sensor]\nkeep_total=true\npulses_per_liter=450.25\n\n[store]\ninterval_years=10\nretention_days=2\n"},
        DialogCase{"OkWritesWhatChangedAndKeepsOtherKeys", " 7000 ", false, "0.25", QDialogButtonBox::Ok,
                   DialogCase::OldFile, true, "",
                   "[historian]\nurl=http://x\n\n[sensor]\npulses_per_liter=7000\n\n[store]\nretention_days=0.25\n"},
        DialogCase{"OkBadKStays", "abc", true, "2", QDialogButtonBox::Ok, DialogCase::OldFile, false,
                   "Pulses per liter: \"abc\" is not a number.", nullptr},
        DialogCase{"OkEmptyKStays", "", false, "2", QDialogButtonBox::Ok, DialogCase::NoFile, false,
                   "Pulses per liter is empty.", nullptr},
        DialogCase{"OkZeroDaysStays", "6900", false, "0", QDialogButtonBox::Ok, DialogCase::OldFile, false,
                   "Keep readings for (days): \"0\" is out of range (greater than 0, up to 36500).", nullptr},
        DialogCase{"OkBothBadNamesBoth", "-5", false, "1e400", QDialogButtonBox::Ok, DialogCase::NoFile, false,
                   "Pulses per liter: \"-5\" is out of range (greater than 0, up to 10000000).\n"
                   "Keep readings for (days): \"1e400\" is out of range (greater than 0, up to 36500).",
                   nullptr},
        DialogCase{"OkWriteFailureShownAndStays", "6900", false, "7", QDialogButtonBox::Ok, DialogCase::FolderAtPath,
                   false, "The settings cannot be saved to {file}: it is a folder. The file is unchanged.", nullptr},
        DialogCase{"CancelWritesNothing", "450.25", true, "2", QDialogButtonBox::Cancel, DialogCase::OldFile, false, "",
                   nullptr},
        DialogCase{"CancelWithBadValueWritesNothing", "abc", false, "2", QDialogButtonBox::Cancel, DialogCase::NoFile,
                   false, "", nullptr}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// The Alarms page: a threshold typed there is saved with the section; one
// that cannot be used is named and its page shown; a rule cleared in a file
// that has the section is cleared in the file.
struct AlarmsCase {
    const char* name;
    const char* field; // the editor's name, the key without its section
    const char* text;
    bool highFlowInFile; // the settings come from a file with high_flow_l_min=2
    const char* problem;
    const char* section; // the file's [alarms] section afterwards; nullptr: not saved
};

class AlarmsPageRows : public ::testing::TestWithParam<AlarmsCase> {};

TEST_P(AlarmsPageRows, OkSavesTheSectionOrNamesTheField)
{
    const AlarmsCase& c = GetParam();
    DialogBench b;
    if (c.highFlowInFile) {
        b.current.alarms.highFlowLMin = 2.0;
        b.current.alarms.inFile = true;
    }
    SettingsDialog& d = b.open();
    auto* field = b.child<QLineEdit>(c.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(b.child<QLineEdit>("high_flow_l_min")->text().toStdString(), c.highFlowInFile ? "2" : "");
    DialogBench::type(field, c.text);
    QTest::mouseClick(b.button(QDialogButtonBox::Ok), Qt::LeftButton);

    EXPECT_EQ(b.problem()->text().toStdString(), c.problem);
    if (!c.section) {
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.findChild<QTabWidget*>()->currentWidget()->objectName().toStdString(), "alarmsPage");
        EXPECT_FALSE(QFileInfo::exists(b.path));
        return;
    }
    EXPECT_FALSE(d.isVisible());
    const QByteArray written = contentsOf(b.path);
    const int at = written.indexOf("[alarms]");
    EXPECT_EQ(written.mid(at, written.indexOf("\n\n", at) - at + 1).toStdString(), c.section);
    EXPECT_TRUE(d.settings().alarms.inFile) << "the section is in the file now: a later save writes it";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AlarmsPageRows,
    ::testing::Values(
        AlarmsCase{"ThresholdSavedWithTheSection", "high_flow_l_min", "2.5", false, "",
                   "[alarms]\nbatch_liters=\ndeadband_percent=5\nflow_delay_s=10\nhigh_flow_l_min=2.5\n"
                   "latching=true\nleak_flow_l_min=\nleak_minutes=\nlow_flow_l_min=\nno_reading_s=\n"},
        AlarmsCase{"ClearedRuleClearedInTheFile", "high_flow_l_min", "", true, "",
                   "[alarms]\nbatch_liters=\ndeadband_percent=5\nflow_delay_s=10\nhigh_flow_l_min=\n"
                   "latching=true\nleak_flow_l_min=\nleak_minutes=\nlow_flow_l_min=\nno_reading_s=\n"},
        AlarmsCase{"BadValueNamesItsField", "leak_minutes", "-1", false,
                   "Possible leak: without a pause for (min): \"-1\" is out of range (greater than 0, up to 10080).",
                   nullptr}),
    [](const ::testing::TestParamInfo<AlarmsCase>& info) { return std::string(info.param.name); });

TEST(SettingsDialog, OkAfterCorrectingABadValueSaves)
{
    DialogBench b;
    SettingsDialog& d = b.open();
    DialogBench::type(b.pulsesPerLiter(), "abc");
    QTest::mouseClick(b.button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(d.isVisible());
    DialogBench::type(b.pulsesPerLiter(), "6900");
    QTest::mouseClick(b.button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.settings().sensor.pulsesPerLiter, 6900);
    EXPECT_EQ(SettingsFile(b.path).load().settings.store.retentionDays, 0.5);
}

// The MQTT and Modbus pages: their fields go to [mqtt] and [modbus], a field
// that cannot be used is named on its own page (never repeating a password),
// and without a broker or an address the status lines say each is off.
struct NetworkPageCase {
    const char* name;
    const char* field;
    const char* typed;
    bool accepted;
    const char* problem;
    const char* key;   // in the file: what it holds afterwards
    const char* saved;
};

class NetworkPages : public ::testing::TestWithParam<NetworkPageCase> {};

TEST_P(NetworkPages, FieldsAreCheckedAndSavedInTheirSection)
{
    const NetworkPageCase& c = GetParam();
    DialogBench b;
    SettingsDialog& d = b.open();
    EXPECT_EQ(b.child<QLabel>("mqttStatus")->text().toStdString(), "MQTT is off: no broker url is set.");
    EXPECT_EQ(b.child<QLabel>("modbusStatus")->text().toStdString(), "Modbus is off: no address to listen on is set.");
    DialogBench::type(b.child<QLineEdit>(c.field), c.typed);
    QTest::mouseClick(b.button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(b.problem()->text().toStdString(), c.problem);
    if (!c.accepted)
        EXPECT_EQ(d.findChild<QTabWidget*>()->currentWidget(), b.child<QLineEdit>(c.field)->parentWidget());
    EXPECT_EQ(valuesFromSettings(SettingsFile(b.path).load().settings).value(QLatin1String(c.key)).toStdString(),
              c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NetworkPages,
    ::testing::Values(
        NetworkPageCase{"Url", "mqttUrl", " mqtts://broker.lan ", true, "", "mqtt/url", "mqtts://broker.lan"},
        NetworkPageCase{"BadUrl", "mqttUrl", "http://broker", false,
                        "Broker (mqtt:// or mqtts://): \"http://broker\" is not an MQTT address (mqtt://host[:port] "
                        "or mqtts://host[:port]).",
                        "mqtt/url", ""},
        NetworkPageCase{"PasswordInUrl", "mqttUrl", "mqtt://u:hunter2@broker", false,
                        "Broker (mqtt:// or mqtts://): \"mqtt://u:***@broker\" is an address with a user name in it "
                        "(put the user name in username and the password in a file named by password_file).",
                        "mqtt/url", ""},
        NetworkPageCase{"BadPrefix", "mqttTopicPrefix", "a/#", false,
                        "Topic prefix: \"a/#\" is not a topic (it holds + or #).", "mqtt/url", ""},
        NetworkPageCase{"Listen", "modbusListen", "127.0.0.1:1502", true, "", "modbus/listen", "127.0.0.1:1502"},
        NetworkPageCase{"HostName", "modbusListen", "plc-gateway:502", false,
                        "Listen on (address:port): \"plc-gateway:502\" is not an address to listen on (a literal "
                        "address and a port, such as 127.0.0.1:1502 or [::1]:1502).",
                        "modbus/listen", ""},
        NetworkPageCase{"UnitId", "modbusUnitId", "300", false, "Unit id: \"300\" is out of range (1 to 255).",
                        "modbus/unit_id", ""}),
    [](const ::testing::TestParamInfo<NetworkPageCase>& info) { return std::string(info.param.name); });

} // namespace
