// Drives the real main window under an X server and saves what a user would
// see: every tab, the start-up reminder, the help window and Ask Mirel, with a document
// like a busy office's (25 pipeline entries in every stage, some overdue).
// scripts/screenshots runs it once per screen size and theme.
//
//   ui_screenshots OUT_DIR PREFIX light|dark
//
// HOME must be a throwaway folder: the document is written there.
#include "core/library/library.h"
#include "core/pipeline/calibration.h"
#include "core/pipeline/deadlines.h"
#include "core/storage/storage.h"
#include "core/util/dates.h"
#include "loopback_server.h"
#include "ui/dialogs/changes_dialog.h"
#include "ui/dialogs/library_picker_dialog.h"
#include "ui/dialogs/mirel_dialog.h"
#include "ui/dialogs/modal.h"
#include "ui/grant_app.h"
#include "ui/tabs/search_tab.h"
#include "ui/tabs/settings_tab.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <functional>

using namespace mireldev;
namespace chr = std::chrono;

namespace {

// The date `days` from today, negative for the past, as MM/DD/YYYY or with the month's name. The
// sum is done on a day count and turned back into a calendar date, so month and year ends come out
// right: -12 on March 5, 2026 gives 02/21/2026.
std::string date_in(int days, bool long_form = false) {
    const chr::year_month_day d{chr::sys_days{local_today()} + chr::days{days}};
    // Indexed from 0 while chrono months count from 1, hence the - 1 below. %02u pads the day in
    // the long form too: "March 05, 2026".
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    char buf[40];
    if (long_form) {
        std::snprintf(buf, sizeof buf, "%s %02u, %04d", months[static_cast<unsigned>(d.month()) - 1],
                      static_cast<unsigned>(d.day()), static_cast<int>(d.year()));
    } else {
        std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", static_cast<unsigned>(d.month()),
                      static_cast<unsigned>(d.day()), static_cast<int>(d.year()));
    }
    return buf;
}

// One made-up pipeline entry. The pointers refer to string literals, so a Lead owns nothing and
// can be copied freely.
struct Lead {
    const char* title;
    const char* funder;
    const char* stage;
    int days;  // deadline from today; 9999: none
    const char* amount;
    const char* notes;
};

