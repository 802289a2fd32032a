#pragma once

#include <QLabel>

namespace brevaro::shell {

// The red band across the top of the frame while the local database has
// failed at start-up; it stays for the whole session.
class DatabaseBand : public QLabel {
    Q_OBJECT
public:
    explicit DatabaseBand(QWidget* parent = nullptr);
};

} // namespace brevaro::shell
