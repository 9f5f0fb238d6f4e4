#pragma once

#include "calculator/Refusals.h"
#include "serial/ReadBlockSize.h"
#include "serial/TComm.h"
#include "terminal/capture/CaptureWriter.h"
#include "terminal/chart/WaveSampling.h"
#include "terminal/port/DeviceWatch.h"
#include "terminal/widgets/FramePacer.h"
#include "terminal/widgets/PacedLineEdit.h"
#include "terminal/widgets/TTimer.h"

#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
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

class QAction;
class QCustomPlot;
class QMenu;

namespace tarvessa {

class TForm2;
class SendMenu;
class ReceiveHistory;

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
    enum class SendOutcome { Sent, Nothing, Refused, Dropped };
    SendOutcome SendArea();
    // Comm1->WriteBytes, counted for Close COM's tooltip; every send goes here.
    bool SendBytes(const void* bytes, uint16_t length);
    // A received block: Receive area, status line, chart and capture.
    void Comm1ReceiveData(TComm* Sender, const void* Buffer, uint16_t BufferLength);

    // The device went away: close, say so, and reopen when it comes back.
    void Comm1RequestHangup(TComm* Sender);
    bool WaitingForDevice() const { return deviceWatch_ != nullptr; }

    // Capture of received blocks to a file, from the Receive area's context
    // menu or the command line. StartCapture gives the system's reason when
    // the file cannot be opened; a capture already running is finished first.
    bool StartCapture(const QString& path, CaptureFormat format, QString& reason);
    void StopCapture();
    void ChooseCaptureFile(); // the file dialog; starts the capture on a choice
    const CaptureWriter* Capture() const { return capture_.get(); }
    // The Receive area's context menu: the field's own items, then capture.
    QMenu* CreateReceiveAreaMenu();

    // Waveform chart buttons.
    void cxButton1Click(); // "N1".."N8": bytes per group in "单字节0-255"
    void cxButton2Click(); // "S1".."S8": series dealt to in "单字节0-255"

    // The chart's context menu. While frozen, blocks are handled as ever but
    // the chart keeps its picture, and the wheel and a drag zoom and pan it.
    void FreezeItemClick();      // "Freeze" / "Resume"
    void SavePictureItemClick(); // "Save picture…": asks for a file, then SaveChartPicture
    void CopyDataItemClick();    // "Copy data"
    // The chart as a PNG at its size times scale; a notice when that fails.
    bool SaveChartPicture(const QString& path, double scale);
    bool ChartFrozen() const { return chartFrozen_; }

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
    QLineEdit* Edit1;         // field "1": operand 1, waveform range bound
    QLineEdit* Edit2;         // field "2": operand 2, waveform range bound
    PacedLineEdit* Edit3;     // field "R": result, also the status line
    QLineEdit* Edit4;         // "Send Data Area ："
    PacedLineEdit* Edit5;     // "Receive Data Area ："
    QComboBox* ComboBox1;     // port: "COM1".."COM48"
    QComboBox* ComboBox2;     // baud rate: "75".."1228800", or typed
    QComboBox* ComboBox3;     // data bits: "数据位4位".."数据位9位"
    QComboBox* ComboBox4;     // parity: "无校验None".."空Space"
    QComboBox* ComboBox5;     // stop bits: "停止位1", "停止位1.5", "停止位2"
    QComboBox* ComboBox6;     // waveform mode ("波形显示" until one is picked)
    QPushButton* Button1;     // "+"
    QPushButton* Button2;     // "-"
    QPushButton* Button3;     // "Sum", the default button
    QPushButton* Button4;     // "*"
    QPushButton* Button5;     // "/"
    QPushButton* Button6;     // "About" / "COM-10" / "COM-16"
    QPushButton* Button7;     // "16 -->10" / "10 -->16"
    QPushButton* Button8;     // "X ^ Y"
    QPushButton* Button9;     // "Exit", the cancel button
    QPushButton* Button10;    // "Open COM"
    QPushButton* Button11;    // "Close COM"
    QPushButton* Button12;    // "Send Data"
    QPushButton* Button13;    // "Send_Sum" / "Receive_Sum"
    QCustomPlot* Chart1;      // "串口数据波形显示", Series1..Series8
    QPushButton* cxButton1;   // "N1".."N8", on the chart
    QPushButton* cxButton2;   // "S1".."S8", on the chart
    QMenu* ChartMenu;         // the chart's context menu
    QAction* FreezeItem;      // "Freeze" / "Resume"
    QAction* SavePictureItem; // "Save picture…"
    QAction* CopyDataItem;    // "Copy data"
    QLabel* Label1;           // "1"
    QLabel* Label2;           // "2"
    QLabel* Label3;           // "R"
    QLabel* Label4;           // "Send Data Area ："
    QLabel* Label5;           // "Receive Data Area ："
    QLabel* Label6;           // the port row's headings, "COM Port ：" to "Stop Bit ："
    TComm* Comm1;             // the serial port
    TTimer* Timer1;           // strips "DEC=" / "HEX=" from the area sums, then beeps

