/*
 * Drives an Arduino running Firmata over a serial port or a TCP connection, from the event loop's
 * thread. OpenBoard builds a FirmataSession that writes through this object, reaches the port or
 * host, and runs a nested event loop until the session stops opening. Bytes from the link go to
 * session->heard, and a single-shot precise timer calls session->tick at the session's next
 * deadline, re-armed by stepped. Every loss goes through lost, which tells it once, stops the
 * timers, closes the link and, for an attached board, posts raiseLoss.
 */
#include "board/firmata/firmata_board.h"

#include "board/board_context.h"
#include "board/board_setting.h"
#include "board/line_setting.h"
#include "system/device_users.h"
#include "system/system_calls.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <utility>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>

namespace meridan {

// A port that cannot be read and written gets permission advice, from its owning group when its
// status can be read. Otherwise the port is taken as held, naming the processes found or how to
// find them, with Qt's reason in parentheses.
std::string serialPortRefusal(
        SystemCalls &calls, const std::string &path, const std::string &reason)
{
    if (calls.mayReadAndWrite(path) != 0) {
        struct stat status = {};
        return "permission denied opening " + path + "; "
                + (calls.statusOf(path, status) == 0
                                ? permissionAdvice(status.st_gid)
                                : std::string("add your user to the group that owns it, usually "
                                              "dialout (sudo usermod -aG dialout $USER), then log "
                                              "in again"));
    }
    const std::vector<std::string> holders = processesHolding(calls, path);
    return path + " is in use: "
            + (holders.empty() ? "another program holds it (a serial monitor, the Arduino IDE, "
                                 "ModemManager probing a new board; sudo fuser -v "
                                    + path + " shows which)"
                               : "it is open in " + listed(holders))
            + " (" + reason + "); close it and start again";
}

FirmataBoard::FirmataBoard(
        FirmataSetting chosen, SystemCalls &calls, const Clock &time, Post poster)
    : HardwareBoard("Firmata board"),
      setting(std::move(chosen)),
      io(calls),
      clock(time),
      post(std::move(poster))
{
}

FirmataBoard::~FirmataBoard()
{
    // The timer goes first so that no tick runs while the session is being destroyed; an attached
    // board still present has its queued writes drained before its link closes.
    nextMoment.reset();
    if (isAttached() && !hasGone())
        drain();
    if (socket) {
        // What the board said last is read first: a socket closed with bytes unread is reset,
        // which may cost the board the last bytes it was sent.
        socket->readAll();
        // Cut before close, so closing does not emit disconnected into lost while this object is
        // being destroyed.
        socket->disconnect();
        socket->close();
    }
}

void FirmataBoard::OpenBoard(std::int32_t first, std::int32_t second)
{
    const BoardCall call { "OpenBoard", first, second };
    // Opening again does nothing while a session exists; only an unreached board clears it, so a
    // later OpenBoard retries.
    if (session)
        return;
    startSession();
    // False means out of reach for now; faults the user must act on go to call.fail inside
    // connectTo and openPort.
    const bool reached = setting.onNetwork() ? connectTo(call) : openPort(call);
    if (!reached) {
        // Not plugged in, or out of reach: another OpenBoard looks again.
        nextMoment.reset();
        session.reset();
        return;
    }
    session->open();
    stepped();
    // The nested loop keeps readyRead and the timer feeding the session until it leaves Opening or
    // the board is lost.
    waitWhileOpening([this] { return session->state() != FirmataSession::State::Opening; });
    if (hasGone())
        call.fail(loss());
    if (session->state() == FirmataSession::State::Refused)
        call.fail(session->refusal());
    // Attached only on success; lost checks attachment, so a loss before this posts no raiseLoss
    // and is reported by the call.fail above.
    attach();
}

void FirmataBoard::startSession()
{
    FirmataSession::Events events;
    events.switchChanged = [this](std::int16_t index, Boolean state) {
        // Posted, so inputChanged runs from a later event rather than inside heard or tick.
        post([this, index, state] {
            if (inputChanged)
                inputChanged(index, state);
        });
    };
    events.lost = [this](const std::string &cause, FirmataSession::Loss how) { lost(cause, how); };
    session = std::make_unique<FirmataSession>(
            setting, static_cast<FirmataLink &>(*this), clock, std::move(events));
    nextMoment = std::make_unique<QTimer>();
    nextMoment->setSingleShot(true);
    nextMoment->setTimerType(Qt::PreciseTimer);
    QObject::connect(nextMoment.get(), &QTimer::timeout, [this] {
        nextMomentFor.reset(); // fired: whatever comes next is set afresh
        session->tick();
        stepped();
    });
}

// Returns at once when already over; otherwise runs a local loop that only openingMoved quits, so
// each event that can end opening must reach openingMoved.
void FirmataBoard::waitWhileOpening(const std::function<bool()> &over)
{
    if (over() || hasGone())
        return;
    QEventLoop loop;
    opening = &loop;
    openingOver = over;
    loop.exec();
    openingOver = nullptr;
    opening = nullptr;
}

void FirmataBoard::openingMoved()
{
    if (opening && (hasGone() || openingOver()))
        opening->quit();
}

void FirmataBoard::stepped()
{
    // Set again only when the moment has moved: a switch's report leaves it as it was.
    const std::optional<TimePoint> deadline = session->nextDeadline();
    if (deadline != nextMomentFor) {
        nextMomentFor = deadline;
        if (deadline) {
            // Rounded up so the timer never fires before the deadline: 2.3 ms left waits 3 ms, and
            // a deadline already passed waits 0.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock.now());
            nextMoment->start(std::max(wait, std::chrono::milliseconds(0)));
        } else {
            nextMoment->stop();
        }
    }
    // Lets a waiting OpenBoard see the session's new state after every read and tick.
    openingMoved();
}

QIODevice *FirmataBoard::link() const
{
    if (serial)
        return serial.get();
    return socket.get();
}

bool FirmataBoard::connectTo(const BoardCall &call)
{
    socket = std::make_unique<QTcpSocket>();
    // Bounds the connection attempt by kVersionDeadline; its timeout ends the wait through the
    // predicate's !end.isActive().
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [this] { openingMoved(); });
    QObject::connect(
            socket.get(), &QTcpSocket::connected, socket.get(), [this] { openingMoved(); });
    QObject::connect(
            socket.get(), &QTcpSocket::errorOccurred, socket.get(), [this] { openingMoved(); });
    socket->connectToHost(QString::fromStdString(setting.host), setting.tcpPort);
    end.start(FirmataSession::kVersionDeadline);
    waitWhileOpening([this, &end] {
        return !end.isActive() || socket->state() == QAbstractSocket::ConnectedState
                || socket->error() != QAbstractSocket::UnknownSocketError;
    });
    if (socket->state() == QAbstractSocket::ConnectedState) {
        watchConnection();
        return true;
    }
    const QAbstractSocket::SocketError error = socket->error();
    // With no socket error recorded, the deadline ran out: were it 5000 ms, the reason reads "no
    // answer within 5 s".
    const std::string reason = error == QAbstractSocket::UnknownSocketError
            ? "no answer within " + std::to_string(FirmataSession::kVersionDeadline.count() / 1000)
                    + " s"
            : socket->errorString().toStdString();
    socket.reset();
    // An unknown host needs the user; other failures are said and give false, so a later OpenBoard
    // tries again.
    if (error == QAbstractSocket::HostNotFoundError)
        call.fail("the board's host \"" + setting.host + "\" is not known here (" + reason
                + "); give its address, or a name this machine resolves");
    io.say("the Firmata board " + session->where() + " cannot be reached: " + reason);
    return false;
}

