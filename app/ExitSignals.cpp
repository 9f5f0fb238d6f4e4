#include "app/ExitSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace tarvessa {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler can reach nothing but globals. Set once by Install(),
// before any thread exists, and never changed afterwards.
int pipeRead = -1;
int pipeWrite = -1;
bool handled[std::size(kSignals)] = {}; // an ignored signal (nohup) stays ignored

void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(pipeWrite, &number, 1);
    // The next one ends the program at once (a close that hangs).
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (handled[i])
            ::sigaction(kSignals[i], &defaults, nullptr);
    errno = saved;
}

} // namespace

bool ExitSignals::Install() {
    if (pipeWrite >= 0)
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    pipeRead = fds[0];
    pipeWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s); // one handler at a time
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction before {};
        if (::sigaction(kSignals[i], nullptr, &before) != 0)
            return false;
        if (before.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(kSignals[i], &action, nullptr) != 0)
            return false;
        handled[i] = true;
    }
    return true;
}

ExitSignals::ExitSignals(std::function<void(int)> close, QObject* parent)
    : QObject(parent), close_(std::move(close)) {
    if (pipeRead < 0)
        return;
    notifier_ = new QSocketNotifier(pipeRead, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ExitSignals::ReadSignal);
}

void ExitSignals::ReadSignal() {
    unsigned char number = 0;
    int last = 0;
    while (::read(pipeRead, &number, 1) == 1)
        last = number;
    if (last != 0 && close_)
        close_(last);
}

} // namespace tarvessa
