// The real window capturing what arrives on a pseudo-terminal: the Receive
// area's context menu, the file dialog, the tooltip, and a capture that
// cannot go on.
#include "terminal/text/ByteText.h"
#include "tests/terminal/window/Features.h"
#include "tests/terminal/window/WindowFixture.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>

using namespace tarvessa;
using namespace tarvessa::test;

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// An action's text as the user reads it: no mnemonic, no shortcut.
QString Caption(const QAction* action) {
    return action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
}

// Shown menus and dialogs, not those closed and waiting to be deleted.
template <class T> T* Shown(QObject* parent, const char* name) {
    for (T* w : parent->findChildren<T*>(QString::fromLatin1(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

struct Capture : WindowFixture {
    QTemporaryDir dir;

    void start(const QString& path, CaptureFormat format) {
        QString reason;
        ASSERT_TRUE(form->StartCapture(path, format, reason)) << reason.toStdString();
    }
    // The block as one read: the component ends a block after 100 ms quiet.
    void arrive(const QByteArray& block) {
        com1.Send(block.constData(), size_t(block.size()));
        const QString shown = form->Button6->text() == "COM-10"
                                  ? BytesToDisplayText(block.constData(), size_t(block.size()))
                                  : BytesToHexPairs(block.constData(), size_t(block.size()));
        ASSERT_TRUE(WaitUntil([&] { return form->Edit5->text() == shown; }));
        SpinFor(150);
    }
    // The menu the user gets on a right click (or the menu key).
    QMenu* openMenu() {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                form->Edit5->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(form->Edit5, &event);
        return Shown<QMenu>(form->Edit5, "ReceiveAreaMenu");
    }
    QFileDialog* chooseFile() {
        QMenu* menu = openMenu();
        if (!menu)
            return nullptr;
        QAction* capture = menu->findChild<QAction*>("CaptureToFile");
        if (!capture)
            return nullptr;
        menu->close();
        capture->trigger();
        return Shown<QFileDialog>(form.get(), "CaptureFileDialog");
    }
};

// The field's own items stay (the toolkit's Copy, Select All, ...); capture
// comes last, as "Capture to file…" or, while one runs, "Stop capture".
TEST_F(Capture, ContextMenuKeepsTheFieldsItems) {
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("|") : Caption(action));
    EXPECT_TRUE(captions.contains("Copy")) << captions.join(", ").toStdString();
    EXPECT_TRUE(captions.contains("Select All")) << captions.join(", ").toStdString();
    EXPECT_EQ(captions.mid(captions.size() - 3),
              QStringList({"|", "Capture to file…", "Receive history…"}));
    menu->close();
    SpinFor(10);

    start(dir.filePath("c.bin"), CaptureFormat::Raw);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QAction* stop = menu->actions().at(menu->actions().size() - 2);
    EXPECT_EQ(Caption(stop), "Stop capture");
    stop->trigger();
    menu->close();
    EXPECT_EQ(CaptureOf(*form).Writer(), nullptr);
    EXPECT_EQ(form->Edit5->toolTip(), "");
    EXPECT_TRUE(ReportedErrors().empty());
}

// The dialog: save mode, the two filters, no question about replacing (the
// file is appended to). The name's extension decides the format, else the
// filter chosen.
TEST_F(Capture, DialogChoosesTheFileAndTheFormat) {
    const QString raw = QStringLiteral("Raw bytes (*.bin)");
    const QString log = QStringLiteral("Log (*.log)");
    const struct {
        const char* name;
        QString filter;
        CaptureFormat format;
    } cases[] = {
        {"plain", log, CaptureFormat::Log},    {"plain2", raw, CaptureFormat::Raw},
        {"x.bin", log, CaptureFormat::Raw},    {"x.log", raw, CaptureFormat::Log},
        {"held.bin", raw, CaptureFormat::Raw}, // exists: kept, no question
    };
    QFile held(dir.filePath("held.bin"));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    held.write("held");
    held.close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFileDialog* dialog = chooseFile();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->nameFilters(), QStringList({raw, log}));
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        dialog->selectNameFilter(c.filter);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as OK does
        SpinFor(10);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMessageBox*>(w) && w->isVisible()) << "a question";
        ASSERT_NE(CaptureOf(*form).Writer(), nullptr);
        EXPECT_EQ(CaptureOf(*form).Writer()->Path(), path);
        EXPECT_EQ(CaptureOf(*form).Writer()->Format(), c.format);
        CaptureOf(*form).Stop();
    }
    EXPECT_EQ(FileBytes(dir.filePath("held.bin")), "held");

    // A file that cannot be opened: a notice naming it and the reason.
    QFileDialog* dialog = chooseFile();
    ASSERT_NE(dialog, nullptr);
    const QString missing = dir.filePath("missing/c.bin");
    dialog->selectFile(missing);
    static_cast<QDialog*>(dialog)->accept();
    SpinFor(10);
    EXPECT_EQ(CaptureOf(*form).Writer(), nullptr);
    EXPECT_EQ(noticeTitle(), "错误！");
    EXPECT_EQ(noticeText(),
              QStringLiteral("无法捕获到文件：%1（%2）").arg(missing, Reason(ENOENT)));
    EXPECT_TRUE(ReportedErrors().empty());
}

