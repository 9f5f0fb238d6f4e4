#pragma once

#include <QLineEdit>
#include <array>
#include <functional>
#include <optional>

namespace tarvessa {

class FramePacer;

// A line edit whose text may be replaced many times between two frames of the
// screen (a received block each time): only the last text is laid out, at the
// next frame. Nobody sees an older text: text(), every event the field gets
// (a key, a click, its context menu) and an accessibility client apply the
// pending text first. A text set into it shows from its start, also when it
// equals the one shown (the toolkit then moves the cursor to its end).
//
// A long text is laid out only as far as the field can show it (a block of
// 4096 hexadecimal digits has about 70 in view) while nobody works in the
// field; the first event other than a paint (a key, a click, focus, a resize)
// and an active accessibility client get the whole text laid out.
class PacedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    PacedLineEdit(FramePacer& pacer, QWidget* parent);

    // Shown at the next frame; a later text or setText() replaces it.
    void SetTextAtFrame(QString text);
    // The same with a text made only when it is needed, at the frame or by a
    // read before it: of a burst of blocks only the last one is made.
    void SetTextAtFrame(std::function<QString()> make);
    void ApplyPending();
    bool HasPending() const { return pending_.has_value() || make_ != nullptr; }
    // Only the start of the text is laid out (what the field can show).
    bool ShowsPart() const { return part_; }
    // The pending text applied and all of it laid out, for a reader that
    // places a cursor or a selection in it.
    void LayOutWhole();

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
    // What of the text is laid out: all of it, or a start that is wider
    // than the field.
    QString ShownPart(const QString& text) const;
    void LayOut(const QString& text);

    FramePacer* pacer_;
    std::optional<QString> pending_;
    std::function<QString()> make_;
    bool applying_ = false;
    bool part_ = false; // only a start of whole_ is laid out
    QString whole_;
    static constexpr char16_t kFirstAscii = 0x20;
    static constexpr char16_t kLastAscii = 0x7E;
    mutable std::array<int, kLastAscii - kFirstAscii + 1> asciiAdvances_{};
    mutable bool asciiAdvancesKnown_ = false;
};

} // namespace tarvessa