// The order matters. results() repeats entries 0 and 1 as search hits with the same offsets of -12
// and -3 days, drafts() takes funders from the first five, and pipeline() derives the date style,
// link number and win estimate from an entry's position. Add new entries at the end to keep the
// existing pictures alike.
const Lead kPipeline[] = {
    {"Emergency Food and Shelter Program - Phase 42 Local Board Allocation", "FEMA / United Way Local Board",
     "Applying", -12, "$45,000", "Board meets monthly; ask about carry-over."},
    {"Community Food Projects Competitive Grants Program", "USDA National Institute of Food and Agriculture",
     "Interested", -3, "$125,000", "Opp #: 349214 | Agency: USDA-NIFA"},
    {"Capital Grants for Shelter Renovation", "State Department of Commerce", "Submitted", -1, "$250,000",
     "Submitted through the state portal."},
    {"Family Homelessness Prevention Fund", "Rivertown Community Foundation", "Applying", 0, "$30,000",
     "LOI accepted; full proposal due."},
    {"Senior Nutrition Meals on Wheels Expansion", "Area Agency on Aging", "Interested", 4, "$60,000", ""},
    {"Youth After-School Enrichment Grants", "Greater Lakes Youth Trust", "Applying", 9, "$25,000",
     "Needs logic model and two letters of support."},
    {"Disaster Relief Readiness Grant", "National Disaster Relief Alliance", "Interested", 13, "$75,000", ""},
    {"Workforce Development Pathways for Adults in Recovery", "U.S. Department of Labor", "Interested", 21, "$400,000",
     "Opp #: 351007 | Agency: DOL-ETA"},
    {"Rural Community Development Initiative", "USDA Rural Development", "Applying", 35, "$150,000", ""},
    {"Holiday Assistance Matching Gift", "Harbor Bank Foundation", "Submitted", 48, "$15,000",
     "Match of every dollar raised in December."},
    {"Transitional Housing Operating Support", "Department of Housing and Urban Development", "Interested", 60,
     "$500,000", "Opp #: 350119 | Agency: HUD"},
    {"Food Pantry Equipment and Refrigeration", "Walton Street Family Foundation", "Awarded", -40, "$18,500",
     "Award letter received; report due in 12 months."},
    {"Veterans Emergency Assistance", "Veterans Support Foundation", "Awarded", 120, "$40,000", ""},
    {"Summer Day Camp Scholarships", "Northside Rotary Club", "Declined", -75, "$8,000",
     "Declined: out of service area."},
    {"Domestic Violence Shelter Services", "State Office for Victims of Crime", "Declined", -20, "$90,000", ""},
    {"Adult Rehabilitation Center Vocational Training", "Evergreen Workforce Fund", "Interested", 9999, "$35,000",
     "Rolling deadline."},
    {"Music and Arts Program for Youth", "Cultural Arts Council", "Interested", 90, "$12,000", ""},
    {"Energy Assistance Utility Relief", "Pacific Power Community Giving", "Applying", 6, "$22,000", ""},
    {"Homeless Outreach Van Replacement", "Mercy Health Community Benefit", "Submitted", 18, "$65,000", ""},
    {"Capacity Building for Nonprofit Technology", "TechForGood Foundation", "Interested", 27, "$20,000", ""},
    {"Christmas Kettle Campaign Sponsorship", "Downtown Business Alliance", "Awarded", 200, "$10,000", ""},
    {"Substance Use Recovery Housing Pilot", "County Behavioral Health", "Applying", -6, "$180,000",
     "Budget narrative still missing."},
    {"Healthy Food Access for Seniors", "Blue Ridge Health Foundation", "Interested", 150, "$50,000", ""},
    {"Emergency Rent and Utility Assistance", "City Housing Department", "Submitted", 2, "$300,000", ""},
    {"Corps Community Center Roof Repair", "Harvest Mutual Insurance Foundation", "Interested", 75, "$95,000", ""},
};

// Turns kPipeline into the document's pipeline list. Deadlines are worked out from today on each
// run, so the overdue and the soon-due entries stay so whenever the pictures are taken.
Json pipeline() {
    Json list = Json::array();
    int i = 0;
    for (const Lead& l : kPipeline) {
        // True for entries 1, 5, 9, 13, 17 and 21. The increment happens here, so the link and the
        // win estimate below see the position counted from 1: entry 0 links to 349001.
        const bool long_form = i++ % 4 == 1;  // some deadlines as "December 20, 2026"
        list.push_back({{"Title", l.title},
                        {"Funder", l.funder},
                        {"Stage", l.stage},
                        {"Deadline", l.days == 9999 ? std::string("Rolling") : date_in(l.days, long_form)},
                        {"Amount", l.amount},
                        {"Link", "https://www.grants.gov/search-results-detail/" + std::to_string(349000 + i)},
                        {"Notes", l.notes}});
        // Each joined with a win estimate, so the decided ones make a record.
        const bool federal = std::string_view(l.funder).find("U.S.") != std::string_view::npos ||
                             std::string_view(l.funder).find("USDA") != std::string_view::npos;
        // The win value spreads the entries between 22 and 87 without random numbers, so runs
        // agree: entry 0 gets 22 + 23 = 45, entry 1 gets 68, and entry 2 wraps round to 22 + 69 %
        // 66 = 25. The estimate is dated 200 days back, well before the oldest deadline in the
        // table at -75 days.
        list.back()[std::string(ESTIMATE_KEY)] =
            Json{{"win", 22 + (i * 23) % 66},
                 {"fit", 40},
                 {"label", "Good"},
                 {"factors", Json::array()},
                 {"source", federal ? "Grants.gov" : "GrantWatch"},
                 {"date", iso_date(chr::year_month_day{chr::sys_days{local_today()} - chr::days{200}})}};
    }
    return list;
}

