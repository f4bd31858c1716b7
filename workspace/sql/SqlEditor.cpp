#include "sql/SqlEditor.h"

#include <Qsci/qscilexersql.h>

TSqlEditor::TSqlEditor(QWidget *parent) : QsciScintilla(parent)
{
    setUtf8(true);
    setEolMode(QsciScintilla::EolUnix);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(10);

    auto *lexer = new QsciLexerSQL(this);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    const QColor green(Qt::darkGreen), navy(0, 0, 128), blue(Qt::blue), red(Qt::red);
    for (int style : {QsciLexerSQL::Comment, QsciLexerSQL::CommentLine, QsciLexerSQL::CommentDoc,
                      QsciLexerSQL::CommentLineHash, QsciLexerSQL::PlusComment})
        lexer->setColor(green, style);
    lexer->setColor(navy, QsciLexerSQL::Keyword);
    lexer->setColor(blue, QsciLexerSQL::Number);
    lexer->setColor(red, QsciLexerSQL::SingleQuotedString);
    lexer->setColor(red, QsciLexerSQL::DoubleQuotedString);
    setLexer(lexer);

    for (int margin = 0; margin < 3; ++margin) setMarginWidth(margin, 0);
    setWrapMode(QsciScintilla::WrapNone);
}

void TSqlEditor::SetText(const QString &text)
{
    QString unix = text;
    unix.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setText(unix);
}

void TSqlEditor::CaretToEnd() { SendScintilla(SCI_DOCUMENTEND); }
