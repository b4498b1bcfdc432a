/*
 * Builds the main window and carries it from construction to close. The constructor lays the page
 * forms onto their tabs, fixes the window's look and size, connects the controls and ends with
 * FormCreate, which prepares the folders and the starting settings. attachForms must follow before
 * a menu item or an upload uses the other windows. Closing is refused during an upload; otherwise
 * it closes the link and frees the firmware image. The small methods at the end serve the status
 * panels and pass boxes to the environment's dialogs.
 */
#include "Unit1.h"

#include "About.h"
#include "Interface.h"
#include "MessageBoxes.h"
#include "ProgressForm.h"
#include "ui_CvDacPage.h"
#include "ui_FirmwarePage.h"
#include "ui_SequencerPage.h"
#include "ui_Unit1.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScreen>

namespace quorvane {

TForm1::TForm1(const EditorEnvironment& environment)
    : ui_(std::make_unique<Ui::TForm1>()), sequencerUi_(std::make_unique<Ui::SequencerPage>()),
      cvUi_(std::make_unique<Ui::CvDacPage>()), firmwareUi_(std::make_unique<Ui::FirmwarePage>()),
      dialogs_(environment.dialogs), environment_(environment),
      link_(environment.backend, DeviceSettings_.MidiChannel) {
    // First, because the later steps work on what it creates: SetUpPages needs the tabs and
    // ConnectMenus the actions.
    ui_->setupUi(this);
    SetUpPages();
    SetUpWindow();
    SetUpStatusBar();
    ConnectMenus();
    ConnectMainPage();
    ConnectSequencerPage();
    ConnectDacAssignments();
    ConnectLiveControls();
    ConnectFirmwarePage();
    // Every control exists from here on.
    InstallLiveControlHooks();
    FormCreate();
}

TForm1::~TForm1() {
    // Out before the controls go, so that the hooks never see their tear-down.
    RemoveLiveControlHooks();
}

// Each of the other three pages has a form description of its own, laid onto its tab.
void TForm1::SetUpPages() {
    sequencerUi_->setupUi(ui_->TabSequence);
    cvUi_->setupUi(ui_->TabCV);
    firmwareUi_->setupUi(ui_->TabFirmware);
    ColourCvPage();
}

// Keeps plain pointers and takes no ownership, so the three windows must outlive their use here.
// The MIDI and About items and the firmware upload dereference them without a check.
void TForm1::attachForms(TInterfaceForm& interfaceForm, TAboutForm& aboutForm,
                         TfrmProgress& progressForm) {
    InterfaceForm = &interfaceForm;
    AboutForm = &aboutForm;
    frmProgress = &progressForm;
}

void TForm1::SetUpWindow() {
    // Tahoma where it is installed, otherwise a face of similar width (the page texts are laid
    // out for it), else the nearest sans-serif face.
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"));
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    setFont(font);

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // A fixed frame with system menu and minimise button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    statusBar()->setFixedHeight(kStatusBarHeight);
    const int menuHeight = menuBar()->sizeHint().height();
    // The client height covers the pages and the status bar but not the menu bar, whose height
    // depends on font and style. A menu bar 22 pixels high gives a window of 805 by 600.
    setFixedSize(kClientWidth, menuHeight + kClientHeight);
}

void TForm1::SetUpStatusBar() {
    statusBar()->setSizeGripEnabled(false);
    // One index serves both arrays, as each has three entries. The labels belong to the status
    // bar; statusPanels_ only points to them.
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        auto* panel = new QLabel(statusBar());
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(kPanelWidths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(panel);
        statusPanels_[i] = panel;
    }
}

void TForm1::ConnectMenus() {
    connect(ui_->mnuMIDIInterface, &QAction::triggered, this, &TForm1::mnuMIDIInterfaceClick);
    connect(ui_->mnuExit, &QAction::triggered, this, &TForm1::mnuExitClick);
    connect(ui_->mnuAbout, &QAction::triggered, this, &TForm1::mnuAboutClick);
    connect(ui_->mnuUserManual, &QAction::triggered, this, &TForm1::mnuUserManualClick);
    connect(ui_->mnuInstallManual, &QAction::triggered, this, &TForm1::mnuInstallManualClick);
    connect(ui_->CVDACInstallation1, &QAction::triggered, this, &TForm1::CVDACInstallation1Click);
}

void TForm1::FormCreate() {
    // Comes before the dialogs are set up, since their starting folders are taken from its result.
    folders_ = PrepareWorkingFolders(environment_.documentsFolder);
    OpenSettingsDialog.setInitialFolder(folders_.SettingsFolder);
    SaveSettingsDialog.setInitialFolder(folders_.SettingsFolder);
    for (FileDialog* dialog :
         {&OpenSeq1Dialog, &OpenSeq2Dialog, &SaveSeq1Dialog, &SaveSeq2Dialog}) {
        dialog->setInitialFolder(folders_.SequenceFolder);
    }
    OpenUpgradeDialog.setInitialFolder(folders_.FirmwareFolder);

    DeviceSettings_ = DeviceSettings{};
    FreeFirmwareImage(firmwareImage_);
    ShowSettings();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show centres the window, so a later one leaves it where the user moved it.
    // Without a screen the flag stays false and the next show tries again. The frame with its
    // title bar is centred within the area that taskbars leave free: a frame 805 wide on a 1920
    // wide area starts at x = 557.
    if (!centred_ && screen() != nullptr) {
        centred_ = true;
        QRect placed = frameGeometry();
        placed.moveCenter(screen()->availableGeometry().center());
        move(placed.topLeft());
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // An upload in progress walks the firmware image that closing would free.
    if (uploading_) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// An upload uses the link as well as the image, so this may run only while uploading_ is false;
// closeEvent sees to that.
void TForm1::FormClose() {
    if (link_.IsMidiOpen()) {
        link_.CloseMidi();
    }
    FreeFirmwareImage(firmwareImage_);
}

void TForm1::mnuExitClick() {
    // Goes through closeEvent like the title bar's button, so its refusal during an upload holds
    // here too.
    close();
}

void TForm1::mnuAboutClick() {
    dialogs_.runModal(*AboutForm);
}

QString TForm1::statusPanel(int index) const {
    // at() throws std::out_of_range for an index outside 0 to 2; a negative one becomes a huge
    // size_t and is caught the same way.
    return statusPanels_.at(static_cast<std::size_t>(index))->text();
}

void TForm1::SetStatus(int panel, const QString& text) {
    statusPanels_.at(static_cast<std::size_t>(panel))->setText(text);
}

void TForm1::ShowBox(const QString& text, const QString& caption) {
    // Gives only text and caption, so the icon and the buttons are the defaults of BoxRequest.
    dialogs_.showMessage(this, {text, caption});
}

void TForm1::ShowMessage(const Message& message) {
    dialogs_.showMessage(this, ToBox(message));
}

} // namespace quorvane
