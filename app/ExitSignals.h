#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tarvessa {

// SIGTERM, SIGINT and SIGHUP (a desktop logout, Ctrl+C in the terminal that
// started the program, `kill`) end the program the way Exit does, instead of
// killing it on the spot: the handler only writes the signal's number into a
// pipe, and the event loop reads it there and runs the given close.
//
// A second such signal, while the first is being handled, ends the program
// at once, as it would have without this class.
class ExitSignals : public QObject {
    Q_OBJECT
public:
    // Call once, first thing in main: a signal that comes before the event
    // loop runs waits in the pipe. False (with errno) when the pipe or a
    // handler cannot be set up; the signals then keep their defaults.
    static bool Install();

    // Runs `close` on the event loop's thread when one of the signals comes.
    explicit ExitSignals(std::function<void(int signal)> close, QObject* parent = nullptr);

private:
    void ReadSignal();

    std::function<void(int)> close_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tarvessa
