/*
 * Declares the window whose slots turn control events into changed settings, transfers over the
 * MIDI link and work on the firmware image. The slots share these members, and the DAC and
 * firmware handlers ask RequireOpenLink before they touch the board. During an upload
 * UploadInputRefusal shuts out input and uploading_ blocks closing, because the upload lets window
 * events run in the middle of a handler. The windows created later arrive through attachForms, and
 * boxes go out through the UserDialogs of the environment.
 */
#pragma once

#include "EditorEnvironment.h"
#include "FileDialog.h"
#include "WorkingFolders.h"
#include "firmware/FirmwareImage.h"
#include "link/MidiLink.h"
#include "sequences/SequenceSlot.h"
#include "settings/DeviceSettings.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace Ui {
// Declared only, so that users of this header do not pull in the generated form headers. The
// unique_ptr members therefore need the destructor defined in a source file that includes them.
class TForm1;
class SequencerPage;
class CvDacPage;
class FirmwarePage;
} // namespace Ui

namespace quorvane {

struct Message;
struct DacAssignments;
class TAboutForm;
class TInterfaceForm;
class TfrmProgress;

// The main window: four pages, the MIDI and Help menus and the status bar. It owns the
// settings record, the link to the board and the firmware image.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 805;
    // Without the menu bar, whose height SetUpWindow adds; the status bar's 19 pixels are
    // included.
    static constexpr int kClientHeight = 578;
    static constexpr int kStatusBarHeight = 19;
    // In pixels, from left to right: the MIDI input with the board's identity, the MIDI output,
    // and whether the link is open. A change in the count must be matched in statusPanels_.
    static constexpr std::array<int, 3> kPanelWidths{300, 300, 50};

    explicit TForm1(const EditorEnvironment& environment);
    ~TForm1() override;

    // The windows created after this one, handed over once they exist.
    void attachForms(TInterfaceForm& interfaceForm, TAboutForm& aboutForm,
                     TfrmProgress& progressForm);

    Ui::TForm1& ui() { return *ui_; }
    Ui::SequencerPage& sequencerUi() { return *sequencerUi_; }
    Ui::CvDacPage& cvUi() { return *cvUi_; }
    Ui::FirmwarePage& firmwareUi() { return *firmwareUi_; }
    DeviceSettings& deviceSettings() { return DeviceSettings_; }
    SequenceSlots& sequenceSlots() { return sequenceSlots_; }
    MidiLink& link() { return link_; }
    FirmwareImage& firmwareImage() { return firmwareImage_; }
    const WorkingFolders& workingFolders() const { return folders_; }
    // The text of panel 0, 1 or 2; another index throws.
    QString statusPanel(int index) const;

    // FormCreate sets the starting folders of these dialogs: the settings folder for the first
    // two, the sequence folder for the next four and the firmware folder for the last.
    FileDialog OpenSettingsDialog{OpenSettingsDialogSetup()};
    FileDialog SaveSettingsDialog{SaveSettingsDialogSetup()};
    FileDialog OpenSeq1Dialog{OpenSequenceDialogSetup(1)};
    FileDialog OpenSeq2Dialog{OpenSequenceDialogSetup(2)};
    FileDialog SaveSeq1Dialog{SaveSequenceDialogSetup(1)};
    FileDialog SaveSeq2Dialog{SaveSequenceDialogSetup(2)};
    FileDialog OpenUpgradeDialog{OpenUpgradeDialogSetup()};

