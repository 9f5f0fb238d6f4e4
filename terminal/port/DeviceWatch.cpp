#include "terminal/port/DeviceWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace tarvessa {

namespace {

// A node appears, gets its owner and mode from udev, or a link is put in
// place by rename; the watched directory itself may go away.
constexpr uint32_t kWatchMask =
    IN_CREATE | IN_ATTRIB | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Pauses between the tries after a failed open, in ms; then only a change
// at the path tries again.
constexpr std::array<int, 5> kRetryPauses = {250, 500, 1000, 2000, 4000};

// Without inotify (its instances per user can run out) or a directory to
// watch, the path is looked at on this period instead.
constexpr int kFallbackPeriodMs = 1000;

QString AbsolutePath(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

DeviceWatch::DeviceWatch(DeviceIdentity device, PortEnvironment env, QObject* parent)
    : QObject(parent), device_(std::move(device)), env_(std::move(env)),
      inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    device_.path = AbsolutePath(device_.path);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &DeviceWatch::Check);
    connect(&fallback_, &QTimer::timeout, this, &DeviceWatch::Check);
    if (inotify_) {
        notifier_ = std::make_unique<QSocketNotifier>(inotify_.get(), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &DeviceWatch::ReadEvents);
    }
    Arm();
}

DeviceWatch::~DeviceWatch() = default;

void DeviceWatch::Stop() {
    stopped_ = true;
    retry_.stop();
    fallback_.stop();
    if (notifier_)
        notifier_->setEnabled(false);
}

void DeviceWatch::RetryLater() {
    if (stopped_ || retries_ >= kRetryPauses.size())
        return;
    retry_.start(kRetryPauses[retries_++]);
}

// Watches the deepest directory on the way to the device that exists now.
void DeviceWatch::Arm() {
    QFileInfo next(device_.path);
    QString dir = next.path();
    while (!QFileInfo(dir).isDir() && dir != QLatin1String("/")) {
        next = QFileInfo(dir);
        dir = next.path();
    }
    awaitedName_ = next.fileName();
    if (dir == watchedDir_ && watch_ >= 0)
        return;
    if (watch_ >= 0)
        ::inotify_rm_watch(inotify_.get(), watch_);
    watch_ = inotify_ ? ::inotify_add_watch(inotify_.get(), QFile::encodeName(dir).constData(),
                                            kWatchMask)
                      : -1;
    watchedDir_ = watch_ >= 0 ? dir : QString();
    if (watch_ < 0 && !stopped_)
        fallback_.start(kFallbackPeriodMs);
    else
        fallback_.stop();
}

void DeviceWatch::ReadEvents() {
    bool relevant = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                relevant = true;
            } else if (event->wd == watch_) {
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    // The directory itself went: watch anew, further up if need be.
                    if (!(event->mask & IN_IGNORED))
                        ::inotify_rm_watch(inotify_.get(), watch_);
                    watch_ = -1;
                    relevant = true;
                } else if (event->len > 0 && QFile::decodeName(event->name) == awaitedName_) {
                    relevant = true;
                }
            }
        }
    }
    if (!relevant || stopped_)
        return;
    retries_ = 0;
    retry_.stop();
    Arm();
    Check();
}

void DeviceWatch::Check() {
    if (stopped_ || !QFileInfo::exists(device_.path))
        return;
    if (IsSameDevice(device_, IdentityOf(device_.path, env_)))
        emit DeviceBack();
}

} // namespace tarvessa
