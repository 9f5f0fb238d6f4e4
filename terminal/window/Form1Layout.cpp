// The main window's layout: controls, geometry, colours, fonts, texts,
// tab order, and the lists that FormCreate fills.
#include "common/ErrorReport.h"
#include "common/ProgramFont.h"
#include "notice/TForm2.h"
#include "terminal/capture/view/CaptureController.h"
#include "terminal/chart/view/ChartView.h"
#include "terminal/history/view/ReceiveHistory.h"
#include "terminal/port/PortChoices.h"
#include "terminal/port/PortSummary.h"
#include "terminal/port/view/DeviceLossController.h"
#include "terminal/port/view/PortLinesMenu.h"
#include "terminal/send/view/SendTools.h"
#include "terminal/widgets/EditMenu.h"
#include "terminal/widgets/NarrowArrowStyle.h"
#include "terminal/widgets/PacedLineEdit.h"
#include "terminal/widgets/PortComboBox.h"
#include "terminal/window/TForm1.h"

#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <limits>

namespace tarvessa {

namespace {

constexpr int kClientWidth = 454;
constexpr int kClientHeight = 462;

const QColor clSkyBlue(166, 202, 240);
const QColor clMoneyGreen(192, 220, 192);
const QColor clNavy(0, 0, 128);
const QColor clRed(255, 0, 0);
const QColor clBlue(0, 0, 255);
const QColor clLime(0, 255, 0);
const QColor clWhite(255, 255, 255);

// The fields have no length limit (the toolkit's default stops at 32 767
// characters without a word).
constexpr int kNoLengthLimit = std::numeric_limits<int>::max();

// Control bytes of a received block show as control pictures (U+2400 block),
// which the CJK font lacks; this family has them (Debian's fonts-symbola).
const QString kControlPicturesFamily = QStringLiteral("Symbola");

void Paint(QWidget* w, QColor background, QColor text) {
    QPalette pal = w->palette();
    for (auto role : {QPalette::Base, QPalette::Button, QPalette::Window})
        pal.setColor(role, background);
    for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        pal.setColor(role, text);
    w->setPalette(pal);
}

template <class Edit = QLineEdit, class... Extra>
Edit* MakeEdit(QWidget* parent, const char* name, QRect geometry, QColor background, QColor text,
               Extra&... extra) {
    auto* e = new Edit(extra..., parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(geometry);
    e->setMaxLength(kNoLengthLimit);
    QFont f = PixelFont(parent->font(), 13);
    // A received block fills the field with up to 4096 characters; shaping
    // them all on every block would cost more than everything else together.
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setKerning(false);
    e->setFont(f);
    Paint(e, background, text);
    // Flat: a plain one-pixel border, no sunken edge.
    e->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; background: %2; color: %3; }")
            .arg(text.darker(150).name(), background.name(), text.name()));
    // The style sheet paints every pixel of the field (border, background):
    // a new text repaints the field alone, not the window under it too.
    e->setAttribute(Qt::WA_OpaquePaintEvent);
    return e;
}

template <class Box = QComboBox>
Box* MakeCombo(QWidget* parent, const char* name, QRect geometry, const QString& text) {
    auto* c = new Box(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(geometry);
    c->setEditable(true);
    c->lineEdit()->setMaxLength(kNoLengthLimit);
    // A typed text must stay a typed text (selected index -1), never become an item.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setFont(PixelFont(parent->font(), 11));
    c->setStyle(NarrowArrowStyle::Instance()); // before the style sheet, which builds on it
    Paint(c, clBlue, clLime);
    c->setStyleSheet(QStringLiteral("QComboBox, QComboBox QLineEdit { background: %1; color: %2; }"
                                    "QComboBox QAbstractItemView { background: %1; color: %2; }"
                                    "QComboBox QAbstractItemView::item { min-height: 13px; }")
                         .arg(clBlue.name(), clLime.name()));
    c->setEditText(text);
    // Only a pick from the list selects an item. The toolkit would also
    // select one for a typed text equal to an item, in any letter case:
    // through its completer while typing, and when the text field loses the
    // focus or takes Enter (and then report it as a pick).
    c->setCompleter(nullptr);
    QObject::disconnect(c->lineEdit(), &QLineEdit::editingFinished, c, nullptr);
    // A picked item shows from its start, also one wider than the box.
    QObject::connect(c, &QComboBox::currentIndexChanged, c, [c](int index) {
        if (index >= 0)
            c->lineEdit()->home(false);
    });
    // Typing a text of one's own leaves no list item selected, even when the
    // text equals an item; handlers go by the selected index.
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [c](const QString& typed) {
        if (c->currentIndex() < 0)
            return;
        const int cursor = c->lineEdit()->cursorPosition();
        const QSignalBlocker quiet(c);
        c->setCurrentIndex(-1);
        c->setEditText(typed);
        c->lineEdit()->setCursorPosition(cursor);
    });
    return c;
}

QPushButton* MakeButton(QWidget* parent, const char* name, QRect geometry, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect geometry, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    return l;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    PacedLineEdit::InstallAccessibility();
    BuildWindow();
    ConnectHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

// The window is built in the order its controls were first laid out (the
// order the accessibility tree lists them): fields and boxes, buttons, the
// chart, the last two boxes, the labels.
void TForm1::BuildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tarvessa"));
    setFixedSize(kClientWidth, kClientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, clSkyBlue);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(PixelFont(font(), 11));

    BuildFields();
    BuildButtons();
    BuildChart();
    ComboBox5 = MakeCombo(this, "ComboBox5", {364, 216, 83, 21}, QStringLiteral("停止位1"));
    ComboBox6 = MakeCombo(this, "ComboBox6", {363, 250, 83, 21}, QStringLiteral("波形显示"));
    BuildLabels();
    OrderTabs();

    Comm1 = new TComm(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));
    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
}

