#pragma once

// The window "Receive history": the ring's blocks as text or hexadecimal
// lines, with search, copy, save and the cap.

#include "terminal/capture/CaptureFormat.h"
#include "terminal/history/HistoryBuffer.h"
#include "terminal/history/HistoryLines.h"
#include "terminal/widgets/FramePacer.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QToolBar;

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
    QToolBar* BuildToolBar();
    void AddCapField(QToolBar* bar);
    void ConnectShortcuts(); // and the find box's keys
    void ConnectView();      // the view's selection, position and refusals
    void DrawFrame();        // the pacer's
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
};

} // namespace tarvessa