// Five draft records, dated 2026-03-01 14:00 to 2026-03-05 14:04. They are records alone: nothing
// here writes the .docx files that their paths name.
Json drafts() {
    const std::string home = QDir::homePath().toStdString();
    Json list = Json::array();
    const char* const titles[] = {"Emergency Food and Shelter Program - Phase 42 Local Board Allocation",
                                  "Community Food Projects Competitive Grants Program",
                                  "Family Homelessness Prevention Fund", "Youth After-School Enrichment Grants",
                                  "Workforce Development Pathways for Adults in Recovery"};
    const char* const types[] = {"Full Proposal", "Template Letter of Inquiry", "Letter of Inquiry",
                                 "Template Budget Narrative", "Cover Email"};
    // The bound must match the length of titles and types. The day and minute are a fixed 0
    // followed by one digit, so this way of building dates holds for at most nine drafts.
    for (int i = 0; i < 5; ++i) {
        list.push_back({{"Date", "2026-03-0" + std::to_string(i + 1) + " 14:0" + std::to_string(i)},
                        {"Type", types[i]},
                        {"Title", titles[i]},
                        {"Funder", kPipeline[i].funder},
                        {"Path", home + "/Documents/Grant drafts/Draft_AI_" + std::string(titles[i]).substr(0, 40) +
                                     "_2026030" + std::to_string(i + 1) + "_1400.docx"}});
    }
    return list;
}

// The whole data document for one run; `dark` picks the theme and the rest is the same for both.
// main saves it before the window exists, because the window is built from what is on disk. The
// ollama_office address is replaced later, once the loopback model has a port.
Json document(bool dark) {
    return {
        {"profile",
         {{"org", "The Corvell - Rivertown Corps"},
          {"ein", "91-0000000 / UEI K7Q2ZLMN4PB3"},
          {"location", "Rivertown, WA"},
          {"contact", "Dana Lee, Director of Development, (555) 010-0199, dana.lee@rivertown.example.org"},
          {"mission",
           "To meet human needs in Rivertown without discrimination, with food, shelter, recovery and hope for "
           "every family who walks through our doors."},
          {"program",
           "Expand the Rivertown food pantry to a client-choice market with refrigerated storage, serving 1,200 "
           "more families a year."},
          {"amount", "$25,000"},
          {"amount_value", 25000},
          {"years_serving", "42 years locally"},
          {"annual_budget", "$2.4M"},
          {"impact_stats", "45,000 meals served in 2025\n3,200 individuals housed\n88% of funds to programs"},
          {"background", "Founded in 1984; United Way partner agency; Best Nonprofit of Rivertown 2023."}}},
        {"provider", "ollama"},
        {"pipeline", pipeline()},
        {"drafts", drafts()},
        {"saved_searches", Json::array({{{"term", "food pantry"}, {"state", "WA"}},
                                        {{"term", "homeless shelter capital"}, {"state", ""}},
                                        {{"term", "youth after school"}, {"state", "OR"}}})},
        {"dark", dark},
        {"onboarded", true},
        {"has_searched", true},
        // Nothing in a screenshot run reaches an outside service.
        {"service_hosts",
         {{"grants_gov_api", "http://127.0.0.1:9"},
          {"usaspending_api", "http://127.0.0.1:9"},
          {"grantwatch", "http://127.0.0.1:9"},
          {"propublica_api", "http://127.0.0.1:9"},
          {"web_search", "http://127.0.0.1:9"},
          {"ollama_office", "http://127.0.0.1:9/v1"},
          {"updates", "http://127.0.0.1:9"}}},
    };
}

