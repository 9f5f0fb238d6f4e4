#pragma once

#include "calculator/Refusals.h"
#include "serial/ReadBlockSize.h"
#include "serial/TComm.h"
#include "terminal/capture/CaptureFormat.h"
#include "terminal/port/PortCounts.h"
#include "terminal/port/PortLife.h"
#include "terminal/send/SendOutcome.h"
#include "terminal/widgets/FramePacer.h"
#include "terminal/widgets/PacedLineEdit.h"
#include "terminal/widgets/TTimer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCustomPlot;
class QMenu;

namespace tarvessa {

class CaptureController;
class ChartView;
class DeviceLossController;
class PortLinesMenu;
class ReceiveHistory;
class SendTools;
class TForm2;

// The main window: serial terminal, waveform chart and calculator. Handlers
// are public so tests can run them as the event loop would.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up: fills the six lists and selects their defaults.
    void FormCreate();

    // Exit and the window itself.
    void Button9Click(); // "Exit" (also Esc)

    // Port row, open, close, mode switch.
    void Button10Click(); // "Open COM"
    void Button11Click(); // "Close COM"
    void Button6Click();  // "About" / "COM-10" / "COM-16": thanks, or switch the mode
    // While the port is open, Button6's caption is the display mode: text
    // ("COM-10") or hexadecimal pairs ("COM-16"); closed, it reads "About".
    bool InTextMode() const;
    void ComboBox1Change(); // port box: another port, reopened while open
    void ComboBox2Change(); // baud-rate box
    void ComboBox3Change(); // data-bits box
    void ComboBox4Change(); // parity box
    void ComboBox5Change(); // stop-bits box

    // Sending and receiving.
    void Button12Click(); // "Send Data"
    // "Send Data" without its beep, as a periodic send's tick runs it.
    using SendOutcome = tarvessa::SendOutcome;
    SendOutcome SendArea();
    // Comm1->WriteBytes, counted for Close COM's tooltip; every send goes here.
    bool SendBytes(const void* bytes, uint16_t length);
    // A received block, handed on to all that hear the port's life: capture,
    // history, counts, chart, then the Receive area and the status line.
    void Comm1ReceiveData(TComm* Sender, const void* Buffer, uint16_t BufferLength);

    // The device went away: close, say so, and reopen when it comes back.
    void Comm1RequestHangup(TComm* Sender);
    bool WaitingForDevice() const;

    // Capture of received blocks to a file, from the Receive area's context
    // menu or the command line (the capture's own interface).
    bool StartCapture(const QString& path, CaptureFormat format, QString& reason);
    // The Receive area's context menu: the field's own items, capture, history.
    QMenu* CreateReceiveAreaMenu();

    // Waveform chart buttons.
    void cxButton1Click(); // "N1".."N8": bytes per group in "单字节0-255"
    void cxButton2Click(); // "S1".."S8": series dealt to in "单字节0-255"

    // Area sums and their timer.
    void Button13Click(); // "Send_Sum" / "Receive_Sum": byte sum of an area
    void Timer1Timer();   // strips "DEC=" / "HEX=" from fields 1 and 2, then beeps

    // Calculator.
    void Button1Click(); // "+"
    void Button2Click(); // "-"
    void Button4Click(); // "*"
    void Button5Click(); // "/"
    void Button8Click(); // "X ^ Y"
    void Button3Click(); // "Sum" (also Enter)
    void Button7Click(); // "16 -->10" / "10 -->16"

    // Window-wide state.
    bool PortOpened = false;
    double RunningSum = 0; // "Sum"'s running total