void FirmataBoard::watchConnection()
{
    // Each of the panel's writes is a few bytes that must go at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), [this] { readPort(); });
    // An error and a disconnection may both arrive; lost ignores all but the first.
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(),
            [this](QAbstractSocket::SocketError error) {
                lost(error == QAbstractSocket::RemoteHostClosedError
                                ? std::string("it closed the connection")
                                : "the connection failed (" + socket->errorString().toStdString()
                                        + ")");
            });
    QObject::connect(socket.get(), &QTcpSocket::disconnected, socket.get(),
            [this] { lost("it closed the connection"); });
}

bool FirmataBoard::openPort(const BoardCall &call)
{
    const std::string &path = setting.port;
    if (!findDevice(call, io, path, "tty", "a serial port", isPseudoTerminal))
        return false; // no such port: the board is not plugged in
    serial = std::make_unique<QSerialPort>();
    serial->setPortName(QString::fromStdString(path));
    serial->setDataBits(QSerialPort::Data8);
    serial->setParity(QSerialPort::NoParity);
    serial->setStopBits(QSerialPort::OneStop);
    serial->setFlowControl(QSerialPort::NoFlowControl);
    // Qt's error decides: a device gone since the check counts as unplugged, permission gets the
    // refusal advice, anything else the plain reason.
    if (!serial->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = serial->error();
        const std::string reason = serial->errorString().toStdString();
        serial.reset();
        if (error == QSerialPort::DeviceNotFoundError)
            return false; // gone since: not plugged in
        if (error == QSerialPort::PermissionError)
            call.fail(serialPortRefusal(io, path, reason));
        call.fail("cannot open " + path + ": " + reason);
    }
    QObject::connect(serial.get(), &QSerialPort::readyRead, serial.get(), [this] { readPort(); });
    QObject::connect(serial.get(), &QSerialPort::errorOccurred, serial.get(),
            [this](QSerialPort::SerialPortError error) {
                // The first read error is the board gone: Qt reports it again and again, and a
                // resource error only after a write.
                if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
                    lost("the board was unplugged or reset (" + serial->errorString().toStdString()
                            + ")");
            });
    // Polls the port's descriptor every kHangUpPeriod for a hang-up, alongside Qt's error reports.
    hangUpWatch = std::make_unique<QTimer>();
    QObject::connect(hangUpWatch.get(), &QTimer::timeout, [this] { checkHangUp(); });
    hangUpWatch->start(kHangUpPeriod);
    return true;
}