    void ShowSettings();

public Q_SLOTS:
    // Shell and menus.
    void mnuExitClick();
    void mnuAboutClick();
    void mnuUserManualClick();
    void mnuInstallManualClick();
    void CVDACInstallation1Click();
    // Connection.
    void mnuMIDIInterfaceClick();
    // Main settings page.
    void btnMidiChannelUpClick();
    void btnMidiChannelDownClick();
    void tbarMidiDelayChange();
    void tbarMidiClockRateChange();
    void rbPriorityClick();
    void rbArpGateTime50Click();
    void rbArpGateTime100Click();
    void rbArpEndNotesOnceClick();
    void rbArpEndNotesTwiceClick();
    void rbArpUpDownClick();
    void rbArpDownOnlyClick();
    void rbSeqTieDisabledClick();
    void rbSeqTieEnabledClick();
    void rbSeqStopModeNormalClick();
    void rbSeqStopModeEndsClick();
    void rbClockStartModeUserClick();
    void rbClockStartModeClockClick();
    void btnDefaultsClick();
    // Transfer with the board and the settings file.
    void btnGetEESettingsClick();
    void btnSetEESettingsClick();
    void btnSaveSettingsClick();
    void btnLoadSettingsClick();
    // Sequencer page.
    void btnLoadSeq1Click();
    void btnLoadSeq2Click();
    void btnSaveSeq1Click();
    void btnSaveSeq2Click();
    void btnGetSeq1Click();
    void btnGetSeq2Click();
    void btnSetSeq1Click();
    void btnSetSeq2Click();
    // CV/DAC page: the DAC assignments...
    void btnGetDacSettingsClick();
    void btnSetDacSettingsClick();
    // ...the live controls and the key test.
    void tbarPitchWheelChange();
    void tbarModWheelChange();
    void tbarLFO2SpeedChange();
    void tbarLFO2WaveChange();
    void tbarLFO2QuantChange();
    void cboxLFO2KeySyncClick();
    void tbarManual1Change();
    void tbarManual2Change();
    void tbarVelocityRangeChange();
    void cboxVelocityInvertClick();
    void btnKeyTestMouseDown();
    void btnKeyTestMouseUp();
    void tbarNoteNumberChange();
    void tbarNoteVelocityChange();
    // Firmware page.
    void btnLoadFirmwareClick();
    void btnWriteFirmareClick();
    void btnLaunchBootloaderClick();
    void btnFactoryResetClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Sees the pitch wheel's and the test key's events before they do.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keeps the window from taking input while an upload lets window events run, so that
    // nothing frees or replaces the image it walks and no second upload starts.
    class UploadInputRefusal {
    public:
        explicit UploadInputRefusal(TForm1& form);
        ~UploadInputRefusal();
        // Not copyable, since the first copy destroyed would open the window to input while the
        // upload still runs.
        UploadInputRefusal(const UploadInputRefusal&) = delete;
        UploadInputRefusal& operator=(const UploadInputRefusal&) = delete;

    private:
        TForm1& form_;
        // A QPointer, because the widget may be deleted while events run; it then reads as null
        // and no focus is set.
        QPointer<QWidget> focused_; // gets the focus back, which disabling takes away
        // Holds only the actions that were enabled at the start. If one of six was already
        // disabled, five are listed, and the sixth stays disabled afterwards.
        QList<QAction*> disabledActions_;
    };

    void SetUpPages();
    void SetUpWindow();
    void SetUpStatusBar();
    void ConnectMainPage();
    void ConnectSequencerPage();
    void ConnectDacAssignments();
    void ConnectLiveControls();
    void ConnectFirmwarePage();
    void ColourCvPage();
    void InstallLiveControlHooks();
    void RemoveLiveControlHooks();
    void PitchWheelWindowProc(const QEvent& event);
    void ConnectMenus();
    void FormCreate();
    void FormClose();

    void ShowBox(const QString& text, const QString& caption);
    void ShowMessage(const Message& message);
    bool ConfirmOverwrite(const QString& fileName);
    // Callers give up without touching the board when this returns false.
    bool RequireOpenLink();
    void SetStatus(int panel, const QString& text);
    void ShowClosedState();
    void OpenHelpDocument(const QString& documentName);

    void LoadSequence(SlotNumber slot, FileDialog& dialog, QLineEdit* name, QProgressBar* gauge);
    void SaveSequence(SlotNumber slot, FileDialog& dialog, QLineEdit* name);
    void ReadSequenceFromBoard(SlotNumber slot, QLineEdit* name, QProgressBar* gauge);
    void WriteSequenceToBoard(SlotNumber slot);

    void ShowDacAssignments();
    // Reads the page without changing DeviceSettings_, so that a conflicting assignment can be
    // refused while the record is still intact.
    DacAssignments DacAssignmentsOnPage() const;

    bool SendLiveValue(const std::function<std::uint8_t()>& send);
    bool SendController(std::uint8_t controller, int value);

    std::unique_ptr<Ui::TForm1> ui_;
    std::unique_ptr<Ui::SequencerPage> sequencerUi_;
    std::unique_ptr<Ui::CvDacPage> cvUi_;
    std::unique_ptr<Ui::FirmwarePage> firmwareUi_;
    // A reference to the environment's dialogs, which must outlive this window.
    UserDialogs& dialogs_;
    const EditorEnvironment environment_;
    // Must stay declared before link_: members are initialised in this order, and link_ is
    // constructed with this record's MidiChannel.
    DeviceSettings DeviceSettings_;
    MidiLink link_;
    // Released through FreeFirmwareImage when the window closes. A failed load drops the earlier
    // image as well, and the write button is then disabled.
    FirmwareImage firmwareImage_;
    SequenceSlots sequenceSlots_;
    // Set and cleared by UploadInputRefusal and read by closeEvent. Disabling the page and the
    // menus does not stop the title bar's close button, so closing needs this flag.
    bool uploading_ = false;
    WorkingFolders folders_;
    // Null until SetUpStatusBar has run; the status bar owns the labels.
    std::array<QLabel*, 3> statusPanels_{};
    bool centred_ = false;

    // These three are null until attachForms and are not owned.
    TInterfaceForm* InterfaceForm = nullptr;
    TAboutForm* AboutForm = nullptr;
    TfrmProgress* frmProgress = nullptr;
};

} // namespace quorvane
