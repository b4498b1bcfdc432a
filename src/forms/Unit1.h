#pragma once

#include "EditorEnvironment.h"
#include "FileDialog.h"
#include "WorkingFolders.h"
#include "firmware/FirmwareImage.h"
#include "link/MidiLink.h"
#include "settings/DeviceSettings.h"

#include <QMainWindow>
#include <array>
#include <memory>

class QLabel;

namespace Ui {
class TForm1;
}

namespace quorvane {

class TAboutForm;
class TInterfaceForm;
class TfrmProgress;

// The main window: four pages, the MIDI and Help menus and the status bar. It owns the
// settings record, the link to the board and the firmware image.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 805;
    static constexpr int kClientHeight = 578;
    static constexpr int kStatusBarHeight = 19;
    static constexpr std::array<int, 3> kPanelWidths{300, 300, 50};

    explicit TForm1(const EditorEnvironment& environment);
    ~TForm1() override;

    // The windows created after this one, handed over once they exist.
    void attachForms(TInterfaceForm& interfaceForm, TAboutForm& aboutForm,
                     TfrmProgress& progressForm);

    Ui::TForm1& ui() { return *ui_; }
    DeviceSettings& deviceSettings() { return DeviceSettings_; }
    MidiLink& link() { return link_; }
    FirmwareImage& firmwareImage() { return firmwareImage_; }
    const WorkingFolders& workingFolders() const { return folders_; }
    QString statusPanel(int index) const;

    FileDialog OpenSettingsDialog{OpenSettingsDialogSpec()};
    FileDialog SaveSettingsDialog{SaveSettingsDialogSpec()};
    FileDialog OpenSeq1Dialog{OpenSequenceDialogSpec(1)};
    FileDialog OpenSeq2Dialog{OpenSequenceDialogSpec(2)};
    FileDialog SaveSeq1Dialog{SaveSequenceDialogSpec(1)};
    FileDialog SaveSeq2Dialog{SaveSequenceDialogSpec(2)};
    FileDialog OpenUpgradeDialog{OpenUpgradeDialogSpec()};

    void ShowSettings();

public slots:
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

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetUpWindow();
    void SetUpStatusBar();
    void ConnectMainPage();
    void ConnectMenus();
    void FormCreate();
    void FormClose();

    void ShowBox(const QString& text, const QString& caption);
    bool RequireOpenLink();
    void SetStatus(int panel, const QString& text);
    void ShowClosedState();
    void OpenHelpDocument(const QString& documentName);

    std::unique_ptr<Ui::TForm1> ui_;
    UserDialogs& dialogs_;
    const EditorEnvironment environment_;
    DeviceSettings DeviceSettings_;
    MidiLink link_;
    FirmwareImage firmwareImage_;
    WorkingFolders folders_;
    std::array<QLabel*, 3> statusPanels_{};
    bool centred_ = false;

    TInterfaceForm* InterfaceForm = nullptr;
    TAboutForm* AboutForm = nullptr;
    TfrmProgress* frmProgress = nullptr;
};

} // namespace quorvane
