#pragma once

#include <QLineEdit>
#include <optional>

namespace tarvessa {

class FramePacer;

// A line edit whose text may be replaced many times between two frames of the
// screen (a received block each time): only the last text is laid out, at the
// next frame. Nobody sees an older text: text(), every event the field gets
// (a key, a click, its context menu) and an accessibility client apply the
// pending text first. A text set into it shows from its start, also when it
// equals the one shown (the toolkit then moves the cursor to its end).
class PacedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    PacedLineEdit(FramePacer& pacer, QWidget* parent);

    // Shown at the next frame; a later text or setText() replaces it.
    void SetTextAtFrame(QString text);
    void ApplyPending();
    bool HasPending() const { return pending_.has_value(); }

    // These hide QLineEdit's on purpose: reads see the latest text, a direct
    // write drops what is pending.
    QString text() const;
    void setText(const QString& text);

    using QLineEdit::cursorRect; // for accessibility clients

    // Lets accessibility clients read through text(); once per program.
    static void InstallAccessibility();

protected:
    bool event(QEvent* e) override;

private:
    FramePacer* pacer_;
    std::optional<QString> pending_;
    bool applying_ = false;
};

} // namespace tarvessa
