#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace brevaro::host {

// One stored value as SQLite holds it: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// The rows of one read, values kept by position. A reader finds each column
// by name once (`column`), then reads every row by index: no object and no
// name lookup per row, which is what lists of thousands of rows spend most
// on otherwise. The readers convert the way a JSON value of the same row
// would (a text read as a number is 0, a number read as text is empty), so a
// row reads the same whichever form it is taken in.
class RowSet {
public:
    class Row;

    RowSet() = default;
    RowSet(QStringList columns, std::vector<SqlValue> values)
        : m_columns(std::move(columns)), m_values(std::move(values)) {}

    const QStringList& columns() const { return m_columns; }
    qsizetype size() const { return m_columns.isEmpty() ? 0 : qsizetype(m_values.size()) / m_columns.size(); }
    bool isEmpty() const { return m_values.empty(); }

    // The place of the column of that name, the last one when several share
    // it (a later column of the same name has always replaced the earlier);
    // -1 when there is none, which every reader reads as NULL.
    int column(QLatin1StringView name) const {
        for (qsizetype c = m_columns.size() - 1; c >= 0; --c)
            if (m_columns[c] == name)
                return int(c);
        return -1;
    }

    const SqlValue& value(qsizetype row, int column) const {
        static const SqlValue null;
        if (column < 0 || column >= m_columns.size())
            return null;
        return m_values[std::size_t(row * m_columns.size() + column)];
    }

    // TEXT as it is; anything else empty.
    QString text(qsizetype row, int column) const {
        const auto* text = std::get_if<QString>(&value(row, column));
        return text ? *text : QString();
    }
    // INTEGER as it is, a whole REAL within 64 bits; anything else 0.
    qint64 integer(qsizetype row, int column) const {
        const SqlValue& v = value(row, column);
        if (const auto* i = std::get_if<qint64>(&v))
            return *i;
        if (const auto* d = std::get_if<double>(&v)) {
            // The bounds a JSON number is turned into an integer with.
            if (std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)
                return qint64(*d);
        }
        return 0;
    }
    // INTEGER or REAL as a double; anything else 0.
    double real(qsizetype row, int column) const {
        const SqlValue& v = value(row, column);
        if (const auto* i = std::get_if<qint64>(&v))
            return double(*i);
        if (const auto* d = std::get_if<double>(&v))
            return *d;
        return 0;
    }
    bool isNull(qsizetype row, int column) const { return std::holds_alternative<std::monostate>(value(row, column)); }
    // An identifier's text: TEXT unchanged, a whole number as its exact
    // decimal (812, never 812.0); nullopt for NULL, a fraction, a REAL beyond
    // 2^53 or a BLOB, so that two ids never meet in one value.
    std::optional<QString> id(qsizetype row, int column) const {
        const SqlValue& v = value(row, column);
        if (const auto* text = std::get_if<QString>(&v))
            return *text;
        if (const auto* i = std::get_if<qint64>(&v))
            return QString::number(*i);
        if (const auto* d = std::get_if<double>(&v)) {
            if (std::trunc(*d) == *d && std::abs(*d) <= 9007199254740992.0)
                return QString::number(qint64(*d));
        }
        return std::nullopt;
    }
    // The same text, or empty when the value is no id: for values shown or
    // compared as text, which a server id stored as a number also is.
    QString idTextOrEmpty(qsizetype row, int column) const { return id(row, column).value_or(QString()); }
    // JavaScript's truthiness, the rule the server's flags were written for:
    // NULL, 0, NaN and the empty text are false.
    bool isTruthy(qsizetype row, int column) const {
        const SqlValue& v = value(row, column);
        if (const auto* i = std::get_if<qint64>(&v))
            return *i != 0;
        if (const auto* d = std::get_if<double>(&v))
            return *d != 0 && !std::isnan(*d);
        if (const auto* text = std::get_if<QString>(&v))
            return !text->isEmpty();
        return std::holds_alternative<QByteArray>(v);
    }

    // Each row read into one record, in order:
    //   rows.records<Room>([&](const auto& row) -> Room { return {row.text(name)}; })
    template <typename Record, typename Read> QList<Record> records(Read read) const;

    // The rows as JSON objects, for rows passed on as JSON: each value by its
    // stored class, a BLOB as an array of its bytes, a later column of the
    // same name written last. Infinities and NaN have no JSON number: they
    // keep the value Qt gives them.
    QList<QJsonObject> objects() const {
        // A row holding every key, copied and filled in by place, costs far
        // less than inserting each key into each row (keys are kept sorted).
        QJsonObject blank;
        for (const QString& name : m_columns)
            blank.insert(name, QJsonValue::Null);
        std::vector<qsizetype> place;
        place.reserve(std::size_t(m_columns.size()));
        for (const QString& name : m_columns)
            place.push_back(std::distance(blank.constBegin(), blank.constFind(name)));
        QList<QJsonObject> out;
        out.reserve(size());
        for (qsizetype r = 0; r < size(); ++r) {
            QJsonObject row = blank;
            const QJsonObject::iterator first = row.begin(); // the one copy of the blank row
            for (int c = 0; c < m_columns.size(); ++c)       // a later equal name overwrites
                (first + place[std::size_t(c)]).value() = jsonValue(value(r, c));
            out.append(std::move(row));
        }
        return out;
    }

    static QJsonValue jsonValue(const SqlValue& v) {
        if (const auto* i = std::get_if<qint64>(&v))
            return QJsonValue(*i);
        if (const auto* d = std::get_if<double>(&v))
            return QJsonValue(*d);
        if (const auto* text = std::get_if<QString>(&v))
            return QJsonValue(*text);
        if (const auto* bytes = std::get_if<QByteArray>(&v)) {
            QJsonArray array;
            for (const char byte : *bytes)
                array.append(int(static_cast<unsigned char>(byte)));
            return array;
        }
        return QJsonValue(QJsonValue::Null);
    }

    // One row, read by column place: `for (const auto row : rows) row.text(c)`.
    class Row {
    public:
        Row(const RowSet& set, qsizetype row)
            : m_set(&set), m_row(row) {}
        qsizetype index() const { return m_row; }
        const SqlValue& value(int column) const { return m_set->value(m_row, column); }
        QString text(int column) const { return m_set->text(m_row, column); }
        qint64 integer(int column) const { return m_set->integer(m_row, column); }
        double real(int column) const { return m_set->real(m_row, column); }
        bool isNull(int column) const { return m_set->isNull(m_row, column); }
        std::optional<QString> id(int column) const { return m_set->id(m_row, column); }
        QString idTextOrEmpty(int column) const { return m_set->idTextOrEmpty(m_row, column); }
        bool isTruthy(int column) const { return m_set->isTruthy(m_row, column); }

    private:
        const RowSet* m_set;
        qsizetype m_row;
    };

    class Iterator {
    public:
        Iterator(const RowSet& set, qsizetype row)
            : m_set(&set), m_row(row) {}
        Row operator*() const { return Row(*m_set, m_row); }
        Iterator& operator++() {
            ++m_row;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_row == other.m_row; }

    private:
        const RowSet* m_set;
        qsizetype m_row;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, size()); }
    Row operator[](qsizetype row) const { return Row(*this, row); }

private:
    QStringList m_columns;
    std::vector<SqlValue> m_values;
};

template <typename Record, typename Read> QList<Record> RowSet::records(Read read) const {
    QList<Record> out;
    out.reserve(size());
    for (const Row row : *this)
        out.append(read(row));
    return out;
}

} // namespace brevaro::host
