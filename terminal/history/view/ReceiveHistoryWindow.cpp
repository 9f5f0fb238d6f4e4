/*
 * Builds the history window around the shared buffer: a tool bar for mode, find, copy, save, clear
 * and cap, then the HistoryView, then a status line. Changed only asks the pacer for a frame while
 * the window is visible; each frame refreshes the view and rebuilds the status, at most about
 * every 33 ms, and showing the window refreshes at once. The status joins the buffer's counts, the
 * unseen bytes below the view and message_, a note from the last find, refused copy or cap entry.
 * Saves stream each block through the view into a QSaveFile; clearing, changing the cap and saving
 * give freed heap back to the system.
 */
#include "terminal/history/view/ReceiveHistoryWindow.h"

#include "notice/NoticeTitles.h"
#include "terminal/capture/CaptureFormat.h"
#include "terminal/history/view/HistoryView.h"
#include "terminal/text/CountText.h"
#include "terminal/text/NumberEntry.h"
#include "terminal/widgets/SaveDialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <malloc.h>

namespace tarvessa {

namespace {

// The ring's chunks and a save's lines come from the heap, which keeps what
// is freed for later; after Clear, a lower cap or a save (up to the whole cap
// let go) it goes back to the system.
void GiveBackFreedMemory() {
    ::malloc_trim(0);
}

// The cap is entered in MiB and shifted by 20 into bytes, so 1..4096 means 1 MiB up to 4 GiB.
const NumberRange kCapRange{1, 4096, QStringLiteral("MiB")};

} // namespace

ReceiveHistoryWindow::ReceiveHistoryWindow(HistoryBuffer& buffer, Notify notify, QWidget* parent)
    : QWidget(parent, Qt::Window), buffer_(buffer), notify_(std::move(notify)) {
    setObjectName(QStringLiteral("ReceiveHistoryWindow"));
    setWindowTitle(QStringLiteral("Receive history"));
    resize(760, 480);

    view_ = new HistoryView(buffer_, this);
    QToolBar* bar = BuildToolBar();
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("HistoryStatus"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setContentsMargins(6, 2, 6, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);

    // Both calls connect find_, copy_, saveSelection_ and view_, so they must come after
    // BuildToolBar and the view are made.
    ConnectShortcuts();
    ConnectView();
    // While blocks pour in, about 30 pictures a second are plenty to read by
    // and leave the window's thread to the data.
    pacer_.SetMinSpacing(std::chrono::milliseconds(33));
    connect(&pacer_, &FramePacer::Frame, this, &ReceiveHistoryWindow::DrawFrame);
    // Nothing is selected at first; from here on, SelectionChanged keeps these two actions in step
    // with the view.
    copy_->setEnabled(false);
    saveSelection_->setEnabled(false);
    UpdateStatus();
}

QToolBar* ReceiveHistoryWindow::BuildToolBar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("HistoryToolBar"));
    // The group makes Text and Hex exclusive, so exactly one stays checked.
    auto* modes = new QActionGroup(this);
    text_ = bar->addAction(QStringLiteral("Text"), this, &ReceiveHistoryWindow::ShowText);
    hex_ = bar->addAction(QStringLiteral("Hex"), this, &ReceiveHistoryWindow::ShowHex);
    for (QAction* mode : {text_, hex_}) {
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    text_->setChecked(true);
    bar->addSeparator();

    find_ = new QLineEdit(this);
    find_->setObjectName(QStringLiteral("HistoryFind"));
    find_->setPlaceholderText(QStringLiteral("Find (Ctrl+F)"));
    find_->setClearButtonEnabled(true);
    find_->setMaximumWidth(220);
    bar->addWidget(find_);
    bar->addAction(QStringLiteral("Previous"), this, &ReceiveHistoryWindow::FindPrevious)
        ->setToolTip(QStringLiteral("Previous (Shift+F3, Shift+Enter)"));
    bar->addAction(QStringLiteral("Next"), this, &ReceiveHistoryWindow::FindNext)
        ->setToolTip(QStringLiteral("Next (F3, Enter)"));
    bar->addSeparator();
    copy_ = bar->addAction(QStringLiteral("Copy"), this, &ReceiveHistoryWindow::Copy);
    bar->addAction(QStringLiteral("Save as…"), this, [this] { SaveAs(HistoryScope::All); });
    // This action is not put on the tool bar; only the context menu shows it.
    saveSelection_ = new QAction(QStringLiteral("Save selection as…"), this);
    connect(saveSelection_, &QAction::triggered, this, [this] { SaveAs(HistoryScope::Selection); });
    bar->addAction(QStringLiteral("Clear"), this, &ReceiveHistoryWindow::Clear);
    bar->addSeparator();
    AddCapField(bar);
    return bar;
}

void ReceiveHistoryWindow::AddCapField(QToolBar* bar) {
    bar->addWidget(new QLabel(QStringLiteral("Cap "), this));
    cap_ = new QLineEdit(this);
    cap_->setObjectName(QStringLiteral("HistoryCap"));
    // The box is wide enough for seven zeros, more than the four digits the range allows.
    cap_->setMaximumWidth(cap_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    // The cap is shown in whole MiB: 67108864 bytes >> 20 gives 64.
    cap_->setText(QString::number(buffer_.Cap() >> 20));
    cap_->setToolTip(QStringLiteral("The most the history keeps, %1; the oldest blocks go first")
                         .arg(RangeText(kCapRange)));
    bar->addWidget(cap_);
    bar->addWidget(new QLabel(QStringLiteral(" MiB"), this));
    connect(cap_, &QLineEdit::returnPressed, this, [this] { TakeCap(false); });
    // eventFilter sees the box lose focus and takes the typed cap then.
    cap_->installEventFilter(this); // leaving it takes what was typed too
}

void ReceiveHistoryWindow::ConnectShortcuts() {
    // Ctrl+F anywhere in the window; Enter and F3 find on.
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        find_->setFocus();
        find_->selectAll();
    });
    connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this,
            &ReceiveHistoryWindow::FindNext);
    connect(new QShortcut(QKeySequence::FindPrevious, this), &QShortcut::activated, this,
            &ReceiveHistoryWindow::FindPrevious);
    connect(find_, &QLineEdit::returnPressed, this,
            [this] { Search(!(QApplication::keyboardModifiers() & Qt::ShiftModifier)); });
    connect(find_, &QLineEdit::textEdited, this, [this] {
        // Editing the query drops the last find's note, so the status never describes a query that
        // is no longer typed.
        message_.clear();
        UpdateStatus();
    });
}

