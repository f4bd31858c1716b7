#include <QApplication>
#include <QMainWindow>

#include "qvMsgBox.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VandrelDbExplorer"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vandrel Database Explorer"));
    InstallMessageBoxes();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vandrel Database Explorer"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
