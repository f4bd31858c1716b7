#include "tabs/TabHistory.h"

#include "sql/SqlStatements.h"
#include "VandrelDbExplorerClasses.h"

namespace {
QString normalized(const QString &text) { return TextLines(text).join(QLatin1Char('\n')).trimmed(); }
} // namespace

QString HistoryItemText(const TTabHistory &History, int Index)
{
    return History.Items(Index)->SQL()->Lines().join(QLatin1Char('\n'));
}

int FindHistoryItem(const TTabHistory &History, const QString &Text)
{
    const QString key = normalized(Text);
    for (int i = 0; i < History.Count(); ++i)
        if (normalized(HistoryItemText(History, i)).compare(key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int AddToHistory(TTabHistory &History, const QString &Text)
{
    const int found = FindHistoryItem(History, Text);
    if (found >= 0) History.Delete(found);
    History.Add()->SQL()->SetText(Text);
    return History.Count() - 1;
}
