#pragma once

#include <QWidget>

namespace brevaro::shell {

// Shown for every address that no route matches, and for routes whose screen
// is not part of this build.
class UnknownPathScreen : public QWidget {
    Q_OBJECT
public:
    explicit UnknownPathScreen(const QString& path, QWidget* parent = nullptr);
    // The sentence as read, with the path in it.
    static QString message(const QString& path);
};

} // namespace brevaro::shell