    // The Send area's context menu and keys: history, line ending, check,
    // periodic and file sends.
    SendMenu* Sending = nullptr;

    // Every received block since the port was opened, and its window
    // (the Receive area's menu and Ctrl+H).
    ReceiveHistory* History = nullptr;

    // What only makes pixels (the fields' layout, the chart's picture) is
    // done at most once per frame of the screen.
    FramePacer Pacer;

    // The notice window, created right after this window at program start.
    TForm2* Form2 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWindow();
    void ConnectHandlers();
    void ShowNotice(const QString& title, const QString& text);

    // Port row helpers.
    void ResetRateTo19200();
    void LiveChange(const std::function<void()>& applySetting);
    void WriteBoxSettings();
    void ShowOpenRow(const QString& mode);
    void ShowClosedRow();

    // Device loss: what was opened, and the watch for its return.
    void RememberOpenDevice();
    void ReopenLostDevice();
    void EndDeviceWatch();
    DeviceIdentity openDevice_;
    DeviceWatch* deviceWatch_ = nullptr; // a child; set while waiting for a lost device
    QString lostMode_;                   // the mode caption the port had when it went

    // Capture.
    void ConnectCapture();
    void ConnectHistory();
    void CaptureBlock(const void* bytes, size_t length);
    void FlushCapture(); // the port closed: what came so far goes to the disk
    void ShowCaptureToolTip();
    void CaptureFailed(const CaptureWriter* writer);
    std::unique_ptr<CaptureWriter> capture_;

    // Waveform.
    void PlotBlock(const char* bytes, size_t length, std::optional<WaveMode> mode,
                   const UserRange& range);
    std::array<SeriesData, kSeriesCount> waveData_; // reused so blocks allocate nothing
    bool chartDirty_ = false;                       // new points not yet drawn
    QElapsedTimer sinceChartDrawn_;
    qint64 chartDrawNs_ = 0; // what the last redraw cost
    void DrawFrame();
    void ShowSamples(int fedSeries, const AxisBounds& axis);

    // Chart menu: while frozen, the series fed since the freeze (Series1 on;
    // waveData_ keeps their latest samples) and the latest block's axis.
    void BuildChartMenu();
    void RestoreFrozenView();
    bool chartFrozen_ = false;
    int heldSeries_ = 0;
    std::optional<AxisBounds> heldAxis_;
    struct ChartView {
        double xLower, xUpper, yLower, yUpper;
    };
    ChartView frozenView_{}; // the axes when the chart was frozen

    // Close COM's tooltip: what is open, since when, bytes each way.
    void InstallCloseComTip();
    QString CloseComTip() const;
    void StartPortCounts();
    QDateTime portOpenedAt_;
    uint64_t bytesReceived_ = 0;
    uint64_t bytesSent_ = 0;

    // Calculator: the operand buttons share their first steps.
    std::optional<std::pair<QString, QString>> ReadOperands(CalculatorButton button);
    void ApplyOperation(CalculatorButton button, double (*operation)(double, double));

    // Received blocks (at most kReadBlockSize bytes) are copied here and
    // zeroed after each one.
    std::array<uint8_t, 4096> ReceiveBuffer{};
};

} // namespace tarvessa
