/*
 * Builds each axis once from the cube: its dimensions, levels, sorted distinct tuples and the
 * cells under each tuple. The visible lines are rebuilt from the axis's expanded set on every
 * toggle, expand-all or collapse-all. Values are aggregated per row line only when asked for.
 * rowValues walks that row's cells and adds each one to every column line that holds the cell's
 * column tuple, and the result is cached. Any change to the lines or to the page filter clears the
 * cache through resetValues.
 */
#include "olap/PivotLayout.h"

#include <QVariant>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "FormatSettings.h"

namespace {

// The row cache holds at most this many row lines; rowValues evicts the oldest first.
constexpr int CachedRows = 4096;

// Per member of a dimension and per level, the node the member belongs to
// at that level: members sharing the labels down to that level share it.
std::vector<std::vector<quint32>> levelGroups(const TCubeDimension &dim)
{
    std::vector<std::vector<quint32>> groups(size_t(dim.LevelCount()));
    const qsizetype n = dim.Members.size();
    for (int l = 0; l < dim.LevelCount(); ++l) {
        std::vector<quint32> &g = groups[size_t(l)];
        g.resize(size_t(n));
        quint32 group = 0;
        for (qsizetype m = 0; m < n; ++m) {
            if (m > 0 && l < dim.LevelCount() - 1) {
                bool same = true;
                for (int k = 0; k <= l && same; ++k) same = dim.Members[m][k] == dim.Members[m - 1][k];
                if (!same) ++group;
            } else if (m > 0) {
                ++group;
            }
            g[size_t(m)] = group;
        }
    }
    return groups;
}

} // namespace

QString PivotFunctionName(TPivotFunction f)
{
    switch (f) {
    case pfSum: return QStringLiteral("Sum");
    case pfCount: return QStringLiteral("Count");
    case pfMin: return QStringLiteral("Min");
    case pfMax: return QStringLiteral("Max");
    case pfAverage: return QStringLiteral("Average");
    }
    return QString();
}

// Holds one axis. Tuples are the distinct combinations of the axis's member indexes, and a line
// covers the tuple range [begin, end), which is contiguous because tuples are sorted.
struct TPivotLayout::AxisData {
    struct Level {
        int axisDim; // index into dims
        int level;
    };
    enum Kind { Node, Total, Grand };
    struct Line {
        Kind kind;
        int depth;
        // This is INT_MAX for Total lines and for a Node whose labels were all shown on earlier
        // lines.
        int start; // the outermost level whose block begins on this line
        quint32 begin, end;
    };

    QList<int> dims;    // cube dimension indexes
    QList<int> keyPos;  // their positions in the cell key
    QList<Level> levels;
    std::vector<std::vector<std::vector<quint32>>> groups; // [axisDim][level][member]
    quint32 tupleCount = 0;
    std::vector<quint32> tuples;    // sorted, tupleCount x dims
    std::vector<quint32> cellTuple; // per cell
    // Cell indexes sorted by tuple; the cells of tuple t are order[start[t]] up to
    // order[start[t+1]].
    std::vector<qint64> order;      // cells by tuple
    std::vector<qint64> start;      // tupleCount + 1
    // Each key is the path of group ids from level 0 down to the expanded level.
    QSet<QList<quint32>> expanded;
    std::vector<Line> lines;
    std::vector<std::vector<int>> tupleLines; // per tuple, the lines that hold it

    quint32 member(quint32 tuple, int axisDim) const { return tuples[size_t(tuple) * size_t(dims.size()) + size_t(axisDim)]; }
    quint32 groupAt(quint32 tuple, int level) const
    {
        const Level &l = levels[level];
        return groups[size_t(l.axisDim)][size_t(l.level)][member(tuple, l.axisDim)];
    }
    QList<quint32> path(quint32 tuple, int depth) const
    {
        QList<quint32> p;
        for (int l = 0; l <= depth; ++l) p << groupAt(tuple, l);
        return p;
    }

