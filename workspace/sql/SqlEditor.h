#pragma once
// The SQL editor of a query tab: a QScintilla editor with SQL highlighting
// (comments green, keywords navy, numbers blue, strings red) in a fixed-pitch
// font, without a gutter.

#include <Qsci/qsciscintilla.h>

class TSqlEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit TSqlEditor(QWidget *parent = nullptr);

    // Line breaks in these texts are "\n".
    QString Text() const { return text(); }
    void SetText(const QString &text);
    bool HasSelection() const { return hasSelectedText(); }
    QString SelectedText() const { return selectedText(); }
    void CaretToEnd();
};
