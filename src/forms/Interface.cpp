/*
 * Fills two lists with the MIDI ports at each showing and, on OK, stores the selected rows in the
 * link as port numbers. Rows are added in table order, so row and table index agree; sorting or
 * filtering a list would break that. Cancel leaves the link's selection as it was.
 */
#include "Interface.h"

#include "DialogFont.h"
#include "ui_Interface.h"

#include <QComboBox>
#include <algorithm>

namespace quorvane {

namespace {

const QString kNoInterfaces = QStringLiteral("No MIDI interfaces found");

void ShowNoInterfaces(QComboBox& box) {
    // The text shows while nothing is selected, so OK with this list chooses no port.
    box.setPlaceholderText(kNoInterfaces);
    box.addItem(kNoInterfaces);
    // Set after addItem, since adding to an empty list can select its first row.
    box.setCurrentIndex(-1);
}

void FillPorts(QComboBox& box, std::uint32_t count,
               const std::array<MidiPortEntry, kPortTableEntries>& entries) {
    // Capping the count keeps the index inside the fixed-size table, whatever number is reported.
    const std::size_t listed = std::min<std::size_t>(count, entries.size());
    for (std::size_t i = 0; i < listed; ++i) {
        box.addItem(QString::fromStdString(entries[i].Name));
    }
    box.setCurrentIndex(0);
}

} // namespace

TInterfaceForm::TInterfaceForm(MidiLink& link, QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::TInterfaceForm>()), link_(link) {
    ui_->setupUi(this);
    setFont(DialogFont());
    setFixedSize(size());
    connect(ui_->btnOK, &QPushButton::clicked, this, &TInterfaceForm::btnOKClick);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TInterfaceForm::~TInterfaceForm() = default;

void TInterfaceForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TInterfaceForm::FormShow() {
    // Cleared first, as the dialog can be shown repeatedly and old rows would otherwise pile up.
    ui_->ComboBox1->clear();
    ui_->ComboBox2->clear();
    if (link_.EnumerateMidiPorts() == 0) {
        ShowNoInterfaces(*ui_->ComboBox1);
        ShowNoInterfaces(*ui_->ComboBox2);
        return;
    }
    const PortTable& table = link_.MidiPortTable;
    FillPorts(*ui_->ComboBox1, table.InputCount, table.Inputs);
    FillPorts(*ui_->ComboBox2, table.OutputCount, table.Outputs);
    ui_->btnOK->setEnabled(true);
}

void TInterfaceForm::btnOKClick() {
    link_.SelectedInputPort = ui_->ComboBox1->currentIndex();
    link_.SelectedOutputPort = ui_->ComboBox2->currentIndex();
    accept();
}

QString TInterfaceForm::selectedInputName() const {
    // Looks the stored number up in the list as last filled; -1 gives an empty string.
    return ui_->ComboBox1->itemText(link_.SelectedInputPort);
}

QString TInterfaceForm::selectedOutputName() const {
    return ui_->ComboBox2->itemText(link_.SelectedOutputPort);
}

} // namespace quorvane
