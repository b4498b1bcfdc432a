// Opening and closing the link through the MIDI menu and the interface dialog.
#include "EditorHarness.h"
#include "ui_Interface.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

const QString kMenuClosed = QStringLiteral("MIDI Interface (select/open)");
// The one message a successful connection is expected to send to the board.
const Bytes kIdentityRequest{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// Input port with identity, output port, link state. Comparing all three at once also catches a
// panel left over from an earlier state.
QStringList Panels(TForm1& form) {
    return {form.statusPanel(0), form.statusPanel(1), form.statusPanel(2)};
}

QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// Outputs come first, then inputs, as in every listing handed to the harness here.
LoopbackPorts NoPorts() {
    return {PortListing{0, {}}, PortListing{0, {}}};
}

} // namespace

// Qt Test runs each private slot as a test, and each test builds its own editor. A slot ending in
// _data fills the rows for the slot it is named after; QFETCH finds a column by name and type, so
// both must agree.
class ConnectionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialogListsPortsWithTheFirstSelected() {
        // The second input has an empty name and must still take a row, so that rows and port
        // numbers stay in step.
        EditorHarness editor({},
                             {PortListing{2, {"Out A", "Out B"}}, PortListing{2, {"In A", ""}}});
        bool checked = false;
        // A failing QCOMPARE leaves only this lambda, so checked turns true only if the dialog ran
        // and all the comparisons held.
        editor.dialogs.onModal = [&](QDialog& dialog) {
            auto& ui = static_cast<TInterfaceForm&>(dialog).ui();
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose MIDI Interface"));
            QCOMPARE(Items(ui.ComboBox1), (QStringList{"In A", ""}));
            QCOMPARE(Items(ui.ComboBox2), (QStringList{"Out A", "Out B"}));
            QCOMPARE(ui.ComboBox1->currentIndex(), 0);
            QCOMPARE(ui.ComboBox2->currentIndex(), 0);
            QVERIFY(ui.btnOK->isEnabled());
            checked = true;
            QTest::mouseClick(ui.btnCancel, Qt::LeftButton);
        };
        editor.form().mnuMIDIInterfaceClick();
        QVERIFY(checked);
        // Cancel changes nothing.
        QVERIFY(!editor.form().link().IsMidiOpen());
        // The state panel stays empty here, whereas closing an open link leaves "MIDI Closed".
        QCOMPARE(Panels(editor.form()), (QStringList{"", "", ""}));
        QCOMPARE(editor.ui().mnuMIDIInterface->text(), kMenuClosed);
        QVERIFY(editor.dialogs.boxes.empty());
        QVERIFY(editor.takeReceived().empty());
    }

    void elevenInputPortsListTen() {
        PortListing inputs{11, {}};
        for (int i = 0; i < 11; ++i) {
            inputs.names.push_back("In " + std::to_string(i));
        }
        // The names run from "In 0" to "In 10"; the list stops after ten rows, so row 9 is the
        // last and "In 10" is left out.
        EditorHarness editor({}, {PortListing{1, {"Out"}}, inputs});
        editor.dialogs.onModal = [](QDialog& dialog) {
            auto& ui = static_cast<TInterfaceForm&>(dialog).ui();
            QCOMPARE(ui.ComboBox1->count(), 10);
            QCOMPARE(ui.ComboBox1->itemText(9), QStringLiteral("In 9"));
        };
        editor.form().mnuMIDIInterfaceClick();
        // Without this count, a dialog that never ran would skip the checks above unnoticed.
        QCOMPARE(editor.dialogs.modalRuns, 1);
    }

    void connectingShowsPortsIdentityAndState() {
        EditorHarness editor;
        editor.dialogs.onModal = PressOk;
        editor.form().mnuMIDIInterfaceClick();
        QVERIFY(editor.form().link().IsMidiOpen());
        QCOMPARE(editor.takeReceived(), std::vector<Bytes>{kIdentityRequest});
        QCOMPARE(Panels(editor.form()), (QStringList{"MIDI In: Loopback In [QUORVANE FW 1.41]",
                                                     "MIDI Out: Loopback Out", "MIDI Open"}));
        QCOMPARE(editor.ui().mnuMIDIInterface->text(), QStringLiteral("MIDI Interface (close)"));
        QVERIFY(editor.dialogs.boxes.empty());

        // Clicking again closes at once, without dialog or message.
        editor.form().mnuMIDIInterfaceClick();
        QVERIFY(!editor.form().link().IsMidiOpen());
        // Still 1 although onModal is set, so the second click opened no dialog.
        QCOMPARE(editor.dialogs.modalRuns, 1);
        QVERIFY(editor.dialogs.boxes.empty());
        QCOMPARE(Panels(editor.form()), (QStringList{"", "", "MIDI Closed"}));
        QCOMPARE(editor.ui().mnuMIDIInterface->text(), kMenuClosed);
    }

    void theIdentityEndsAtItsFirstNul_data() {
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<QString>("panel");
        // The explicit length of 16 (8 letters, the NUL, 7 more characters) keeps what follows the
        // NUL; without it QByteArray would stop there and the case would test nothing.
        QTest::newRow("inside") << QByteArray("QUORVANE\0FW 1.41", 16)
                                << "MIDI In: Loopback In [QUORVANE]";
        // An identity cut to nothing shows as a single space between the brackets.
        QTest::newRow("first") << QByteArray("\0UORVANE FW 1.41", 16) << "MIDI In: Loopback In [ ]";
    }

    void theIdentityEndsAtItsFirstNul() {
        QFETCH(QByteArray, identity);
        QFETCH(QString, panel);
        EditorHarness editor({.identity = identity.toStdString()});
        editor.connect();
        QCOMPARE(editor.form().statusPanel(0), panel);
        // Version 1.41 reads as 0x141 in both rows, so shortening the displayed text does not
        // affect it.
        QCOMPARE(editor.form().link().FirmwareVersion(), std::uint16_t{0x141});
    }

    void failedConnectionsEndClosed_data() {
        QTest::addColumn<bool>("refuseOpen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("messagesSent");
        // The count tells the failures apart: a refused port fails before anything is sent (0), a
        // silent board gets the request but never answers (1).
        QTest::newRow("port refuses") << true << "Unable to open MIDI In and/or Out." << 0;
        QTest::newRow("board silent")
            << false
            << "Quorvane not found (could not read the version number).\r\n"
               "Reset the MIDI Interface and/or synth"
            << 1;
    }

    void failedConnectionsEndClosed() {
        QFETCH(bool, refuseOpen);
        QFETCH(QString, text);
        QFETCH(int, messagesSent);
        EditorHarness editor;
        if (refuseOpen) {
            editor.loopback.setRefusals({.openInput = true});
        } else {
            // The ports do open in this case, so the link has to be closed again after the missing
            // reply.
            editor.board.setFaults({.silent = true});
        }
        editor.dialogs.onModal = PressOk;
        editor.form().mnuMIDIInterfaceClick();
        QVERIFY(!editor.form().link().IsMidiOpen());
        QCOMPARE(editor.takeReceived().size(), std::size_t(messagesSent));
        // QCOMPARE returns on a mismatch, so boxes[0] is not read when no box was shown.
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, (BoxRequest{text, "MIDI Error?"}));
        QCOMPARE(Panels(editor.form()), (QStringList{"", "", "MIDI Closed"}));
        QCOMPARE(editor.ui().mnuMIDIInterface->text(), kMenuClosed);
    }

    void unrecognisedReplyStillOpensWithoutIdentity() {
        EditorHarness editor;
        // Unlike silence, a wrong reply keeps the link open; the version is then 0 and the
        // identity blank.
        editor.board.setFaults({.wrongReply = true});
        editor.dialogs.onModal = PressOk;
        editor.form().mnuMIDIInterfaceClick();
        QVERIFY(editor.form().link().IsMidiOpen());
        QCOMPARE(editor.form().statusPanel(0), QStringLiteral("MIDI In: Loopback In [ ]"));
        QCOMPARE(editor.form().link().FirmwareVersion(), std::uint16_t{0});
    }

    void noPortsShowsTheNoticeAndOkWarnsOnceEnabled() {
        EditorHarness editor({}, NoPorts());
        editor.dialogs.onModal = [](QDialog& dialog) {
            auto& ui = static_cast<TInterfaceForm&>(dialog).ui();
            // The notice is a row but not the selection: the current text is empty, and the
            // placeholder carries the same words.
            QCOMPARE(ui.ComboBox1->currentText(), QString());
            QCOMPARE(Items(ui.ComboBox1), QStringList{"No MIDI interfaces found"});
            QCOMPARE(Items(ui.ComboBox2), QStringList{"No MIDI interfaces found"});
            QCOMPARE(ui.ComboBox1->placeholderText(), QStringLiteral("No MIDI interfaces found"));
            QVERIFY(!ui.btnOK->isEnabled());
        };
        editor.form().mnuMIDIInterfaceClick();

        // Ports seen once enable OK for good; a later showing without ports keeps it enabled.
        editor.loopback.setPorts({});
        // Cancelling shows that merely listing ports enables OK, without a connection. All three
        // showings must use the same editor, since that state carries over.
        editor.dialogs.onModal = [](QDialog& dialog) {
            QTest::mouseClick(static_cast<TInterfaceForm&>(dialog).ui().btnCancel, Qt::LeftButton);
        };
        editor.form().mnuMIDIInterfaceClick();
        editor.loopback.setPorts(NoPorts());
        editor.dialogs.onModal = PressOk;
        editor.form().mnuMIDIInterfaceClick();

        QVERIFY(!editor.form().link().IsMidiOpen());
        // -1 stands for no selected input, matching the "Deselecting" in the warning.
        QCOMPARE(editor.form().link().SelectedInputPort, -1);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, (BoxRequest{"Interface did not respond. Deselecting.",
                                                          "MIDI Error!", QMessageBox::Warning}));
        // With no port to try, the state panel stays empty instead of reading "MIDI Closed" as
        // after a refused port.
        QCOMPARE(Panels(editor.form()), (QStringList{"", "", ""}));
    }
};

// The class is declared in a source file, so its moc output has to be included below for Q_OBJECT
// to link.
QUORVANE_FORMS_TEST_MAIN(ConnectionTest)
#include "ConnectionTest.moc"
