#pragma once

#include "ui/screens/common/DocumentScreen.h"
#include "ui/screens/finance/CashOfficeStore.h"

namespace brevaro::kit {
class StatTile;
}

namespace brevaro::screens::finance {

// "/tresorerie-locale": the printable cash position of this machine: receipts
// by payment method, petty-cash withdrawals and the theoretical net balance.
class TreasuryScreen : public common::DocumentScreen {
    Q_OBJECT
public:
    explicit TreasuryScreen(shell::AppContext& context, QWidget* parent = nullptr);

    const CashPosition& position() const { return m_position; }
    // The cards and the tiles of the panel, as shown.
    QList<kit::StatTile*> cards() const;
    QList<kit::StatTile*> methodTiles() const;

protected:
    QCoro::Task<> load() override;
    bool hasDocument() const override { return true; }
    void fillDocument(kit::PrintablePanel& panel) override;
    QString printName() const override;

private:
    CashPosition m_position;
};

} // namespace brevaro::screens::finance
