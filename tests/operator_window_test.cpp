/*
 * Tests the Qt operator window in two setups. In the first, the window stands alone, exactly as
 * its design builds it: geometry, text, fonts, palette colours, painted pixels and tab order. In
 * the second, the window is bound to Form1, which runs on a virtual clock, a fake desktop and a
 * simulated board. Those tests drive the widgets by clicks, keys, scroll-bar actions and the
 * accessibility interface. They then read the form's timers, the lamp colours, the board's
 * recorded writes and the desktop's exit status. Each test builds its own window, so no state
 * carries over between tests, apart from the application palette that one test sets and puts back.
 */
#include "board/simulated/simulated_board.h"
#include "signal/form1.h"
#include "tests/fake_controls.h"
#include "tests/virtual_clock.h"
#include "tests/window_pixels.h"
#include "window/operator_window.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <functional>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace meridan::testing {
namespace {

    using ::testing::ElementsAre;
    using namespace std::chrono_literals;

    // The real operator window bound to Form1, on virtual time and the simulated board.
    struct BoundWindow
    {
        BoundWindow()
        {
            // The window is bound to the form first, and only then is Form_Load dispatched, so the
            // tests below meet a form that is already loaded.
            window.bind(form);
            form.dispatch(&Form1::Form_Load);
        }

        VirtualClock clock;
        FakeDesktop desktop;
        // Non-owning: it stays null until the factory lambda below runs. It then points at the
        // board whose ownership passes out through the returned unique_ptr.
        SimulatedBoard *board = nullptr;
        OperatorWindow window;
        // Declared last because members are built in declaration order. The clock, desktop and
        // window must exist before this initializer passes them in.
        Form1 form { window.controls(), desktop, clock, clock, [this] {
                        auto made = std::make_unique<SimulatedBoard>(clock, nullptr);
                        board = made.get();
                        return made;
                    } };
    };

    // Protected inheritance from BoundWindow gives each TEST_F body a fresh, loaded window and
    // form, with window, form, clock, board and desktop in scope.
    class OperatorWindowTest : public ::testing::Test, protected BoundWindow
    {
    };

    // The window alone, as its design builds it, with no panel behind it.
    class OperatorWindowDesign : public ::testing::Test
    {
    protected:
        // Returns the colour the widget's own palette gives for the role; the role defaults to the
        // window background.
        static QColor background(QWidget *widget, QPalette::ColorRole role = QPalette::Window)
        {
            return widget->palette().color(role);
        }

        OperatorWindow window;
    };

    TEST_F(OperatorWindowDesign, HasItsCaptionAndAFixedClientArea)
    {
        EXPECT_EQ(window.windowTitle(), "Meridan");
        EXPECT_EQ(window.size(), QSize(374, 354));
        // A minimum equal to the maximum makes the client area fixed, so the user cannot resize
        // it.
        EXPECT_EQ(window.minimumSize(), window.maximumSize());
        EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    }

    // One row per control: its object name, widget, geometry in twips, expected text, Arial bold
    // point size, palette role and background colour.
    struct Design
    {
        const char *name;
        QWidget *widget;
        // Turned into pixels by integer division by 15. For example, Command1's {630, 1785, 1170,
        // 645} becomes (42, 119, 78, 43).
        QRect twips;
        QString text;
        double points; // Arial bold at this size; 0 where the control shows no text
        // NoRole skips the background check, as for the pictures and the scroll bar.
        QPalette::ColorRole role;
        QColor colour;
    };