// Search results as the sources return them; the first two are already in
// the pipeline, so their rows are shaded.
Json results() {
    // Main marks rows by position and shows the tooltip of the table's first row, so inserting a
    // row near the top moves those marks to other rows.
    Json rows = Json::array();
    // Appends one result under the column names a result row uses. The date and the link are taken
    // by value because some callers build them on the spot; they are then moved into the row.
    const auto row = [&rows](const char* source, const char* title, const char* funder, const char* status,
                             std::string close, std::string link, const char* notes) {
        rows.push_back({{"Source", source},
                        {"Title", title},
                        {"Funder", funder},
                        {"Status", status},
                        {"Close Date", std::move(close)},
                        {"Link", std::move(link)},
                        {"Notes", notes}});
    };
    row("Grants.gov", kPipeline[1].title, kPipeline[1].funder, "posted", date_in(-3),
        "https://www.grants.gov/search-results-detail/349214", "Opp #: 349214 | Agency: USDA-NIFA | CFDA 10.225");
    row("GrantWatch", kPipeline[0].title, kPipeline[0].funder, "Open", date_in(-12),
        "https://www.grantwatch.com/grant/201455", "Local board allocation; food and shelter.");
    row("Grants.gov", "Food Pantry Capacity Building and Client-Choice Markets for Underserved Communities",
        "U.S. Department of Agriculture - Food and Nutrition Service", "posted", date_in(44, true),
        "https://www.grants.gov/search-results-detail/351442",
        "Opp #: 351442 | Agency: USDA-FNS | Category: Food and Nutrition | Eligibility: nonprofits with 501(c)(3)");
    row("Grants.gov", "Community Facilities Direct Loan and Grant Program", "USDA Rural Development", "forecasted",
        date_in(80), "https://www.grants.gov/search-results-detail/350876", "Opp #: 350876 | Agency: USDA-RD");
    // This row and several below leave the close date empty, as a past award, a funder profile, an
    // agency lead and rolling programs have no deadline. They show how the table looks with that
    // cell blank.
    row("USAspending", "Emergency Food Assistance Program (TEFAP) Administrative Funds", "Food and Nutrition Service",
        "Past award", "", "https://www.usaspending.gov/award/ASST_NON_1234",
        "Awarded $412,000 in 2025 to Rivertown Food Bank.");
    row("ProPublica", "Harbor Bank Foundation", "Harbor Bank Foundation", "Funder profile", "",
        "https://projects.propublica.org/nonprofits/organizations/910000001",
        "Gives about $1.2M a year; food security a stated priority.");
    row("State agency", "Washington State Department of Commerce - Community Services Grants",
        "Washington State Department of Commerce", "Lead", "", "https://www.commerce.wa.gov/grants",
        "Check the agency's funding page for the current cycle.");
    row("Curated", "Walmart Foundation Community Grants", "Walmart Foundation", "Rolling", "",
        "https://walmart.org/how-we-give/local-community-grants", "Rolling; $250 to $5,000 for local nonprofits.");
    row("Curated", "Kroger Zero Hunger | Zero Waste Foundation", "Kroger Zero Hunger Foundation", "Rolling", "",
        "https://www.thekrogerco.com/zero-hunger-zero-waste/", "Food access and food waste reduction.");
    row("GrantWatch", "Grants to Nonprofits for Emergency Food Distribution and Refrigeration Equipment",
        "Blue Ridge Health Foundation", "Open", date_in(12), "https://www.grantwatch.com/grant/203311",
        "Up to $50,000.");
    row("Grants.gov", "Senior Farmers Market Nutrition Program", "USDA Food and Nutrition Service", "posted",
        date_in(30), "https://www.grants.gov/search-results-detail/351002", "Opp #: 351002 | Agency: USDA-FNS");
    row("GrantWatch", "Grants for Youth Hunger Relief Programs", "Greater Lakes Youth Trust", "Open", date_in(5),
        "https://www.grantwatch.com/grant/204120", "Youth-serving organizations.");
    // Ten more rows bring the list to 22, enough to fill the table. They share a title and differ
    // in close date, 60 to 69 days ahead, and in link, 352000 to 352009. The single digit added to
    // the link limits this loop to ten.
    for (int i = 0; i < 10; ++i) {
        row("Grants.gov", "Local Food Promotion Program - Planning and Implementation Projects",
            "USDA Agricultural Marketing Service", "posted", date_in(60 + i),
            "https://www.grants.gov/search-results-detail/35200" + std::to_string(i), "Opp #: 35200x | USDA-AMS");
    }
    return rows;
}

