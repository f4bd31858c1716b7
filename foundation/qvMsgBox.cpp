/*
 * Builds the program's modal message box and routes the four convenience calls to it through
 * whatever MessageService UiServices holds; InstallMessageBoxes makes that service create a
 * TqvMessageBox per call, run it with exec() and delete it. The constructor builds the fixed
 * widgets once. SetButtons rebuilds the button row and the Escape answer, and SetImages swaps the
 * icon. SetText only stores the message: showEvent first runs the translation hooks, then
 * layOutMessage measures the stored text and sizes the text area and the box. The hooks return at
 * once while no translator is set, and TextKey supplies the key a translator looks texts up by.
 */
#include "qvMsgBox.h"

#include "Crc32.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <memory>
#include <cmath>

#include "Exceptions.h"
#include "qvFileUtils.h"

// --- The four boxes ---------------------------------------------------------

int ShowMessageBox(const QString &text, const QString &caption, TMsgBoxButtons buttons,
                   TMsgBoxImages images)
{
    // The result is whatever the current service answers; after InstallMessageBoxes it is the
    // exec() result of a freshly built box.
    return UiServices::messages().showMessageBox(text, caption, buttons, images);
}

void ShowError(const QString &text)
{
    ShowMessageBox(text, QStringLiteral("Error"), mbbOK, mbiError);
}

void ShowInfo(const QString &text)
{
    ShowMessageBox(text, QStringLiteral("Info"), mbbOK, mbiInfo);
}

bool AskYesNo(const QString &text)
{
    // Every result other than mrYes counts as no: the No button, Escape (which answers No in a
    // Yes/No box) and closing through the frame (Cancel).
    return ShowMessageBox(text, QStringLiteral("Question"), mbbYesNo, mbiQuestion) == mrYes;
}

void ErrorAbort(const QString &text)
{
    ShowError(text);
    Abort();
}

// --- TqvMessageBox ----------------------------------------------------------

namespace {

constexpr int IconLeft = 10;
constexpr int IconTop = 16;
constexpr int IconSize = 32;
constexpr int MessageLeft = 53;
constexpr int BevelHeight = 3;
constexpr int ButtonWidth = 97;
constexpr int ButtonHeight = 28;
constexpr int ButtonTop = 8;
constexpr int ButtonGap = 6;   // slots at 131, 234, 337 and 440
constexpr int ButtonRight = 16; // the last slot ends 16 pixels before the edge
constexpr int TextPadding = 30; // the text area is this much higher than the text
constexpr int BottomSpace = 50; // below the text, above the button panel

QFont pixelFont(const QString &family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TqvMessageBox::TqvMessageBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("qvMessageBox"));
    setFont(pixelFont(QStringLiteral("MS Shell Dlg 2"), 14));

    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    // The right margin is 553 - 53 - 474 = 26 pixels, so icon, gap, text area and margin fill the
    // box width exactly.
    topLayout->setContentsMargins(IconLeft, IconTop, InitialClientWidth - MessageLeft - MessageWidth, 0);
    // 53 - 10 - 32 = 11 pixels between icon and text, which puts the text area's left edge at
    // MessageLeft.
    topLayout->setSpacing(MessageLeft - IconLeft - IconSize);
    m_icon = new QLabel(top);
    m_icon->setFixedSize(IconSize, IconSize);
    topLayout->addWidget(m_icon, 0, Qt::AlignTop);
    auto *messageColumn = new QVBoxLayout;
    // 20 - 16 = 4 pixels, so the text starts at y 20 while the icon starts at y 16.
    messageColumn->setContentsMargins(0, MessageTop - IconTop, 0, 0);
    m_text = new QTextEdit(top);
    m_text->setObjectName(QStringLiteral("Memo"));
    m_text->setFont(pixelFont(QStringLiteral("Tahoma"), 15));
    m_text->setFixedWidth(MessageWidth);
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFocusPolicy(Qt::ClickFocus); // selectable, but not a tab stop
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No document margin, so the height measured in layOutMessage with the same zero margin
    // matches what the text area shows.
    m_text->document()->setDocumentMargin(0);
    QPalette palette = m_text->palette();
    // The text area's base takes the button colour so the message reads as part of the dialog
    // rather than as an input field.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_text->setPalette(palette);
    messageColumn->addWidget(m_text);
    // Keeps the text at the top when the box is taller than the text needs.
    messageColumn->addStretch(1);
    topLayout->addLayout(messageColumn);

