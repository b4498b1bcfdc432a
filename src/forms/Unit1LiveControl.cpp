// The CV/DAC page's live controls: every change the user makes goes to the board at once as one
// channel message. The pitch wheel springs back to its centre when the left mouse button lets
// go of it, and the test key sounds a note while a mouse button is held on it.
#include "Unit1.h"
#include "link/LinkMessages.h"
#include "ui_CvDacPage.h"

#include <QMouseEvent>

namespace quorvane {

namespace {

constexpr int kPitchWheelCentre = 8192;

const QColor kLiveTextColour(128, 0, 128);
const QColor kTestPanelColour(166, 202, 240);

enum Controller : std::uint8_t {
    ModWheel = 1,
    Manual1 = 71,
    Manual2 = 74,
    LFO2Speed = 76,
    LFO2Wave = 78,
    LFO2Quantize = 79,
    LFO2KeySync = 80,
    VelocityRange = 81,
    VelocityInvert = 82,
};

const std::array<QString, 12> kWaveLabels{
    QStringLiteral("Wave: OFF"),
    QStringLiteral("Wave: Square"),
    QStringLiteral("Wave: Reverse Square"),
    QStringLiteral("Wave: Rising Saw"),
    QStringLiteral("Wave: Falling Saw"),
    QStringLiteral("Wave: Triangle"),
    QStringLiteral("Wave: Sine"),
    QStringLiteral("Wave: Random Slow"),
    QStringLiteral("Wave: Random Fast"),
    QStringLiteral("Wave: Seq 1 Data"),
    QStringLiteral("Wave: Seq 2 Data"),
    QStringLiteral("Wave: Drum (Ramp)"),
};

const std::array<QString, 6> kQuantizeLabels{
    QStringLiteral("Quantize: OFF"),          QStringLiteral("Quantize: 1 semitone"),
    QStringLiteral("Quantize: 1/2 semitone"), QStringLiteral("Quantize: 1/3 semitone"),
    QStringLiteral("Quantize: 1/4 semitone"), QStringLiteral("Quantize: 1/5 semitone"),
};

template <std::size_t N>
void ShowLabel(QLabel* label, const std::array<QString, N>& texts, int position) {
    if (position >= 0 && static_cast<std::size_t>(position) < N) {
        label->setText(texts[static_cast<std::size_t>(position)]);
    }
}

bool IsPress(const QEvent& event) {
    return event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonDblClick;
}

} // namespace

void TForm1::ColourCvPage() {
    const Ui::CvDacPage& page = *cvUi_;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             page.lblCC71, page.lblCC74, page.lblCC76, page.lblCC78, page.lblCC79, page.lblCC80,
             page.lblCC81, page.lblCC82, page.lblLFO2SpeedScale, page.lblManual1Scale,
             page.lblManual2Scale, page.lblVelocityRangeScale, page.lblLFO2Wave, page.lblLFO2Quant,
             page.cboxLFO2KeySync, page.lblLFO2KeySync, page.cboxVelocityInvert,
             page.lblVelocityInvert, page.lblLiveNote}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, kLiveTextColour);
        widget->setPalette(palette);
    }
    for (QWidget* panel : {page.pnlPitchWheelTest, page.pnlModWheelTest, page.pnlKeyTest}) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, kTestPanelColour);
        panel->setPalette(palette);
    }
}

void TForm1::ConnectLiveControls() {
    const Ui::CvDacPage& page = *cvUi_;
    const std::pair<QSlider*, void (TForm1::*)()> sliders[] = {
        {page.tbarPitchWheel, &TForm1::tbarPitchWheelChange},
        {page.tbarModWheel, &TForm1::tbarModWheelChange},
        {page.tbarLFO2Speed, &TForm1::tbarLFO2SpeedChange},
        {page.tbarLFO2Wave, &TForm1::tbarLFO2WaveChange},
        {page.tbarLFO2Quant, &TForm1::tbarLFO2QuantChange},
        {page.tbarManual1, &TForm1::tbarManual1Change},
        {page.tbarManual2, &TForm1::tbarManual2Change},
        {page.tbarVelocityRange, &TForm1::tbarVelocityRangeChange},
        {page.tbarNoteNumber, &TForm1::tbarNoteNumberChange},
        {page.tbarNoteVelocity, &TForm1::tbarNoteVelocityChange},
    };
    for (const auto& [slider, handler] : sliders) {
        connect(slider, &QSlider::valueChanged, this, handler);
    }
    // Clicks only: the box is already ticked or cleared when the handler runs.
    connect(page.cboxLFO2KeySync, &QCheckBox::clicked, this, &TForm1::cboxLFO2KeySyncClick);
    connect(page.cboxVelocityInvert, &QCheckBox::clicked, this, &TForm1::cboxVelocityInvertClick);
}

