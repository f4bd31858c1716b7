#pragma once
// Text for HTML and XML files: the characters that mean markup written as
// references, and the characters XML cannot hold at all (control characters
// other than tab and line breaks, unpaired surrogates) replaced by U+FFFD,
// so a value never breaks the file it is written into.

#include <QString>

// For element content; line breaks stay (CR as &#13;, so a reader does not
// fold CR LF into LF).
QString EscapeMarkup(const QString &text);
// For attribute values in double quotes: tabs and line breaks too as
// references, so a reader does not turn them into blanks.
QString EscapeMarkupAttribute(const QString &text);