    // Controls, with their captions or roles.
    QLineEdit* Edit1;       // field "1": operand 1, waveform range bound
    QLineEdit* Edit2;       // field "2": operand 2, waveform range bound
    PacedLineEdit* Edit3;   // field "R": result, also the status line
    QLineEdit* Edit4;       // "Send Data Area ："
    PacedLineEdit* Edit5;   // "Receive Data Area ："
    QComboBox* ComboBox1;   // port: "COM1".."COM48"
    QComboBox* ComboBox2;   // baud rate: "75".."1228800", or typed
    QComboBox* ComboBox3;   // data bits: "数据位4位".."数据位9位"
    QComboBox* ComboBox4;   // parity: "无校验None".."空Space"
    QComboBox* ComboBox5;   // stop bits: "停止位1", "停止位1.5", "停止位2"
    QComboBox* ComboBox6;   // waveform mode ("波形显示" until one is picked)
    QPushButton* Button1;   // "+"
    QPushButton* Button2;   // "-"
    QPushButton* Button3;   // "Sum", the default button
    QPushButton* Button4;   // "*"
    QPushButton* Button5;   // "/"
    QPushButton* Button6;   // "About" / "COM-10" / "COM-16"
    QPushButton* Button7;   // "16 -->10" / "10 -->16"
    QPushButton* Button8;   // "X ^ Y"
    QPushButton* Button9;   // "Exit", the cancel button
    QPushButton* Button10;  // "Open COM"
    QPushButton* Button11;  // "Close COM"
    QPushButton* Button12;  // "Send Data"
    QPushButton* Button13;  // "Send_Sum" / "Receive_Sum"
    QCustomPlot* Chart1;    // "串口数据波形显示", Series1..Series8
    QPushButton* cxButton1; // "N1".."N8", on the chart
    QPushButton* cxButton2; // "S1".."S8", on the chart
    QLabel* Label1;         // "1"
    QLabel* Label2;         // "2"
    QLabel* Label3;         // "R"
    QLabel* Label4;         // "Send Data Area ："
    QLabel* Label5;         // "Receive Data Area ："
    QLabel* Label6;         // the port row's headings, "COM Port ：" to "Stop Bit ："
    TComm* Comm1;           // the serial port
    TTimer* Timer1;         // strips "DEC=" / "HEX=" from the area sums, then beeps

    // What only makes pixels (the fields' layout, the chart's picture) is
    // done at most once per frame of the screen.
    FramePacer Pacer;

    // The notice window, created right after this window at program start.
    TForm2* Form2 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildFields();
    void BuildButtons();
    void BuildChart();
    void BuildLabels();
    void OrderTabs();
    void ConnectHandlers();
    void ConnectFeatures();
    void ShowNotice(const QString& title, const QString& text);

    // Port row helpers.
    void ResetRateTo19200();
    void LiveChange(const std::function<void()>& applySetting);
    void WriteBoxSettings();
    void ShowOpenRow(const QString& mode);
    void ShowClosedRow();

    // The one way the port opens, and the one way it closes: the component,
    // then the announcement to every feature. OpenPortAs shows the open row
    // in the given mode; it raises what OpenPort raises.
    void OpenPortAs(const QString& mode);
    void ClosePortFor(const PortEnd& end);
    void ReopenLostDevice(const QString& path, const QString& mode);

    // Close COM's tooltip: what is open, since when, bytes each way.
    void InstallCloseComTip();
    QString CloseComTip() const;

    // A block's text in the Receive area and the status line; they hear the
    // port's blocks last.
    void ShowBlock(const char* bytes, size_t length);
    class ReceiveArea : public PortListener {
    public:
        explicit ReceiveArea(TForm1& form) : form_(form) {}
        void BlockReceived(const char* bytes, size_t length) override {
            form_.ShowBlock(bytes, length);
        }

    private:
        TForm1& form_;
    };

    // The port's life, and the features that hear it, in the order they hear it.
    PortLife portLife_;
    PortOpening opening_; // the latest opening
    CaptureController* capture_ = nullptr;
    ReceiveHistory* history_ = nullptr;
    PortCounts counts_;
    ChartView* chart_ = nullptr;
    ReceiveArea receiveArea_{*this};
    SendTools* sending_ = nullptr;
    DeviceLossController* deviceLoss_ = nullptr;
    PortLinesMenu* lines_ = nullptr; // DTR, RTS, pulse, break, flow; the input lines

    // Calculator: the operand buttons share their first steps.
    std::optional<std::pair<QString, QString>> ReadOperands(CalculatorButton button);
    void ApplyOperation(CalculatorButton button, double (*operation)(double, double));

    // Received blocks (at most kReadBlockSize bytes) are copied here and
    // zeroed after each one.
    std::array<uint8_t, 4096> ReceiveBuffer{};
    // The latest block, for the Receive area's text made at the frame.
    QByteArray latestBlock_;
    bool latestInText_ = false;
};

} // namespace tarvessa
