#pragma once

// The other wires of the port: a context menu on the port row's two buttons
// ("Open COM", "Close COM") with DTR and RTS by hand, a reset pulse, a break,
// the flow control and the input lines, and a line for Close COM's tooltip.
// Every request goes to the serial component; a refusal (a device without
// modem lines) becomes a notice and leaves the port open.

#include "serial/CommsError.h"
#include "serial/LineConfig.h"
#include "serial/LineSequence.h"
#include "terminal/port/PortLife.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QPushButton;
class QWidget;

namespace tarvessa {

class TComm;

class PortLinesMenu : public QObject, public PortListener {
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& title, const QString& text)>;
    // Installs the menu on the buttons and takes the component's input-line
    // event (OnModemLinesChange).
    PortLinesMenu(TComm* comm, const QList<QPushButton*>& buttons, Notify notify, QObject* parent);

    // The menu as a right click shows it, with the state of now.
    std::unique_ptr<QMenu> CreateMenu(QWidget* parent);
    // Close COM's tooltip line on the lines; empty while the port is closed.
    QString TipLine();
    // The reset pulse last chosen, kept while the program runs.
    const PulseChoice& Pulse() const { return pulse_; }
    // How the pulse is asked for: the dialog, or a test's answer.
    using AskPulse = std::function<std::optional<PulseChoice>(const PulseChoice& last)>;
    void SetPulseAsker(AskPulse ask) { askPulse_ = std::move(ask); }

    static constexpr std::chrono::milliseconds kBreakLength{250};

    void PortOpened(const PortOpening& opening) override;
    void PortEnded(const PortEnd& end) override;

private:
    void ReadLines();
    void SetLine(LineSignal line, bool on);
    void RunPulse();
    void SendBreak();
    void ChooseFlow(FlowControl flow);
    void SequenceEnded(const QString& failure);
    void Refused(const ECommsError& e);
    void InputsChanged(uint32_t inputs);
    void ShowState(QMenu& menu) const;

    TComm* comm_;
    Notify notify_;
    AskPulse askPulse_;
    PulseChoice pulse_;
    std::optional<uint32_t> lines_; // while open, from a device that has lines
    bool noLines_ = false;          // the open device has none: never asked again
    QPointer<QMenu> shown_;         // the menu on screen, kept current
};

} // namespace tarvessa
