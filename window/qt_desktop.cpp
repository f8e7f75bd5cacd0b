/*
 * Implements the Qt desktop: plain messages and operator-facing run-time errors go through one
 * modal box, held in a guarded pointer so dismissMessage can close it from elsewhere. Warnings go
 * to standard error, and ending records the status and then asks the event loop to exit.
 */
#include "window/qt_desktop.h"

#include "window/application_title.h"
#include "window/repaint/repaint_batch.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include <string>

#include <unistd.h>

namespace meridan {

void QtDesktop::showModal(int icon, std::string_view text)
{
    // A tick's or a switch's handler that reports an error here has coloured the boxes: they show
    // it while the box waits.
    RepaintBatch::repaintNow();
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), kApplicationTitle,
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok);
    // QPointer turns null once the box is destroyed at scope end, so messageUp reports false after
    // exec returns.
    shown = &box;
    box.exec();
}

void QtDesktop::showMessage(std::string_view text)
{
    showModal(QMessageBox::NoIcon, text);
}

void QtDesktop::reportRunTimeError(std::string_view message, Audience audience)
{
    std::string text = "Run-time error: ";
    text += message;
    warn(text);
    // Every error reaches standard error; only an operator error gets a box, and only while the
    // display is still there.
    if (audience == Audience::Operator && !displayGone)
        showModal(QMessageBox::Critical, text);
}

void QtDesktop::warn(std::string_view line)
{
    std::string said = "meridan: ";
    said += line;
    said += '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said.data(), said.size());
}

void QtDesktop::endProgram(ExitStatus endedWith)
{
    status = endedWith;
    // The status is stored first, so exitStatus reports it even before the event loop has
    // returned.
    QCoreApplication::exit(static_cast<int>(endedWith));
}

void QtDesktop::dismissMessage()
{
    if (shown)
        shown->close();
}

} // namespace meridan