// The calculator's fields, four of the port row's boxes and the two areas.
void TForm1::BuildFields() {
    Edit1 = MakeEdit(this, "Edit1", {16, 8, 190, 24}, clMoneyGreen, clNavy);
    Edit2 = MakeEdit(this, "Edit2", {16, 40, 190, 24}, clMoneyGreen, clNavy);
    Edit3 = MakeEdit<PacedLineEdit>(this, "Edit3", {16, 72, 190, 24}, clMoneyGreen, clRed, Pacer);
    ComboBox1 = MakeCombo<PortComboBox>(this, "ComboBox1", {8, 216, 83, 21}, PortNameForIndex(0));
    ComboBox2 = MakeCombo(this, "ComboBox2", {97, 216, 83, 21}, QString::number(kDefaultRate));
    ComboBox3 = MakeCombo(this, "ComboBox3", {186, 216, 83, 21}, QStringLiteral("数据位8位"));
    ComboBox4 = MakeCombo(this, "ComboBox4", {275, 216, 83, 21}, QStringLiteral("无校验None"));
    // The two areas take the palette's grey-text colour as their background.
    const QColor clGrayText = palette().color(QPalette::Disabled, QPalette::Text);
    Edit4 = MakeEdit(this, "Edit4", {8, 120, 439, 24}, clGrayText, clWhite);
    Edit5 = MakeEdit<PacedLineEdit>(this, "Edit5", {8, 168, 439, 24}, clGrayText, clWhite, Pacer);
    // A text set into the Send area from outside (not typed) shows from its
    // start, as the Receive area shows each block; the user's own edits keep
    // the cursor where he types them.
    QObject::connect(Edit4, &QLineEdit::textChanged, Edit4, [e = Edit4] {
        if (!e->isModified())
            e->home(false);
    });
    // Text from outside the program: every character GBK has drawn, ℃ too.
    Edit4->setFont(TextProgramFont(Edit4->font()));
    QFont receiveFont = TextProgramFont(Edit5->font());
    QStringList families = receiveFont.families();
    if (families.isEmpty())
        families << receiveFont.family();
    receiveFont.setFamilies(families << kControlPicturesFamily);
    // Whole-pixel advances, as text drawn through GDI has them. With light
    // hinting the toolkit keeps a rendering of a glyph for every fraction of a
    // pixel it lands on, and a flood of text grows those caches without end in
    // practice (18 MB after 3 GB of random GBK, still climbing); fully hinted,
    // one rendering a glyph.
    receiveFont.setHintingPreference(QFont::PreferFullHinting);
    Edit5->setFont(receiveFont);
}

