#pragma once
// The texts of the main window's two status panels: panel 0 shows what the
// program is doing, panel 1 the transaction state. Every text begins with a
// blank. They go out through the installed status sink.

#include <QString>

namespace MainStatus {
constexpr int ActivityPanel = 0;
constexpr int TransactionPanel = 1;

inline QString Ready() { return QStringLiteral(" Ready"); }
inline QString Working() { return QStringLiteral(" Working..."); }
inline QString Printing() { return QStringLiteral(" Printing..."); }
inline QString Transaction() { return QStringLiteral(" Transaction"); }
inline QString Commiting() { return QStringLiteral(" Commiting"); }
inline QString Rollback() { return QStringLiteral(" Rollback"); }
// " Import... (50%)"
QString ImportProgress(int percent);
// " Fetching... (250000 rows)": rows of a grid read so far.
QString Fetching(int rows);

void SetActivity(const QString &text);
void SetTransaction(const QString &text);
} // namespace MainStatus

// Shows text in a panel for its lifetime and " Ready" afterwards, also when
// the action fails.
class StatusGuard {
public:
    StatusGuard(int panel, const QString &text);
    ~StatusGuard();
    StatusGuard(const StatusGuard &) = delete;
    StatusGuard &operator=(const StatusGuard &) = delete;

private:
    int m_panel;
};