    auto *bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bevel->setFixedHeight(BevelHeight);

    m_buttonPanel = new QWidget(this);
    m_buttonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    m_buttonPanel->setFixedHeight(ButtonPanelHeight);
    auto *buttonLayout = new QHBoxLayout(m_buttonPanel);
    // Bottom margin 45 - 8 - 28 = 9, so a 28-pixel button sits 8 pixels below the panel's top
    // inside its 45 pixels.
    buttonLayout->setContentsMargins(0, ButtonTop, ButtonRight, ButtonPanelHeight - ButtonTop - ButtonHeight);
    buttonLayout->setSpacing(ButtonGap);
    // The leading stretch pushes the buttons to the right edge; SetButtons appends each button
    // after it.
    buttonLayout->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top, 1);
    layout->addWidget(bevel);
    layout->addWidget(m_buttonPanel);

    // A fixed starting size; layOutMessage replaces it when the box is shown.
    setFixedSize(InitialClientWidth, InitialClientHeight);
    SetButtons(mbbOK);
    SetImages(mbiInfo);
}

TqvMessageBox::~TqvMessageBox() = default;

void TqvMessageBox::SetButtons(TMsgBoxButtons buttons)
{
    FButtons = buttons;
    // Deleting an old button also takes it out of the panel's layout, so only the leading stretch
    // remains before the new row is added.
    for (const Button &b : std::as_const(m_buttons)) delete b.button;
    m_buttons.clear();

    struct Kind {
        const char *caption;
        int result;
        QStyle::StandardPixmap glyph;
    };
    static constexpr Kind ok{"&OK", mrOk, QStyle::SP_DialogOkButton};
    static constexpr Kind cancel{"&Cancel", mrCancel, QStyle::SP_DialogCancelButton};
    static constexpr Kind yes{"&Yes", mrYes, QStyle::SP_DialogYesButton};
    static constexpr Kind no{"&No", mrNo, QStyle::SP_DialogNoButton};
    static constexpr Kind all{"&All", mrAll, QStyle::SP_DialogApplyButton};
    QList<Kind> kinds;
    // There is no default case: a value outside these five leaves kinds empty, so the box has no
    // buttons and Escape answers mrOk.
    switch (buttons) {
    case mbbOK: kinds = {ok}; break;
    case mbbOKCancel: kinds = {ok, cancel}; break;
    case mbbYesNo: kinds = {yes, no}; break;
    case mbbYesNoCancel: kinds = {yes, no, cancel}; break;
    case mbbYesNoCancelAll: kinds = {yes, no, cancel, all}; break;
    }

    // Escape answers Cancel, else No; the lone OK of an OK box answers it too.
    auto has = [&kinds](int result) {
        return std::any_of(kinds.cbegin(), kinds.cend(), [result](const Kind &k) { return k.result == result; });
    };
    // Examples: mbbYesNoCancelAll answers mrCancel, mbbYesNo answers mrNo, and mbbOK falls through
    // to mrOk.
    m_escapeResult = has(mrCancel) ? mrCancel : has(mrNo) ? mrNo : mrOk;

    auto *layout = static_cast<QHBoxLayout *>(m_buttonPanel->layout());
    QWidget *previous = nullptr;
    for (const Kind &k : std::as_const(kinds)) {
        auto *button = new QPushButton(style()->standardIcon(k.glyph), QString::fromLatin1(k.caption), m_buttonPanel);
        button->setFixedSize(ButtonWidth, ButtonHeight);
        // OK and Yes never appear in the same row, so at most one button is the default.
        button->setDefault(k.result == mrOk || k.result == mrYes);
        // The result is copied into a local so the lambda captures a plain int by value rather
        // than a reference into kinds.
        const int result = k.result;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        layout->addWidget(button);
        // Tab order follows the row from left to right.
        if (previous) setTabOrder(previous, button);
        previous = button;
        m_buttons.append({button, result});
    }
}

