#include "host/database/Binding.h"

#include "host/api/HostError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringEncoder>
#include <limits>
#include <sqlite3.h>

namespace brevaro::host::sqlite_detail {

namespace {

bool isAllDigits(const char* text) {
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// Whole numbers are bound as INTEGER so that an id such as 812 is stored as
// 812 in a TEXT column and not as "812.0"; other numbers are bound as REAL.
int bindNumber(sqlite3_stmt* stmt, int index, const QJsonValue& value) {
    const qint64 whole = value.toInteger(0);
    if (whole != 0 || value.toDouble() == 0.0)
        return sqlite3_bind_int64(stmt, index, whole);
    return sqlite3_bind_double(stmt, index, value.toDouble());
}

int bindDocument(sqlite3_stmt* stmt, int index, QByteArray utf8, BoundText& keep) {
    keep.documents.push_back(std::move(utf8));
    const QByteArray& text = keep.documents.back();
    return sqlite3_bind_text64(stmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                               SQLITE_STATIC, SQLITE_UTF8);
}

// Encoded into the slot's kept buffer. A string with a lone surrogate is left
// to QString::toUtf8, whose replacement for it is what has always been stored.
int bindString(sqlite3_stmt* stmt, int index, const QString& text, std::string& buffer, BoundText& keep) {
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    buffer.resize(static_cast<std::size_t>(encoder.requiredSpace(text.size())));
    const char* end = encoder.appendToBuffer(buffer.data(), text);
    if (encoder.hasError())
        return bindDocument(stmt, index, text.toUtf8(), keep);
    return sqlite3_bind_text64(stmt, index, buffer.data(), static_cast<sqlite3_uint64>(end - buffer.data()),
                               SQLITE_STATIC, SQLITE_UTF8);
}

int bindValue(sqlite3_stmt* stmt, int index, const QJsonValue& value, BoundText& keep, std::size_t slot) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return sqlite3_bind_null(stmt, index);
    case QJsonValue::Bool:
        return sqlite3_bind_text(stmt, index, value.toBool() ? "true" : "false", -1, SQLITE_STATIC);
    case QJsonValue::Double:
        return bindNumber(stmt, index, value);
    case QJsonValue::String:
        return bindString(stmt, index, value.toString(), keep.slotBuffers[slot], keep);
    case QJsonValue::Array:
        return bindDocument(stmt, index, QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact), keep);
    case QJsonValue::Object:
        return bindDocument(stmt, index, QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact),
                            keep);
    }
    return sqlite3_bind_null(stmt, index);
}

} // namespace

// SQLite numbers a plain `?` one past the highest slot so far, which is its
// own slot index.
std::vector<ParameterSlot> mapParameters(sqlite3_stmt* stmt) {
    std::vector<ParameterSlot> parameters;
    const int count = sqlite3_bind_parameter_count(stmt);
    parameters.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        if (!name) {
            parameters.push_back({i, i - 1});
            continue;
        }
        if ((name[0] == '?' || name[0] == '$') && isAllDigits(name + 1)) {
            bool ok = false;
            const qlonglong number = QByteArray(name + 1).toLongLong(&ok);
            if (ok && number >= 1) {
                parameters.push_back({i, static_cast<qsizetype>(number - 1)});
                continue;
            }
            if (!ok) {
                // A number too large for any list: always beyond its end.
                parameters.push_back({i, std::numeric_limits<qsizetype>::max()});
                continue;
            }
        }
        throw HostError(
            QStringLiteral("unsupported parameter %1: parameters are written $1, $2, … (or ?N, ?)")
                .arg(QString::fromUtf8(name)));
    }
    return parameters;
}

void BoundText::clear() {
    documents.clear();
    constexpr std::size_t kKeptCapacity = 4096;
    for (std::string& slot : slotBuffers)
        if (slot.capacity() > kKeptCapacity)
            std::string().swap(slot);
}

int bindValues(sqlite3_stmt* stmt, const std::vector<ParameterSlot>& parameters, const QJsonArray& values,
               BoundText& keep) {
    // Sized before any binding: growing the list later would move the
    // buffers (short texts live inside them) under SQLite's feet.
    if (keep.slotBuffers.size() < parameters.size())
        keep.slotBuffers.resize(parameters.size());
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        const ParameterSlot& slot = parameters[k];
        const int rc = slot.valueIndex < values.size()
                           ? bindValue(stmt, slot.sqliteIndex, values.at(slot.valueIndex), keep, k)
                           : sqlite3_bind_null(stmt, slot.sqliteIndex);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace brevaro::host::sqlite_detail
