#pragma once

// Everything a screen builds with. Screens compose these widgets and do not
// restyle them; the look lives in ui/resources/style.qss.
//
//   PageHeader      title, subtitle, actions on the right, setOffline(bool)
//   Card            paper surface with an optional title; put content in body()
//   Badge / Pill    tones Green, Red, Amber, Gold, Neutral; optional (pulsing) dot
//   StatTile        label over a big figure; Counter counts in French grouping
//   Banner          error / warning / info stay; success clears after 4000 ms
//   Form, FormRow   label, "*" when required, inline error; Enter submits
//   Selector        drop-down of (label, value) with an empty placeholder first
//   DateField       calendar popup, isoValue() as YYYY-MM-DD; setEmptyAllowed,
//                   setPickerMinimum
//   TimeField       HH:MM, timeText()
//   TextArea        multi-line text, optional "{n} / 10 min" counter
//   AmountField     whole francs through runtime::parseAmount; DecimalField
//                   "38.5" or "38,5"; both show their error in a form row
//   ClassPicker     setOptions({name, id}); StudentPicker setStudents of
//                   StudentChoice {id, firstName, lastName}: search over a list
//                   view, instant over a whole school
//   SaveButton      runs its save coroutine once at a time, busy text meanwhile
//   FormCard, RecentRecordsCard   a record's form with its one banner, and the
//                   latest records with their delivered mark
//   RecordsModel<Row>  typed rows, a description per column (header, text, tone, look)
//   RecordsView     the table of records: empty row, row actions reachable by
//                   keyboard and assistive technologies, or a list of cards
//   RecordsFilter   the search over chosen columns
//   PillDelegate, StatusChoiceDelegate, CardListDelegate   how cells are drawn
//   NameListDelegate   a list of people, name over a detail, a green bar when chosen
//   EmptyState      icon, title, text, optional action
//   Spinner, SpinningRing   waiting indicators
//   PrintablePanel  the part of a view that goes to paper (receipt look)
//   IconView, iconFromPath  24 x 24 outline icons in the current text colour
//   Overlay         dims the window, Escape or a click outside closes it
//   makeButton      ButtonKind Primary (forest green), Secondary, Gold, Danger, Ghost
//   BarList, ShareBar   painted bars and shares, described in words; ToneDot
//
// A label that needs a role of the sheet takes setProperty("kitRole", ...):
// "display" (Lora), "sectionTitle", "secondary", "tertiary", "mono" (IBM Plex
// Mono), "eyebrow". Change such a property later with setStyleProperty().
// Text from the server or the database goes into plainLabel(), never a rich
// text label.
#include "ui/kit/Badge.h"
#include "ui/kit/Banner.h"
#include "ui/kit/Button.h"
#include "ui/kit/Card.h"
#include "ui/kit/Charts.h"
#include "ui/kit/Delegates.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/Fields.h"
#include "ui/kit/Form.h"
#include "ui/kit/Icon.h"
#include "ui/kit/NumberFields.h"
#include "ui/kit/Overlay.h"
#include "ui/kit/PageHeader.h"
#include "ui/kit/PrintablePanel.h"
#include "ui/kit/RecordsFilter.h"
#include "ui/kit/RecordsModel.h"
#include "ui/kit/RecordsView.h"
#include "ui/kit/SaveButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"
#include "ui/kit/TextArea.h"
