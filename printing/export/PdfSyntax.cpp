#include "export/PdfSyntax.h"

namespace pdf {

QByteArray textString(const QString &text)
{
    QByteArray out("<FEFF");
    for (QChar c : text) appendHex4(out, c.unicode());
    out.append('>');
    return out;
}

QByteArray fontName(const QString &name)
{
    QByteArray out;
    for (QChar c : name)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')
            out.append(char(c.unicode()));
    if (out.isEmpty()) out = "Font";
    return out;
}

} // namespace pdf