    TEST_F(OperatorWindowDesign, EveryControlFollowsTheDesignTable)
    {
        const QColor frame(192, 192, 255);
        const QColor button(192, 255, 255);
        const QColor white(255, 255, 255);
        const Design table[] = {
            { "Frame1", window.Frame1, { 0, 0, 5895, 5265 }, "Turn Signal Control", 14.25,
                    QPalette::Window, frame },
            { "Picture1", window.Picture1, { 525, 630, 1380, 750 }, {}, 0, QPalette::NoRole, {} },
            { "Picture2", window.Picture2, { 3675, 630, 1380, 750 }, {}, 0, QPalette::NoRole, {} },
            { "Command1", window.Command1, { 630, 1785, 1170, 645 }, "LEFT", 12, QPalette::Button,
                    button },
            { "Command4", window.Command4, { 2205, 1785, 1170, 645 }, "OFF", 12, QPalette::Button,
                    button },
            { "Command2", window.Command2, { 3780, 1785, 1170, 645 }, "RIGHT", 12, QPalette::Button,
                    button },
            { "Command3", window.Command3, { 1890, 2730, 1800, 540 }, "HAZARD", 12,
                    QPalette::Button, button },
            { "Command5", window.Command5, { 2520, 3465, 750, 435 }, "END", 12, QPalette::Button,
                    button },
            { "Label2", window.Label2, { 525, 4410, 645, 330 }, "Min", 9.75, QPalette::Window,
                    frame },
            { "HScroll1", window.HScroll1, { 1155, 4410, 3480, 330 }, {}, 0, QPalette::NoRole, {} },
            { "Label3", window.Label3, { 4620, 4410, 645, 330 }, "Max", 9.75, QPalette::Window,
                    frame },
            { "Label1", window.Label1, { 1155, 4830, 3480, 225 }, "Set Blink Rate", 9.75,
                    QPalette::Window, frame },
        };
        // The pictures are checked through colour() rather than their palette, which is why their
        // rows carry NoRole.
        EXPECT_EQ(window.Picture1->colour(), white);
        EXPECT_EQ(window.Picture2->colour(), white);
        for (const Design &row : table) {
            SCOPED_TRACE(row.name);
            const QRect &t = row.twips;
            // The division truncates. Label1's height of 225 twips gives 15 pixels, and its top of
            // 4830 gives 322.
            EXPECT_EQ(row.widget->geometry(),
                    QRect(t.x() / 15, t.y() / 15, t.width() / 15, t.height() / 15));
            EXPECT_EQ(row.widget->objectName(), row.name);
            EXPECT_TRUE(row.widget->isEnabled());
            // Every control except Frame1 must be a direct child of the frame.
            if (row.widget != window.Frame1) {
                EXPECT_EQ(row.widget->parentWidget(), window.Frame1);
            }
            // Text is checked through whichever of the three widget types matches. The pictures
            // and the scroll bar have empty text and no points, so only their geometry, name,
            // enabled state and parent are compared.
            if (auto *command = qobject_cast<QPushButton *>(row.widget)) {
                EXPECT_EQ(command->text(), row.text);
            } else if (auto *label = qobject_cast<QLabel *>(row.widget)) {
                EXPECT_EQ(label->text(), row.text);
                EXPECT_EQ(label->alignment(), Qt::AlignCenter);
            } else if (auto *box = qobject_cast<QGroupBox *>(row.widget)) {
                EXPECT_EQ(box->title(), row.text);
            }
            // A zero size marks a control that shows no text, and it skips all the font checks.
            if (row.points > 0) {
                EXPECT_EQ(row.widget->font().family(), "Arial");
                EXPECT_TRUE(row.widget->font().bold());
                EXPECT_DOUBLE_EQ(row.widget->font().pointSizeF(), row.points);
                // As drawn: Arial is Liberation Sans on a Debian desktop, bold.
                const QFontInfo drawn(row.widget->font());
                EXPECT_EQ(drawn.family(), "Liberation Sans");
                EXPECT_TRUE(drawn.bold());
            }
            if (row.role != QPalette::NoRole) {
                EXPECT_EQ(background(row.widget, row.role), row.colour);
            }
        }
    }

