/*
 * Holds the labelled students of a picker and the list of those that pass the current filter.
 * m_shown keeps indices into m_entries, so filtering rewrites only that list and leaves the
 * students alone. Every conversion between view row and m_shown position goes through offset(),
 * which is 1 while a placeholder occupies row 0. New students are matched against the filter
 * already in m_words.
 */
#include "ui/kit/StudentListModel.h"

#include "ui/kit/Fields.h"

#include <algorithm>
#include <numeric>

namespace brevaro::kit {

namespace {

// Words match anywhere in the key and in any order; an empty word list matches every key.
bool holdsEveryWord(const QString& key, const QStringList& words) {
    for (const QString& word : words) {
        if (!key.contains(word))
            return false;
    }
    return true;
}

} // namespace

StudentListModel::StudentListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void StudentListModel::setStudents(const QList<StudentChoice>& students, const LabelFunction& label) {
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(students.size());
    for (const StudentChoice& student : students)
        m_entries.append({student, label(student), {}});
    m_folded = false;
    m_shown.clear();
    // Without a filter the indices are simply 0 to n-1 and the costly folding is put off.
    if (m_words.isEmpty()) {
        m_shown.resize(std::size_t(m_entries.size()));
        std::iota(m_shown.begin(), m_shown.end(), 0);
    } else {
        foldKeys();
        for (int i = 0; i < m_entries.size(); ++i) {
            if (holdsEveryWord(m_entries[i].key, m_words))
                m_shown.push_back(i);
        }
    }
    endResetModel();
}

void StudentListModel::foldKeys() {
    if (m_folded)
        return;
    // The spaces between the parts stop a filter word, which has none itself, from matching across
    // two names.
    for (Entry& e : m_entries)
        e.key = foldForSearch(e.label + QLatin1Char(' ') + e.student.firstName + QLatin1Char(' ') +
                              e.student.lastName);
    m_folded = true;
}

void StudentListModel::setPlaceholder(const QString& text) {
    // The row count changes only when the text goes from null to non-null or back. An empty but
    // non-null text still has its row.
    if (text.isNull() == m_placeholder.isNull()) {
        m_placeholder = text;
        if (hasPlaceholder())
            emit dataChanged(index(0), index(0));
        return;
    }
    beginResetModel();
    m_placeholder = text;
    endResetModel();
}

bool StudentListModel::setFilter(const QString& text) {
    const QStringList words = foldForSearch(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Typing a space after "ko" gives the same words, so nothing is rescanned.
    if (words == m_words)
        return !words.isEmpty();
    // When every earlier word lives on inside a new one (typing on), only
    // the rows already shown can still match.
    const bool narrowing =
        !m_words.isEmpty() && std::all_of(m_words.begin(), m_words.end(), [&](const QString& old) {
            // From "ko" to "kon" narrows; from "kon" back to "ko" needs the full scan, as hidden
            // rows may match again.
            return std::any_of(words.begin(), words.end(), [&](const QString& w) { return w.contains(old); });
        });
    foldKeys();
    std::vector<int> shown;
    if (narrowing) {
        for (int i : std::as_const(m_shown)) {
            if (holdsEveryWord(m_entries[i].key, words))
                shown.push_back(i);
        }
    } else {
        shown.reserve(std::size_t(m_entries.size()));
        for (int i = 0; i < m_entries.size(); ++i) {
            if (holdsEveryWord(m_entries[i].key, words))
                shown.push_back(i);
        }
    }
    m_words = words;
    // An unchanged result causes no reset, which would cost the view its selection.
    if (shown != m_shown) {
        beginResetModel();
        m_shown = std::move(shown);
        endResetModel();
    }
    return !words.isEmpty();
}

int StudentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : offset() + int(m_shown.size());
}

QVariant StudentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const bool placeholder = hasPlaceholder() && index.row() == 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return placeholder ? m_placeholder : m_entries[m_shown[index.row() - offset()]].label;
    case IdRole:
        return placeholder ? QString() : m_entries[m_shown[index.row() - offset()]].student.id;
    default:
        return {};
    }
}

QString StudentListModel::idAt(int row) const {
    if (row < offset() || row >= rowCount())
        return {};
    return m_entries[m_shown[row - offset()]].student.id;
}

// Finds only rows that pass the filter, whereas find() searches every student.
int StudentListModel::rowOf(const QString& id) const {
    if (id.isEmpty())
        return hasPlaceholder() ? 0 : -1;
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        if (m_entries[m_shown[i]].student.id == id)
            return int(i) + offset();
    }
    return -1;
}

int StudentListModel::firstStudentRow() const {
    return m_shown.empty() ? -1 : offset();
}

// The pointer is good only until the next setStudents, which rebuilds m_entries.
const StudentListModel::Entry* StudentListModel::find(const QString& id) const {
    if (id.isEmpty())
        return nullptr;
    for (const Entry& e : m_entries) {
        if (e.student.id == id)
            return &e;
    }
    return nullptr;
}

const StudentChoice* StudentListModel::student(const QString& id) const {
    const Entry* e = find(id);
    return e ? &e->student : nullptr;
}

QString StudentListModel::label(const QString& id) const {
    const Entry* e = find(id);
    return e ? e->label : QString();
}

} // namespace brevaro::kit