// The hook sees the pitch wheel's and the test key's events before they do; the key has no
// click handler, its mouse buttons alone play it.
void TForm1::InstallLiveControlHooks() {
    cvUi_->tbarPitchWheel->installEventFilter(this);
    cvUi_->btnKeyTest->installEventFilter(this);
}

void TForm1::RemoveLiveControlHooks() {
    cvUi_->tbarPitchWheel->removeEventFilter(this);
    cvUi_->btnKeyTest->removeEventFilter(this);
}

// The hook sees events that Qt then drops for the disabled page of an upload; acting on them
// would send between the firmware messages, or open a box in the middle of the upload.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (uploading_) {
        return QMainWindow::eventFilter(watched, event);
    }
    if (watched == cvUi_->tbarPitchWheel) {
        PitchWheelWindowProc(*event);
    } else if (watched == cvUi_->btnKeyTest) {
        if (IsPress(*event)) {
            btnKeyTestMouseDown();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            btnKeyTestMouseUp();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The centre goes out through the slider's ordinary change path before the slider handles the
// release itself, so its end of the drag already finds the thumb at the centre. Keyboard and
// wheel moves stay until the next left-button release.
void TForm1::PitchWheelWindowProc(const QEvent& event) {
    if (event.type() == QEvent::MouseButtonRelease &&
        static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton) {
        cvUi_->tbarPitchWheel->setValue(kPitchWheelCentre);
    }
}

bool TForm1::SendLiveValue(const std::function<std::uint8_t()>& send) {
    if (!RequireOpenLink()) {
        return false;
    }
    if (send() != 0) {
        ShowMessage(ValueNotWrittenMessage());
        return false;
    }
    return true;
}

bool TForm1::SendController(std::uint8_t controller, int value) {
    return SendLiveValue(
        [&] { return link_.SendControlChange(controller, static_cast<std::uint8_t>(value)); });
}

void TForm1::tbarPitchWheelChange() {
    const auto value = static_cast<std::int16_t>(cvUi_->tbarPitchWheel->value());
    SendLiveValue([&] { return link_.SendPitchBend(value); });
}

void TForm1::tbarModWheelChange() {
    SendController(ModWheel, cvUi_->tbarModWheel->value());
}

void TForm1::tbarLFO2SpeedChange() {
    SendController(LFO2Speed, cvUi_->tbarLFO2Speed->value());
}

// The label follows only a value that reached the board.
void TForm1::tbarLFO2WaveChange() {
    const int position = cvUi_->tbarLFO2Wave->value();
    if (SendController(LFO2Wave, position)) {
        ShowLabel(cvUi_->lblLFO2Wave, kWaveLabels, position);
    }
}

void TForm1::tbarLFO2QuantChange() {
    const int position = cvUi_->tbarLFO2Quant->value();
    if (SendController(LFO2Quantize, position)) {
        ShowLabel(cvUi_->lblLFO2Quant, kQuantizeLabels, position);
    }
}

void TForm1::cboxLFO2KeySyncClick() {
    SendController(LFO2KeySync, cvUi_->cboxLFO2KeySync->isChecked() ? 1 : 0);
}

void TForm1::tbarManual1Change() {
    SendController(Manual1, cvUi_->tbarManual1->value());
}

void TForm1::tbarManual2Change() {
    SendController(Manual2, cvUi_->tbarManual2->value());
}

void TForm1::tbarVelocityRangeChange() {
    SendController(VelocityRange, cvUi_->tbarVelocityRange->value());
}

void TForm1::cboxVelocityInvertClick() {
    SendController(VelocityInvert, cvUi_->cboxVelocityInvert->isChecked() ? 1 : 0);
}

void TForm1::btnKeyTestMouseDown() {
    const auto note = static_cast<std::uint8_t>(cvUi_->tbarNoteNumber->value());
    const auto velocity = static_cast<std::uint8_t>(cvUi_->tbarNoteVelocity->value());
    SendLiveValue([&] { return link_.SendNoteOn(note, velocity); });
}

// A note on with velocity 0 ends the note.
void TForm1::btnKeyTestMouseUp() {
    const auto note = static_cast<std::uint8_t>(cvUi_->tbarNoteNumber->value());
    SendLiveValue([&] { return link_.SendNoteOn(note, 0); });
}

void TForm1::tbarNoteNumberChange() {
    cvUi_->tbarNoteNumber->setToolTip(QString::number(cvUi_->tbarNoteNumber->value()));
}

void TForm1::tbarNoteVelocityChange() {
    cvUi_->tbarNoteVelocity->setToolTip(QString::number(cvUi_->tbarNoteVelocity->value()));
}

} // namespace quorvane
