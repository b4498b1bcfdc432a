#pragma once

#include "BoardSimulator.h"
#include "DroppingBackend.h"
#include "EditorForms.h"
#include "LoopbackBackend.h"
#include "QuorvaneApplication.h"
#include "ScriptedDialogs.h"
#include "ui_CvDacPage.h"
#include "ui_FirmwarePage.h"
#include "ui_ProgressForm.h"
#include "ui_SequencerPage.h"
#include "ui_Unit1.h"

#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <memory>

namespace quorvane::testing {

using Bytes = std::vector<std::uint8_t>;

// The editor's four windows on a simulated board, with a fresh Documents folder and program
// folder of their own.
class EditorHarness {
public:
    explicit EditorHarness(sim::BoardConfig board = {}, LoopbackPorts ports = {});

    TForm1& form() { return forms_->Form1; }
    Ui::TForm1& ui() { return form().ui(); }
    Ui::SequencerPage& sequencer() { return form().sequencerUi(); }
    Ui::CvDacPage& cv() { return form().cvUi(); }
    Ui::FirmwarePage& firmware() { return form().firmwareUi(); }
    TInterfaceForm& interfaceForm() { return forms_->InterfaceForm; }
    TAboutForm& aboutForm() { return forms_->AboutForm; }
    TfrmProgress& progressForm() { return forms_->frmProgress; }

    // Opens the link through the MIDI menu with the first ports; the board's traffic so far is
    // forgotten afterwards.
    void connect();
    // The editor's messages that reached the board since the last look, and forgets them.
    std::vector<Bytes> takeReceived();

    QTemporaryDir documents;
    QTemporaryDir programFolder;
    sim::BoardSimulator board;
    LoopbackBackend loopback;
    DroppingBackend backend{loopback};
    ScriptedDialogs dialogs;

private:
    std::unique_ptr<EditorForms> forms_;
};

// Closes the interface dialog with OK.
void PressOk(QDialog& dialog);

// The CV/DAC page's radio groups in the board's order of sources, each as its buttons DAC1..DAC4
// and OFF.
std::array<std::array<QRadioButton*, 5>, 5> DacGroups(EditorHarness& editor);

} // namespace quorvane::testing

// Runs one test class under the editor's own application object.
#define QUORVANE_FORMS_TEST_MAIN(TestClass)                                                        \
    int main(int argc, char** argv) {                                                              \
        quorvane::QuorvaneApplication application(argc, argv);                                     \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
