#pragma once

#include "serial/TComm.h"
#include "terminal/CaptureWriter.h"
#include "terminal/DeviceWatch.h"
#include "terminal/FramePacer.h"
#include "terminal/PacedLineEdit.h"
#include "terminal/TTimer.h"
#include "terminal/WaveSampling.h"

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

    // Start-up (window description and lists).
    void FormCreate();

    // Exit and the window itself.
    void Button9Click();

    // Port row, open, close, mode switch.
    void Button10Click();
    void Button11Click();
    void Button6Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();
    void ComboBox4Change();
    void ComboBox5Change();

    // Sending and receiving.
    void Button12Click();
    // "Send Data" without its beep, as a periodic send's tick runs it.
    enum class SendOutcome { Sent, Nothing, Refused, Dropped };
    SendOutcome SendArea();
    // Comm1->WriteBytes, counted for Close COM's tooltip; every send goes here.
    bool sendBytes(const void* bytes, uint16_t length);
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
    void cxButton1Click();
    void cxButton2Click();

    // The chart's context menu. While frozen, blocks are handled as ever but
    // the chart keeps its picture, and the wheel and a drag zoom and pan it.
    void FreezeItemClick();
    void SavePictureItemClick(); // asks for a file, then SaveChartPicture
    void CopyDataItemClick();
    // The chart as a PNG at its size times scale; a notice when that fails.
    bool SaveChartPicture(const QString& path, double scale);
    bool ChartFrozen() const { return chartFrozen_; }

    // Area sums and their timer.
    void Button13Click();
    void Timer1Timer();

    // Calculator.
    void Button1Click();
    void Button2Click();
    void Button4Click();
    void Button5Click();
    void Button8Click();
    void Button3Click();
    void Button7Click();

    // Window-wide state.
    bool PortOpened = false;
    double RunningSum = 0;

    // Controls, named as in the window description.
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    PacedLineEdit* Edit3; // status line, also the calculator's result
    QLineEdit* Edit4;
    PacedLineEdit* Edit5; // Receive area
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QComboBox* ComboBox3;
    QComboBox* ComboBox4;
    QComboBox* ComboBox5;
    QComboBox* ComboBox6;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    QPushButton* Button9;
    QPushButton* Button10;
    QPushButton* Button11;
    QPushButton* Button12;
    QPushButton* Button13;
    QCustomPlot* Chart1;
    QPushButton* cxButton1;
    QPushButton* cxButton2;
    QMenu* ChartMenu;
    QAction* FreezeItem;
    QAction* SavePictureItem;
    QAction* CopyDataItem;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    TComm* Comm1;
    TTimer* Timer1;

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
    void buildWindow();
    void connectHandlers();
    void showNotice(const QString& title, const QString& text);

    // Port row helpers.
    void resetRateTo19200();
    void liveChange(const std::function<void()>& applySetting);
    void writeBoxSettings();
    void showOpenRow(const QString& mode);
    void showClosedRow();

    // Device loss: what was opened, and the watch for its return.
    void rememberOpenDevice();
    void reopenLostDevice();
    void endDeviceWatch();
    DeviceIdentity openDevice_;
    DeviceWatch* deviceWatch_ = nullptr; // a child; set while waiting for a lost device
    QString lostMode_;                   // the mode caption the port had when it went

    // Capture.
    void connectCapture();
    void connectHistory();
    void captureBlock(const void* bytes, size_t length);
    void flushCapture(); // the port closed: what came so far goes to the disk
    void showCaptureToolTip();
    void captureFailed(const CaptureWriter* writer);
    std::unique_ptr<CaptureWriter> capture_;

    // Waveform.
    void plotBlock(const char* bytes, size_t length, std::optional<WaveMode> mode,
                   const UserRange& range);
    std::array<SeriesData, kSeriesCount> waveData_; // reused so blocks allocate nothing
    bool chartDirty_ = false;                       // new points not yet drawn
    QElapsedTimer sinceChartDrawn_;
    qint64 chartDrawNs_ = 0; // what the last redraw cost
    void drawFrame();
    void showSamples(int fedSeries, const AxisBounds& axis);

    // Chart menu: while frozen, the series fed since the freeze (Series1 on;
    // waveData_ keeps their latest samples) and the latest block's axis.
    void buildChartMenu();
    void restoreFrozenView();
    bool chartFrozen_ = false;
    int heldSeries_ = 0;
    std::optional<AxisBounds> heldAxis_;
    struct ChartView {
        double xLower, xUpper, yLower, yUpper;
    };
    ChartView frozenView_{}; // the axes when the chart was frozen

    // Close COM's tooltip: what is open, since when, bytes each way.
    void installCloseComTip();
    QString closeComTip() const;
    void startPortCounts();
    QDateTime portOpenedAt_;
    uint64_t bytesReceived_ = 0;
    uint64_t bytesSent_ = 0;

    // Calculator: the two-operand buttons share their first steps.
    std::optional<std::pair<QString, QString>> readOperands();
    void arithmetic(double (*operation)(double, double), bool refuseZeroDivisor);

    // Received blocks are copied here and zeroed after each one.
    static constexpr size_t ReadBlockLimit = 2048;
    std::array<uint8_t, 4096> ReceiveBuffer{};
};

} // namespace tarvessa
