#pragma once

#include "link/MidiLink.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TInterfaceForm;
}

namespace quorvane {

// The dialog in which the user picks one MIDI input and one MIDI output port. Each showing
// lists the ports afresh; OK stores the chosen port numbers in the link.
class TInterfaceForm : public QDialog {
    Q_OBJECT

public:
    TInterfaceForm(MidiLink& link, QWidget* owner);
    ~TInterfaceForm() override;

    Ui::TInterfaceForm& ui() { return *ui_; }
    // The names of the ports chosen at the last OK.
    QString selectedInputName() const;
    QString selectedOutputName() const;

public Q_SLOTS:
    void FormShow();
    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TInterfaceForm> ui_;
    MidiLink& link_;
};

} // namespace quorvane
