#pragma once

#include <QStringList>

namespace brevaro::testing {

// The tables a database holds once the first migration and the schema
// upgrade have both run, apart from the bridge's own bookkeeping.
inline const QStringList migrationTables{
    "offline_mutations",
    "sync_metadata",
    "classes",
    "students",
    "employees",
    "student_balances",
    "schedules",
    "schedule_creneaux",
    "schedule_salles",
    "schedule_matieres",
    "schedule_enseignants",
    "schedule_plages",
    "school_events",
    "payment_deadlines",
    "school_supplies",
    "attendances",
    "grades",
    "employee_attendances",
    "offline_payments",
    "offline_signalements",
    "offline_conges",
    "offline_exam_results",
    "offline_conseils_classe",
    "offline_cash_closures",
    "offline_absence_justifications",
    "offline_cash_movements",
    "offline_payment_promises",
    "offline_wave_deposits",
    "offline_demandes_raf",
    "offline_supply_distributions",
    "offline_sorties_anticipees",
    "offline_suppleances",
    "offline_class_seating",
    "offline_billets_reprise",
    "offline_annonces",
    "offline_infirmerie_visites",
    "offline_delegations",
    "offline_cantine_pointages",
    "offline_transport_pointages",
    "offline_cahier_texte",
    "offline_book_loans",
    "offline_internat_pointages",
    "offline_regularisations_trop_percu",
};

// Created by the service's schema step only.
inline const QStringList schemaStepTables{
    "receipt_books",       "preinscription_drafts", "preinscription_niveaux",       "pilotage_snapshot",
    "strategie_snapshot",  "pedagogie_snapshot",    "comptable_dashboard_snapshot", "depenses_list_snapshot",
    "navigation_snapshot",
};

} // namespace brevaro::testing
