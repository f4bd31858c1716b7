#pragma once
// The history of a data tab: the texts it ran (a query tab's statements, a
// table tab's filters), oldest first, without repeats.

#include <QString>

class TTabHistory;

// The text of a history item: its lines joined with line feeds.
QString HistoryItemText(const TTabHistory &History, int Index);

// Index of the first item whose text, trimmed, equals Text, trimmed, in any
// letter case and whatever its line breaks; -1 when none.
int FindHistoryItem(const TTabHistory &History, const QString &Text);

// Records a text that ran: an equal item (as FindHistoryItem finds it) is
// removed, and Text, as it ran, becomes the last item. Answers the new
// position (the last index).
int AddToHistory(TTabHistory &History, const QString &Text);
