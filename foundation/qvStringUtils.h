#pragma once
// Separator-delimited items and the CSV token reader of the text-file dataset
// and the import loop. Positions are 1-based, as in the text formats' own
// descriptions; the quirks below are relied on by their callers.

#include <QChar>
#include <QString>

// Searches backwards for subStr (letter case included). The first candidate
// position is start - 1 when 0 < start <= length of s, else the length of s;
// answers the first 1-based position where subStr occurs, 0 when none.
int LastPos(const QString &subStr, const QString &s, int start);

// 0 for the empty text, else 1 + the separators among all but the last
// character: a separator at the very end opens no item.
int ItemCount(const QString &s, QChar separator);

// The item with 0-based index: the text between the index-th and the
// (index+1)-th separator. Empty when there is no such item; a separator at the
// very end is followed by one empty item here, although ItemCount does not
// count it.
QString GetDelimitedItem(const QString &s, QChar separator, int index);

// The character at 1-based index, or character 0 outside the text.
QChar CharAt(const QString &s, int index);

// Reads one token of s starting at position (1-based) and leaves position
// after the separator that ends it (at length + 1 at the end of the text).
// With quoted, a token whose first character is a double quote may hold
// separators and doubled quotes; it is unquoted by dropping its first and
// last characters, whatever they are, and making doubled quotes single. A
// double quote inside an unquoted token stays as it is.
void NextCsvToken(const QString &s, QChar separator, int &position, bool quoted, QString &token);
