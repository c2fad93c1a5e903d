/*
 * Builds the application's light and dark style sheets and works out colours that stay readable. A
 * single template is filled from one of two palettes the first time a theme is asked for, and the
 * finished sheet is kept for the rest of the run. Applying a theme sets the link colour in the
 * application palette and then the sheet, skipping either step when nothing would change. The same
 * palettes answer single colour lookups, so code that paints for itself can match the sheet. The
 * contrast functions at the end are independent of the themes and work on the colours they are
 * given.
 */
#include "ui/style_sheets.h"

#include <QApplication>
#include <QMap>
#include <QPalette>
#include <QPushButton>
#include <algorithm>
#include <cmath>

// The style sheets' images live in a resource compiled into this static
// library; it has to be registered explicitly or the linker drops it.
static void init_style_resources() { Q_INIT_RESOURCE(resources); }

namespace mireldev::ui {

namespace {

// One template for both themes, so their geometry can never drift apart;
// only the colours differ. ${name} marks a palette entry.
const char* const kTemplate = R"(
QWidget { font-size: 14px; color: ${text}; }
${label_rule}
QMainWindow, QDialog { background: ${window}; }
QToolTip { background: ${tip_bg}; color: ${tip_text}; border: ${tip_border}; padding: 6px 9px; border-radius: 6px; }
QFrame#headerBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 ${banner0}, stop:0.55 ${banner1}, stop:1 ${banner2}); }
QLabel#appLogo { background: transparent; }
QLabel#appTitle { color: white; font-size: 19px; font-weight: 800; background: transparent; }
QLabel#appSubtitle { color: ${subtitle}; font-size: 12px; background: transparent; }
QLabel#appBadge { color: white; font-size: 11px; font-weight: 700; background: rgba(255, 255, 255, ${badge_alpha}); border-radius: 9px; padding: 3px 10px; }
QPushButton#headerBtn { background: rgba(255, 255, 255, ${hdr_alpha}); color: white; border: 2px solid transparent; }
QPushButton#headerBtn:hover { background: rgba(255, 255, 255, ${hdr_hover_alpha}); }
QFrame#kpiCard { background: ${card_bg}; border: 1px solid ${card_border}; border-radius: 12px; }
QLabel#kpiNumber { font-size: 21px; font-weight: 800; background: transparent; }
QLabel#kpiCaption { color: ${kpi_caption}; font-size: 12px; font-weight: 700; background: transparent; }
QGroupBox { background: ${card_bg}; border: 1px solid ${card_border}; border-radius: 12px; margin-top: 14px; padding: 16px 14px 12px 14px; color: ${group_text}; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 14px; padding: 0 4px; color: ${group_title}; }
QGroupBox[foldable="true"]::indicator { width: 12px; height: 12px; }
QGroupBox[foldable="true"]::indicator:checked { image: url(:/mireldev/combo_arrow_${arrows}.png); }
QGroupBox[foldable="true"]::indicator:unchecked { image: url(:/mireldev/arrow_right_${arrows}.png); }
QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 ${btn0}, stop:1 ${btn1}); color: white; border: 2px solid transparent; border-radius: 8px; padding: 6px 14px; font-weight: 600; }
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 ${btn_hover0}, stop:1 ${btn_hover1}); }
QPushButton:pressed { background: ${btn_pressed}; }
QPushButton:disabled { background: ${btn_disabled_bg}; color: ${btn_disabled_text}; }
QPushButton:focus { border: 2px solid ${btn_focus}; }
QPushButton[tone="light"] { background: ${light_btn_bg}; color: ${light_btn_text}; border: 2px solid ${light_btn_border}; }
QPushButton[tone="light"]:hover { background: ${light_btn_hover}; }
QPushButton[tone="light"]:pressed { background: ${light_btn_border}; }
QPushButton[tone="light"]:disabled { background: ${btn_disabled_bg}; color: ${btn_disabled_text}; }
QPushButton[tone="light"]:focus { border: 2px solid ${btn_focus}; }
QLabel[note="warning"] { color: ${warn_text}; font-size: 12px; }
QLineEdit, QComboBox, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox { border: 1px solid ${input_border}; border-radius: 8px; padding: 6px 8px; background: ${input_bg}; color: ${input_text}; selection-background-color: #d22630; selection-color: white; }
QLineEdit:focus, QComboBox:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid #d22630; }
/* Multi-line boxes scroll by whole lines and do not count vertical padding: it would hide half of the last line. */
QTextEdit, QPlainTextEdit { padding: 0px 4px; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox::down-arrow { image: url(:/mireldev/combo_arrow_${arrows}.png); width: 10px; height: 10px; }
QSpinBox, QDoubleSpinBox { padding-right: 24px; }
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 22px; border: none; border-left: 1px solid ${input_border}; border-top-right-radius: 8px; background: transparent; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 22px; border: none; border-left: 1px solid ${input_border}; border-bottom-right-radius: 8px; background: transparent; }
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover { background: ${tab_hover}; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/mireldev/arrow_up_${arrows}.png); width: 9px; height: 9px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(:/mireldev/combo_arrow_${arrows}.png); width: 9px; height: 9px; }
${combo_popup}
QTableWidget, QTableView { background: ${table_bg}; color: ${table_text}; gridline-color: ${table_grid}; border: 1px solid ${table_border}; border-radius: 10px; }
QTableWidget::item, QTableView::item { padding: 5px 6px; }
QTableWidget::item:selected, QTableView::item:selected { background: ${sel_bg}; color: ${sel_text}; }
QHeaderView { background: ${table_bg}; }
QTableCornerButton::section { background: ${head_bg}; border: none; }
QHeaderView::section { background: ${head_bg}; color: ${head_text}; font-weight: bold; padding: 8px; border: none; border-bottom: 2px solid ${head_border}; }
QTabWidget::pane { border: 1px solid ${pane_border}; background: ${pane_bg}; border-radius: 10px; top: -1px; }
/* The weight goes on the bar, not on its tabs: a font on QTabBar::tab makes the style measure every title again in both fonts. */
QTabBar { font-weight: 600; }
QTabBar::base { border: none; }
QTabBar::tab { color: ${tab_text}; background: ${tab_bg}; padding: 9px 10px; margin-right: 3px; border-top-left-radius: 9px; border-top-right-radius: 9px; border: 2px solid transparent; }
QTabBar::tab:hover { background: ${tab_hover}; }
QTabBar::tab:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 ${tab_sel0}, stop:1 ${tab_sel1}); color: white; }
QTabBar::tab:focus { border: 2px solid ${tab_focus}; }
QTabBar::scroller { width: 56px; }
QTabBar QToolButton { background: ${tab_bg}; border: 1px solid ${pane_border}; border-radius: 6px; margin: 2px 1px; }
QTabBar QToolButton:hover { background: ${tab_hover}; }
QTabBar QToolButton::left-arrow { image: url(:/mireldev/arrow_left_${arrows}.png); width: 10px; height: 10px; }
QTabBar QToolButton::right-arrow { image: url(:/mireldev/arrow_right_${arrows}.png); width: 10px; height: 10px; }
QProgressBar { border: none; border-radius: 6px; background: ${groove}; max-height: 8px; text-align: center; }
QProgressBar::chunk { border-radius: 6px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 ${chunk0}, stop:1 ${chunk1}); }
QCheckBox { spacing: 6px; }
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QScrollBar:vertical { width: 11px; margin: 2px; background: transparent; }
QScrollBar:horizontal { height: 11px; margin: 2px; background: transparent; }
QScrollBar::handle:vertical, QScrollBar::handle:horizontal { background: ${scroll}; border-radius: 5px; min-height: 26px; min-width: 26px; }
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover { background: ${scroll_hover}; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QStatusBar { background: ${status_bg}; color: ${status_text}; border-top: 1px solid ${status_border}; }
QStatusBar::item { border: none; }
)";

