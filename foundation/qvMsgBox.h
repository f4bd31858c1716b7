#pragma once
// The program's own message boxes and the translation hooks their texts pass
// through. No translator is installed, so the hooks return texts unchanged.
//
// ShowError, ShowInfo, AskYesNo and ErrorAbort go through ShowMessageBox and
// so through the installed message service (tests install recorders). The
// program installs the real box, TqvMessageBox, with InstallMessageBoxes() at
// start.

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

#include "UiServices.h"

class QLabel;
class QObject;
class QPushButton;
class QTextEdit;
class QWidget;

void ShowError(const QString &text);
void ShowInfo(const QString &text);
bool AskYesNo(const QString &text);
// ShowError, then the silent abort.
[[noreturn]] void ErrorAbort(const QString &text);
// Shows a modal box and answers the result of the button pressed: OK 1,
// Cancel 2, Yes 6, No 7, All 12; 2 when the box is closed through its frame.
int ShowMessageBox(const QString &text, const QString &caption, TMsgBoxButtons buttons,
                   TMsgBoxImages images);

// The message box: an icon, the message in a read-only, selectable text area
// that grows with the text up to two thirds of the screen height (then it
// scrolls), and a row of buttons at the bottom right. Enter presses the
// focused button (the first one when the box opens); Escape answers Cancel,
// else No, else OK.
class TqvMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit TqvMessageBox(QWidget *parent = nullptr);
    ~TqvMessageBox() override;

    TMsgBoxButtons Buttons() const { return FButtons; }
    void SetButtons(TMsgBoxButtons buttons);
    TMsgBoxImages Images() const { return FImages; }
    void SetImages(TMsgBoxImages images);
    // Reads the text shown; writing sets the message laid out at the next show.
    QString Text() const;
    void SetText(const QString &text);

    QTextEdit *TextArea() const { return m_text; }
    QWidget *ButtonPanel() const { return m_buttonPanel; }
    // The buttons from left to right.
    QList<QPushButton *> ButtonList() const;

    // Starting sizes of the layout, in pixels.
    static constexpr int InitialClientWidth = 553;
    static constexpr int InitialClientHeight = 118;
    static constexpr int ButtonPanelHeight = 45;
    static constexpr int MessageTop = 20;
    static constexpr int MessageWidth = 474;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

public slots:
    // Closing through the window frame answers Cancel (2).
    void reject() override;

private:
    void layOutMessage();

    TMsgBoxButtons FButtons = mbbOK;
    TMsgBoxImages FImages = mbiInfo;
    QString FText;

    QLabel *m_icon = nullptr;
    QTextEdit *m_text = nullptr;
    QWidget *m_buttonPanel = nullptr;
    struct Button {
        QPushButton *button;
        int result;
    };
    QList<Button> m_buttons;
    int m_escapeResult = mrOk;
};

// Creates a box with that caption, message, buttons and icon, not shown yet,
// over the active window.
TqvMessageBox *CreateMessageBox(const QString &text, const QString &caption, TMsgBoxButtons buttons,
                                TMsgBoxImages images);

// Installs the message service that shows TqvMessageBox; the program calls it
// once at start.
void InstallMessageBoxes();

// --- Translation hooks ------------------------------------------------------
// A translator keys each text by TextKey. None is installed in this program;
// the hooks then leave every text and component unchanged.
class Translator {
public:
    virtual ~Translator();
    virtual QString translate(quint32 key, const QString &text) = 0;
};
// Installs the translator (not owned); nullptr removes it.
void setTranslator(Translator *translator);
// Adds a handler that translates components of componentClass and its
// subclasses.
void addTranslateHandler(const QMetaObject *componentClass, std::function<void(QObject *)> handler);

// With a translator: a text beginning with ">" loses that character and is
// not translated; any other text is translated. Without: unchanged.
QString Translate(const QString &text);
// Runs the handlers whose class the component belongs to.
void TranslateComponent(QObject *component);
// The form and every object it owns.
void TranslateForm(QWidget *form);
// The control and all its child widgets, recursively.
void TranslateControls(QWidget *control);
// The CRC-32 of the text's bytes (UTF-8, the system code page here).
quint32 TextKey(const QString &text);
