#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

namespace brevaro::kit {

// One pupil a picker offers; ids stored as numbers come as their text.
struct StudentChoice {
    QString id;
    QString firstName;
    QString lastName;
};

// The rows of a student picker: an optional placeholder first, then the
// students whose folded label holds every word of the filter. Labels are
// made once per setStudents; the folded search keys at the first search, as
// most pick lists are opened and used without one. A keystroke then only
// compares prepared text.
class StudentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };
    using LabelFunction = std::function<QString(const StudentChoice& student)>;

    explicit StudentListModel(QObject* parent = nullptr);

    void setStudents(const QList<StudentChoice>& students, const LabelFunction& label);
    // A null text means no placeholder row.
    void setPlaceholder(const QString& text);
    bool hasPlaceholder() const { return !m_placeholder.isNull(); }
    // Returns true when the filter has words (a search is under way).
    bool setFilter(const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int matchCount() const { return int(m_shown.size()); }
    QString idAt(int row) const;       // "" for the placeholder
    int rowOf(const QString& id) const; // -1 when not shown
    int firstStudentRow() const;        // -1 when none is shown
    const StudentChoice* student(const QString& id) const;
    QString label(const QString& id) const;

private:
    struct Entry {
        StudentChoice student;
        QString label;
        QString key; // folded label and names, once a search needs them
    };
    int offset() const { return hasPlaceholder() ? 1 : 0; }
    const Entry* find(const QString& id) const;
    void foldKeys();

    QList<Entry> m_entries;
    std::vector<int> m_shown; // indices into m_entries, in order
    QStringList m_words;
    QString m_placeholder;
    bool m_folded = false;
};

} // namespace brevaro::kit