// Copies the template piece by piece: the plain text before a marker, then the marker's value,
// until no marker is left. The braces of the style rules do no harm, because a name starts only at
// "${" and ends at the first "}" after it.
QString fill(const QMap<QString, QString>& palette) {
    // One pass over the template; a replace per entry read the whole sheet
    // again for each of its sixty-odd names, at every start.
    const QString text = QString::fromUtf8(kTemplate);
    // The view points into `text`, so `text` has to live, unchanged, until the last piece is
    // appended.
    const QStringView view(text);
    QString out;
    // Room for a quarter more than the template keeps the appends from reallocating again and
    // again; it is only a hint, and a longer result still fits.
    out.reserve(text.size() + text.size() / 4);
    qsizetype at = 0;
    for (qsizetype open = text.indexOf(u"${"); open >= 0; open = text.indexOf(u"${", at)) {
        const qsizetype close = text.indexOf(u'}', open + 2);
        // An unclosed marker ends the loop with `at` still before it, so the final append copies
        // it and the rest as written.
        if (close < 0) break;
        out += view.mid(at, open - at);
        // The name lies between the two marker characters and the brace. With "${text}" at 34,
        // `close` is 40, and four characters from 36 give "text".
        const auto it = palette.constFind(view.mid(open + 2, close - open - 2).toString());
        // An unknown name stays as written, where a test can see it.
        out += it != palette.constEnd() ? QStringView(*it) : view.mid(open, close + 1 - open);
        // The search goes on in the template behind the marker, never in the output, so a value
        // that itself contained "${" would not be expanded.
        at = close + 1;
    }
    // Adds what follows the last marker; a template without markers is copied whole here.
    out += view.mid(at);
    return out;
}

