#pragma once

#include "signal/desktop.h"

#include <QPointer>

#include <optional>

class QMessageBox;

namespace meridan {

// The desktop as a Qt application gives it: modal message boxes titled "Meridan" and the end of
// the program through the application's event loop.
class QtDesktop final : public Desktop
{
public:
    void showMessage(std::string_view text) override;
    void reportRunTimeError(std::string_view message, Audience audience) override;
    // One write, so that a line of Qt's own threads never lands inside it.
    void warn(std::string_view line) override;
    void endProgram(ExitStatus status) override;
    std::optional<ExitStatus> exitStatus() const override { return status; }

    bool messageUp() const override { return !shown.isNull(); }
    void dismissMessage() override;
    void loseDisplay() override { displayGone = true; }

private:
    // Shows a modal box and returns once it is dismissed.
    void showModal(int icon, std::string_view text);

    std::optional<ExitStatus> status;
    bool displayGone = false;
    QPointer<QMessageBox> shown; // the box waiting for OK, if one is
};

} // namespace meridan
