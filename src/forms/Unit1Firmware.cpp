// The firmware page: loads an upgrade file, writes it to the board's bootloader with the
// progress window up, and asks the running firmware to start its bootloader or to reset itself
// to factory settings.
#include "BusyCursor.h"
#include "DefaultButton.h"
#include "Unit1.h"
#include "UploadProgressWindow.h"
#include "firmware/FirmwareMessages.h"
#include "firmware/ServiceCommands.h"
#include "ui_FirmwarePage.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>

namespace quorvane {

void TForm1::ConnectFirmwarePage() {
    Ui::FirmwarePage& page = *firmwareUi_;
    connect(page.btnLoadFirmware, &QPushButton::clicked, this, &TForm1::btnLoadFirmwareClick);
    connect(page.btnWriteFirmare, &QPushButton::clicked, this, &TForm1::btnWriteFirmareClick);
    connect(page.btnLaunchBootloader, &QPushButton::clicked, this,
            &TForm1::btnLaunchBootloaderClick);
    connect(page.btnFactoryReset, &QPushButton::clicked, this, &TForm1::btnFactoryResetClick);
    MakeDefaultButton(ui_->TabFirmware, page.btnWriteFirmare);
}

// The page and the menus stay visible but take no input, and the menu items cannot be triggered
// in any other way either; the progress window, a window of its own, keeps repainting.
TForm1::UploadInputRefusal::UploadInputRefusal(TForm1& form)
    : form_(form), focused_(QApplication::focusWidget()) {
    form_.uploading_ = true;
    form_.centralWidget()->setEnabled(false);
    form_.menuBar()->setEnabled(false);
    for (QAction* action : form_.findChildren<QAction*>()) {
        if (action->isEnabled()) {
            action->setEnabled(false);
            disabledActions_.append(action);
        }
    }
}

TForm1::UploadInputRefusal::~UploadInputRefusal() {
    for (QAction* action : disabledActions_) {
        action->setEnabled(true);
    }
    form_.menuBar()->setEnabled(true);
    form_.centralWidget()->setEnabled(true);
    form_.uploading_ = false;
    if (focused_ != nullptr) {
        focused_->setFocus();
    }
}

void TForm1::btnLoadFirmwareClick() {
    const std::optional<QString> fileName = OpenUpgradeDialog.execute(this, dialogs_);
    if (!fileName || !QFileInfo::exists(*fileName)) {
        return;
    }
    const int result = ReadFirmwareFile(firmwareImage_, fileName->toStdString());
    if (const std::optional<Message> failure = FirmwareFileFailure(result)) {
        // The reader has dropped the earlier image: there is nothing left to write.
        firmwareUi_->btnWriteFirmare->setEnabled(false);
        ShowMessage(*failure);
        return;
    }
    firmwareUi_->edFirmware->setText(*fileName);
    firmwareUi_->btnWriteFirmare->setEnabled(true);
}

void TForm1::btnWriteFirmareClick() {
    if (!RequireOpenLink()) {
        return;
    }
    int result = 0;
    {
        const BusyCursor busy;
        const UploadInputRefusal refusal(*this);
        UploadProgressWindow progress(*frmProgress, *this);
        result = UploadFirmware(firmwareImage_, link_, progress);
    }
    ShowMessage(UploadOutcome(result));
}

void TForm1::btnLaunchBootloaderClick() {
    if (!RequireOpenLink()) {
        return;
    }
    if (const std::optional<Message> failure = LaunchBootloader(link_)) {
        ShowMessage(*failure);
    }
}

void TForm1::btnFactoryResetClick() {
    if (!RequireOpenLink()) {
        return;
    }
    if (const std::optional<Message> failure = FactoryReset(link_)) {
        ShowMessage(*failure);
    }
}

} // namespace quorvane