// Built on the first call and then shared by reference. Most values are colours, but the alpha
// entries are bare numbers that land inside rgba(), and `arrows` is part of an image name: "light"
// turns combo_arrow_${arrows}.png into combo_arrow_light.png. `link` has no marker in the
// template; apply_theme looks it up by name. A new marker in the template needs an entry in both
// palettes.
const QMap<QString, QString>& light_palette() {
    static const QMap<QString, QString> palette{
        {"text", "#222838"},
        {"label_rule", ""},
        {"window", "#eef1f6"},
        {"tip_bg", "#222838"},
        {"tip_text", "white"},
        {"tip_border", "none"},
        {"banner0", "#a81b23"},
        {"banner1", "#d22630"},
        {"banner2", "#e0453f"},
        {"subtitle", "#ffdfe1"},
        {"badge_alpha", "40"},
        {"hdr_alpha", "55"},
        {"hdr_hover_alpha", "95"},
        {"card_bg", "#ffffff"},
        {"card_border", "#e2e6ee"},
        {"group_text", "#2b3040"},
        {"group_title", "#d22630"},
        {"kpi_caption", "#5a6270"},
        {"btn0", "#e0453f"},
        {"btn1", "#d22630"},
        {"btn_hover0", "#e85a52"},
        {"btn_hover1", "#d8323c"},
        {"btn_pressed", "#a81b23"},
        {"btn_disabled_bg", "#dfe2e9"},
        {"btn_disabled_text", "#8a91a0"},
        {"btn_focus", "#222838"},
        {"input_border", "#d3d8e2"},
        {"input_bg", "#ffffff"},
        {"input_text", "#222838"},
        {"combo_popup", ""},
        {"arrows", "light"},
        {"light_btn_bg", "#ffffff"},
        {"light_btn_text", "#b0202a"},
        {"light_btn_border", "#f1c4c7"},
        {"light_btn_hover", "#fdf0f1"},
        {"warn_text", "#9a5b00"},
        {"table_bg", "#ffffff"},
        {"table_text", "#222838"},
        {"table_grid", "#eef0f4"},
        {"table_border", "#e2e6ee"},
        {"sel_bg", "#fce1e3"},
        {"sel_text", "#222838"},
        {"head_bg", "#f4f6fa"},
        {"head_text", "#565d6b"},
        {"head_border", "#e6e9f0"},
        {"pane_border", "#e2e6ee"},
        {"pane_bg", "#ffffff"},
        {"tab_text", "#5a6273"},
        {"tab_bg", "#e2e7f0"},
        {"tab_hover", "#d6dce7"},
        {"tab_sel0", "#e0453f"},
        {"tab_sel1", "#d22630"},
        {"tab_focus", "#222838"},
        {"groove", "#e2e7f0"},
        {"chunk0", "#e0453f"},
        {"chunk1", "#d22630"},
        {"scroll", "#c4cbd8"},
        {"scroll_hover", "#aab2c2"},
        {"status_bg", "#ffffff"},
        {"status_text", "#6b7385"},
        {"status_border", "#e2e6ee"},
        {"link", "#0066cc"},
    };
    return palette;
}