// Every block, whatever the display mode, across closing and opening the
// port; the tooltip says where it goes and how much has been written.
TEST_F(Capture, KeepsWhatArrivesInBothFormats) {
    const QString binPath = dir.filePath("c.bin");
    start(binPath, CaptureFormat::Raw);
    EXPECT_TRUE(form->Edit5->toolTip().contains(binPath));
    openDefault();
    arrive("AB\r\n");
    click(form->Button6); // COM-16: the file still gets the bytes
    arrive("OK");
    click(form->Button11); // Close COM
    clearNotice();
    openDefault();
    arrive("again");
    EXPECT_TRUE(WaitUntil([&] { return FileBytes(binPath) == "AB\r\nOKagain"; }));
    EXPECT_TRUE(WaitUntil([&] { return form->Edit5->toolTip().contains("已写入 11 字节"); }))
        << form->Edit5->toolTip().toStdString();
    CaptureOf(*form).Stop();
    EXPECT_EQ(form->Edit5->toolTip(), "");
    arrive("after");
    EXPECT_EQ(FileBytes(binPath), "AB\r\nOKagain");

    const QString logPath = dir.filePath("c.log");
    start(logPath, CaptureFormat::Log);
    arrive("AB\r\n");
    arrive(QByteArray("1\0"
                      "2",
                      3)); // shown as "1"
    CaptureOf(*form).Stop();
    const QStringList lines = QString::fromUtf8(FileBytes(logPath)).split('\n');
    ASSERT_EQ(lines.size(), 3) << FileBytes(logPath).toStdString();
    const QString time = QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\t)");
    EXPECT_TRUE(
        QRegularExpression(time + "4\t41 42 0D 0A\tAB\u240D\u240A$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(time + "3\t31 00 32\t1$").match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(ReportedErrors().empty());
}

// A full disk, a folder removed: the capture stops with a notice naming the
// file and the reason; the port, the Receive area and later blocks carry on.
TEST_F(Capture, WriteErrorStopsOnlyTheCapture) {
    const QString folder = dir.filePath("gone");
    const struct {
        const char* what;
        QString path;
        bool removeFolder; // after the first block is in
        int error;
    } cases[] = {
        {"disk full", "/dev/full", false, ENOSPC},
        {"folder removed", folder + "/c.bin", true, ENOENT},
    };
    openDefault();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(folder));
        start(c.path, CaptureFormat::Raw);
        if (c.removeFolder) {
            arrive("first");
            ASSERT_TRUE(WaitUntil([&] { return FileBytes(c.path) == "first"; }));
            ASSERT_TRUE(QFile::remove(c.path));
            ASSERT_TRUE(QDir().rmdir(folder));
        }
        arrive("block");
        ASSERT_TRUE(WaitUntil([&] { return CaptureOf(*form).Writer() == nullptr; }));
        EXPECT_EQ(noticeTitle(), "错误！");
        EXPECT_EQ(noticeText(),
                  QStringLiteral("捕获已停止：%1（%2）").arg(c.path, Reason(c.error)));
        EXPECT_EQ(form->Edit5->toolTip(), "");
        EXPECT_TRUE(form->PortOpened);
        clearNotice();
        arrive("later");
        EXPECT_EQ(noticeText(), "");
    }
    EXPECT_TRUE(ReportedErrors().empty());
}