    // The fixed colours as painted, under the desktop's palette and under a dark one (what a
    // desktop's dark theme hands every application): nothing of the design in docs/design.md may
    // follow it.
    TEST(OperatorWindowColours, StayAsDesignedAsPaintedUnderADefaultAndADarkPalette)
    {
        // The dark palette starts from a grey base, then sets every text role to near-white and
        // the Base and Window roles to dark greys.
        QPalette dark(QColor(50, 50, 50));
        for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text,
                     QPalette::ButtonText, QPalette::BrightText })
            dark.setColor(role, QColor(240, 240, 240));
        dark.setColor(QPalette::Base, QColor(36, 36, 36));
        dark.setColor(QPalette::Window, QColor(50, 50, 50));
        const QPalette desktop = QApplication::palette();
        for (const auto &[name, palette] : { std::pair { "default", desktop }, { "dark", dark } }) {
            SCOPED_TRACE(name);
            // Set before the window is constructed, so the window is built and painted under the
            // palette being tested.
            QApplication::setPalette(palette);
            OperatorWindow window;
            window.show();
            const QImage image = window.grab().toImage();
            ASSERT_EQ(image.size(), QSize(374, 354));
            // The pixel lookup masks off the alpha byte, so only the RGB value reaches
            // designColourFaults. An empty fault list means every checked pixel matched the
            // design.
            const auto faults = designColourFaults(
                    [&image](int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; });
            EXPECT_THAT(faults, ::testing::IsEmpty());
        }
        QApplication::setPalette(desktop);
    }

    TEST_F(OperatorWindowDesign, TheKeyboardFocusFollowsTheTabOrder)
    {
        std::vector<std::string> order;
        QWidget *widget = window.Command1;
        // The loop records six widgets. Each pass then steps along the focus chain at least once,
        // skipping widgets with NoFocus such as the frame, labels and pictures.
        for (int i = 0; i < 6; ++i) {
            order.push_back(widget->objectName().toStdString());
            do
                widget = widget->nextInFocusChain();
            while (widget->focusPolicy() == Qt::NoFocus);
        }
        EXPECT_THAT(order,
                ElementsAre(
                        "Command1", "Command2", "Command3", "Command4", "Command5", "HScroll1"));
    }

    TEST_F(OperatorWindowTest, ButtonsRunTheirCommandsAndDisabledOnesIgnoreClicks)
    {
        window.Command1->click();
        EXPECT_TRUE(form.timer(1).enabled());
        EXPECT_FALSE(window.Command2->isEnabled());
        EXPECT_FALSE(window.Command3->isEnabled());
        window.Command2->click(); // disabled: rightlight must not run
        EXPECT_FALSE(form.timer(3).enabled());

        // At the starting period of 200 ms, the left lamp is lit green after 200 ms of virtual
        // time.
        clock.advance(200ms);
        EXPECT_EQ(window.Picture1->colour(), QColor(0, 255, 0));

        // OFF stops both left timers, re-enables the other buttons and returns the lamp to white.
        window.Command4->click();
        EXPECT_FALSE(form.timer(1).enabled() || form.timer(2).enabled());
        EXPECT_TRUE(window.Command2->isEnabled() && window.Command3->isEnabled());
        EXPECT_EQ(window.Picture1->colour(), QColor(Qt::white));

        // HAZARD sets hazard mode and disables LEFT in turn.
        window.Command3->click();
        EXPECT_EQ(form.hazardMode(), kTrue);
        EXPECT_FALSE(window.Command1->isEnabled());
    }

    TEST_F(OperatorWindowTest, EndAndTheCloseControlEachDarkenBothLampsAndEndTheProgram)
    {
        // Two ways of leaving. Each one runs on its own BoundWindow, because the first ends the
        // program for its panel.
        const std::pair<const char *, std::function<void(OperatorWindow &)>> waysOut[] = {
            { "END", [](OperatorWindow &w) { w.Command5->click(); } },
            { "close", [](OperatorWindow &w) { w.close(); } },
        };
        for (const auto &[name, leave] : waysOut) {
            SCOPED_TRACE(name);
            BoundWindow panel;
            panel.window.Command3->click();
            panel.clock.advance(250ms); // both lamps lit
            // Shown so that close() acts on a visible top-level window, as a user's close would.
            panel.window.show();
            leave(panel.window);
            // The last two board writes must both be stamped 250 ms, the moment of leaving, with
            // the expected output values. The desktop must record Ended.
            const auto &writes = panel.board->writes();
            ASSERT_GE(writes.size(), 2u);
            EXPECT_EQ(writes[writes.size() - 2], (OutputWrite { at(250), 1, 0 }));
            EXPECT_EQ(writes.back(), (OutputWrite { at(250), 0, 0 }));
            EXPECT_EQ(panel.desktop.status, ExitStatus::Ended);
        }
    }

    TEST_F(OperatorWindowTest, TheScrollBarRunsFromSlowestAtMinToFastestAtMax)
    {
        window.show();
        QScrollBar *bar = window.HScroll1;
        // The arrows are hit 3 pixels in from each end, halfway down the bar.
        const int middle = bar->height() / 2;
        const QPoint leftArrow(3, middle);
        const QPoint rightArrow(bar->width() - 3, middle);
        // The blink period starts at 200 ms.
        ASSERT_EQ(window.controls().HScroll1.value(), 200);

        // The arrow by "Min" moves the thumb left and blinks slower; the one by "Max" the other
        // way.
        const int thumbBefore = bar->sliderPosition();
        // The left arrow adds 10 to the period, 200 becoming 210. The thumb moves left because the
        // bar's own position is the period negated, so -210 is less than -200.
        QTest::mouseClick(bar, Qt::LeftButton, {}, leftArrow);
        EXPECT_EQ(window.controls().HScroll1.value(), 210);
        EXPECT_LT(bar->sliderPosition(), thumbBefore);
        // Timers 1 and 3 take the period, and timers 2 and 4 take half of it: 210 and 105.
        EXPECT_THAT(std::vector<std::int32_t>({ form.timer(1).interval(), form.timer(2).interval(),
                            form.timer(3).interval(), form.timer(4).interval() }),
                ElementsAre(210, 105, 210, 105));
        // Two right-arrow clicks take the period from 210 to 200 and then to 190.
        QTest::mouseClick(bar, Qt::LeftButton, {}, rightArrow);
        QTest::mouseClick(bar, Qt::LeftButton, {}, rightArrow);
        EXPECT_EQ(window.controls().HScroll1.value(), 190);
        EXPECT_EQ(form.timer(1).interval(), 190);

        // A click in the track left of the thumb pages towards "Min".
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->height() + 2, middle));
        EXPECT_EQ(window.controls().HScroll1.value(), 290);

        // The ends: 1000 at the left, 100 at the right.
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        EXPECT_EQ(window.controls().HScroll1.value(), 1000);
        EXPECT_EQ(form.timer(2).interval(), 500);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        EXPECT_EQ(window.controls().HScroll1.value(), 100);
        EXPECT_EQ(form.timer(4).interval(), 50);
    }

    TEST_F(OperatorWindowTest, DraggingTheThumbSetsTheIntervalsAsItGoes)
    {
        window.Command1->click();
        QScrollBar *bar = window.HScroll1;
        // While the slider is held down, each setSliderPosition updates the intervals at once.
        // Position -500 gives 500, and -300 gives 300 with timer 4 at 150. Timer 1 stays running
        // throughout, and releasing the slider keeps the last period.
        bar->setSliderDown(true);
        bar->setSliderPosition(-500);
        EXPECT_EQ(form.timer(1).interval(), 500);
        bar->setSliderPosition(-300);
        EXPECT_EQ(form.timer(1).interval(), 300);
        EXPECT_EQ(form.timer(4).interval(), 150);
        bar->setSliderDown(false);
        EXPECT_EQ(form.timer(1).interval(), 300);
        EXPECT_TRUE(form.timer(1).enabled());
    }

    TEST(BlinkRateBarTest, ADragFiresChangeOnlyWhenItEndsAwayFromWhereItBegan)
    {
        // The scrolled signal fires on every move during a drag. The changed signal fires only on
        // release, and only if the position differs from where the press began.
        BlinkRateBar bar(nullptr);
        QSignalSpy scrolled(&bar, &BlinkRateBar::scrolled);
        QSignalSpy changed(&bar, &BlinkRateBar::changed);

        bar.setSliderDown(true); // the thumb pressed and let go where it was
        bar.setSliderDown(false);
        EXPECT_EQ(scrolled.count(), 0);
        EXPECT_EQ(changed.count(), 0) << "a release that moved nothing fired Change";

        // The two moves fire scrolled twice. The drag ends back at -200, the period of 200, so
        // changed stays silent.
        bar.setSliderDown(true);
        bar.setSliderPosition(-500);
        bar.setSliderPosition(-200); // back where it began
        bar.setSliderDown(false);
        EXPECT_EQ(scrolled.count(), 2);
        EXPECT_EQ(changed.count(), 0);

        // A drag that ends at -700 adds one scrolled and one changed signal and leaves a period of
        // 700.
        bar.setSliderDown(true);
        bar.setSliderPosition(-700);
        bar.setSliderDown(false);
        EXPECT_EQ(scrolled.count(), 3);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(bar.period(), 700);

        // A single step add on the negated position takes -700 to -690, giving a period of 690.
        bar.triggerAction(QAbstractSlider::SliderSingleStepAdd); // an arrow: one Change
        EXPECT_EQ(changed.count(), 2);
        bar.setPeriod(690); // where the arrow left it: no change, no Change
        EXPECT_EQ(changed.count(), 2);
    }

    TEST(BlinkRateBarTest, AnyNumberAnAssistiveClientSendsLandsWithinTheRange)
    {
        BlinkRateBar bar(nullptr);
        QAccessibleValueInterface *value =
                QAccessible::queryAccessibleInterface(&bar)->valueInterface();
        ASSERT_NE(value, nullptr);
        // Each row is a sent value and the period it must produce. Strings are parsed, anything
        // outside 100 to 1000 is clamped to the nearer end, and fractions are rounded, so 432.6
        // gives 433.
        const std::pair<QVariant, int> rows[] = {
            { 500, 500 },
            { QString("300"), 300 },
            { 99, 100 },
            { 1001, 1000 },
            { 0, 100 },
            { -1, 100 },
            { std::numeric_limits<int>::min(), 100 },
            { std::numeric_limits<int>::max(), 1000 },
            { std::numeric_limits<qlonglong>::min(), 100 },
            { 1e300, 1000 },
            { -1e300, 100 },
            { 432.6, 433 },
        };
        for (const auto &[sent, period] : rows) {
            SCOPED_TRACE(sent.toString().toStdString());
            value->setCurrentValue(sent);
            EXPECT_EQ(bar.period(), period);
            EXPECT_EQ(value->currentValue().toInt(), period);
        }
        // A non-numeric string and NaN are both ignored, so the period stays at 433, left by the
        // last row.
        value->setCurrentValue(QString("fast")); // not a number: nothing moves
        value->setCurrentValue(std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(bar.period(), 433);
    }

    TEST_F(OperatorWindowTest, AssistiveTechnologyHearsNamesLampStatesAndTheBlinkRate)
    {
        const auto text = [](QWidget *widget, QAccessible::Text kind) {
            return QAccessible::queryAccessibleInterface(widget)->text(kind);
        };
        EXPECT_EQ(text(window.Picture1, QAccessible::Name), "Left lamp");
        EXPECT_EQ(text(window.Picture2, QAccessible::Name), "Right lamp");
        EXPECT_EQ(text(window.Picture1, QAccessible::Description), "dark");
        EXPECT_EQ(text(window.Command3, QAccessible::Name), "HAZARD");
        window.Command1->click();
        // At 200 ms the left lamp reports lit while the right stays dark. It reports dark again
        // 100 ms later.
        clock.advance(200ms);
        EXPECT_EQ(text(window.Picture1, QAccessible::Description), "lit");
        EXPECT_EQ(text(window.Picture2, QAccessible::Description), "dark");
        clock.advance(100ms);
        EXPECT_EQ(text(window.Picture1, QAccessible::Description), "dark");

        // The scroll bar exposes the period in milliseconds as its accessible value, ranging from
        // 100 to 1000, with text of the form "N ms".
        QAccessibleInterface *rate = QAccessible::queryAccessibleInterface(window.HScroll1);
        EXPECT_EQ(rate->text(QAccessible::Name), "Blink rate");
        EXPECT_EQ(rate->role(), QAccessible::ScrollBar);
        QAccessibleValueInterface *value = rate->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toInt(), 200);
        EXPECT_EQ(value->minimumValue().toInt(), 100);
        EXPECT_EQ(value->maximumValue().toInt(), 1000);
        EXPECT_EQ(rate->text(QAccessible::Value), "200 ms");
        value->setCurrentValue(500); // as a screen reader's user would set it
        // A value set through accessibility reaches the timers just as a scroll would: 500 and
        // half of it, 250.
        EXPECT_EQ(form.timer(1).interval(), 500);
        EXPECT_EQ(form.timer(2).interval(), 250);
        EXPECT_EQ(rate->text(QAccessible::Value), "500 ms");
    }

    TEST_F(OperatorWindowTest, EveryButtonWorksFromTheKeyboard)
    {
        // Shown so that the key clicks are delivered to live widgets.
        window.show();
        QTest::keyClick(window.Command1, Qt::Key_Space);
        EXPECT_TRUE(form.timer(1).enabled());
        QTest::keyClick(window.Command4, Qt::Key_Space);
        EXPECT_FALSE(form.timer(1).enabled());
        QTest::keyClick(window.Command2, Qt::Key_Space);
        EXPECT_TRUE(form.timer(3).enabled());
        QTest::keyClick(window.Command4, Qt::Key_Space);
        QTest::keyClick(window.Command3, Qt::Key_Space);
        EXPECT_EQ(form.hazardMode(), kTrue);
        // The left key moves towards "Min", so 200 becomes 210.
        QTest::keyClick(window.HScroll1, Qt::Key_Left); // towards "Min": slower
        EXPECT_EQ(form.timer(1).interval(), 210);
        QTest::keyClick(window.Command5, Qt::Key_Space);
        EXPECT_EQ(desktop.status, ExitStatus::Ended);
    }

} // namespace
} // namespace meridan::testing
