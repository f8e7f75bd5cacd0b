#include "app/display_loss.h"
#include "app/simulated_board_view.h"
#include "app/termination_signals.h"
#include "app/x11_send_buffer.h"
#include "board/board_library.h"
#include "board/guarded_board.h"
#include "signal/form1.h"
#include "signal/ways_out.h"
#include "system/guardian.h"
#include "system/monotonic_clock.h"
#include "system/precise_wake_up.h"
#include "window/operator_window.h"
#include "window/qt_desktop.h"

#include <QApplication>
#include <QMetaObject>
#include <QScreen>
#include <QStyleFactory>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace meridan;

namespace {

bool hasDisplay()
{
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" }) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// Places the simulated board's window beside the panel, never over it: without a window manager
// both would otherwise open at the same corner. It is shown once the panel is.
void showBeside(QWidget &boardWindow, QWidget &panel)
{
    QMetaObject::invokeMethod(
            &boardWindow,
            [&boardWindow, &panel] {
                if (!panel.isVisible())
                    return;
                constexpr int kGap = 16;
                boardWindow.adjustSize();
                boardWindow.move(panel.frameGeometry().right() + kGap, panel.frameGeometry().top());
                boardWindow.show();
            },
            Qt::QueuedConnection);
}

// Before Qt sees them: Qt's own options (-reverse, -style, -stylesheet, -platform, ...) would
// change the window docs/design.md describes. The environment chooses the display and the scale.
std::optional<ExitStatus> refuseToStart(int argc, char *argv[])
{
    if (argc > 1) {
        std::cerr << "meridan: takes no arguments, but was given \"" << argv[1] << "\"\n";
        return ExitStatus::RunTimeError;
    }
    if (!hasDisplay()) {
        std::cerr << "meridan: no display to open (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM "
                     "are unset); run it in a desktop session, or without one as: xvfb-run "
                  << argv[0] << '\n';
        return ExitStatus::RunTimeError;
    }
    return std::nullopt;
}

// The process as the ways out end it.
class GuardedProcess final : public PanelProcess
{
public:
    explicit GuardedProcess(Guardian &held) : guardian(held) {}
    void exitNow(ExitStatus status) override { ::_exit(static_cast<int>(status)); }
    void releaseGuardian() override { guardian.release(); }

private:
    Guardian &guardian;
};

// Builds the panel on the application and runs it to its end.
int runPanel(Guardian &guardian, TerminationSignals &terminationSignals, DisplayLoss &displayLoss)
{
    MonotonicClock clock;
    QtDesktop desktop;
    OperatorWindow window;
    PreciseWakeUp wakeUp;
    SimulatedBoardView boardView(
            [&window](QWidget &boardWindow) { showBeside(boardWindow, window); });
    const BoardLibrary::BoardOpened opened = [&guardian, show = boardView.opener()](
                                                     BoardLink &board) {
        show(board);
        guardian.guard(darkeningPlanOf(board));
    };
    auto form = std::make_unique<Form1>(window.controls(), desktop, clock, wakeUp,
            [&clock, &opened] { return std::make_unique<BoardLibrary>(clock, opened); });
    window.bind(*form);
    GuardedProcess process(guardian);
    WaysOut waysOut(std::move(form), desktop, process);
    terminationSignals.watch([&waysOut] { waysOut.requestEnd(); });
    displayLoss.setHandler([&waysOut] { waysOut.loseDisplay(); });
    if (waysOut.start()) {
        window.show();
        QApplication::exec();
    }
    displayLoss.disarm(); // the panel's objects go from here on
    return static_cast<int>(waysOut.finish());
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<ExitStatus> refused = refuseToStart(argc, argv))
        return static_cast<int>(*refused);
    // Forked now, while the panel has one thread: should the panel die without darkening the
    // lamps (SIGKILL, the OOM killer, a crash), its guardian darkens them.
    Guardian guardian;
    TerminationSignals terminationSignals; // from here on, a signal waits for the event loop

    // On X11, the windows' pictures go to the server over the connection itself rather than
    // through shared memory, whose completion event for each window's update wakes the panel once
    // more at every lamp edge (docs/performance.md). Whoever sets the variable keeps the choice.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    QApplication application(argc, argv);
    DisplayLoss displayLoss; // from here on, losing the display ends the panel with status 2
    widenX11SendBuffer();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);
    return runPanel(guardian, terminationSignals, displayLoss);
}
