/*
 * Provides the default user-interface services and the switchboard that hands out the current
 * ones. Each Slot holds a pointer that it does not own, set through the UiServices setters; while
 * that pointer is null, get() answers a default built on first use. The defaults show Qt widgets
 * only when the running application is a QApplication; otherwise messages go to stderr, pickers
 * answer empty text, the login answers false and the cursor calls do nothing. Opening a URL runs
 * the desktop launcher as a watched process, and a failure found later reaches the current message
 * service through showCannotOpen.
 */
#include "UiServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

MessageService::~MessageService() = default;
FileDialogService::~FileDialogService() = default;
ShellService::~ShellService() = default;
CursorService::~CursorService() = default;
LoginService::~LoginService() = default;
StatusSink::~StatusSink() = default;

namespace {

// Widgets need a QApplication; a QCoreApplication or QGuiApplication alone gives false, as does
// having no application object.
bool haveWidgets() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

class DefaultMessages final : public MessageService {
public:
    int showMessageBox(const QString &text, const QString &caption, TMsgBoxButtons buttons,
                       TMsgBoxImages images) override
    {
        if (!haveWidgets()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
            // Without widgets the message goes to stderr as "caption: text", and the answer is
            // mrCancel, as if the box had been closed.
            return mrCancel;
        }
        QMessageBox::Icon icon = QMessageBox::Information;
        switch (images) {
        case mbiQuestion: icon = QMessageBox::Question; break;
        case mbiWarning: icon = QMessageBox::Warning; break;
        case mbiError: icon = QMessageBox::Critical; break;
        case mbiInfo: icon = QMessageBox::Information; break;
        }
        QMessageBox box(icon, caption, text);
        // Pairs each Qt button with the modal result it gives, so the button that was pressed can
        // be mapped back.
        struct B { QMessageBox::StandardButton b; int result; };
        QList<B> list;
        switch (buttons) {
        case mbbOK: list = {{QMessageBox::Ok, mrOk}}; break;
        case mbbOKCancel: list = {{QMessageBox::Ok, mrOk}, {QMessageBox::Cancel, mrCancel}}; break;
        case mbbYesNo: list = {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}}; break;
        case mbbYesNoCancel:
            list = {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}, {QMessageBox::Cancel, mrCancel}};
            break;
        case mbbYesNoCancelAll:
            list = {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo},
                    {QMessageBox::Cancel, mrCancel}, {QMessageBox::YesToAll, mrAll}};
            break;
        }
        QMessageBox::StandardButtons all;
        for (const B &b : list) all |= b.b;
        box.setStandardButtons(all);
        // exec() answers the pressed standard button; e.g. under mbbYesNo, pressing No gives
        // QMessageBox::No and so mrNo, 7.
        const int pressed = box.exec();
        for (const B &b : list)
            if (b.b == pressed) return b.result;
        // Any answer not in the list, such as closing the box through its frame, counts as Cancel.
        return mrCancel;
    }

    void showApplicationError(const QString &text) override
    {
        // The application's display name serves as the caption.
        showMessageBox(text, QGuiApplication::applicationDisplayName(), mbbOK, mbiError);
    }
};

class DefaultFileDialogs final : public FileDialogService {
public:
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override
    {
        // Without widgets every picker answers the empty text, the same answer a cancel gives.
        return haveWidgets() ? QFileDialog::getOpenFileName(parent, caption, dir, filter) : QString();
    }
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter, QString *selectedFilter) override
    {
        return haveWidgets() ? QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter)
                             : QString();
    }
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return haveWidgets() ? QFileDialog::getExistingDirectory(parent, caption, dir) : QString();
    }
};

// The desktop's launcher answers whether it found a program only when it
// ends (xdg-open exits 3 when nothing handles the kind, 4 when the opening
// failed), while Qt counts it opened once it starts. So the launcher runs
// here and its end is watched from the event loop; the window goes on
// meanwhile, since a launcher may wait for the program it started.
class DefaultShell final : public ShellService {
public:
    bool openUrl(const QUrl &url) override
    {
        const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        // Without the launcher, or without an application object to own the process, Qt's own
        // opener decides at once.
        if (launcher.isEmpty() || !QCoreApplication::instance()) return QDesktopServices::openUrl(url);
        // The application owns the process, so one that never reports is still deleted along with
        // the application.
        auto *process = new QProcess(QCoreApplication::instance());
        process->setObjectName(QStringLiteral("ShellLauncher"));
        process->setProgram(launcher);
        process->setArguments({QString::fromUtf8(url.toEncoded())});
        // The program the launcher starts may outlive this one: it gets no
        // pipe of ours that could break under it.
        process->setStandardInputFile(QProcess::nullDevice());
        // The launcher writes to this program's own stdout and stderr; nothing is read from it.
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        // Runs its body once per process: schedules the process for deletion and, on failure,
        // shows the error box.
        const auto done = [process, url](bool opened) {
            // Finished and an error may both arrive; the first one counts.
            if (process->property("reported").toBool()) return;
            process->setProperty("reported", true);
            process->deleteLater();
            if (!opened) UiServices::showCannotOpen(url);
        };
        QObject::connect(process, &QProcess::finished, process, [done](int code, QProcess::ExitStatus status) {
            // Only a normal exit with code 0 counts as opened; xdg-open's codes 3 and 4 lead to
            // the error box.
            done(status == QProcess::NormalExit && code == 0);
        });
        QObject::connect(process, &QProcess::errorOccurred, process, [done](QProcess::ProcessError error) {
            // Other errors, such as a timeout or a read error, leave the verdict to the finished
            // signal.
            if (error == QProcess::FailedToStart || error == QProcess::Crashed) done(false);
        });
        process->start();
        // True means only that the launcher was started; its verdict arrives later through done.
        return true;
    }
};

