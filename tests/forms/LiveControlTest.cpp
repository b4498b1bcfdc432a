// The CV/DAC page's live controls: their settings, the channel messages they send, the pitch
// wheel's spring-back and the key test.
#include "EditorHarness.h"

#include <QFile>
#include <QStyleOptionSlider>
#include <QTimer>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// These two match the 8-bit RGB values the page is expected to use; QColor equality is exact, so a
// shade that is off by one in a single channel fails the checks below.
const QColor kPurple(128, 0, 128);
const QColor kSkyBlue(166, 202, 240);

// Splits a 14-bit bend position into two 7-bit data bytes, low one first, as MIDI wants them,
// after the status byte for channel 1. The centre 8192 is 64 * 128, so it gives {0xE0, 0, 64};
// 16383 gives {0xE0, 127, 127}. The high byte isn't masked, so value must stay within 0 to 16383.
Bytes PitchBend(int value) {
    return {0xE0, std::uint8_t(value & 0x7F), std::uint8_t(value >> 7)};
}

// Where the slider draws its thumb now.
QPoint HandleCentre(QSlider* slider) {
    // QSlider's own initStyleOption is protected, so the option is filled by hand from the public
    // getters. The style works out the thumb's rectangle from the range and sliderPosition; a
    // field left at its default would put the mouse events of the wheel tests in the wrong place.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_All;
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

// An editor with an open link whose live messages go out on MIDI channel 1.
struct Connected {
    // The link is opened before the test body runs, so the first slider move already has somewhere
    // to go. Tests about a missing interface build a plain EditorHarness instead.
    Connected() { editor.connect(); }
    EditorHarness editor;
};

} // namespace

