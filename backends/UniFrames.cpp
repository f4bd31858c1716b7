/*
 * Builds the SQL kinds' settings frames on a three-column grid: labels in column 0, the edit or
 * list in column 1, and side widgets such as the save-password box or browse button in column 2.
 * TUniFrameBuilder keeps the next free row in m_row, and each add call fills that row and advances
 * it. finish comes last and gives the remaining space to the first empty row. TDropDownComboBox
 * lets a frame fill its list just before it opens.
 */
#include "UniFrames.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/UiServices.h"

TDropDownComboBox::TDropDownComboBox(QWidget *parent) : QComboBox(parent) { setEditable(true); }

void TDropDownComboBox::showPopup()
{
    // The handler runs before the popup opens, so items it adds are shown in it.
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
}

TUniFrameBuilder::TUniFrameBuilder(QWidget *frame, const QString &caption)
    : m_frame(frame), m_grid(new QGridLayout(frame))
{
    auto *heading = new QLabel(caption, frame);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto *bevel = new QFrame(frame);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    m_grid->addWidget(heading, m_row, 0);
    // The heading takes the first row and the line beside it spans columns 1 and 2; column 1
    // stretches with the frame.
    m_grid->addWidget(bevel, m_row++, 1, 1, 2);
    m_grid->setColumnStretch(1, 1);
}

QLabel *TUniFrameBuilder::label(const QString &caption, QWidget *buddy)
{
    auto *l = new QLabel(caption, m_frame);
    l->setBuddy(buddy);
    m_lastLabel = l;
    return l;
}

QLineEdit *TUniFrameBuilder::addEdit(const QString &caption, const QString &name)
{
    auto *edit = new QLineEdit(m_frame);
    edit->setObjectName(name);
    m_grid->addWidget(label(caption, edit), m_row, 0);
    m_grid->addWidget(edit, m_row++, 1);
    return edit;
}

QLineEdit *TUniFrameBuilder::addPassword(QCheckBox **savePassword)
{
    QLineEdit *edit = addEdit(QStringLiteral("&Password:"), QStringLiteral("ePassword"));
    edit->setEchoMode(QLineEdit::Password);
    auto *check = new QCheckBox(QStringLiteral("Save password"), m_frame);
    check->setObjectName(QStringLiteral("cbSavePassword"));
    // addEdit has already advanced m_row, so m_row - 1 puts the check box beside the password
    // edit.
    m_grid->addWidget(check, m_row - 1, 2);
    *savePassword = check;
    return edit;
}

QComboBox *TUniFrameBuilder::addList(const QString &caption, const QString &name, const QStringList &items)
{
    auto *list = new QComboBox(m_frame);
    list->setObjectName(name);
    list->addItems(items);
    // Nothing is selected at first, so the list shows empty until a value is set.
    list->setCurrentIndex(-1);
    m_grid->addWidget(label(caption, list), m_row, 0);
    m_grid->addWidget(list, m_row++, 1);
    return list;
}

TDropDownComboBox *TUniFrameBuilder::addDatabaseList()
{
    auto *list = new TDropDownComboBox(m_frame);
    list->setObjectName(QStringLiteral("eDatabase"));
    m_grid->addWidget(label(QStringLiteral("&Database:"), list), m_row, 0);
    m_grid->addWidget(list, m_row++, 1);
    return list;
}

QLineEdit *TUniFrameBuilder::addFileEdit(const QString &caption, const QString &name, const QString &filter)
{
    QLineEdit *edit = addEdit(caption, name);
    auto *button = new QPushButton(QStringLiteral("..."), m_frame);
    button->setObjectName(QStringLiteral("btnDatabaseName"));
    // Wide enough for four dots plus 16 pixels in the button's font.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    m_grid->addWidget(button, m_row - 1, 2, Qt::AlignLeft);
    QWidget *frame = m_frame;
    QObject::connect(button, &QPushButton::clicked, frame, [frame, edit, filter] {
        const QString chosen =
            UiServices::fileDialogs().openFileName(frame, QStringLiteral("Open"), edit->text(), filter);
        // An empty result leaves the edit as it was.
        if (!chosen.isEmpty()) edit->setText(chosen);
    });
    return edit;
}

QCheckBox *TUniFrameBuilder::addCheck(const QString &caption, const QString &name)
{
    auto *check = new QCheckBox(caption, m_frame);
    check->setObjectName(name);
    m_grid->addWidget(check, m_row++, 1, 1, 2);
    return check;
}

void TUniFrameBuilder::addWidget(QWidget *widget)
{
    m_grid->addWidget(widget, m_row++, 1, Qt::AlignLeft);
}

QLabel *TUniFrameBuilder::addNote(const QString &text)
{
    auto *note = new QLabel(text, m_frame);
    note->setWordWrap(true);
    m_grid->addWidget(note, m_row++, 0, 1, 3);
    return note;
}

// The stretch goes to the first unused row, so the filled rows stay packed at the top.
void TUniFrameBuilder::finish() { m_grid->setRowStretch(m_row, 1); }
