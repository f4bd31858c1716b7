#include <QApplication>

#include "FLoginPrompt.h"
#include "FMain.h"
#include "UiServices.h"
#include "qvMsgBox.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VandrelDbExplorer"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vandrel Database Explorer"));
    InstallMessageBoxes();
    UiServices::setLogin(&LoginPromptService());
    // The splash window shows here while the main window is created.
    TMainForm window;
    window.show();
    return app.exec();
}