class DefaultCursor final : public CursorService {
public:
    void pushBusy() override
    {
        // Only a GUI application has a cursor to change; push and pop test the same condition, so
        // they stay paired.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    void pop() override
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
};

class DefaultLogin final : public LoginService {
public:
    bool askLogin(QString &userName, QString &password, bool userEnabled, bool passwordEnabled) override
    {
        // Without widgets the login counts as cancelled.
        if (!haveWidgets()) return false;
        bool ok = true;
        if (userEnabled) {
            // The name prompt starts with the current name; the password prompt below starts
            // empty.
            const QString u = QInputDialog::getText(nullptr, QStringLiteral("Login"),
                                                    QStringLiteral("User name"), QLineEdit::Normal,
                                                    userName, &ok);
            // A cancel at either prompt answers false; when the password prompt is cancelled,
            // userName already holds the name typed before.
            if (!ok) return false;
            userName = u;
        }
        if (passwordEnabled) {
            const QString p = QInputDialog::getText(nullptr, QStringLiteral("Login"),
                                                    QStringLiteral("Password"), QLineEdit::Password,
                                                    QString(), &ok);
            if (!ok) return false;
            password = p;
        }
        // With both fields disabled, no prompt is shown and the answer is true.
        return true;
    }
};

class DefaultStatus final : public StatusSink {
public:
    // The default sink discards all status text.
    void setStatusText(int, const QString &) override {}
};

template <class Interface, class Default>
struct Slot {
    // The caller keeps the installed service alive for as long as it stays installed.
    Interface *current = nullptr;
    Interface &get()
    {
        // One fallback per Slot type, built on first use, so a default that is never needed is
        // never made.
        static Default fallback;
        return current ? *current : fallback;
    }
};

Slot<MessageService, DefaultMessages> g_messages;
Slot<FileDialogService, DefaultFileDialogs> g_files;
Slot<ShellService, DefaultShell> g_shell;
Slot<CursorService, DefaultCursor> g_cursor;
Slot<LoginService, DefaultLogin> g_login;
Slot<StatusSink, DefaultStatus> g_status;

} // namespace

namespace UiServices {
MessageService &messages() { return g_messages.get(); }
FileDialogService &fileDialogs() { return g_files.get(); }
ShellService &shell() { return g_shell.get(); }
CursorService &cursor() { return g_cursor.get(); }
LoginService &login() { return g_login.get(); }
StatusSink &status() { return g_status.get(); }

void setMessages(MessageService *service) { g_messages.current = service; }
void setFileDialogs(FileDialogService *service) { g_files.current = service; }
void setShell(ShellService *service) { g_shell.current = service; }
void setCursor(CursorService *service) { g_cursor.current = service; }
void setLogin(LoginService *service) { g_login.current = service; }
void setStatus(StatusSink *service) { g_status.current = service; }

bool openWithShell(const QUrl &url)
{
    // Only an immediate refusal lands here; a launcher that fails later shows the same box through
    // DefaultShell's watcher.
    if (shell().openUrl(url)) return true;
    showCannotOpen(url);
    return false;
}

void showCannotOpen(const QUrl &url)
{
    // Say why where it is known: a file that is there has no program for its
    // kind, a mail link no mail program. The display form of an address
    // leaves out a password it might carry.
    QString text;
    if (url.isLocalFile()) {
        text = QStringLiteral("Cannot open ") + QDir::toNativeSeparators(url.toLocalFile());
        // A file that is missing gets only "Cannot open" and its path, since no reason is known.
        if (QFileInfo::exists(url.toLocalFile())) text += QStringLiteral(": no program is set to open this kind of file.");
    } else {
        // The scheme is compared case-insensitively, so a MAILTO link also gets the mail-program
        // text.
        text = QStringLiteral("Cannot open ") + url.toDisplayString()
            + (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral(": no mail program is set up.")
                   : QStringLiteral(": no program is set to open this address."));
    }
    // Goes through the installed message service, so a test recorder sees this error instead of a
    // box.
    messages().showApplicationError(text);
}
} // namespace UiServices