void TqvMessageBox::SetImages(TMsgBoxImages images)
{
    FImages = images;
    // The initial value also covers any value the switch does not list.
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    switch (images) {
    case mbiQuestion: icon = QStyle::SP_MessageBoxQuestion; break;
    case mbiWarning: icon = QStyle::SP_MessageBoxWarning; break;
    case mbiError: icon = QStyle::SP_MessageBoxCritical; break;
    case mbiInfo: icon = QStyle::SP_MessageBoxInformation; break;
    }
    m_icon->setPixmap(style()->standardIcon(icon).pixmap(IconSize, IconSize));
}

// Reads the text area, which only layOutMessage fills, so before the first show this returns the
// previous shown text or an empty one.
QString TqvMessageBox::Text() const { return m_text->toPlainText(); }

void TqvMessageBox::SetText(const QString &text) { FText = text; }

QList<QPushButton *> TqvMessageBox::ButtonList() const
{
    QList<QPushButton *> list;
    for (const Button &b : m_buttons) list << b.button;
    return list;
}

// Must run after SetText and while the box knows its screen; it is called from showEvent on every
// show.
void TqvMessageBox::layOutMessage()
{
    // Measure the wrapped text the way the text area lays it out.
    QTextDocument measure;
    measure.setDefaultFont(m_text->font());
    measure.setDocumentMargin(0);
    QTextOption option = measure.defaultTextOption();
    option.setWrapMode(m_text->wordWrapMode());
    measure.setDefaultTextOption(option);
    measure.setPlainText(FText);
    measure.setTextWidth(MessageWidth);
    // Rounding up keeps a fractional last line from being clipped.
    int textHeight = int(std::ceil(measure.size().height()));

    int areaHeight = textHeight + TextPadding;
    const QScreen *screen = this->screen();
    // Example: a 1080-pixel screen gives 1080 / 3 * 2 = 720. Without a screen the limit equals the
    // area height, so the text never scrolls.
    const int limit = screen ? screen->geometry().height() / 3 * 2 : areaHeight;
    const bool scrolls = areaHeight > limit;
    // Example: a 100-pixel text gives an area of 130 and no scroll bar; an 800-pixel text gives
    // 830 > 720, so text and area both become 720 and the scroll bar is shown.
    if (scrolls) textHeight = areaHeight = limit;
    m_text->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The stored message is copied into the text area only here, after the scroll bar policy is
    // set.
    m_text->setPlainText(FText);

    // Example: a text height of 100 gives 45 + 100 + 50 = 195, above 118, so the box is 195 high;
    // a 10-pixel text gives 105, so the 118 minimum applies.
    const int clientHeight = qMax(InitialClientHeight, ButtonPanelHeight + textHeight + BottomSpace);
    // The text area takes what the box leaves it, up to its own height.
    m_text->setFixedHeight(qMin(areaHeight, clientHeight - MessageTop - BevelHeight - ButtonPanelHeight));
    // With a client height of 195 the limit above is 195 - 20 - 3 - 45 = 127, so a 130-pixel area
    // is cut to 127.
    setFixedSize(InitialClientWidth, clientHeight);
    CenterWindow(this);
}

void TqvMessageBox::showEvent(QShowEvent *event)
{
    TranslateForm(this);
    TranslateComponent(this);
    TranslateControls(m_buttonPanel);
    // The hooks run before the layout, so the box is measured and sized after they have run.
    layOutMessage();
    QDialog::showEvent(event);
    // Focus is set after the base show so the first button really receives it and Enter presses
    // it.
    if (!m_buttons.isEmpty()) m_buttons.first().button->setFocus(Qt::OtherFocusReason);
}