void TForm1::BuildButtons() {
    Button1 = MakeButton(this, "Button1", {212, 8, 75, 25}, QStringLiteral("+"));
    Button2 = MakeButton(this, "Button2", {212, 40, 75, 25}, QStringLiteral("-"));
    Button4 = MakeButton(this, "Button4", {292, 8, 75, 25}, QStringLiteral("*"));
    Button5 = MakeButton(this, "Button5", {292, 40, 75, 25}, QStringLiteral("/"));
    Button3 = MakeButton(this, "Button3", {212, 72, 75, 25}, QStringLiteral("Sum"));
    Button6 = MakeButton(this, "Button6", {292, 72, 75, 25}, QStringLiteral("About"));
    Button7 = MakeButton(this, "Button7", {372, 8, 75, 25}, QStringLiteral("16 -->10"));
    Button8 = MakeButton(this, "Button8", {372, 40, 75, 25}, QStringLiteral("X ^ Y"));
    Button9 = MakeButton(this, "Button9", {372, 72, 75, 25}, QStringLiteral("Exit"));
    Button10 = MakeButton(this, "Button10", {8, 248, 80, 25}, QStringLiteral("Open COM"));
    Button11 = MakeButton(this, "Button11", {98, 248, 80, 25}, QStringLiteral("Close COM"));
    Button12 = MakeButton(this, "Button12", {187, 248, 80, 25}, QStringLiteral("Send Data"));
    Button13 = MakeButton(this, "Button13", {277, 248, 80, 25}, QStringLiteral("Send_Sum"));
    Button3->setDefault(true);
}

void TForm1::BuildChart() {
    chart_ = new ChartView(
        this, {8, 280, 440, 177},
        [this] {
            return ChartView::Input{WaveModeFromIndex(ComboBox6->currentIndex()),
                                    ReadUserRange(Edit1->text(), Edit2->text())};
        },
        Pacer, [this](const QString& title, const QString& text) { ShowNotice(title, text); });
    Chart1 = chart_->Plot();
    cxButton1 = chart_->GroupButton();
    cxButton2 = chart_->SeriesButton();
}

void TForm1::BuildLabels() {
    Label1 = MakeLabel(this, "Label1", {4, 8, 6, 13}, QStringLiteral("1"));
    Label2 = MakeLabel(this, "Label2", {4, 40, 6, 13}, QStringLiteral("2"));
    Label3 = MakeLabel(this, "Label3", {4, 72, 8, 13}, QStringLiteral("R"));
    Label4 = MakeLabel(this, "Label4", {8, 104, 93, 13}, QStringLiteral("Send Data Area ："));
    Label5 = MakeLabel(this, "Label5", {8, 152, 108, 13}, QStringLiteral("Receive Data Area ："));
    Label6 = MakeLabel(this, "Label6", {8, 200, 413, 13},
                       QStringLiteral("COM Port ：         Baud Rate ：        Data Bit ：      "
                                      "     Parity Check ：    Stop Bit ："));
}

