#pragma once

// The receive history: every block the port received, kept in a ring under a
// cap, and the window "Receive history" that shows it. The main window hands
// over every block and every opening of the port; the window is made when it
// is first asked for.

#include "terminal/capture/CaptureFormat.h"
#include "terminal/history/HistoryBuffer.h"
#include "terminal/history/HistoryLayout.h"
#include "terminal/widgets/FramePacer.h"

#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;

namespace tarvessa {

class HistoryView;

class ReceiveHistoryWindow : public QWidget {
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& title, const QString& text)>;
    ReceiveHistoryWindow(HistoryBuffer& buffer, Notify notify, QWidget* parent = nullptr);

    HistoryView* View() const { return view_; }
    FramePacer& Pacer() { return pacer_; }
    // After blocks came: drawn at the next frame, if shown.
    void Changed();
    // Drawn now (before a look in tests, after the user's own changes).
    void RefreshNow();

    // The toolbar's and the context menu's actions.
    void ShowText();
    void ShowHex();
    void FindNext();
    void FindPrevious();
    void Copy();
    void SaveAs(HistoryScope scope); // asks for the file and the format
    bool Save(const QString& path, CaptureFormat format, HistoryScope scope, QString& reason);
    void Clear();
    void SetCapMiB(int mib); // kept within 1 to 4096

    QLineEdit* FindField() const { return find_; }
    QLineEdit* CapField() const { return cap_; }
    QString StatusText() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawFrame(); // the pacer's
    void UpdateStatus();
    void Search(bool forward);
    void TakeCap(bool left); // what was typed into the cap box, on Return or when left

    HistoryBuffer& buffer_;
    Notify notify_;
    FramePacer pacer_;
    HistoryView* view_;
    QAction* text_;
    QAction* hex_;
    QAction* copy_;
    QAction* saveSelection_;
    QLineEdit* find_;
    QLineEdit* cap_;
    QLabel* status_;
    QString message_; // the last search's or copy's word, after the counts
    QElapsedTimer sinceFrame_;
};

// What the main window keeps: the history, and its window once opened.
class ReceiveHistory : public QObject {
    Q_OBJECT
public:
    // describeOpening names what was opened ("/dev/ttyUSB0 · 19200 8N1"),
    // asked at the first block after an opening, when the settings are
    // final; notify shows a notice.
    ReceiveHistory(std::function<QString()> describeOpening, ReceiveHistoryWindow::Notify notify,
                   QWidget* mainWindow);
    ~ReceiveHistory() override;

    // In the receive handler, for every block: a copy into the ring.
    void Append(const void* bytes, size_t length);
    // The port was opened: the next block is preceded by a mark.
    void MarkOpened();

    // Opens (or raises) the window.
    ReceiveHistoryWindow* Show();
    ReceiveHistoryWindow* Window() const { return window_.get(); }
    HistoryBuffer& Buffer() { return buffer_; }

private:
    HistoryBuffer buffer_;
    std::function<QString()> describeOpening_;
    ReceiveHistoryWindow::Notify notify_;
    QWidget* mainWindow_;
    // A child window of the main window (it closes with it), let go first.
    std::unique_ptr<ReceiveHistoryWindow> window_;
    bool markPending_ = false;
    qint64 openedAtMs_ = 0;
};

// The Receive area's menu item "Receive history…".
void AddReceiveHistoryItem(QMenu* menu, ReceiveHistory* history);

} // namespace tarvessa
