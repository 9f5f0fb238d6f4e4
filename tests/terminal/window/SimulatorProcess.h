#pragma once

// The device simulator (tarvessa-sim) as a child process whose device is
// reachable through a link; tests that include this define TARVESSA_SIM_PATH.

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace tarvessa::test {

class Simulator {
public:
    static constexpr int kPatience = 15000;

    Simulator(const QString& link, const QStringList& mode) {
        process_.setProgram(QStringLiteral(TARVESSA_SIM_PATH));
        process_.setArguments(QStringList{QStringLiteral("--link"), link} + mode);
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(kPatience));
        // The first line names the device; the link exists by then.
        while (!process_.canReadLine() && process_.waitForReadyRead(kPatience)) {
        }
        EXPECT_FALSE(process_.readLine().trimmed().isEmpty());
    }
    ~Simulator() { Kill(); }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Killed outright: nothing tidies up, the link is left dangling.
    void Kill() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kPatience);
        }
    }

private:
    QProcess process_;
};

} // namespace tarvessa::test