    // Must run before rebuild. Only key dimensions whose group matches are taken, and their levels
    // are appended in key order. If the axis has no dimensions, less never reports a difference,
    // so all cells fall into one tuple.
    void build(const TCube &cube, TDimGroup group)
    {
        const QList<int> keyDims = cube.KeyDimensions();
        for (int k = 0; k < keyDims.size(); ++k) {
            const TCubeDimension &dim = cube.Dimensions[keyDims[k]];
            if (dim.Group != group) continue;
            const int axisDim = int(dims.size());
            dims << keyDims[k];
            keyPos << k;
            groups.push_back(levelGroups(dim));
            for (int l = 0; l < dim.LevelCount(); ++l) levels << Level{axisDim, l};
        }
        // Distinct tuples of the axis, sorted; each cell's tuple.
        const int n = int(dims.size());
        const qint64 cells = cube.CellCount();
        std::vector<qint64> byTuple(static_cast<size_t>(cells));
        std::iota(byTuple.begin(), byTuple.end(), 0);
        auto less = [&](qint64 a, qint64 b) {
            const quint32 *ka = cube.Key(a), *kb = cube.Key(b);
            for (int i = 0; i < n; ++i)
                if (ka[keyPos[i]] != kb[keyPos[i]]) return ka[keyPos[i]] < kb[keyPos[i]];
            return false;
        };
        std::sort(byTuple.begin(), byTuple.end(), less);
        cellTuple.assign(size_t(cells), 0);
        start.clear();
        tuples.clear();
        for (size_t i = 0; i < byTuple.size(); ++i) {
            // Because the cells are sorted, a new tuple starts exactly where a cell is strictly
            // greater than the cell before it.
            if (i == 0 || less(byTuple[i - 1], byTuple[i])) {
                start.push_back(qint64(i));
                const quint32 *key = cube.Key(byTuple[i]);
                for (int d = 0; d < n; ++d) tuples.push_back(key[keyPos[d]]);
            }
            cellTuple[size_t(byTuple[i])] = quint32(start.size() - 1);
        }
        if (start.empty()) {
            // No cells: one empty tuple, so the grand total line exists.
            start.push_back(0);
            tuples.assign(size_t(n), 0);
        }
        tupleCount = quint32(start.size());
        // A sentinel, so that start[t+1] ends tuple t for the last tuple too.
        start.push_back(cells);
        order = std::move(byTuple);
    }

    // Lines are laid out depth first, with the grand total always last. tupleLines is the inverse
    // map: each tuple lists its collapsed Node line, the Total line of every expanded ancestor,
    // and the grand line, which is the set rowValues spreads a cell onto.
    void rebuild(const TCube &cube)
    {
        lines.clear();
        int pending = 0;
        const bool haveCells = cube.CellCount() > 0;
        // Without levels or without cells, the grand total is the only line.
        if (!levels.isEmpty() && haveCells) addChildren(0, 0, tupleCount, pending);
        lines.push_back({Grand, 0, 0, 0, tupleCount});
        tupleLines.assign(tupleCount, {});
        for (int i = 0; i < int(lines.size()); ++i)
            for (quint32 t = lines[size_t(i)].begin; t < lines[size_t(i)].end; ++t) tupleLines[t].push_back(i);
    }

    // Splits [begin, end) into runs of tuples that share a group at this level. An expanded run
    // emits its children first and then a Total line; a collapsed run emits one Node line. pending
    // is the outermost level whose label has not yet been shown. For example, with 2023 expanded
    // into Q1 and Q2, the Q1 line gets start 0 and shows 2023 and Q1, while the Q2 line gets start
    // 1 and shows only Q2.
    void addChildren(int level, quint32 begin, quint32 end, int &pending)
    {
        for (quint32 run = begin; run < end;) {
            const quint32 g = groupAt(run, level);
            quint32 next = run + 1;
            while (next < end && groupAt(next, level) == g) ++next;
            pending = std::min(pending, level);
            // The last level is never expanded, so recursion stops there.
            if (level < levels.size() - 1 && expanded.contains(path(run, level))) {
                addChildren(level + 1, run, next, pending);
                lines.push_back({Total, level, INT_MAX, run, next});
            } else {
                lines.push_back({Node, level, pending, run, next});
                pending = INT_MAX;
            }
            run = next;
        }
    }
};

// A row's values: per column line, the row count and per fact count, sum,
// minimum and maximum.
struct TPivotLayout::Aggregate {
    double v;
};