// Has to hold the same names as the light palette: one missing here would leave its raw marker in
// the dark sheet alone. `label_rule` and `combo_popup` carry whole style rules instead of single
// values, which is how this theme adds rules to the shared template.
const QMap<QString, QString>& dark_palette() {
    static const QMap<QString, QString> palette{
        {"text", "#e7eaf0"},
        {"label_rule", "QLabel { color: #e7eaf0; }"},
        {"window", "#14171c"},
        {"tip_bg", "#0b0d10"},
        {"tip_text", "#e7eaf0"},
        {"tip_border", "1px solid #333a44"},
        {"banner0", "#7e1319"},
        {"banner1", "#b31f27"},
        {"banner2", "#d22630"},
        {"subtitle", "#ffd2d5"},
        {"badge_alpha", "32"},
        {"hdr_alpha", "45"},
        {"hdr_hover_alpha", "85"},
        {"card_bg", "#21262d"},
        {"card_border", "#2c323b"},
        {"group_text", "#e7eaf0"},
        {"group_title", "#ff6b6b"},
        {"kpi_caption", "#9aa4b2"},
        {"btn0", "#e0453f"},
        {"btn1", "#c62430"},
        {"btn_hover0", "#e85a52"},
        {"btn_hover1", "#d2323c"},
        {"btn_pressed", "#9e1a22"},
        {"btn_disabled_bg", "#2c323b"},
        {"btn_disabled_text", "#8891a0"},
        {"btn_focus", "#ffffff"},
        {"input_border", "#333a44"},
        {"input_bg", "#12151a"},
        {"input_text", "#e7eaf0"},
        {"arrows", "dark"},
        {"light_btn_bg", "#2c323b"},
        {"light_btn_text", "#ffb3b3"},
        {"light_btn_border", "#4a525e"},
        {"light_btn_hover", "#363d47"},
        {"warn_text", "#f0a640"},
        {"combo_popup",
         "QComboBox QAbstractItemView { background: #21262d; color: #e7eaf0; "
         "selection-background-color: #d22630; selection-color: white; }"},
        {"table_bg", "#12151a"},
        {"table_text", "#e7eaf0"},
        {"table_grid", "#262c34"},
        {"table_border", "#2c323b"},
        {"sel_bg", "#4a1c20"},
        {"sel_text", "white"},
        {"head_bg", "#21262d"},
        {"head_text", "#9aa4b2"},
        {"head_border", "#2c323b"},
        {"pane_border", "#2c323b"},
        {"pane_bg", "#21262d"},
        {"tab_text", "#9aa4b2"},
        {"tab_bg", "#262c34"},
        {"tab_hover", "#2f3640"},
        {"tab_sel0", "#e0453f"},
        {"tab_sel1", "#c62430"},
        {"tab_focus", "#ffffff"},
        {"groove", "#262c34"},
        {"chunk0", "#e0453f"},
        {"chunk1", "#c62430"},
        {"scroll", "#3a424e"},
        {"scroll_hover", "#4a5460"},
        {"status_bg", "#21262d"},
        {"status_text", "#9aa4b2"},
        {"status_border", "#2c323b"},
        {"link", "#6cb6ff"},
    };
    return palette;
}

}  // namespace

// The comma operator registers the images before the sheet is filled, and the static makes both
// happen once, on the first call. The reference stays valid until the program ends. The
// registering helper sits outside the namespace because Q_INIT_RESOURCE must not be used inside
// one.
const QString& STYLESHEET() {
    static const QString sheet = (init_style_resources(), fill(light_palette()));
    return sheet;
}

