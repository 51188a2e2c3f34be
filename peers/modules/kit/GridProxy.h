#pragma once

#include <QAbstractProxyModel>
#include <QByteArray>
#include <QHash>

#include <vector>

// What a grid shows of its rows: those that contain the find text in any column and match
// the column filters (several words: each somewhere in the row), in the order of the sorted column. It keeps an index of source rows and
// no item per row, and hands the view its rows in pages (canFetchMore/fetchMore), so that a
// list of 200,000 goods opens and filters at once. A row added to the source shows at the end
// whatever the filter, so that the operator can type into it.
class TGridProxy final : public QAbstractProxyModel {
    Q_OBJECT
public:
    // headerData(Qt::Horizontal) of the source: the field name of a column.
    static constexpr int FieldRole = Qt::UserRole + 1;
    // data() of the source: the value to sort by (a number, a QDateTime or a text).
    static constexpr int SortRole = Qt::UserRole + 2;
    static constexpr int pageRows = 1000;

    explicit TGridProxy(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;

    void SetFindText(const QString &text);
    QString FindText() const { return m_find; }
    // Only rows whose field equals value; an empty value lifts the filter.
    void SetFieldFilter(const QString &field, const QString &value);
    // The column of a field of the source, or -1.
    int ColumnOf(const QString &field) const;

    // Every row that passes, fetched by the view or not.
    int MatchCount() const { return int(m_match.size()); }
    int SourceRowAt(int matchRow) const { return m_match.at(size_t(matchRow)); }
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QByteArray RowText(int sourceRow) const;
    bool Passes(int sourceRow) const;
    void Rebuild();
    void Refilter();
    // m_match and m_position from m_order and the filters.
    void Match();
    void SortOrderOf(int column, Qt::SortOrder order);
    void Positions();
    void ResolveFilters();

    void SourceReset();
    void SourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void SourceRowsInserted(const QModelIndex &parent, int first, int last);
    void SourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void SourceRowsRemoved(const QModelIndex &parent, int first, int last);

    QString m_find;
    QList<QByteArray> m_needles;         // the find text's words, folded as RowText folds
    QHash<QString, QString> m_fieldFilters;        // field -> value
    QList<std::pair<int, QString>> m_columnFilters; // the same by column of the source
    std::vector<QByteArray> m_rowText;   // per source row: its texts folded, for the find
    std::vector<int> m_order;            // every source row in sort order
    std::vector<int> m_match;            // the rows that pass, in order
    std::vector<int> m_position;         // source row -> index in m_match, or -1
    int m_fetched = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<QMetaObject::Connection> m_sourceConnections;
};