// Both axes must be built before they are rebuilt, because rebuild reads the levels and tuples.
// The expanded sets start empty, so each axis first shows only its level-0 nodes.
TPivotLayout::TPivotLayout(std::shared_ptr<const TCube> cube)
    : m_cube(std::move(cube)), m_rows(std::make_unique<AxisData>()), m_columns(std::make_unique<AxisData>())
{
    m_rows->build(*m_cube, dgRow);
    m_columns->build(*m_cube, dgCol);
    for (int f = 0; f < m_cube->FactCount(); ++f) m_functions << pfSum;
    const QList<int> keyDims = m_cube->KeyDimensions();
    for (int k = 0; k < keyDims.size(); ++k) {
        const TCubeDimension &dim = m_cube->Dimensions[keyDims[k]];
        if (dim.Group == dgPage) m_pageDims << PageDim{keyDims[k], k, levelGroups(dim)};
    }
    m_rows->rebuild(*m_cube);
    m_columns->rebuild(*m_cube);
}

TPivotLayout::~TPivotLayout() = default;

TPivotLayout::AxisData &TPivotLayout::axis(Axis a) const { return a == RowAxis ? *m_rows : *m_columns; }

QStringList TPivotLayout::LevelNames(Axis a) const
{
    QStringList names;
    const AxisData &d = axis(a);
    for (const AxisData::Level &l : d.levels) {
        const TCubeDimension &dim = m_cube->Dimensions[d.dims[l.axisDim]];
        // Date dimensions have generic level names, so the dimension's name is put in front of
        // them.
        names << (dim.IsDate ? dim.Name + QLatin1Char(' ') + dim.LevelNames[l.level] : dim.LevelNames[l.level]);
    }
    return names;
}

int TPivotLayout::LevelCount(Axis a) const { return int(axis(a).levels.size()); }

int TPivotLayout::LineCount(Axis a) const { return int(axis(a).lines.size()); }

QString TPivotLayout::LineLabel(Axis a, int line, int level) const
{
    const AxisData &d = axis(a);
    if (line < 0 || line >= int(d.lines.size())) return QString();
    const AxisData::Line &l = d.lines[size_t(line)];
    auto labelAt = [&](int lv) {
        const AxisData::Level &lev = d.levels[lv];
        const TCubeDimension &dim = m_cube->Dimensions[d.dims[lev.axisDim]];
        // All tuples of a line share their groups down to its depth, so the first tuple gives the
        // label at any level up to that depth.
        return dim.Members[d.member(l.begin, lev.axisDim)][lev.level];
    };
    switch (l.kind) {
    case AxisData::Grand: return level == 0 ? QStringLiteral("Grand Total") : QString();
    case AxisData::Total: return level == l.depth ? labelAt(level) + QStringLiteral(" Total") : QString();
    case AxisData::Node: return level <= l.depth && level >= l.start ? labelAt(level) : QString();
    }
    return QString();
}

// The last level can never be toggled. A Total line toggles only at its own depth, which collapses
// that node. A Node line toggles at any level up to its depth: the levels above its depth are
// expanded ancestors, and toggling one of them collapses it.
bool TPivotLayout::CanToggle(Axis a, int line, int level) const
{
    const AxisData &d = axis(a);
    if (line < 0 || line >= int(d.lines.size()) || level < 0 || level >= int(d.levels.size()) - 1) return false;
    const AxisData::Line &l = d.lines[size_t(line)];
    if (l.kind == AxisData::Grand) return false;
    return l.kind == AxisData::Total ? level == l.depth : level <= l.depth;
}

bool TPivotLayout::IsExpanded(Axis a, int line, int level) const
{
    if (!CanToggle(a, line, level)) return false;
    const AxisData &d = axis(a);
    return d.expanded.contains(d.path(d.lines[size_t(line)].begin, level));
}

bool TPivotLayout::IsTotalLine(Axis a, int line) const
{
    const AxisData &d = axis(a);
    return line >= 0 && line < int(d.lines.size()) && d.lines[size_t(line)].kind != AxisData::Node;
}

bool TPivotLayout::IsGrandTotalLine(Axis a, int line) const
{
    const AxisData &d = axis(a);
    return line >= 0 && line < int(d.lines.size()) && d.lines[size_t(line)].kind == AxisData::Grand;
}

int TPivotLayout::LineDepth(Axis a, int line) const { return axis(a).lines[size_t(line)].depth; }

bool TPivotLayout::Toggle(Axis a, int line, int level)
{
    if (!CanToggle(a, line, level)) return false;
    AxisData &d = axis(a);
    const QList<quint32> p = d.path(d.lines[size_t(line)].begin, level);
    // remove returns true when the path was present, so one call either collapses or expands the
    // node.
    if (!d.expanded.remove(p)) d.expanded.insert(p);
    d.rebuild(*m_cube);
    // Line indexes have changed, so cached rows would point at the wrong lines.
    resetValues();
    return true;
}

