#include "workbenchpage.h"

namespace settle {

QStringList catalogueList(const QString &text, int entries)
{
    QStringList out;
    QString rest = text;
    for (int i = 0; i < entries; ++i) {
        const int comma = rest.indexOf(QLatin1Char(','));
        out << (comma < 0 ? rest : rest.left(comma));
        rest = comma < 0 ? QString() : rest.mid(comma + 1, 255);
    }
    return out;
}

} // namespace settle