// Lets the program run for at least `ms` milliseconds. It pumps events instead of sleeping, since
// painting, timers and replies all need the event loop. A modal dialog opened from one of those
// events runs inside processEvents, so the call then lasts until that dialog has closed, even past
// `ms`.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

// Passages like an office's after an import and some review.
void seed_library() {
    // The handle is a local and is gone when this function returns, before main builds the window.
    auto library = Library::open(LIBRARY_PATH());
    // The texts are chosen for the later search for "evaluate": the word itself stands in the
    // Statement of Need, two other passages have "evaluation", and the remaining three have
    // neither form.
    const struct {
        const char* title;
        const char* tags;
        const char* text;
        const char* reviewed;
        // The initializers below fill the members in order, so a member added or moved here has to
        // be added or moved in each row as well.
        SectionKind kind;
        bool approved;
    } rows[] = {
        {"Mission", "all funders", "No family in the valley goes hungry. We feed neighbours with dignity.",
         "2026-02-10", SectionKind::mission, true},
        {"Evaluation plan: food security", "food, federal",
         "An external evaluation measures household food security at intake and after six months, using the USDA "
         "six-item module; results are reported quarterly to the board.",
         "2026-01-20", SectionKind::evaluation, true},
        {"Program evaluation (2022 proposal)", "youth",
         "In 2022 our evaluation of the mentoring program followed 40 students; our 9 staff collected the data.",
         "2023-05-02", SectionKind::evaluation, false},
        {"Statement of Need", "food, county",
         "Pantry visits in the county doubled while wages stayed flat; we evaluate demand each month.", "2026-03-01",
         SectionKind::need, true},
        {"Budget justification: staff", "federal", "Personnel is 60 percent of the request.", "2025-11-30",
         SectionKind::budget, true},
        {"Nondiscrimination statement", "all funders",
         "We serve everyone without regard to race, religion, gender, age or disability.", "2026-04-04",
         SectionKind::equity, true},
    };
    for (const auto& r : rows) {
        Passage p;
        p.title = r.title;
        p.kind = r.kind;
        // Tags are written as one comma-separated text, such as "food, federal", and split here
        // into the list a passage holds.
        p.tags = parse_tags(r.tags);
        p.text = r.text;
        p.approved = r.approved;
        p.last_reviewed = r.reviewed;
        // The one unapproved passage, the 2022 proposal, counts as imported and still to be
        // reviewed; the approved ones count as typed in by hand.
        p.origin = r.approved ? PassageOrigin::typed : PassageOrigin::imported;
        library->add(p);
    }
}