void TPivotLayout::ExpandAll(Axis a, int depth)
{
    AxisData &d = axis(a);
    // Only levels below limit are expanded. Depth 1 expands just the level-0 nodes, and a negative
    // or too-large depth expands every level but the last. Paths already in the set are kept.
    const int limit = depth < 0 ? int(d.levels.size()) - 1 : std::min(depth, int(d.levels.size()) - 1);
    if (m_cube->CellCount() > 0)
        for (quint32 t = 0; t < d.tupleCount; ++t)
            for (int l = 0; l < limit; ++l) d.expanded.insert(d.path(t, l));
    d.rebuild(*m_cube);
    resetValues();
}

void TPivotLayout::CollapseAll(Axis a)
{
    axis(a).expanded.clear();
    axis(a).rebuild(*m_cube);
    resetValues();
}

// Without facts there is still one column, holding the row count.
int TPivotLayout::FactColumns() const { return std::max(1, m_cube->FactCount()); }

QString TPivotLayout::FactCaption(int fact) const
{
    if (m_cube->FactCount() == 0) return QStringLiteral("Count");
    return PivotFunctionName(m_functions[fact]) + QStringLiteral(" of ") + m_cube->Facts[fact];
}

// Out of range, this gives pfCount.
TPivotFunction TPivotLayout::Function(int fact) const { return m_functions.value(fact, pfCount); }

void TPivotLayout::SetFunction(int fact, TPivotFunction f)
{
    if (fact >= 0 && fact < m_functions.size()) m_functions[fact] = f;
}

QList<int> TPivotLayout::PageDimensions() const
{
    QList<int> dims;
    for (const PageDim &p : m_pageDims) dims << p.dim;
    return dims;
}

// Lists the choices as a tree in member order. A member adds a choice at each level where its
// group differs from the previous member's, indented by two spaces per level. For example,
// (2023,Q1), (2023,Q2) give "2023", "  Q1" and "  Q2".
QList<TPageChoice> TPivotLayout::PageChoices(int pageDimension) const
{
    QList<TPageChoice> choices;
    for (const PageDim &p : m_pageDims) {
        if (p.dim != pageDimension) continue;
        const TCubeDimension &dim = m_cube->Dimensions[p.dim];
        for (qsizetype m = 0; m < dim.Members.size(); ++m)
            for (int l = 0; l < dim.LevelCount(); ++l)
                if (m == 0 || p.groups[size_t(l)][size_t(m)] != p.groups[size_t(l)][size_t(m - 1)])
                    choices << TPageChoice{QString(l * 2, QLatin1Char(' ')) + dim.Members[m][l], l, p.groups[size_t(l)][size_t(m)]};
    }
    return choices;
}

void TPivotLayout::SetPageFilter(int pageDimension, std::optional<TPageChoice> choice)
{
    if (choice) m_page.insert(pageDimension, *choice);
    else m_page.remove(pageDimension);
    resetValues();
}

std::optional<TPageChoice> TPivotLayout::PageFilter(int pageDimension) const
{
    auto it = m_page.constFind(pageDimension);
    if (it == m_page.constEnd()) return std::nullopt;
    return *it;
}

// A cell passes when, for every page dimension with a filter, its member's group at the chosen
// level equals the chosen group.
bool TPivotLayout::passesPage(qint64 cell) const
{
    if (m_page.isEmpty()) return true;
    const quint32 *key = m_cube->Key(cell);
    for (const PageDim &p : m_pageDims) {
        auto it = m_page.constFind(p.dim);
        if (it == m_page.constEnd()) continue;
        if (p.groups[size_t(it->Level)][key[p.keyPos]] != it->Group) return false;
    }
    return true;
}

void TPivotLayout::resetValues()
{
    m_rowCache.clear();
    m_cacheOrder.clear();
}


