#pragma once
// The program's application object. Qt's event loop does not carry
// exceptions: one that leaves a slot, an event handler, a model call or a
// delegate would end the program and lose every unsaved tab. Every event
// passes through notify, which catches what escapes the handler, shows it in
// the program's default error box (EAbort silently ends its action) and lets
// the program go on. main runs on it; tests that drive the real widgets run
// on it too.

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    // The error box runs its own event loop; an error raised while it is up
    // (a paint event that fails again) is written to the log instead of
    // stacking a box per event.
    bool m_showingError = false;
};