bool FirmataBoard::write(const std::vector<std::uint8_t> &bytes)
{
    const auto size = static_cast<qint64>(bytes.size());
    QIODevice *to = link();
    // False when there is no link, it is closed, or Qt takes fewer bytes than given.
    if (!to || !to->isOpen()
            || to->write(reinterpret_cast<const char *>(bytes.data()), size) != size)
        return false;
    // What Qt holds goes to the kernel now, as far as it takes it without waiting; the rest
    // leaves through the event loop.
    serial ? serial->flush() : socket->flush();
    return true;
}

std::string FirmataBoard::failure() const
{
    const QIODevice *to = link();
    return to ? to->errorString().toStdString() : std::string("closed");
}

void FirmataBoard::setSpeed(std::int32_t baud)
{
    // A baud rate means nothing over TCP, so a network board ignores it.
    if (serial)
        serial->setBaudRate(baud);
}

// Serial: waits while Qt still holds bytes, then drains the terminal. TCP: the same for Qt's
// buffer, then polls SIOCOUTQ every millisecond until it reads zero, the ioctl fails, or
// kDrainDeadline from the start has passed.
void FirmataBoard::drain()
{
    if (serial && serial->isOpen()) {
        while (serial->bytesToWrite() > 0
                && serial->waitForBytesWritten(
                        static_cast<int>(std::chrono::milliseconds(kDrainDeadline).count()))) {}
        io.drainTerminal(static_cast<int>(serial->handle()));
    } else if (socket && socket->state() == QAbstractSocket::ConnectedState) {
        // Until the board has acknowledged every byte: bytes still queued when the program ends
        // are lost if its socket is reset.
        const auto until = std::chrono::steady_clock::now() + kDrainDeadline;
        while (socket->bytesToWrite() > 0
                && socket->waitForBytesWritten(
                        static_cast<int>(std::chrono::milliseconds(kDrainDeadline).count()))) {}
        int queued = 0;
        while (io.control(static_cast<int>(socket->socketDescriptor()), SIOCOUTQ, &queued) == 0
                && queued > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void FirmataBoard::readPort()
{
    // Nothing is read before a session exists or after a loss.
    if (hasGone() || !session)
        return;
    const QByteArray bytes = link()->readAll();
    session->heard(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size()));
    stepped();
}

void FirmataBoard::checkHangUp()
{
    if (hasGone() || !serial || !serial->isOpen())
        return;
    const int events = io.eventsOf(static_cast<int>(serial->handle()));
    // Acts only on a positive result carrying hang-up, error or invalid-descriptor bits; zero or a
    // failed query leaves the board alone.
    if (events > 0 && (events & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        lost("the board was unplugged or reset (its port hung up)");
}

void FirmataBoard::lost(const std::string &cause, FirmataSession::Loss how)
{
    // Told once: later reports from Qt or the session stop here.
    if (hasGone())
        return;
    // Taken before lose, so only a board that was running has raiseLoss posted; a loss while
    // opening reaches OpenBoard's call.fail(loss()) instead.
    const bool running = isAttached();
    lose(session->where(), cause);
    // A board that restarted has just been written dark: those bytes leave before the port closes.
    if (how == FirmataSession::Loss::LinkUp)
        drain();
    session->linkFailed(cause); // said once: the session tells nothing more
    if (nextMoment)
        nextMoment->stop();
    nextMomentFor.reset();
    if (hangUpWatch)
        hangUpWatch->stop();
    // Qt reports a port whose far end has gone again and again while it is open: close it, once
    // the signal under way has returned.
    QIODevice *gone = link();
    // Drops every connection whose receiver is the link itself, silencing its readyRead and error
    // reports; the close waits for a zero timer in the link's own context.
    QObject::disconnect(gone, nullptr, gone, nullptr);
    QTimer::singleShot(0, gone, [gone] { gone->close(); });
    openingMoved();
    if (running)
        post([this] { raiseLoss(); });
}

void FirmataBoard::SetOutputLevel(std::int16_t Index, std::int32_t level)
{
    const BoardCall call { "SetOutputLevel", Index, level };
    // Any positive level turns the output on, zero or below turns it off; a write that lost the
    // board fails the call with the loss.
    session->setOutput(output(call), level > 0);
    if (hasGone())
        call.fail(loss());
}

Boolean FirmataBoard::ReadInput(std::int16_t Index)
{
    const BoardCall call { "ReadInput", Index };
    return session->input(input(call, Index));
}

DarkeningPlan FirmataBoard::darkeningPlan() const
{
    // No plan for a board not attached, gone, or whose session has no dark bytes.
    if (!isAttached() || hasGone() || !session)
        return {};
    const std::vector<std::uint8_t> dark = session->darkBytes();
    if (dark.empty())
        return {};
    // The guardian's plan writes the dark bytes to the link's own descriptor, then drains it as a
    // terminal or as a socket.
    const int descriptor = serial ? static_cast<int>(serial->handle())
                                  : static_cast<int>(socket->socketDescriptor());
    const auto drain =
            serial ? DarkeningStep::Kind::DrainTerminal : DarkeningStep::Kind::DrainSocket;
    return { "the Firmata board " + session->where(),
        { { DarkeningStep::Kind::Write, descriptor, 0, dark }, { drain, descriptor, 0, {} } } };
}

std::unique_ptr<BoardLink> makeBoard(const FirmataSetting &setting, const BoardContext &context)
{
    return std::make_unique<FirmataBoard>(setting, context.calls, context.clock, context.post);
}

} // namespace meridan