// Prepares the document and the library, opens the window, then goes from view to view: change
// something, settle() so that it is painted, shoot(). Modal dialogs block this sequence while
// open, so a timer photographs and closes them. There is no app.exec(); events are handled inside
// settle() and the dialogs' own loops. Later steps build on earlier ones, such as the search
// results staying in the table, so the order counts.
int main(int argc, char** argv) {
    // Checked before QApplication takes its own options out of argv, so a Qt option on the command
    // line counts as an argument here and leads to the usage text.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUT_DIR PREFIX light|dark\n", argv[0]);
        return 2;
    }
    // Done before anything can start a thread that uses curl, as global set-up belongs at the
    // start of a program; curl_global_cleanup() at the end pairs with it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    app.setApplicationName("MirelDev");
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    // Any other word, "Dark" with a capital included, gives the light theme.
    const bool dark = QString::fromLocal8Bit(argv[3]) == "dark";
    // Saving a pixmap does not create folders, so the folder must exist before the first picture.
    // A folder already there is fine.
    QDir().mkpath(out);
    // Document and library must both be on disk before the window is constructed below.
    save_config(document(dark));
    seed_library();

    // Window id 0 means the whole screen, so open dialogs, tooltips and whatever else lies on top
    // are in the picture. With the prefix "small-light", the name "narrow" becomes
    // small-light-narrow.png in the output folder; a file of that name is overwritten.
    const auto shoot = [&](const QString& name) {
        QScreen* screen = QGuiApplication::primaryScreen();
        screen->grabWindow(0).save(out + "/" + prefix + "-" + name + ".png");
    };

    // Modal windows (the start-up reminder, help) are shot and closed as
    // soon as they have painted.
    QStringList modal_names;
    // Polls for an open modal window. Names are handed out first in, first out, so a name must be
    // queued before its dialog opens, and in the order the dialogs open. A queued name whose
    // dialog never appears goes to the next one that does; with no name left, the picture is
    // called "dialog".
    QTimer catcher;
    QElapsedTimer seen;
    // A QPointer turns null when its widget is deleted, so a new dialog that happens to get the
    // same address is still seen as new.
    QPointer<QWidget> current;
    QObject::connect(&catcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // The first tick that sees a dialog just starts its clock. Later ticks wait for 600 ms to
        // pass, so with ticks 50 ms apart the picture is taken roughly 650 ms after the dialog
        // opened.
        if (modal != current) {
            current = modal;
            seen.start();
            return;
        }
        if (seen.elapsed() < 600) return;
        const QString name = modal_names.isEmpty() ? QStringLiteral("dialog") : modal_names.takeFirst();
        shoot(name);
        // Closing ends the dialog's own event loop and lets the code that opened it go on.
        // Clearing `current` makes the next dialog start a fresh wait, even if the same widget is
        // shown again.
        modal->close();
        current = nullptr;
    });
    // Started before the window exists so that the start-up reminder is caught too. It ticks only
    // while events are being processed.
    catcher.start(50);

    // Queued before show(), as the reminder may open as soon as events run.
    modal_names << "reminder";
    ui::GrantAppOptions options;
    // Keeps the start-up free of an update check, which has no part in these pictures.
    options.auto_update_check = false;
    ui::GrantApp window(nullptr, nullptr, options);
    window.show();
    settle(800);

    QTabWidget* tabs = window.tabs();
    ui::SearchTab* search = window.search_tab();
    // Some rows a saved search had not shown before carry the NEW mark.
    Json rows = results();
    // Marks rows 0, 3, 6 and so on up to 21, eight of the 22. Row 0 is therefore both new and in
    // the pipeline, while row 1 is in the pipeline without the mark. This has to come before the
    // rows are handed over.
    for (std::size_t i = 0; i < rows.size(); i += 3) rows[i]["_new"] = true;
    // Hands the rows straight to the tab's result handler, so no search runs; the log lines below
    // are written by hand to match.
    search->_on_results(rows);
    window._log("Searching for 'food pantry' in WA ...");
    window._log("Grants.gov: 14 result(s).");
    window._log("Added to pipeline: Emergency Food and Shelter Program - Phase 42 Local Board Allocation");
    window._log("Draft written: " + QDir::homePath() +
                "/Documents/Grant drafts/Draft_AI_Food Pantry Capacity Building_20260305_1407.docx");

    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        settle(500);
        // The last word of the tab's title in lower case, so a title ending in "Search" at index 2
        // gives 2-search. A title without blanks is used whole.
        const QString word = window.tab_title(i).section(' ', -1).toLower();
        shoot(QString("%1-%2").arg(i).arg(word));
    }

    // The Search tab with its draft options folded away.
    tabs->setCurrentIndex(2);
    // Unticking the checkable group folds it. If no group has this object name, the picture is
    // still taken, just without the fold.
    if (auto* group = search->findChild<QGroupBox*>("draft_options_group")) group->setChecked(false);
    settle(500);
    shoot("2-search-folded");
    // Opened again so that the pictures that follow show the tab in its normal state.
    if (auto* group = search->findChild<QGroupBox*>("draft_options_group")) group->setChecked(true);

    // The Win cell's tooltip: the estimate's reasons and the user's record at its level.
    settle(300);
    // Needs at least one row, because cell (0, 0) is used without a further check.
    if (QTableWidget* table = search->results_table(); table && table->rowCount() > 0) {
        const QRect cell = table->visualItemRect(table->item(0, 0));
        // Shown by hand, as no mouse hovers over the cell. The cell's rectangle is in viewport
        // coordinates and showText() wants a screen position, hence the mapping. The 60000 ms
        // display time keeps the tip from expiring before the picture.
        QToolTip::showText(table->viewport()->mapToGlobal(cell.center()), table->item(0, 0)->toolTip(),
                           table->viewport(), cell, 60000);
        settle(700);
        shoot("2-search-win-tooltip");
        // Hidden at once, since a tip still on screen would end up in the next pictures.
        QToolTip::hideText();
    }

    // The end of the Settings page: provider note and sign-up link, data, about.
    tabs->setCurrentIndex(tabs->count() - 1);
    // Looks at direct children only, to get the page's own scroll area and not one nested deeper
    // in it.
    if (auto* area = tabs->currentWidget()->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly)) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    }
    settle(500);
    shoot("8-settings-end");

    // The passage library in Drafts, searched as the user types.
    tabs->setCurrentIndex(4);
    if (auto* pages = tabs->currentWidget()->findChild<QTabWidget*>("drafts_pages")) pages->setCurrentIndex(1);
    settle(500);
    // setText() emits textChanged just as typing does, so the search runs as it would for a user.
    if (auto* box = tabs->currentWidget()->findChild<QLineEdit*>("library_search")) box->setText("evaluate");
    if (auto* table = tabs->currentWidget()->findChild<QTableWidget*>("library_table")) table->setCurrentCell(0, 1);
    settle(500);
    shoot("4-drafts-library");

    // "Insert from library" in a draft's preview, with words typed and a passage chosen.
    modal_names << "library-picker";
    // The picker opens during the settle() below, not here. It lives on this lambda's stack, so
    // run_modal() has to last until the dialog is done; the catcher's close() is what ends it.
    QTimer::singleShot(0, &window, [&window] {
        if (!window.library()) return;
        ui::LibraryPickerDialog picker(*window.library(), &window);
        // Query and selection are set before run_modal(), since code after that call runs when the
        // dialog has already closed.
        if (auto* box = picker.findChild<QLineEdit*>("library_picker_query")) box->setText("evaluate");
        if (auto* table = picker.findChild<QTableWidget*>("library_picker_results")) table->setCurrentCell(0, 0);
        ui::run_modal(picker);
    });
    // More than twice the 650 ms or so that the catcher needs, which leaves room for a slow start.
    settle(1500);

    modal_names << "help";
    QTimer::singleShot(0, &window, [&window] { window._show_help(); });
    settle(1500);

    // What "Check for changes" on the Pipeline tab lists.
    tabs->setCurrentIndex(3);
    modal_names << "changes";
    QTimer::singleShot(0, &window, [&window] {
        const QString able =
            "Expanding Financial Literacy and Empowerment: Increasing Awareness and Use of ABLE "
            "Accounts for Americans with Disabilities";
        // Four changes on three grants: `able` comes twice, to show how two changes to one grant
        // are listed. Its long title also tries out the width of the column.
        const std::vector<ui::ChangeLine> lines = {
            {able, "Close date", "06/22/2026", "08/03/2026"},
            {able, "Status", "Forecasted", "Posted"},
            {"Animal and Veterinary Innovation Centers (U18)", "Award ceiling", "$1,500,000", "$1,200,000"},
            {"Community Food Projects Competitive Grants Program", "Title",
             "Community Food Projects Competitive Grants", "Community Food Projects Competitive Grants Program"}};
        ui::ChangesDialog dialog(lines, 3, 2, 0, &window);
        dialog.set_ticked(0, true);
        ui::run_modal(dialog);
    });
    settle(1500);

    // Ask Mirel without a usable model: the built-in answers.
    // The document is what the window reads its provider from.
    window.document().set_ai_settings("openai", json_object(window.document().data(), "providers"));
    // The dialog is driven from this function while it is open, so it must not be modal: the
    // catcher would photograph and close it.
    window._ask_mirel();
    // Fetched after _ask_mirel() has opened it. The pointer is kept through hide() and the second
    // _ask_mirel() below, so the window must go on using the same dialog object.
    ui::MirelDialog* mirel = window.mirel_dialog();
    settle(500);
    shoot("mirel-offline-empty");
    mirel->_send("How do I find grants?");
    settle(800);
    shoot("mirel-offline");

    // And with a model (a loopback one) that answers.
    testsupport::LoopbackServer model;
    testsupport::Reply reply;
    // The shape of a chat completion: a list with one choice, whose message content is the answer.
    // The text has paragraphs, a numbered list and quotes, to show how the dialog lays them out.
    reply.body = Json{{"choices",
                       {{{"index", 0},
                         {"finish_reason", "stop"},
                         {"message",
                          {{"role", "assistant"},
                           {"content",
                            "Start on the Search tab: type what you fund, such as \"food pantry\", pick your "
                            "state and press Search.\n\n1. Sort by Fit to see the closest matches first.\n2. Add "
                            "the ones worth pursuing to your Pipeline.\n3. Use Drafts to prepare a letter of "
                            "inquiry.\n\nYour pipeline has three deadlines in the next two weeks, so look at those "
                            "on the Dashboard first."}}}}}}}
                     .dump();
    // A short wait before the answer, so that the dialog goes through its thinking state as with a
    // real model.
    reply.delay = std::chrono::milliseconds(300);
    // The server matches exact paths. The host set below ends in /v1 and the request adds
    // /chat/completions, which together must give this path, or the reply is a 404.
    model.route("POST", "/v1/chat/completions", reply);
    // A copy with one entry changed and the whole object put back, so the other services keep
    // their loopback addresses.
    Json hosts = window.document().service_hosts();
    // The server's port is known only once it runs, so this address could not be part of
    // document().
    hosts["ollama_office"] = model.base_url() + "/v1";
    window.document().set_value("service_hosts", hosts);
    // The provider changes back after the address is in place; until here it is "openai", so no
    // question can go to the old ollama address.
    window.document().set_ai_settings("ollama", json_object(window.document().data(), "providers"));
    // Empties the conversation, so that the next picture shows just the new question and its
    // answer.
    mirel->_clear();
    mirel->hide();
    window._ask_mirel();
    mirel->_send("Where do I start?");
    QElapsedTimer waited;
    // Here the wait ends with the answer instead of after a fixed time. It looks every 100 ms, and
    // gives up after 10 seconds so that a missing answer cannot hang the run; the picture is then
    // taken as things stand.
    waited.start();
    while (mirel->thinking() && waited.elapsed() < 10000) settle(100);
    settle(500);
    shoot("mirel-answer");
    // The picture covers the whole screen, so the dialog would otherwise lie over the narrow
    // window.
    mirel->hide();

    // At the smallest size the tab bar scrolls: its arrows must be visible.
    window.resize(window.minimumSize());
    // Back to the first tab, so the tab bar is shown from its start.
    tabs->setCurrentIndex(0);
    settle(600);
    shoot("narrow");

    // The last picture is taken, so nothing needs catching while the window closes.
    catcher.stop();
    window.close();
    curl_global_cleanup();
    return 0;
}
