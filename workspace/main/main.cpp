#include "FLoginPrompt.h"
#include "main/Application.h"
#include "main/FMain.h"
#include "UiServices.h"
#include "qvMsgBox.h"

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    // The application's title, which the error box shows. Not set as the
    // display name: the window system would append that to every window
    // caption ("... - Demo — Vandrel Database Explorer").
    QApplication::setApplicationName(QStringLiteral("Vandrel Database Explorer"));
    InstallMessageBoxes();
    UiServices::setLogin(&LoginPromptService());
    // The splash window shows here while the main window is created.
    TMainForm window;
    window.show();
    return app.exec();
}
