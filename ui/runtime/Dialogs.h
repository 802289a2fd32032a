#pragma once

#include <QString>
#include <optional>

namespace brevaro::runtime {

// Modal dialogs with French buttons.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void alert(const QString& message) = 0;
    virtual bool confirm(const QString& message) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> prompt(const QString& message, const QString& defaultValue = {}) = 0;
};

} // namespace brevaro::runtime
