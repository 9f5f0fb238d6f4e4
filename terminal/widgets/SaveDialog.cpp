/*
 * Adds a hidden, word-wrapped label under a file dialog's fields and keeps its text in step with
 * the typed name, checked against the name limit of the folder the name would land in.
 */
#include "terminal/widgets/SaveDialog.h"

#include "terminal/text/SaveName.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <climits>
#include <unistd.h>

namespace tarvessa {

namespace {

// The longest name the folder's file system takes, in bytes.
long MaxNameBytes(const QString& folder) {
    const long max = pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    // pathconf gives -1 when the limit is unknown or the call fails, so any value of zero or below
    // falls back to NAME_MAX.
    return max > 0 ? max : NAME_MAX;
}

} // namespace

void ExplainLongNames(QFileDialog* dialog) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    // Without that named line edit or a grid layout the dialog is left untouched.
    if (!name || !grid)
        return;
    auto* why = new QLabel(dialog);
    why->setObjectName(QStringLiteral("NameTooLong"));
    why->setWordWrap(true);
    why->hide();
    // A new row spanning every column, below all the grid holds.
    grid->addWidget(why, grid->rowCount(), 0, 1, grid->columnCount());
    auto update = [dialog, name, why] {
        const QString typed = name->text();
        // The folder the name goes in: the dialog's, or one the name gives.
        const QString folder =
            QFileInfo(dialog->directory().absoluteFilePath(typed)).absolutePath();
        const QString text = NameTooLongText(typed, MaxNameBytes(folder));
        why->setText(text);
        why->setVisible(!text.isEmpty());
    };
    QObject::connect(name, &QLineEdit::textChanged, why, update);
    // Entering another folder can change the file system and its limit, so the name is rechecked
    // without a keystroke.
    QObject::connect(dialog, &QFileDialog::directoryEntered, why, update);
}

} // namespace tarvessa
