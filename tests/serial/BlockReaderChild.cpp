// A process of its own around the component, for tests that stop and
// continue it: opens the device given as its argument, prints "open", then
// one line "block <hex>" per OnReceiveData; ends when its input closes.
#include "serial/TComm.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
        return 2;
    }
    tarvessa::TComm comm;
    comm.SetCommName(QString::fromLocal8Bit(argv[1]));
    comm.OnReceiveData = [](tarvessa::TComm*, const void* buffer, uint16_t length) {
        const QByteArray bytes(static_cast<const char*>(buffer), length);
        std::printf("block %s\n", bytes.toHex().constData());
        std::fflush(stdout);
    };
    try {
        comm.OpenPort();
    } catch (const tarvessa::ECommsError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("open\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0)
            app.quit();
    });
    return app.exec();
}