void TForm1::OrderTabs() {
    // Tab order: the operand fields, four port boxes, the two areas, the buttons,
    // the chart's two buttons, then the stop-bits and waveform boxes.
    const QList<QWidget*> order = {
        Edit1,    Edit2,    Edit3,    ComboBox1, ComboBox2, ComboBox3, ComboBox4, Edit4,    Edit5,
        Button1,  Button2,  Button4,  Button5,   Button3,   Button6,   Button7,   Button8,  Button9,
        Button10, Button11, Button12, Button13,  cxButton1, cxButton2, ComboBox5, ComboBox6};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TForm1::ConnectHandlers() {
    const std::pair<QPushButton*, void (TForm1::*)()> clicks[] = {
        {Button1, &TForm1::Button1Click},     {Button2, &TForm1::Button2Click},
        {Button3, &TForm1::Button3Click},     {Button4, &TForm1::Button4Click},
        {Button5, &TForm1::Button5Click},     {Button6, &TForm1::Button6Click},
        {Button7, &TForm1::Button7Click},     {Button8, &TForm1::Button8Click},
        {Button9, &TForm1::Button9Click},     {Button10, &TForm1::Button10Click},
        {Button11, &TForm1::Button11Click},   {Button12, &TForm1::Button12Click},
        {Button13, &TForm1::Button13Click},   {cxButton1, &TForm1::cxButton1Click},
        {cxButton2, &TForm1::cxButton2Click},
    };
    for (const auto& [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this, Guarded(this, handler));

    // OnChange: the user picks an item or edits the text.
    const std::pair<QComboBox*, void (TForm1::*)()> changes[] = {
        {ComboBox1, &TForm1::ComboBox1Change}, {ComboBox2, &TForm1::ComboBox2Change},
        {ComboBox3, &TForm1::ComboBox3Change}, {ComboBox4, &TForm1::ComboBox4Change},
        {ComboBox5, &TForm1::ComboBox5Change},
    };
    for (const auto& [box, handler] : changes) {
        connect(box, &QComboBox::activated, this, Guarded(this, handler));
        connect(box->lineEdit(), &QLineEdit::textEdited, this, Guarded(this, handler));
    }

    Comm1->OnReceiveData = [this](TComm* sender, const void* buffer, uint16_t length) {
        Comm1ReceiveData(sender, buffer, length);
    };
    Comm1->OnRequestHangup = [this](TComm* sender) { Comm1RequestHangup(sender); };
    Timer1->OnTimer = [this] { RunGuarded([this] { Timer1Timer(); }); };
    InstallCloseComTip();
    ConnectFeatures();
}

// The features beside the described controls, each handed what it needs,
// and subscribed to the port's life in the order a block must reach them:
// the capture first, so every block is kept whatever showing it does.
void TForm1::ConnectFeatures() {
    const auto notify = [this](const QString& title, const QString& text) {
        ShowNotice(title, text);
    };
    capture_ = new CaptureController(Edit5, notify, this);
    history_ = new ReceiveHistory(
        [this] {
            const QString& path = opening_.device.path;
            return OpenPortDescription(path.isEmpty() ? Comm1->CommName() : path, Comm1->BaudRate(),
                                       Comm1->ByteSize(), Comm1->Parity(), Comm1->StopBits());
        },
        notify, this);
    sending_ = new SendTools(
        {Edit4, Button12, [this] { return PortOpened; }, [this] { return SendArea(); },
         [this](const char* data, uint16_t n) { return SendBytes(data, n); }, Comm1, notify},
        this);
    deviceLoss_ = new DeviceLossController(
        Button11,
        [this](const QString& path, const QString& mode) { ReopenLostDevice(path, mode); }, this);
    lines_ = new PortLinesMenu(Comm1, {Button10, Button11}, notify, this);
    for (PortListener* listener : std::initializer_list<PortListener*>{
             capture_, history_, &counts_, chart_, &receiveArea_, sending_, lines_})
        portLife_.Subscribe(listener);
    Comm1->OnSendDataEmpty = [this](TComm*) { RunGuarded([this] { sending_->LineEmpty(); }); };

    UseAsContextMenu(Edit5, CreateReceiveAreaMenu());
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    shortcut->setObjectName(QStringLiteral("ReceiveHistoryShortcut"));
    connect(shortcut, &QShortcut::activated, history_, &ReceiveHistory::Show);
}

void TForm1::FormCreate() {
    // Filling the lists from the program raises no change handler: those are
    // tied to user actions (activated, textEdited) only.
    for (int i = 0; i < kPortCount; ++i)
        ComboBox1->addItem(PortNameForIndex(i));
    ComboBox2->addItems(RateEntries());
    ComboBox3->addItems({QStringLiteral("数据位4位"), QStringLiteral("数据位5位"),
                         QStringLiteral("数据位6位"), QStringLiteral("数据位7位"),
                         QStringLiteral("数据位8位"), QStringLiteral("数据位9位")});
    ComboBox4->addItems({QStringLiteral("无校验None"), QStringLiteral("偶校验Even"),
                         QStringLiteral("奇校验Odd"), QStringLiteral("标志Mark"),
                         QStringLiteral("空Space")});
    ComboBox5->addItems(
        {QStringLiteral("停止位1"), QStringLiteral("停止位1.5"), QStringLiteral("停止位2")});
    ComboBox6->addItems({QStringLiteral("单字节自动"), QStringLiteral("单字节自选"),
                         QStringLiteral("单字节0-255"), QStringLiteral("双字节自动"),
                         QStringLiteral("双字节自选"), QStringLiteral("双字节0-65535"),
                         QStringLiteral("双字节0-3000"), QStringLiteral("无波形显示")});

    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(RateIndex(kDefaultRate));
    ComboBox3->setCurrentIndex(4);
    ComboBox4->setCurrentIndex(0);
    ComboBox5->setCurrentIndex(0);
    // ComboBox6 shows its caption with nothing selected: no plot.
    ComboBox6->setCurrentIndex(-1);
    ComboBox6->setEditText(QStringLiteral("波形显示"));
    PortOpened = false;
}

void TForm1::ShowNotice(const QString& title, const QString& text) {
    if (Form2)
        Form2->ShowNotice(title, text);
}

} // namespace tarvessa