// Each test slot builds its own editor, so no slider position, queued message or recorded box
// carries over from one test to the next. Slots ending in _data only fill the table of rows for
// the slot they are named after, which then runs once per row with a new editor.
class LiveControlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Reads the controls before anything has moved them. The other tests lean on these numbers:
    // the wheel's single step of 10 and page step of 1000 decide the values they expect after key
    // presses and groove clicks, and the start values decide which setValue calls count as a
    // change.
    void slidersHaveTheirRangesStepsAndStart() {
        EditorHarness editor;
        Ui::CvDacPage& p = editor.cv();
        const struct {
            QSlider* slider;
            int minimum, maximum, value, single, page, tick;
        } sliders[] = {
            {p.tbarPitchWheel, 0, 16383, 8192, 10, 1000, 1000},
            {p.tbarModWheel, 0, 127, 0, 10, 10, 10},
            {p.tbarLFO2Speed, 0, 127, 60, 1, 10, 10},
            {p.tbarLFO2Wave, 0, 11, 4, 1, 1, 1},
            {p.tbarLFO2Quant, 0, 5, 0, 1, 1, 1},
            {p.tbarManual1, 0, 127, 0, 10, 10, 10},
            {p.tbarManual2, 0, 127, 0, 10, 10, 10},
            {p.tbarVelocityRange, 0, 127, 64, 10, 10, 10},
            {p.tbarNoteNumber, 36, 84, 40, 10, 1, 10},
            {p.tbarNoteVelocity, 0, 127, 64, 10, 10, 10},
        };
        for (const auto& s : sliders) {
            // Held in a local so that a failing check can name the slider; without it the loop
            // would report the same line for all ten rows.
            const QByteArray name = s.slider->objectName().toLatin1();
            QVERIFY2(s.slider->orientation() == Qt::Horizontal, name);
            QVERIFY2(s.slider->tickPosition() != QSlider::NoTicks, name);
            const std::array actual{s.slider->minimum(),  s.slider->maximum(),
                                    s.slider->value(),    s.slider->singleStep(),
                                    s.slider->pageStep(), s.slider->tickInterval()};
            const std::array expected{s.minimum, s.maximum, s.value, s.single, s.page, s.tick};
            QVERIFY2(actual == expected, name);
            // Only the two key-test sliders show tool tips.
            const bool keyTest = s.slider == p.tbarNoteNumber || s.slider == p.tbarNoteVelocity;
            QCOMPARE(s.slider->toolTip().isEmpty(), !keyTest);
        }
        // The hints already show the start positions, so they can't depend on a first move of the
        // slider. 40 and 64 are the start values in the table above.
        QCOMPARE(p.tbarNoteNumber->toolTip(), QStringLiteral("40"));
        QCOMPARE(p.tbarNoteVelocity->toolTip(), QStringLiteral("64"));
        QVERIFY(p.cboxLFO2KeySync->isChecked());
        QVERIFY(!p.cboxVelocityInvert->isChecked());
        QVERIFY(p.cboxLFO2KeySync->text().isEmpty());
        QVERIFY(p.cboxVelocityInvert->text().isEmpty());
        QCOMPARE(p.lblLFO2Wave->text(), QStringLiteral("Wave: Falling Saw"));
        QCOMPARE(p.lblLFO2Quant->text(), QStringLiteral("Quantize: OFF"));
        QCOMPARE(p.btnKeyTest->text(), QStringLiteral("Key Test"));
    }

    // One table covers two kinds of widget. The check boxes have no caption of their own, their
    // text being in separate labels, so a null text skips the comparison for them and only the
    // colour is checked.
    void labelsAndColours() {
        EditorHarness editor;
        Ui::CvDacPage& p = editor.cv();
        const struct {
            QWidget* widget;
            const char* text; // null for the check boxes
            bool purple;
        } texts[] = {
            {p.lblCC71, "CC#71", true},
            {p.lblCC74, "CC#74", true},
            {p.lblCC76, "CC#76", true},
            {p.lblCC78, "CC#78", true},
            {p.lblCC79, "CC#79", true},
            {p.lblCC80, "CC#80", true},
            {p.lblCC81, "CC#81", true},
            {p.lblCC82, "CC#82", true},
            {p.lblLFO2KeySync, " Key Sync On/Off    ", true},
            {p.lblVelocityInvert, " Velocity Invert  ", true},
            {p.lblLFO2Wave, "Wave: Falling Saw", true},
            {p.lblLFO2Quant, "Quantize: OFF", true},
            {p.lblLiveNote, "Continuous Controllers are \"live\" (not saved).", true},
            {p.cboxLFO2KeySync, nullptr, true},
            {p.cboxVelocityInvert, nullptr, true},
            {p.lblLFO2SpeedScale, "0              Speed              127", true},
            {p.lblManual1Scale, "0             Amount            127", true},
            {p.lblManual2Scale, "0             Amount            127", true},
            {p.lblVelocityRangeScale, "0             Amount            127", true},
            {p.lblPitchWheelScale, "-              Amount              +", false},
            {p.lblModWheelScale, "0             Amount            Max", false},
            {p.lblNoteNumberScale, "36             Note #              84", false},
            {p.lblNoteVelocityScale, "0             Velocity            127", false},
            {p.lblPitchWheelTest, "Pitchbend Wheel Test ", false},
            {p.lblModWheelTest, "Modulation Wheel Test ", false},
            {p.lblBoldNote, "Bold Items are Quorvane defaults ", false},
        };
        for (const auto& t : texts) {
            const QByteArray name = t.widget->objectName().toLatin1();
            if (t.text != nullptr) {
                // The cast gives null for a widget that is not a QLabel and the result is used
                // unchecked, so a row for another kind of widget must keep its text null.
                QCOMPARE(qobject_cast<QLabel*>(t.widget)->text(), QString::fromUtf8(t.text));
            }
            QVERIFY2(t.widget->palette().color(QPalette::WindowText) ==
                         (t.purple ? kPurple : QColor(Qt::black)),
                     name);
        }
        for (QWidget* panel : {p.pnlPitchWheelTest, p.pnlModWheelTest, p.pnlKeyTest}) {
            // Both checks are needed: a child widget paints its palette's Window colour as
            // background only when autoFillBackground is on, so the right colour alone could still
            // be invisible.
            QVERIFY(panel->autoFillBackground());
            QCOMPARE(panel->palette().color(QPalette::Window), kSkyBlue);
        }
        QVERIFY(p.pnlPitchWheelTest->isAncestorOf(p.tbarPitchWheel));
        QVERIFY(p.pnlModWheelTest->isAncestorOf(p.tbarModWheel));
        QVERIFY(p.pnlKeyTest->isAncestorOf(p.btnKeyTest));
        QVERIFY(p.GroupBoxVelocity->isAncestorOf(p.pnlKeyTest));
        // findChildren searches the whole tree below the tab, so group boxes nested inside other
        // group boxes must be white as well.
        for (QGroupBox* group : editor.ui().TabCV->findChildren<QGroupBox*>()) {
            QVERIFY(group->autoFillBackground());
            QCOMPARE(group->palette().color(QPalette::Window), QColor(Qt::white));
        }
    }

    void eachChangeSendsOneMessageOnTheChannel() {
        Connected c;
        EditorHarness& editor = c.editor;
        // The stored channel counts from 1 while the low half of a status byte counts from 0.
        // Channel 3 therefore goes out as 0xB2 for controllers and 0xE2 for pitch bend. It is set
        // directly in the settings after the link is open, so the handlers must read it at the
        // time of each message.
        editor.form().deviceSettings().MidiChannel = 3;
        Ui::CvDacPage& p = editor.cv();
        const struct {
            QSlider* slider;
            int position;
            // The position has to differ from where the slider stands, because setValue with an
            // unchanged value emits no signal and nothing would be sent. The velocity range, for
            // instance, starts at 64 and moves to 0, and the two wheel rows go from 8192 to 0 and
            // then to 16383.
            Bytes message;
        } moves[] = {
            {p.tbarModWheel, 100, {0xB2, 1, 100}},       {p.tbarLFO2Speed, 127, {0xB2, 76, 127}},
            {p.tbarLFO2Wave, 11, {0xB2, 78, 11}},        {p.tbarLFO2Quant, 5, {0xB2, 79, 5}},
            {p.tbarManual1, 55, {0xB2, 71, 55}},         {p.tbarManual2, 127, {0xB2, 74, 127}},
            {p.tbarVelocityRange, 0, {0xB2, 81, 0}},     {p.tbarPitchWheel, 0, {0xE2, 0, 0}},
            {p.tbarPitchWheel, 16383, {0xE2, 127, 127}},
        };
        for (const auto& move : moves) {
            move.slider->setValue(move.position);
            // Taking the messages after each move ties every message to its own slider and would
            // expose a second message sent for the same change.
            QCOMPARE(editor.takeReceived(), std::vector<Bytes>{move.message});
        }
        // A tick box sends its state after the click.
        const struct {
            QCheckBox* box;
            Bytes first, second;
        } boxes[] = {{p.cboxLFO2KeySync, {0xB2, 80, 0}, {0xB2, 80, 1}},
                     {p.cboxVelocityInvert, {0xB2, 82, 1}, {0xB2, 82, 0}}};
        // Key sync starts ticked, so its first click sends 0 and its second 1; velocity invert
        // starts unticked and sends 1, then 0. Both clicks come before the comparison, so the
        // order of the two messages is checked too.
        for (const auto& box : boxes) {
            QTest::mouseClick(box.box, Qt::LeftButton);
            QTest::mouseClick(box.box, Qt::LeftButton);
            QCOMPARE(editor.takeReceived(), (std::vector<Bytes>{box.first, box.second}));
        }
        QVERIFY(editor.dialogs.boxes.empty());
    }

    void waveAndQuantizeLabelsNameEveryPosition() {
        Connected c;
        Ui::CvDacPage& p = c.editor.cv();
        const QStringList waves{"Wave: OFF",        "Wave: Square",      "Wave: Reverse Square",
                                "Wave: Rising Saw", "Wave: Falling Saw", "Wave: Triangle",
                                "Wave: Sine",       "Wave: Random Slow", "Wave: Random Fast",
                                "Wave: Seq 1 Data", "Wave: Seq 2 Data",  "Wave: Drum (Ramp)"};
        const QStringList quantizes{"Quantize: OFF",          "Quantize: 1 semitone",
                                    "Quantize: 1/2 semitone", "Quantize: 1/3 semitone",
                                    "Quantize: 1/4 semitone", "Quantize: 1/5 semitone"};
        // Counting down makes every step a real change: the wave slider starts at 4 and the
        // quantize slider at 0, and each gets there only after leaving that position. Counting up
        // would begin quantize with setValue(0), which changes nothing and sends nothing.
        for (int position = p.tbarLFO2Wave->maximum(); position >= 0; --position) {
            p.tbarLFO2Wave->setValue(position);
            QCOMPARE(p.lblLFO2Wave->text(), waves[position]);
        }
        for (int position = p.tbarLFO2Quant->maximum(); position >= 0; --position) {
            p.tbarLFO2Quant->setValue(position);
            QCOMPARE(p.lblLFO2Quant->text(), quantizes[position]);
        }
        // One message for each position visited: 12 waves and 6 quantize steps make 18.
        QCOMPARE(c.editor.takeReceived().size(), std::size_t(waves.size() + quantizes.size()));
    }

    void aValueThatDidNotGoOutLeavesTheLabel_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("text");
        QTest::newRow("no interface") << false << "No MIDI interface selected.";
        QTest::newRow("refused") << true << "Value not written.";
    }

    // The label follows what was sent, not where the thumb is. Moving from 4 to 7 leaves the
    // slider at 7, yet the label keeps the text for 4, and exactly one error box explains why.
    void aValueThatDidNotGoOutLeavesTheLabel() {
        QFETCH(bool, connected);
        QFETCH(QString, text);
        EditorHarness editor;
        if (connected) {
            editor.connect();
            // Set once the link is open, so that it is the slider's message that gets refused.
            editor.loopback.setRefusals({.send = true});
        }
        editor.cv().tbarLFO2Wave->setValue(7);
        QCOMPARE(editor.cv().tbarLFO2Wave->value(), 7);
        QCOMPARE(editor.cv().lblLFO2Wave->text(), QStringLiteral("Wave: Falling Saw"));
        QVERIFY(editor.takeReceived().empty());
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box, (BoxRequest{text, "Error!"}));
    }

    // The drag is played as press, moves and release because setValue alone involves no mouse
    // button and so gives the wheel nothing to spring back from.
    void theWheelSpringsBackWhenTheLeftButtonLetsGo() {
        Connected c;
        QSlider* wheel = c.editor.cv().tbarPitchWheel;
        const QPoint grip = HandleCentre(wheel);
        QTest::mousePress(wheel, Qt::LeftButton, {}, grip);
        // Steps of 10 pixels give a run of separate changes, as a real drag would, and the loop
        // stops short of the right edge.
        for (int x = grip.x() + 10; x < wheel->width() - 20; x += 10) {
            QTest::mouseMove(wheel, QPoint(x, grip.y()));
        }
        const int dragged = wheel->value();
        // Makes sure that the thumb was really gripped and pulled well away from the centre;
        // otherwise the spring-back below would prove nothing.
        QVERIFY(dragged > 12000);
        QTest::mouseRelease(wheel, Qt::LeftButton, {}, QPoint(wheel->width() - 20, grip.y()));

        const std::vector<Bytes> sent = c.editor.takeReceived();
        // At least two positions from the drag plus the return to the centre. This also keeps the
        // index sent.size() - 2 below within the vector.
        QVERIFY(sent.size() >= 3);
        QCOMPARE(sent.back(), PitchBend(8192));
        QCOMPARE(sent[sent.size() - 2], PitchBend(dragged));
        // The centre value may appear only as the last message. Finding it earlier would mean that
        // the wheel sprang back while the button was still held.
        for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
            QCOMPARE(sent[i][0], std::uint8_t{0xE0});
            QVERIFY(sent[i] != PitchBend(8192));
        }
        QCOMPARE(wheel->value(), 8192);
        // The slider must also have handled the release itself; if the spring-back swallowed the
        // event, the thumb would stay pressed and go on following the mouse.
        QVERIFY(!wheel->isSliderDown());
    }

    // A press in the groove moves the wheel by one page step, 8192 + 1000 = 9192, and the release
    // brings it back. The release follows at once, so the slider's auto-repeat has no time to add
    // a second page.
    void aClickBesideTheThumbPagesAndSpringsBack() {
        Connected c;
        QSlider* wheel = c.editor.cv().tbarPitchWheel;
        const QPoint beside = HandleCentre(wheel) + QPoint(40, 0);
        QTest::mousePress(wheel, Qt::LeftButton, {}, beside);
        QTest::mouseRelease(wheel, Qt::LeftButton, {}, beside);
        QCOMPARE(c.editor.takeReceived(), (std::vector<Bytes>{PitchBend(9192), PitchBend(8192)}));
        QCOMPARE(wheel->value(), 8192);
    }

    void keyboardMovesStayUntilTheNextLeftRelease() {
        Connected c;
        QSlider* wheel = c.editor.cv().tbarPitchWheel;
        wheel->setFocus();
        QTest::keyClick(wheel, Qt::Key_Right);
        QTest::keyClick(wheel, Qt::Key_PageUp);
        // One single step and one page step from the centre: 8192 + 10 + 1000 = 9202. No mouse
        // button was involved, so nothing pulls the wheel back.
        QCOMPARE(wheel->value(), 9202);
        // The right button is no reason to spring back.
        QTest::mouseClick(wheel, Qt::RightButton, {}, HandleCentre(wheel));
        QCOMPARE(c.editor.takeReceived(), (std::vector<Bytes>{PitchBend(8202), PitchBend(9202)}));
        QCOMPARE(wheel->value(), 9202);

        // The thumb has moved since the keys were pressed, so its centre is worked out anew. A
        // click on the thumb itself doesn't page, which leaves the return to 8192 as the only
        // message.
        QTest::mouseClick(wheel, Qt::LeftButton, {}, HandleCentre(wheel));
        QCOMPARE(c.editor.takeReceived(), std::vector<Bytes>{PitchBend(8192)});
        QCOMPARE(wheel->value(), 8192);
    }

    // The right-button row matters because a QPushButton reacts to the left button only, so its
    // own pressed and released signals would miss it. With velocity 0 the press and the release
    // send the same three bytes, and both must still go out.
    void theTestKeyPlaysWhileAnyButtonIsDown_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("velocity");
        QTest::newRow("left") << Qt::LeftButton << 100;
        QTest::newRow("right") << Qt::RightButton << 64;
        QTest::newRow("velocity 0") << Qt::LeftButton << 0;
    }

    // The key goes down as a note-on with the chosen velocity and comes up as a note-on with
    // velocity 0, which MIDI treats as note off. Reading the messages between press and release
    // shows that the first is sent while the button is held. Setting the two sliders sends
    // nothing, so the note is alone in the list.
    void theTestKeyPlaysWhileAnyButtonIsDown() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, velocity);
        Connected c;
        Ui::CvDacPage& p = c.editor.cv();
        p.tbarNoteNumber->setValue(60);
        p.tbarNoteVelocity->setValue(velocity);
        QTest::mousePress(p.btnKeyTest, button);
        QCOMPARE(c.editor.takeReceived(), (std::vector<Bytes>{{0x90, 60, std::uint8_t(velocity)}}));
        QTest::mouseRelease(p.btnKeyTest, button);
        QCOMPARE(c.editor.takeReceived(), (std::vector<Bytes>{{0x90, 60, 0}}));
        QVERIFY(c.editor.dialogs.boxes.empty());
    }

    // A focused QPushButton takes Space as a press and release. The window is shown and activated
    // and the tab brought to the front so that the button can really hold the focus; the empty
    // list then shows that only the mouse plays the note.
    void theTestKeyIgnoresTheKeyboard() {
        Connected c;
        c.editor.form().show();
        c.editor.form().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&c.editor.form()));
        c.editor.ui().PageControl1->setCurrentWidget(c.editor.ui().TabCV);
        QPushButton* key = c.editor.cv().btnKeyTest;
        key->setFocus();
        QTest::keyClick(key, Qt::Key_Space);
        QVERIFY(c.editor.takeReceived().empty());
    }

    void theTestKeyWithoutInterfaceSaysSoAtPressAndRelease() {
        EditorHarness editor;
        QTest::mouseClick(editor.cv().btnKeyTest, Qt::LeftButton);
        // Press and release each try to send a message and each report the failure, so a single
        // click gives two boxes.
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{2});
        for (const auto& shown : editor.dialogs.boxes) {
            QCOMPARE(shown.box, (BoxRequest{"No MIDI interface selected.", "Error!"}));
        }
    }

    // Writing the firmware keeps the window's events running, so a mouse event can arrive between
    // two upload messages. The test slips a press and a release for the wheel and the test key
    // into that time and expects the board to receive the firmware messages and nothing else.
    void pressesAndReleasesDuringAnUploadSendNothing() {
        Connected c;
        EditorHarness& editor = c.editor;
        const std::vector<Bytes> firmware{{0xF0, 0x00, 0x21, 0x01, 0x10, 0xF7},
                                          {0xF0, 0x00, 0x21, 0x02, 0x20, 0xF7}};
        const QString path = editor.documents.filePath(QStringLiteral("upgrade.syx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (const Bytes& message : firmware) {
            file.write(reinterpret_cast<const char*>(message.data()), qint64(message.size()));
        }
        // Closed before the load button is clicked, so that buffered bytes are on disk when the
        // editor reads the file.
        file.close();
        editor.dialogs.fileChoices = {path};
        QTest::mouseClick(editor.firmware().btnLoadFirmware, Qt::LeftButton);
        editor.board.enterBootloader();
        QSlider* wheel = editor.cv().tbarPitchWheel;
        // Parked away from the centre so that a spring-back during the upload would show, both as
        // an extra message and as a changed value at the end. The bend message from this move is
        // then taken out of the list.
        wheel->setValue(12000);
        editor.takeReceived();

        bool delivered = false;
        // Runs while the upload lets the window's pending events run; the hooks see the events
        // before the disabled controls drop them.
        QTimer::singleShot(0, &editor.form(), [&] {
            for (QWidget* control :
                 std::initializer_list<QWidget*>{wheel, editor.cv().btnKeyTest}) {
                const QPointF at(control->rect().center());
                for (const QEvent::Type type :
                     {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent event(type, at, control->mapToGlobal(at), Qt::LeftButton,
                                      type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                       : Qt::NoButton,
                                      Qt::NoModifier);
                    // sendEvent delivers straight to the control and returns after it was handled,
                    // so both events for both controls are done before delivered is set.
                    QApplication::sendEvent(control, &event);
                }
            }
            delivered = true;
        });
        QTest::mouseClick(editor.firmware().btnWriteFirmare, Qt::LeftButton);

        // Without this the test would also pass if the timer had never fired and no event had
        // reached the controls.
        QVERIFY(delivered);
        QCOMPARE(editor.takeReceived(), firmware);
        QCOMPARE(editor.dialogs.boxes.size(), std::size_t{1});
        QCOMPARE(editor.dialogs.boxes[0].box.caption, QStringLiteral("Upgrade Complete"));
        QCOMPARE(wheel->value(), 12000);
    }

    // The note slider's single step is 10 and its page step 1, so the arrow key moves it from 40
    // to 50 and Page Up only on to 51.
    void keyTestSlidersShowTheirPositionAsToolTip() {
        EditorHarness editor;
        QSlider* note = editor.cv().tbarNoteNumber;
        note->setFocus();
        QTest::keyClick(note, Qt::Key_Right);
        QCOMPARE(note->value(), 50);
        QCOMPARE(note->toolTip(), QStringLiteral("50"));
        QTest::keyClick(note, Qt::Key_PageUp);
        QCOMPARE(note->value(), 51);
        QCOMPARE(note->toolTip(), QStringLiteral("51"));
        editor.cv().tbarNoteVelocity->setValue(0);
        QCOMPARE(editor.cv().tbarNoteVelocity->toolTip(), QStringLiteral("0"));
        // Nothing is sent, and without an interface nothing is said.
        QVERIFY(editor.takeReceived().empty());
        QVERIFY(editor.dialogs.boxes.empty());
    }

    void settingsTransfersLeaveTheLiveControlsAlone() {
        Connected c;
        Ui::CvDacPage& p = c.editor.cv();
        // Any value other than the start value 0 would do; it lets the check tell a slider left
        // alone from one put back to its start.
        p.tbarManual1->setValue(90);
        QTest::mouseClick(c.editor.ui().btnDefaults, Qt::LeftButton);
        QTest::mouseClick(p.btnGetDacSettings, Qt::LeftButton);
        QCOMPARE(p.tbarManual1->value(), 90);
        QCOMPARE(p.tbarPitchWheel->value(), 8192);
    }
};

QUORVANE_FORMS_TEST_MAIN(LiveControlTest)
#include "LiveControlTest.moc"
