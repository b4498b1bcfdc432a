// Saving the main settings to a settings file and loading them back through the page's buttons.
#include "EditorHarness.h"

#include <QFile>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// The file is opened without text translation, so the CR LF line ends are compared as they stand.
// A file that cannot be opened reads as empty.
QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// As QVERIFY returns only from the function it stands in, a failure here is recorded but does not
// stop the calling test.
void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The exact bytes a save of untouched settings must give, so key order, the letters of each key
// and the CR LF ends all count. The DAC fields have no key here, which is why a load has nothing
// to set them from.
const QByteArray kDefaultsFile = "[MAIN_SETTINGS]\r\nClockStartMode=0\r\nArpEndNotes=0\r\n"
                                 "ArpGateTime=1\r\nArpDownMode=0\r\nSequenceTie=1\r\n"
                                 "SequenceStopMode=0\r\nMidiChannel=1\r\nMidiClockRate=0\r\n"
                                 "MidiDelay=10\r\nMidiNotePrioity=0\r\n";

const BoxRequest kOverwrite{"File already exists. Overwrite?", "Confirm Overwrite",
                            QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel};

} // namespace

// Each test clicks the page's save or load button with the file name queued beforehand, then
// compares the file's bytes or the form's DeviceSettings. Tests that queue no name rely on the
// dialogs answering Cancel.
class SettingsFileButtonsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveWritesANewFileWithoutAsking() {
        EditorHarness editor;
        const QString path = editor.form().workingFolders().SettingsFolder + "/new.ini";
        editor.dialogs.fileChoices = {path};
        QTest::mouseClick(editor.ui().btnSaveSettings, Qt::LeftButton);
        QCOMPARE(editor.dialogs.fileRequests.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.fileRequests[0].setup.title,
                 QStringLiteral("Save Halvorn Settings"));
        QCOMPARE(editor.dialogs.fileRequests[0].offeredName,
                 QStringLiteral("MyHalvornSettings.ini"));
        QCOMPARE(Content(path), kDefaultsFile);
        QVERIFY(editor.dialogs.boxes.empty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void cancelledDialogsDoNothing() {
        EditorHarness editor;
        // A delay other than the default of 10, so that a load which fell back to the defaults
        // after Cancel would be noticed.
        editor.form().deviceSettings().MidiDelay = 50;
        QTest::mouseClick(editor.ui().btnSaveSettings, Qt::LeftButton);
        QTest::mouseClick(editor.ui().btnLoadSettings, Qt::LeftButton);
        QCOMPARE(editor.dialogs.fileRequests.size(), std::size_t{2});
        QCOMPARE(editor.form().deviceSettings().MidiDelay, std::uint8_t{50});
        QVERIFY(editor.dialogs.boxes.empty());
    }

    // The button travels through the table as an int and is cast back before it is queued.
    void existingFileIsOverwrittenOnlyAfterOk_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("OK") << int(QMessageBox::Ok) << true;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false;
    }

    void existingFileIsOverwrittenOnlyAfterOk() {
        QFETCH(int, answer);
        QFETCH(bool, written);
        EditorHarness editor;
        const QString path = editor.form().workingFolders().SettingsFolder + "/old.ini";
        const QByteArray old = "[OTHER]\r\nKeep=1\r\n";
        Write(path, old);
        editor.dialogs.fileChoices = {path};
        editor.dialogs.answers = {QMessageBox::StandardButton(answer)};
        QTest::mouseClick(editor.ui().btnSaveSettings, Qt::LeftButton);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, kOverwrite);
        // OK does not empty the file: the foreign section stays in front and the new section is
        // added behind it. Cancel leaves the old bytes alone.
        QCOMPARE(Content(path), written ? old + kDefaultsFile : old);
    }

    // The parent folder does not exist, so the file does not either and no overwrite question
    // comes first. The one box is the critical error box titled Quorvane, shown after the busy
    // cursor has been taken down.
    void unwritableFileShowsTheStandardErrorBox() {
        EditorHarness editor;
        const QString path = editor.documents.path() + "/missing/settings.ini";
        editor.dialogs.fileChoices = {path};
        QTest::mouseClick(editor.ui().btnSaveSettings, Qt::LeftButton);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, (BoxRequest{"Unable to write to " + path + ".",
                                                          "Quorvane", QMessageBox::Critical}));
        QVERIFY(!editor.dialogs.boxes[0].busyCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Values are cut to one byte: 261 - 256 gives channel 5 and 300 - 256 gives delay 44. The
    // section is found despite its lower case. ArpGateTime=x and MidiClockRate=16 must both end at
    // the defaults, as do the keys left out. PitchbendDac and Manual2Dac are set beforehand and
    // must survive the load.
    void loadReadsTheFileAndKeepsTheDacFields() {
        EditorHarness editor;
        // A reference to the form's own settings, so the comparison after the click sees what the
        // load stored.
        DeviceSettings& settings = editor.form().deviceSettings();
        settings.PitchbendDac = 4;
        settings.Manual2Dac = 1;
        const QString path = editor.documents.path() + "/hand-made.ini";
        Write(path, "[main_settings]\r\nMidiChannel=261\r\nMidiDelay=300\r\nArpGateTime=x\r\n"
                    "SequenceTie=0\r\nMidiClockRate=16\r\nMidiNotePrioity=3\r\n");
        editor.dialogs.fileChoices = {path};
        QTest::mouseClick(editor.ui().btnLoadSettings, Qt::LeftButton);

        const DeviceSettings expected{.MidiChannel = 5,
                                      .MidiDelay = 44,
                                      .SequenceTie = 0,
                                      .NotePriority = 3,
                                      .PitchbendDac = 4,
                                      .Manual2Dac = 1};
        QCOMPARE(settings, expected);
        QCOMPARE(editor.ui().edMidiChannel->text(), QStringLiteral("5"));
        QCOMPARE(editor.ui().tbarMidiDelay->value(), 44);
        QVERIFY(editor.ui().rbSeqTieDisabled->isChecked());
        QVERIFY(editor.ui().rbPriorityOrig->isChecked());
        QVERIFY(editor.dialogs.boxes.empty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void aNameThatDoesNotExistLoadsTheDefaults() {
        EditorHarness editor;
        DeviceSettings& settings = editor.form().deviceSettings();
        // The values are given by position and follow the member order of DeviceSettings. They
        // start with channel 9 and delay 99, far from the defaults of 1 and 10, so a load that did
        // nothing would fail the comparison.
        settings = DeviceSettings{9, 99, 0, 1, 1, 0, 1, 1, 7, 3, 1, 2, 0, 3, 0};
        editor.dialogs.fileChoices = {editor.documents.path() + "/nothing-here.ini"};
        QTest::mouseClick(editor.ui().btnLoadSettings, Qt::LeftButton);
        QCOMPARE(settings, DeviceSettings{});
        QCOMPARE(editor.ui().edMidiChannel->text(), QStringLiteral("1"));
    }
};

QUORVANE_FORMS_TEST_MAIN(SettingsFileButtonsTest)
#include "SettingsFileButtonsTest.moc"