// Registers the images itself as well, so either theme can be the first one asked for.
const QString& STYLESHEET_DARK() {
    static const QString sheet = (init_style_resources(), fill(dark_palette()));
    return sheet;
}

// Gives an invalid QColor for a name the palette lacks, and also for entries that are not colours,
// such as `arrows` or `badge_alpha`. Callers can test the result with isValid().
QColor theme_colour(bool dark, const QString& name) {
    return QColor(dark ? dark_palette().value(name) : light_palette().value(name));
}

void apply_theme(QApplication& app, bool dark) {
    // Style sheets cannot colour links in rich text; the palette does, for
    // every label and browser at once.
    const QColor link = theme_colour(dark, "link");
    // Setting an application palette notifies the widgets, so it is done only when the link colour
    // really differs, as between #0066cc in light and #6cb6ff in dark.
    if (app.palette().color(QPalette::Link) != link) {
        // Starts from a copy of the current palette so that the other roles keep their colours.
        QPalette palette = app.palette();
        palette.setColor(QPalette::Link, link);
        // Visited links get the same colour; otherwise they would keep one that was not chosen for
        // this theme's background.
        palette.setColor(QPalette::LinkVisited, link);
        app.setPalette(palette);
    }
    const QString& sheet = dark ? STYLESHEET_DARK() : STYLESHEET();
    // Re-applying the same sheet re-polishes every widget for nothing.
    if (app.styleSheet() != sheet) app.setStyleSheet(sheet);
}

// The property is what the [tone="light"] rules of the sheet match. Qt evaluates such selectors
// when it polishes a widget, so set it before the button is first shown; later, the button needs
// polishing again before its look changes.
void set_light_tone(QPushButton* button) { button->setProperty("tone", "light"); }

namespace {
// Turns one sRGB component, from 0 to 1, into linear light, since contrast is defined on light and
// not on stored values. Very dark values use the straight part of the curve, the rest the power
// part: 0.5 becomes about 0.214, while 0 and 1 stay as they are.
double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// The weights follow the eye's sensitivity, green the most and blue the least. They add up to 1,
// so black gives 0 and white 1. Alpha is ignored: a translucent colour counts as if it were
// opaque.
double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

// The WCAG ratio, from 1 for equal colours to 21 for black and white: (1 + 0.05) / (0 + 0.05).
// Taking the larger luminance as the numerator makes the order of the arguments irrelevant, and
// the 0.05 keeps black from causing a division by zero.
double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour that already reaches `minimum` comes back untouched. Otherwise the result is the first
// mix that does, or pure black or white when none can. On #808080 black reaches about 5.3 and
// white about 3.9, so the mix goes towards black, and a minimum of 7 ends at black without being
// met. The better of the two reaches at least about 4.58 on an opaque background, so a minimum of
// 4.5 can be met on any of them.
QColor readable_on(const QColor& text, const QColor& background, double minimum) {
    if (contrast_ratio(text, background) >= minimum) return text;
    // Keep the hue and move towards black or white, whichever the background
    // sets off better, just far enough.
    const QColor end = contrast_ratio(Qt::black, background) >= contrast_ratio(Qt::white, background)
                           ? QColor(Qt::black)
                           : QColor(Qt::white);
    QColor mixed = text;
    // Moves in steps of 5 percent, each mixed from the original text colour and not from the
    // previous step, so step 20 is exactly the end colour. White text on white with a minimum of
    // 4.5 has about 3.98 at step 10 and stops at step 11 with about 4.76.
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        // Alpha is not carried over, so a mixed colour is opaque even when `text` was translucent.
        mixed = QColor::fromRgbF(static_cast<float>(text.redF() + (end.redF() - text.redF()) * t),
                                 static_cast<float>(text.greenF() + (end.greenF() - text.greenF()) * t),
                                 static_cast<float>(text.blueF() + (end.blueF() - text.blueF()) * t));
        // Every step is tested because contrast need not rise steadily: light grey text on #808080
        // heads for black and first sinks towards the background's own brightness before it gains.
        if (contrast_ratio(mixed, background) >= minimum) break;
    }
    return mixed;
}

}  // namespace mireldev::ui