// The returned reference stays valid only while the row stays cached, that is, until resetValues
// runs or enough other rows evict it, so callers read it at once. Value does this.
const std::vector<TPivotLayout::Aggregate> &TPivotLayout::rowValues(int rowLine) const
{
    auto it = m_rowCache.constFind(rowLine);
    if (it != m_rowCache.constEnd()) return **it;
    const int facts = m_cube->FactCount();
    const size_t stride = 1 + size_t(facts) * 4;
    auto values = std::make_shared<std::vector<Aggregate>>(m_columns->lines.size() * stride, Aggregate{0.0});
    std::vector<Aggregate> &v = *values;
    const AxisData::Line &line = m_rows->lines[size_t(rowLine)];
    if (m_cube->CellCount() > 0) {
        for (quint32 t = line.begin; t < line.end; ++t) {
            for (qint64 i = m_rows->start[t]; i < m_rows->start[t + 1]; ++i) {
                const qint64 cell = m_rows->order[size_t(i)];
                if (!passesPage(cell)) continue;
                // Each cell counts once for every column line that holds its column tuple, which
                // fills the node, its total lines and the grand total together.
                for (int colLine : m_columns->tupleLines[m_columns->cellTuple[size_t(cell)]]) {
                    Aggregate *a = &v[size_t(colLine) * stride];
                    a[0].v += double(m_cube->Rows(cell));
                    for (int f = 0; f < facts; ++f) {
                        Aggregate *af = a + 1 + f * 4;
                        const qint64 count = m_cube->Count(cell, f);
                        if (count == 0) continue;
                        // A fact count that is still 0 means this is the first contributing cell,
                        // so it sets the minimum and maximum instead of comparing against the
                        // zeros.
                        if (af[0].v == 0) {
                            af[2].v = m_cube->Min(cell, f);
                            af[3].v = m_cube->Max(cell, f);
                        } else {
                            af[2].v = std::min(af[2].v, m_cube->Min(cell, f));
                            af[3].v = std::max(af[3].v, m_cube->Max(cell, f));
                        }
                        af[0].v += double(count);
                        af[1].v += m_cube->Sum(cell, f);
                    }
                }
            }
        }
    }
    // Eviction is first in, first out: a cache hit does not move the row to the back.
    if (m_cacheOrder.size() >= CachedRows) m_rowCache.remove(m_cacheOrder.takeFirst());
    m_cacheOrder << rowLine;
    m_rowCache.insert(rowLine, values);
    return *values;
}

QVariant TPivotLayout::Value(int rowLine, int columnLine, int factColumn) const
{
    if (rowLine < 0 || rowLine >= LineCount(RowAxis) || columnLine < 0 || columnLine >= LineCount(ColumnAxis) ||
        factColumn < 0 || factColumn >= FactColumns())
        return QVariant();
    const int facts = m_cube->FactCount();
    const std::vector<Aggregate> &v = rowValues(rowLine);
    const Aggregate *a = &v[size_t(columnLine) * (1 + size_t(facts) * 4)];
    // A row count of 0 means no cell reached this pair of lines, for example because of the page
    // filter. The result is then invalid, so the cell shows empty.
    if (a[0].v == 0) return QVariant();
    if (facts == 0) return qint64(a[0].v);
    const Aggregate *af = a + 1 + factColumn * 4;
    const qint64 count = qint64(af[0].v);
    switch (m_functions[factColumn]) {
    case pfCount: return count;
    // A fact with no values gives an empty cell rather than 0, except for Count.
    case pfSum: return count ? QVariant(af[1].v) : QVariant();
    case pfMin: return count ? QVariant(af[2].v) : QVariant();
    case pfMax: return count ? QVariant(af[3].v) : QVariant();
    case pfAverage: return count ? QVariant(af[1].v / double(count)) : QVariant();
    }
    return QVariant();
}

// Whole doubles below 1e15 in magnitude print without decimals. Other values are given four
// decimals, stripped of trailing zeros, and printed with the current decimal separator. For
// example, 2.5 becomes "2.5" (or "2,5"), 3.0 becomes "3", and 1.23456 becomes "1.2346".
QString TPivotLayout::Text(int rowLine, int columnLine, int factColumn) const
{
    const QVariant v = Value(rowLine, columnLine, factColumn);
    if (!v.isValid()) return QString();
    if (v.metaType().id() == QMetaType::LongLong) return QString::number(v.toLongLong());
    const double d = v.toDouble();
    if (std::fabs(d) < 1e15 && d == std::floor(d)) return QString::number(qint64(d));
    QString text = QString::number(d, 'f', 4);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    text.replace(QLatin1Char('.'), FormatSettings::current().decimalSeparator);
    return text;
}
