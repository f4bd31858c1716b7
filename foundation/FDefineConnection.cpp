/*
 * Builds the define-connection dialog: a combo of registered connection classes, an area for the
 * chosen class's own settings frame, a description box and Test, OK and Cancel buttons. Choosing a
 * class, whether the user picks it or EditConnection sets it, frees the old connection and frame
 * and creates a new pair, so FConnection and FFrame always change together. Test and OK copy the
 * frame's values into the connection with SetValues. OK also checks the name and sets the encode
 * flag before accepting. The combo and button handlers run inside guarded.
 */
#include "FDefineConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "VandrelDatabaseConnection.h"
#include "VandrelDbExplorerClasses.h"
#include "qvMsgBox.h"

TDefineConnectionForm::TDefineConnectionForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Define connection"));
    setObjectName(QStringLiteral("DefineConnectionForm"));

    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    eName->setMinimumWidth(321);
    cbConnectionType = new QComboBox(this);
    cbConnectionType->setObjectName(QStringLiteral("cbConnectionType"));
    cbEncode = new QCheckBox(QStringLiteral("Encode data"), this);
    auto *top = new QFormLayout;
    auto *nameLabel = new QLabel(QStringLiteral("&Name:"), this);
    nameLabel->setBuddy(eName);
    auto *typeLabel = new QLabel(QStringLiteral("Connection &Type:"), this);
    typeLabel->setBuddy(cbConnectionType);
    top->addRow(nameLabel, eName);
    top->addRow(typeLabel, cbConnectionType);
    top->addRow(QString(), cbEncode);

    // Ordered by class name, shown by display name: the order is that of
    // the class names, not of what the user reads.
    QStringList types = ConnectionTypes();
    // Names that differ only in letter case keep the order ConnectionTypes gives them. Each item's
    // data is the class name. Its text is the display name, or the class name when findClass finds
    // no class.
    std::stable_sort(types.begin(), types.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &type : types) {
        const QMetaObject *meta = ClassRegistry::findClass(type, &TConnection::staticMetaObject);
        cbConnectionType->addItem(meta ? TConnection::ConnectionName(meta) : type, type);
    }
    // Nothing is selected, so no connection or frame exists until a type is chosen.
    cbConnectionType->setCurrentIndex(-1);
    // This is connected only after the combo is filled. Adding the first item to an empty combo
    // selects it, and connecting earlier would create a connection the user never chose.
    connect(cbConnectionType, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { ChangeConnectionType(); }); });

    auto *middle = new QWidget(this);
    middle->setObjectName(QStringLiteral("pFrame"));
    FFrameLayout = new QVBoxLayout(middle);
    FFrameLayout->setContentsMargins(0, 0, 0, 0);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    mDescription = new QPlainTextEdit(this);
    mDescription->setObjectName(QStringLiteral("mDescription"));
    mDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mDescription->setMinimumSize(458, 89);
    mDescription->setMaximumHeight(89);
    mDescription->setTabChangesFocus(true);

    btnTest = new QPushButton(QStringLiteral("Te&st"), this);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // None of the buttons is auto-default, so Enter in an edit cannot run Test. Only OK gets
    // auto-default back below.
    for (QPushButton *b : {btnTest, btnOK, btnCancel}) {
        b->setMinimumSize(89, 25);
        b->setAutoDefault(false);
    }
    btnOK->setAutoDefault(true);
    connect(btnTest, &QPushButton::clicked, this, [this] { guarded([this] { testClicked(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { guarded([this] { okClicked(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnTest);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(middle, 1);
    layout->addWidget(new QLabel(QStringLiteral("Description"), this));
    layout->addWidget(line);
    layout->addWidget(mDescription);
    layout->addLayout(buttons);

    auto *reveal = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this);
    // With window context, the shortcut works from any widget in the dialog, including those
    // inside the settings frame.
    reveal->setContext(Qt::WindowShortcut);
    connect(reveal, &QShortcut::activated, this, [this] { revealPasswords(); });

    resize(494, 553);
    eName->setFocus();
}

TDefineConnectionForm::~TDefineConnectionForm() { freeConnection(); }

void TDefineConnectionForm::freeConnection()
{
    // The frame is bound to its connection: it goes first.
    delete FFrame;
    // Nulling both pointers lets freeConnection run again safely. ChangeConnectionType calls it,
    // and so does the destructor.
    FFrame = nullptr;
    delete FConnection;
    FConnection = nullptr;
}

void TDefineConnectionForm::ChangeConnectionType()
{
    freeConnection();
    // With no selection, the connection stays null, and Test and OK answer "Select connection
    // type".
    if (cbConnectionType->currentIndex() < 0) return;
    FConnection = CreateConnection(cbConnectionType->currentData().toString());
    // A class whose CreateEditFrame gives null leaves the frame area empty.
    FFrame = FConnection->CreateEditFrame();
    if (FFrame) FFrameLayout->addWidget(FFrame);
}

void TDefineConnectionForm::EditConnection(TConnection *AConnection)
{
    cbEncode->setChecked(AConnection->Coded());
    {
        // The blocker stops the combo from calling ChangeConnectionType itself. The explicit call
        // below then runs exactly once, even when the same class was already selected and no
        // signal would have fired.
        const QSignalBlocker block(cbConnectionType);
        // findData gives -1 for a class missing from the list, which leaves no selection and
        // returns at the null check below.
        cbConnectionType->setCurrentIndex(cbConnectionType->findData(AConnection->metaObject()->className()));
    }
    ChangeConnectionType();
    if (!FConnection) return;
    // The dialog edits its own connection of the same class. GetValues then shows that
    // connection's settings in the frame.
    FConnection->Assign(AConnection);
    FConnection->GetValues(FFrame);
}

QStringList TDefineConnectionForm::DescriptionLines() const
{
    TStringList lines;
    lines.SetText(mDescription->toPlainText());
    return lines.Lines();
}

void TDefineConnectionForm::okClicked()
{
    // The name is checked, then the type. Only then are the Coded flag and the frame's settings
    // written into the connection.
    if (eName->text().isEmpty()) ErrorAbort(QStringLiteral("Enter name"));
    // The name becomes the connection file's name.
    try {
        CheckConnectionName(eName->text());
    } catch (const EConnectionName &e) {
        ErrorAbort(e.message());
    }
    if (!FConnection) ErrorAbort(QStringLiteral("Select connection type"));
    FConnection->SetCoded(cbEncode->isChecked());
    FConnection->SetValues(FFrame);
    accept();
}

void TDefineConnectionForm::testClicked()
{
    if (!FConnection) ErrorAbort(QStringLiteral("Select connection type"));
    // Closing first makes Open connect with the frame's current values rather than keep an earlier
    // session. The test leaves the connection closed either way.
    FConnection->Close();
    try {
        FConnection->SetValues(FFrame);
        FConnection->Open();
        FConnection->Close();
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &e) {
        ShowError(QStringLiteral("Error %1\n%2").arg(QLatin1StringView(e.className()), e.message()));
        return;
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("Error Exception\n%1").arg(exceptionMessage(e)));
        return;
    }
    ShowInfo(QStringLiteral("Test connection succeeded."));
}

void TDefineConnectionForm::revealPasswords()
{
    if (!FFrame) return;
    // Only edits that hide their text change. They stay readable until a new connection type
    // builds a new frame.
    for (QLineEdit *edit : FFrame->findChildren<QLineEdit *>())
        if (edit->echoMode() == QLineEdit::Password || edit->echoMode() == QLineEdit::PasswordEchoOnEdit)
            edit->setEchoMode(QLineEdit::Normal);
}
