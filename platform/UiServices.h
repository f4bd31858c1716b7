#pragma once
// User-interface services behind interfaces. Code that would open a modal
// window (message boxes, file and folder pickers, the login prompt), open a URL
// or change the cursor goes through these, so tests install recorders and
// nothing modal ever blocks a test run. The program installs its real
// implementations at start; until then simple Qt-based defaults serve.

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// Buttons and icons of the program's message box, with the modal results the
// buttons give: OK 1, Cancel 2, Yes 6, No 7, All 12.
enum TMsgBoxButtons { mbbOK, mbbOKCancel, mbbYesNo, mbbYesNoCancel, mbbYesNoCancelAll };
enum TMsgBoxImages { mbiQuestion, mbiWarning, mbiError, mbiInfo };

enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrAll = 12 };

class MessageService {
public:
    virtual ~MessageService();
    // Shows a modal message box and answers its modal result (mrCancel when
    // the box was closed through its window frame).
    virtual int showMessageBox(const QString &text, const QString &caption,
                               TMsgBoxButtons buttons, TMsgBoxImages images) = 0;
    // The application's default error box, for exceptions nobody handled.
    virtual void showApplicationError(const QString &text) = 0;
};

class FileDialogService {
public:
    virtual ~FileDialogService();
    // Each answers the empty text when the user cancels.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter, QString *selectedFilter = nullptr) = 0;
    virtual QString existingDirectory(QWidget *parent, const QString &caption,
                                      const QString &dir) = 0;
};

class ShellService {
public:
    virtual ~ShellService();
    // Opens a URL, file or mailto link with the desktop's handler. False
    // when the desktop refused at once; a launcher that fails later shows
    // UiServices::showCannotOpen itself.
    virtual bool openUrl(const QUrl &url) = 0;
};

class CursorService {
public:
    virtual ~CursorService();
    virtual void pushBusy() = 0;
    virtual void pop() = 0;
};

class LoginService {
public:
    virtual ~LoginService();
    // Asks for a user name and a password; either field can be shown disabled.
    // True when the user confirmed.
    virtual bool askLogin(QString &userName, QString &password, bool userEnabled,
                          bool passwordEnabled) = 0;
};

class StatusSink {
public:
    virtual ~StatusSink();
    // Status-bar panel 0 shows the activity, panel 1 the transaction state.
    virtual void setStatusText(int panel, const QString &text) = 0;
};

// The installed services. Setting one replaces the current implementation
// (not owned); passing nullptr restores the default.
namespace UiServices {
MessageService &messages();
FileDialogService &fileDialogs();
ShellService &shell();
CursorService &cursor();
LoginService &login();
StatusSink &status();

void setMessages(MessageService *service);
void setFileDialogs(FileDialogService *service);
void setShell(ShellService *service);
void setCursor(CursorService *service);
void setLogin(LoginService *service);
void setStatus(StatusSink *service);

// Opens a URL, file or mailto link through the shell service; when the
// desktop cannot open it, the application's error box says so, and why where
// that is known (a file that exists has no program for its kind). Every
// place that hands something to the desktop goes through here. Answers
// whether it was handed over: the desktop's launcher may still find no
// program later, and then the same error box shows.
bool openWithShell(const QUrl &url);
// The error box for a URL the desktop could not open.
void showCannotOpen(const QUrl &url);
} // namespace UiServices

// Shows the hourglass for its lifetime; restores the cursor whatever happens.
class CursorGuard {
public:
    CursorGuard() { UiServices::cursor().pushBusy(); }
    ~CursorGuard() { UiServices::cursor().pop(); }
    CursorGuard(const CursorGuard &) = delete;
    CursorGuard &operator=(const CursorGuard &) = delete;
};
