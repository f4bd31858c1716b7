#pragma once
// The splash window, shown from the program's start until the main window has
// been shown: the program's icon, its name and a line that says which
// connection file is being read ("Loading connections..." followed directly
// by the file's name).
//
// The program entry keeps it in SplashForm; the main window reports to it
// while it lists the connections and frees it at the end of its first show.

#include <QWidget>

class QLabel;

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget *parent = nullptr);
    ~TSplashForm() override;

    static QString LoadingText() { return QStringLiteral("Loading connections..."); }
    // Shows which connection is being read and paints the line at once.
    void ShowLoading(const QString &name);

    QLabel *Image1 = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *Label1 = nullptr;
};

// The splash window while it exists, else nullptr.
extern TSplashForm *SplashForm;

// Frees the splash window, if any; SplashForm is nullptr afterwards.
void FreeSplashForm();
