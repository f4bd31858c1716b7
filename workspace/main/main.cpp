#include "FLoginPrompt.h"
#include "main/Application.h"
#include "main/FMain.h"
#include "main/MainImages.h"
#include "shell/FSplash.h"
#include "UiServices.h"
#include "qvMsgBox.h"

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    // The application's title, which the error box shows. Not set as the
    // display name: the window system would append that to every window
    // caption ("... - Demo — Vandrel Database Explorer").
    QApplication::setApplicationName(QStringLiteral("Vandrel Database Explorer"));
    QApplication::setWindowIcon(MainImages::Application());
    InstallMessageBoxes();
    UiServices::setLogin(&LoginPromptService());
    // The splash window shows while the main window is created and lists the
    // connections; the main window frees it once it is shown.
    SplashForm = new TSplashForm;
    SplashForm->show();
    SplashForm->repaint();
    QApplication::processEvents();
    TMainForm window;
    window.QuitOnTerminationSignal();
    window.show();
    return app.exec();
}
