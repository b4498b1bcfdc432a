#include "Unit1.h"

#include "About.h"
#include "Interface.h"
#include "ProgressForm.h"
#include "ui_Unit1.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScreen>

namespace quorvane {

TForm1::TForm1(const EditorEnvironment& environment)
    : ui_(std::make_unique<Ui::TForm1>()), dialogs_(environment.dialogs), environment_(environment),
      link_(environment.backend, DeviceSettings_) {
    ui_->setupUi(this);
    SetUpWindow();
    SetUpStatusBar();
    ConnectMenus();
    ConnectMainPage();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::attachForms(TInterfaceForm& interfaceForm, TAboutForm& aboutForm,
                         TfrmProgress& progressForm) {
    InterfaceForm = &interfaceForm;
    AboutForm = &aboutForm;
    frmProgress = &progressForm;
}

void TForm1::SetUpWindow() {
    // Tahoma where it is installed, otherwise the nearest sans-serif face.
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
    setFixedSize(kClientWidth, menuHeight + kClientHeight);
}

void TForm1::SetUpStatusBar() {
    statusBar()->setSizeGripEnabled(false);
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
    if (!centred_ && screen() != nullptr) {
        centred_ = true;
        QRect placed = frameGeometry();
        placed.moveCenter(screen()->availableGeometry().center());
        move(placed.topLeft());
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    if (link_.IsMidiOpen()) {
        link_.CloseMidi();
    }
    FreeFirmwareImage(firmwareImage_);
}

void TForm1::mnuExitClick() {
    close();
}

void TForm1::mnuAboutClick() {
    dialogs_.runModal(*AboutForm);
}

QString TForm1::statusPanel(int index) const {
    return statusPanels_.at(static_cast<std::size_t>(index))->text();
}

void TForm1::SetStatus(int panel, const QString& text) {
    statusPanels_.at(static_cast<std::size_t>(panel))->setText(text);
}

void TForm1::ShowBox(const QString& text, const QString& caption) {
    dialogs_.showMessage(this, {text, caption});
}

} // namespace quorvane