void ReceiveHistoryWindow::ConnectView() {
    connect(view_, &HistoryView::SelectionChanged, this, [this] {
        copy_->setEnabled(view_->HasSelection());
        saveSelection_->setEnabled(view_->HasSelection());
        message_.clear();
        UpdateStatus();
    });
    connect(view_, &HistoryView::PositionChanged, this, &ReceiveHistoryWindow::UpdateStatus);
    connect(view_, &HistoryView::CopyRefused, this, [this](uint64_t bytes) {
        message_ = QStringLiteral("%1 bytes are too many to copy (at most %2); "
                                  "“Save selection as…” keeps them")
                       .arg(GroupedCount(bytes), GroupedCount(HistoryView::kCopyLimit));
        UpdateStatus();
    });
}

void ReceiveHistoryWindow::Changed() {
    // While hidden, no frame is requested at all; showEvent draws everything that came in
    // meanwhile.
    if (isVisible())
        pacer_.Request();
}

void ReceiveHistoryWindow::DrawFrame() {
    // The view is refreshed once per paced frame, as Refresh asks of its caller.
    view_->Refresh();
    UpdateStatus();
}

void ReceiveHistoryWindow::RefreshNow() {
    // Draws at once rather than waiting for the pacer's next frame, telling the pacer first that a
    // frame was drawn.
    pacer_.MarkDrawn();
    DrawFrame();
}

void ReceiveHistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RefreshNow(); // what came while it was hidden
}

QString ReceiveHistoryWindow::StatusText() const {
    const QString byte = QStringLiteral("byte");
    const QString bytes = QStringLiteral("bytes");
    const QString block = QStringLiteral("block");
    const QString blocks = QStringLiteral("blocks");
    QString text =
        QStringLiteral("%1 in %2")
            .arg(CountOf(buffer_.Bytes(), byte, bytes), CountOf(buffer_.Blocks(), block, blocks));
    // The dropped part appears only once the cap has pushed out at least one byte.
    if (buffer_.DroppedBytes() > 0)
        text += QStringLiteral(" · oldest %1 (%2) dropped to keep the cap")
                    .arg(CountOf(buffer_.DroppedBytes(), byte, bytes),
                         CountOf(buffer_.DroppedBlocks(), block, blocks));
    // Unseen bytes show only while the view has left the end, for example " · 12 new bytes below".
    if (!view_->Following() && view_->NewBytes() > 0)
        text += QStringLiteral(" · %1 below")
                    .arg(CountOf(view_->NewBytes(), QStringLiteral("new byte"),
                                 QStringLiteral("new bytes")));
    if (!message_.isEmpty())
        text += QStringLiteral(" · ") + message_;
    return text;
}

void ReceiveHistoryWindow::UpdateStatus() {
    status_->setText(StatusText());
}

void ReceiveHistoryWindow::ShowText() {
    // Checking here keeps the pair in step however the mode is reached.
    text_->setChecked(true);
    view_->SetMode(HistoryMode::Text);
}

void ReceiveHistoryWindow::ShowHex() {
    hex_->setChecked(true);
    view_->SetMode(HistoryMode::Hex);
}

void ReceiveHistoryWindow::Search(bool forward) {
    const QString query = find_->text();
    // An empty query does nothing and leaves the previous message in place.
    if (query.isEmpty())
        return;
    switch (view_->Find(query, forward)) {
    case HistoryView::FindResult::Found:
        message_.clear();
        break;
    case HistoryView::FindResult::Wrapped:
        message_ =
            forward ? QStringLiteral("from the start again") : QStringLiteral("from the end again");
        break;
    case HistoryView::FindResult::NotFound:
        message_ = QStringLiteral("not found: %1").arg(query);
        break;
    case HistoryView::FindResult::Unreadable:
        // A query the view cannot read gets a hint at the expected form, not "not found".
        message_ = QStringLiteral("hexadecimal pairs, such as 0D 0A");
        break;
    }
    UpdateStatus();
}

void ReceiveHistoryWindow::FindNext() {
    Search(true);
}

void ReceiveHistoryWindow::FindPrevious() {
    Search(false);
}

void ReceiveHistoryWindow::Copy() {
    view_->CopySelection();
}

void ReceiveHistoryWindow::SaveAs(HistoryScope scope) {
    auto* dialog =
        new QFileDialog(this, scope == HistoryScope::Selection ? QStringLiteral("Save selection as")
                                                               : QStringLiteral("Save as"));
    dialog->setObjectName(QStringLiteral("HistorySaveDialog"));
    // The dialog is opened without blocking and deletes itself when it closes; the save runs in
    // fileSelected.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(CaptureFileFilters());
    ExplainLongNames(dialog);
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog, scope](const QString& path) {
        // The format is taken from the chosen filter and the path together.
        const CaptureFormat chosen = CaptureFormatOfFilter(dialog->selectedNameFilter());
        QString reason;
        // A failed save is reported only when a notify function was given.
        if (!Save(path, CaptureFormatFor(path, chosen), scope, reason) && notify_)
            notify_(NoticeTitle::Error, QStringLiteral("无法保存：%1（%2）").arg(path, reason));
    });
    dialog->open();
}