void TqvMessageBox::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape is handled here; every other key, and Escape with modifiers, goes to
    // QDialog's own handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        done(m_escapeResult);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closing through the frame always answers Cancel, even in a Yes/No box where Escape answers No.
void TqvMessageBox::reject() { done(mrCancel); }

TqvMessageBox *CreateMessageBox(const QString &text, const QString &caption, TMsgBoxButtons buttons,
                                TMsgBoxImages images)
{
    // QApplication::activeWindow() may be null, and the box then has no parent.
    auto *box = new TqvMessageBox(QApplication::activeWindow());
    box->setWindowTitle(caption);
    box->SetText(text);
    box->SetButtons(buttons);
    box->SetImages(images);
    return box;
}

namespace {

class MessageBoxService final : public MessageService {
public:
    int showMessageBox(const QString &text, const QString &caption, TMsgBoxButtons buttons,
                       TMsgBoxImages images) override
    {
        // The unique_ptr deletes the box once exec() returns, on every path out of this call.
        std::unique_ptr<TqvMessageBox> box(CreateMessageBox(text, caption, buttons, images));
        return box->exec();
    }
    void showApplicationError(const QString &text) override
    {
        // The caption is the application's display name rather than a fixed word such as "Error".
        showMessageBox(text, QGuiApplication::applicationDisplayName(), mbbOK, mbiError);
    }
};

} // namespace

void InstallMessageBoxes()
{
    // A function-local static, so the pointer handed to UiServices stays valid for the rest of the
    // program.
    static MessageBoxService service;
    UiServices::setMessages(&service);
}

// --- Translation hooks ------------------------------------------------------

Translator::~Translator() = default;

namespace {

// Not owned; setTranslator only swaps the pointer.
Translator *g_translator = nullptr;

struct TranslateHandler {
    const QMetaObject *componentClass;
    std::function<void(QObject *)> handler;
};

QList<TranslateHandler> &translateHandlers()
{
    // Created on first use, so handlers can be added before any other code in this file runs.
    static QList<TranslateHandler> handlers;
    return handlers;
}

} // namespace

void setTranslator(Translator *translator) { g_translator = translator; }

void addTranslateHandler(const QMetaObject *componentClass, std::function<void(QObject *)> handler)
{
    // Duplicates are kept, and handlers run in the order they were added.
    translateHandlers().append({componentClass, std::move(handler)});
}

QString Translate(const QString &text)
{
    if (!g_translator) return text;
    // Example: ">OK" becomes "OK" untranslated, but only while a translator is set; without one
    // the ">" stays.
    if (text.startsWith(QLatin1Char('>'))) return text.mid(1);
    return g_translator->translate(TextKey(text), text);
}

void TranslateComponent(QObject *component)
{
    if (!g_translator || !component) return;
    // A component runs every handler whose class its own class inherits, so one component can run
    // several handlers.
    for (const TranslateHandler &h : std::as_const(translateHandlers()))
        if (component->metaObject()->inherits(h.componentClass)) h.handler(component);
}

void TranslateForm(QWidget *form)
{
    if (!g_translator || !form) return;
    TranslateComponent(form);
    // findChildren searches recursively, so this reaches every descendant object, widgets and
    // non-widgets alike.
    for (QObject *owned : form->findChildren<QObject *>()) TranslateComponent(owned);
}

void TranslateControls(QWidget *control)
{
    if (!g_translator || !control) return;
    TranslateComponent(control);
    // Recursion descends one level of child widgets at a time, so non-widget objects are never
    // passed to the handlers here.
    for (QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) TranslateControls(child);
}

quint32 TextKey(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return crc32Of(bytes.constData(), bytes.size());
}
