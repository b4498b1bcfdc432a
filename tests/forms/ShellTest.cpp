// The main window as a whole: its frame, pages, menus and status bar, the working folders, the
// file dialogs, closing, and the error box of the event loop.
#include "EditorHarness.h"
#include "ErrorBox.h"
#include "PageControl.h"
#include "WorkingFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <stdexcept>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// An object whose handler of one event fails the way a handler's unexpected error does.
class FailingHandler : public QObject {
public:
    // The callable is run for each QEvent::User the object receives, and is expected to throw.
    explicit FailingHandler(std::function<void()> failure) : failure_(std::move(failure)) {}

    // Hands it the event that fails, through the application's delivery.
    void fail() {
        // The event can live on the stack because sendEvent delivers it before returning and does
        // not take ownership. It passes through the application's notify(), which a direct call of
        // event() would bypass.
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(this, &event);
    }

protected:
    // When the failure throws, the return below is not reached and the exception travels on to the
    // code that delivered the event. Other kinds of event get QObject's usual handling.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            failure_();
        }
        return QObject::event(event);
    }

private:
    std::function<void()> failure_;
};

// Separators become "-", so one list comparison covers the captions, their order and the places of
// the separators.
QStringList MenuCaptions(QMenu* menu) {
    QStringList captions;
    for (QAction* action : menu->actions()) {
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return captions;
}

// The page's default button; none on a page without one.
QPushButton* DefaultButtonOn(QWidget* page) {
    // The search takes in nested widgets too and stops at the first default button. Disabled
    // buttons count as well, so a caller can get one that does not react to Enter.
    for (auto* button : page->findChildren<QPushButton*>()) {
        if (button->isDefault()) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// Most tests look at one side of a freshly built editor, through its form, its generated ui and
// the recorded dialogs. Others call the helpers behind it directly: PrepareWorkingFolders,
// StandardErrorBox and the application's handling of exceptions.
class ShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowFrameAndPages() {
        EditorHarness editor;
        TForm1& form = editor.form();
        QCOMPARE(form.windowTitle(), QStringLiteral("Dravik Quorvane+MIDI"));
        form.show();
        // The sizes are read only after the window is on screen, since the layout of the menu bar,
        // pages and status bar may not have been settled before.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.width(), 805);
        // The menu bar is not part of the 578 pixels: they cover the central widget and the status
        // bar, and the next check puts the central widget directly below the menu.
        QCOMPARE(form.centralWidget()->height() + form.statusBar()->height(), 578);
        QCOMPARE(form.centralWidget()->y(), form.menuBar()->height());
        // Equal limits mean that the user cannot resize the window, which fits the missing
        // maximize button.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(form.font().pointSize(), 8);
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));

        QCOMPARE(editor.ui().PageControl1->geometry(), QRect(8, 8, 789, 545));
        QCOMPARE(editor.ui().PageControl1->currentWidget(), editor.ui().TabMain);
        const QStringList tabs{"Main Settings", "Sequencer", "CV/DAC - Beta", "Firmware"};
        // The lists run in parallel: the page at index i must have both the caption tabs[i] and
        // the object name pages[i]. A new page needs an entry in both.
        const QStringList pages{"TabMain", "TabSequence", "TabCV", "TabFirmware"};
        for (int i = 0; i < tabs.size(); ++i) {
            QCOMPARE(editor.ui().PageControl1->tabText(i), tabs[i]);
            QCOMPARE(editor.ui().PageControl1->widget(i)->objectName(), pages[i]);
            QCOMPARE(editor.ui().PageControl1->tabBar()->tabRect(i).width(), 180);
        }
    }

    void statusBarPanelsStartEmpty() {
        EditorHarness editor;
        QStatusBar* bar = editor.form().statusBar();
        QCOMPARE(bar->objectName(), QStringLiteral("StatusBar1"));
        QCOMPARE(bar->height(), 19);
        const int widths[] = {300, 300, 50};
        for (int i = 0; i < 3; ++i) {
            // The panels are found by object name, StatusPanel0 to StatusPanel2. The same index is
            // passed to the form's statusPanel, which gives the text.
            auto* panel = bar->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i));
            QVERIFY(panel != nullptr);
            QCOMPARE(panel->width(), widths[i]);
            QCOMPARE(editor.form().statusPanel(i), QString());
        }
    }

    void menusHaveTheirCaptionsAndIcons() {
        EditorHarness editor;
        Ui::TForm1& ui = editor.ui();
        QCOMPARE(ui.MIDI1->title(), QStringLiteral("  MIDI  "));
        QCOMPARE(ui.Help1->title(), QStringLiteral("  Help  "));
        QCOMPARE(MenuCaptions(ui.MIDI1), (QStringList{"MIDI Interface (select/open)", "Exit"}));
        // The Help list ends in "-", so a separator with no entry below it is part of the expected
        // menu.
        QCOMPARE(MenuCaptions(ui.Help1),
                 (QStringList{"About", "User Manual", "-", "Installation Manual",
                              "CV/DAC Installation", "-"}));
        QVERIFY(!ui.mnuMIDIInterface->icon().pixmap(16, 16).isNull());
        QVERIFY(!ui.mnuExit->icon().pixmap(16, 16).isNull());
    }

    // Every picture of the artwork loads under its name, whether the build keeps it as SVG or
    // rendered it to PNG; the window's icon and its background are drawn with them.
    void artworkLoadsAndIsDrawn() {
        EditorHarness editor;
        // The artwork's names carry no suffix; Qt's own resources all have one.
        QStringList names;
        // Walks the whole resource tree, which also holds Qt's own files; the suffix test below
        // picks out the artwork. A picture added under a name with a suffix would not be checked
        // here.
        for (QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString name = it.next();
            if (QFileInfo(name).suffix().isEmpty()) {
                names << name;
            }
        }
        // Guards against an empty list, with which the loop would pass without testing a picture.
        QVERIFY(names.contains(QStringLiteral(":/background")));
        for (const QString& name : names) {
            // Each name is loaded both as an image and as an icon, since the two go through
            // different Qt classes. The name is printed on failure to show which picture it was.
            QVERIFY2(!QImage(name).isNull(), qPrintable(name));
            QVERIFY2(!QIcon(name).pixmap(16, 16).isNull(), qPrintable(name));
        }

        QVERIFY(!editor.form().windowIcon().pixmap(32, 32).isNull());
        editor.form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor.form()));
        // The top of the background's pale blue sky shows beside the pages.
        const QRgb sky = editor.form().centralWidget()->grab().toImage().pixel(2, 2);
        // Pale blue means more blue than red with red still above 200, so the check allows for
        // small differences in rendering. On failure the pixel is printed in hex.
        QVERIFY2(qBlue(sky) > qRed(sky) && qRed(sky) > 200, qPrintable(QString::number(sky, 16)));
    }

    // Building the editor is enough to create the folders. They are nested, Documents, then
    // Pellwick/Quorvane, then one folder each for settings, sequences and firmware, and only the
    // three innermost are checked on disc because they need the others.
    void firstStartCreatesTheWorkingFolders() {
        EditorHarness editor;
        const QString documents = editor.documents.path();
        const QString product = documents + "/Pellwick/Quorvane";
        const WorkingFolders expected{documents, product, product + "/Settings",
                                      product + "/Sequence", product + "/Firmware"};
        QCOMPARE(editor.form().workingFolders(), expected);
        for (const QString& folder :
             {expected.SettingsFolder, expected.SequenceFolder, expected.FirmwareFolder}) {
            QVERIFY(QFileInfo(folder).isDir());
        }
        // A second start finds them and yields the same paths.
        QCOMPARE(PrepareWorkingFolders(documents), expected);
    }

    void folderFailuresAreSilent() {
        QTemporaryDir documents;
        // A plain file takes the name of the first folder to be made, so nothing can be created
        // below it. The paths are returned all the same, and a caller must not conclude from a
        // filled path that the folder exists. An empty documents path gives empty paths
        // throughout.
        QFile blocker(documents.path() + "/Pellwick");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const WorkingFolders folders = PrepareWorkingFolders(documents.path());
        QCOMPARE(folders.SettingsFolder, documents.path() + "/Pellwick/Quorvane/Settings");
        QVERIFY(!QFileInfo(folders.SettingsFolder).exists());
        QCOMPARE(PrepareWorkingFolders(QString()), WorkingFolders{});
    }

    void fileDialogsCarryTheirParameters() {
        EditorHarness editor;
        TForm1& form = editor.form();
        const WorkingFolders& folders = form.workingFolders();
        struct Expected {
            FileDialog* dialog;
            FileDialogKind kind;
            QString title;
            QString secondFilter;
            QString defaultName;
            QString extension;
            QString folder;
        };
        // Each row follows the member order of Expected. The dialogs for saving a sequence and for
        // opening firmware have no default name, and the one for saving settings calls its second
        // filter plain "All Files".
        const Expected table[] = {
            {&form.OpenSettingsDialog, FileDialogKind::Open, "Open Halvorn Settings",
             "All Files (*.*)", "MyHalvornSettings.ini", ".ini", folders.SettingsFolder},
            {&form.SaveSettingsDialog, FileDialogKind::Save, "Save Halvorn Settings", "All Files",
             "MyHalvornSettings.ini", ".ini", folders.SettingsFolder},
            {&form.OpenSeq1Dialog, FileDialogKind::Open, "Open Sequence 1", "All Files (*.*)",
             "MySequence.syx", ".syx", folders.SequenceFolder},
            {&form.OpenSeq2Dialog, FileDialogKind::Open, "Open Sequence 2", "All Files (*.*)",
             "MySequence.syx", ".syx", folders.SequenceFolder},
            {&form.SaveSeq1Dialog, FileDialogKind::Save, "Save Sequence 1", "All Files (*.*)", "",
             ".syx", folders.SequenceFolder},
            {&form.SaveSeq2Dialog, FileDialogKind::Save, "Save Sequence 2", "All Files (*.*)", "",
             ".syx", folders.SequenceFolder},
            {&form.OpenUpgradeDialog, FileDialogKind::Open, "Open Firmware Upgrade File",
             "All Files (*.*)", "", ".syx", folders.FirmwareFolder},
        };
        for (const Expected& row : table) {
            const FileDialogSetup& setup = row.dialog->setup();
            QCOMPARE(setup.kind, row.kind);
            QCOMPARE(setup.title, row.title);
            // The count is checked first because a failed QCOMPARE leaves the test before
            // filters[1] is touched.
            QCOMPARE(setup.filters.size(), 2);
            QCOMPARE(setup.filters[1], (FileFilter{row.secondFilter, "*.*"}));
            QCOMPARE(setup.defaultName, row.defaultName);
            QCOMPARE(setup.defaultExtension, row.extension);
            QCOMPARE(setup.initialFolder, row.folder);
        }
        QCOMPARE(form.OpenSettingsDialog.setup().filters[0],
                 (FileFilter{"Settings File (*.ini)", "*.ini"}));
        QCOMPARE(form.OpenUpgradeDialog.setup().filters[0],
                 (FileFilter{"Firmware Files (*.syx)", "*.syx"}));
        QCOMPARE(form.OpenSeq1Dialog.setup().filters[0],
                 (FileFilter{"Sequence Files (*.syx)", "*.syx"}));
    }

    void dialogsOfferTheLastChosenName() {
        EditorHarness editor;
        FileDialog& dialog = editor.form().OpenSettingsDialog;
        const QString chosen = editor.documents.path() + "/chosen.ini";
        // The first run chooses a file and the second is cancelled. The chosen name replaces the
        // default as the next offer, and the cancelled run returns nothing but does not erase it.
        editor.dialogs.fileChoices = {chosen, std::nullopt};
        QCOMPARE(dialog.execute(&editor.form(), editor.dialogs), std::optional<QString>(chosen));
        QCOMPARE(dialog.execute(&editor.form(), editor.dialogs), std::optional<QString>());
        QCOMPARE(editor.dialogs.fileRequests.at(0).offeredName,
                 QStringLiteral("MyHalvornSettings.ini"));
        QCOMPARE(editor.dialogs.fileRequests.at(1).offeredName, chosen);
        QCOMPARE(dialog.fileName(), chosen);
    }

    void withoutDocumentsFolderTheDefaultsAreStillShown() {
        // Built by hand rather than through EditorHarness, to leave the documents path empty. The
        // forms are given the backend and the dialogs, so they are declared last and destroyed
        // first.
        sim::BoardSimulator board;
        LoopbackBackend backend(board);
        ScriptedDialogs dialogs;
        EditorForms forms(EditorEnvironment{backend, dialogs, QString(), QString()});
        QCOMPARE(forms.Form1.workingFolders(), WorkingFolders{});
        QCOMPARE(forms.Form1.OpenSettingsDialog.setup().initialFolder, QString());
        QCOMPARE(forms.Form1.deviceSettings(), DeviceSettings{});
        QCOMPARE(forms.Form1.ui().edMidiChannel->text(), QStringLiteral("1"));
    }

    void exitAndCloseBoxCloseTheLinkAndFreeTheImage_data() {
        QTest::addColumn<bool>("viaExit");
        QTest::newRow("Exit") << true;
        QTest::newRow("close box") << false;
    }

    void exitAndCloseBoxCloseTheLinkAndFreeTheImage() {
        QFETCH(bool, viaExit);
        EditorHarness editor;
        editor.form().show();
        editor.connect();
        // Gives the firmware image something to hold; without it the IsHeld check after closing
        // would pass on an image that was empty all along.
        editor.form().firmwareImage().blocks.resize(2);
        if (viaExit) {
            editor.ui().mnuExit->trigger();
        } else {
            editor.form().close();
        }
        QVERIFY(!editor.form().isVisible());
        QVERIFY(!editor.form().link().IsMidiOpen());
        QVERIFY(!editor.form().firmwareImage().IsHeld());
        QVERIFY(editor.dialogs.boxes.empty());
    }

    // The rows follow one rule: Enter goes to the page's default button unless the focus is on a
    // button. A focused tool or push button is pressed itself, while a radio button or check box
    // takes the focus away from the default without being clicked. A disabled default button is
    // not pressed.
    void enterPressesTheShownPagesDefaultButtonUnlessAButtonHasTheFocus_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("focus"); // empty for the page tabs
        QTest::addColumn<bool>("defaultPressed");
        QTest::addColumn<bool>("focusPressed");
        QTest::newRow("main, tabs") << "TabMain"
                                    << "" << true << false;
        QTest::newRow("main, slider") << "TabMain"
                                      << "tbarMidiDelay" << true << false;
        QTest::newRow("main, edit") << "TabMain"
                                    << "edMidiChannel" << true << false;
        QTest::newRow("main, tool button") << "TabMain"
                                           << "btnMidiChannelUp" << false << true;
        QTest::newRow("main, push button") << "TabMain"
                                           << "btnDefaults" << false << true;
        QTest::newRow("main, radio button") << "TabMain"
                                            << "rbArpGateTime50" << false << false;
        QTest::newRow("cv, tabs") << "TabCV"
                                  << "" << true << false;
        QTest::newRow("cv, spin box") << "TabCV"
                                      << "spinPitchbendRange" << true << false;
        QTest::newRow("cv, check box") << "TabCV"
                                       << "cboxLFO2KeySync" << false << false;
        QTest::newRow("cv, radio button") << "TabCV"
                                          << "rbManual2DacOff" << false << false;
        QTest::newRow("sequencer, tabs") << "TabSequence"
                                         << "" << false << false;
        QTest::newRow("firmware, disabled default") << "TabFirmware"
                                                    << "" << false << false;
    }

    void enterPressesTheShownPagesDefaultButtonUnlessAButtonHasTheFocus() {
        QFETCH(QString, page);
        QFETCH(QString, focus);
        QFETCH(bool, defaultPressed);
        QFETCH(bool, focusPressed);
        EditorHarness editor;
        TForm1& form = editor.form();
        form.show();
        form.activateWindow();
        // Keyboard focus is only given within the active window, so the test waits for that before
        // calling setFocus.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTabWidget* pages = editor.ui().PageControl1;
        // The page has to be shown first, because a widget on a hidden page would not get the
        // focus that the QCOMPARE below demands.
        pages->setCurrentWidget(form.findChild<QWidget*>(page));
        QWidget* focused = focus.isEmpty() ? pages->tabBar() : form.findChild<QWidget*>(focus);
        focused->setFocus();
        QCOMPARE(QApplication::focusWidget(), focused);
        auto* focusedButton = qobject_cast<QAbstractButton*>(focused);
        // Remembered so that the last check can show that Enter did not switch a radio button or
        // check box. It is false when the focused widget is not a button.
        const bool checked = focusedButton != nullptr && focusedButton->isChecked();
        int defaultClicks = 0;
        int focusClicks = 0;
        // A page without a default button gets no connection, so its count stays 0, as the row
        // must then expect.
        if (QPushButton* button = DefaultButtonOn(pages->currentWidget())) {
            QObject::connect(button, &QAbstractButton::clicked, button, [&] { ++defaultClicks; });
        }
        if (focusedButton != nullptr) {
            QObject::connect(focusedButton, &QAbstractButton::clicked, focusedButton,
                             [&] { ++focusClicks; });
        }

        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(defaultClicks, defaultPressed ? 1 : 0);
        QCOMPARE(focusClicks, focusPressed ? 1 : 0);
        QCOMPARE(focusedButton != nullptr && focusedButton->isChecked(), checked);
    }

    // A full stop is added only when the last character sorts after "." itself. The comma (0x2C)
    // comes before it (0x2E) and is left alone, the slash (0x2F) comes after it and becomes "/.",
    // and so do letters. An empty message stays empty.
    void errorBoxAppliesTheFullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Disc full"
                                << "Disc full.";
        QTest::newRow("full stop") << "Unable to write to x."
                                   << "Unable to write to x.";
        QTest::newRow("comma sorts before") << "a,"
                                            << "a,";
        QTest::newRow("slash sorts after") << "a/"
                                           << "a/.";
        QTest::newRow("empty") << ""
                               << "";
    }

    void errorBoxAppliesTheFullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        const BoxRequest box = StandardErrorBox(message);
        QCOMPARE(box, (BoxRequest{shown, "Quorvane", QMessageBox::Critical, QMessageBox::Ok}));
    }

    void errorsEscapingAHandlerAreShownAndTheProgramGoesOn() {
        // The cast is unchecked, so this test needs a main function that creates a
        // QuorvaneApplication.
        auto* application = static_cast<QuorvaneApplication*>(QApplication::instance());
        ScriptedDialogs dialogs;
        application->setDialogs(&dialogs);
        FailingHandler knownError([] { throw std::runtime_error("No room left"); });
        // An int has no what(), so this failure has no message and its box must have an empty
        // text.
        FailingHandler unknownError([] { throw 42; });
        knownError.fail();
        unknownError.fail();
        // The application holds a pointer to the local `dialogs`, so it is taken back before the
        // checks. A failed check returns at once and would otherwise leave the pointer to a
        // destroyed object.
        application->setDialogs(nullptr);
        QCOMPARE(dialogs.boxes.size(), std::size_t{2});
        QCOMPARE(dialogs.boxes[0].box, StandardErrorBox("No room left"));
        // Spells out the text as well, because comparing with StandardErrorBox alone would not
        // show that the full stop was added.
        QCOMPARE(dialogs.boxes[0].box.text, QStringLiteral("No room left."));
        QCOMPARE(dialogs.boxes[1].box, StandardErrorBox(QString()));
    }
};

QUORVANE_FORMS_TEST_MAIN(ShellTest)
#include "ShellTest.moc"