bool ReceiveHistoryWindow::Save(const QString& path, CaptureFormat format, HistoryScope scope,
                                QString& reason) {
    // QSaveFile writes elsewhere and replaces the target only on commit, so a failed save leaves
    // an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
        return false;
    }
    bool ok = true;
    view_->ForEachBlock(scope, [&](const HistoryEntry& entry, uint32_t a, uint32_t b) {
        // The callback cannot stop ForEachBlock, so after the first failed write every remaining
        // block is skipped.
        if (!ok)
            return;
        // a and b bound the bytes taken from the entry: a = 4 and b = 10 give 6 bytes, one log
        // line stamped with the block's receive time.
        if (format == CaptureFormat::Log) {
            const QString line = ReceiveLogLine(QDateTime::fromMSecsSinceEpoch(entry.timeMs),
                                                entry.data + a, b - a) +
                                 QLatin1Char('\n');
            ok = file.write(line.toUtf8()) >= 0;
        } else {
            // A raw write counts only if every byte went out; the log line above only has to avoid
            // an error.
            ok = file.write(entry.data + a, b - a) == qint64(b - a);
        }
    });
    // Without a commit, the temporary is thrown away when file goes out of scope.
    ok = ok && file.commit();
    if (!ok)
        reason = file.errorString();
    // Memory is given back whether or not the save succeeded.
    GiveBackFreedMemory();
    return ok;
}

void ReceiveHistoryWindow::Clear() {
    buffer_.Clear();
    message_.clear();
    // The old selection points at entries that no longer exist, so it goes before the redraw.
    view_->ClearSelection();
    RefreshNow();
    GiveBackFreedMemory();
}

void ReceiveHistoryWindow::TakeCap(bool left) {
    // ReadNumber gives either a value within the range or the refusal text used below.
    const NumberEntry entry = ReadNumber(cap_->text(), kCapRange);
    if (entry.value) {
        message_.clear();
        return SetCapMiB(int(*entry.value));
    }
    const QString inForce = QString::number(buffer_.Cap() >> 20);
    message_ = QStringLiteral("Cap: %1; it stays %2 MiB").arg(entry.refusal, inForce);
    UpdateStatus();
    // Return: the text stays as typed, selected to be typed over. Gone
    // elsewhere: the box shows the cap in force again; the word stays.
    if (left)
        cap_->setText(inForce);
    else
        cap_->selectAll();
}

bool ReceiveHistoryWindow::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the box with the cap in force unchanged does nothing, so merely passing through it
    // raises no message.
    if (watched == cap_ && event->type() == QEvent::FocusOut &&
        cap_->text() != QString::number(buffer_.Cap() >> 20))
        TakeCap(true);
    return QWidget::eventFilter(watched, event);
}

void ReceiveHistoryWindow::SetCapMiB(int mib) {
    // Clamping keeps every caller within 1..4096, whatever it passes.
    mib = std::clamp(mib, int(kCapRange.min), int(kCapRange.max));
    cap_->setText(QString::number(mib));
    // For example, 16 MiB becomes 16 << 20 = 16777216 bytes; a lower cap drops the oldest blocks
    // first.
    buffer_.SetCap(size_t(mib) << 20);
    RefreshNow();
    GiveBackFreedMemory();
}

void ReceiveHistoryWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Only right clicks over the view open the menu.
    if (!view_->geometry().contains(event->pos()))
        return;
    QMenu menu(this);
    // The menu reuses the tool bar's actions, so their checked and enabled states are the same in
    // both places.
    menu.addAction(text_);
    menu.addAction(hex_);
    menu.addSeparator();
    menu.addAction(copy_);
    menu.addAction(QStringLiteral("Select all"), view_, &HistoryView::SelectAll);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Save as…"), this, [this] { SaveAs(HistoryScope::All); });
    menu.addAction(saveSelection_);
    menu.addAction(QStringLiteral("Clear"), this, &ReceiveHistoryWindow::Clear);
    menu.exec(event->globalPos());
}

} // namespace tarvessa
