/*
 * Turns a dialog template into Qt widgets and gives access to them by control id. The constructor
 * scales the template's size and buildControls walks its controls in order: makeView picks a
 * widget for each, and the widget is filed in controls_, where the text, check and enable methods
 * look it up. Radio buttons collect in currentGroup_ until the next group starts, then move to
 * radioGroups_, which selectRadio uses to keep one choice per group. The user's actions leave
 * through buttonPressed and changed, which carry the widget's object name as the id.
 */
#include "Dialogs/RCDialogView.h"

#include "Dialogs/DialogButton.h"
#include "Dialogs/DialogLabel.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCResourceError.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace qarvo {

namespace {

// A template number scaled to points; numbers the script spells as infinity, not-a-number or
// something absurdly large are kept inside the screen's reach.
double toPoints(double units, double scale) {
    // Infinity and not-a-number become 0 because rounding them to an int later has no defined
    // result.
    if (!std::isfinite(units)) return 0;
    // The limit applies before the scale: 1e9 units count as 100000.
    return std::clamp(units, -100000.0, 100000.0) * scale;
}

std::string lowered(std::string text) {
    // The parameter is an unsigned char because tolower is undefined for the negative values that
    // bytes beyond ASCII can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Only the generic CONTROL statement is judged by its class name, in whatever case it is written.
bool isButtonClass(const RCResource::Control& control) {
    return control.kind == "CONTROL" && lowered(control.className) == "button";
}

// A template can spell a check box in two ways, by its own keyword or as a generic button with the
// auto style; isRadio does the same for radio buttons.
bool isCheckbox(const RCResource::Control& control) {
    return control.kind == "AUTOCHECKBOX" || (isButtonClass(control) && control.hasStyle("BS_AUTOCHECKBOX"));
}

bool isRadio(const RCResource::Control& control) {
    return control.kind == "AUTORADIOBUTTON" ||
           (isButtonClass(control) && control.hasStyle("BS_AUTORADIOBUTTON"));
}

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// Frames and group boxes draw no value; the Mac calls them views, not controls.
bool isPlainView(const QWidget* widget) {
    // The frame test compares the exact class: labels, text views and lists derive from QFrame
    // too, and a cast would take them for plain frames.
    return qobject_cast<const QGroupBox*>(widget) || qobject_cast<const QProgressBar*>(widget) ||
           widget->metaObject() == &QFrame::staticMetaObject;
}

} // namespace

RCDialogView::RCDialogView(const std::string& templateName, const RCResource& script, QWidget* parent)
    : QWidget(parent) {
    const auto found = script.dialogs.find(templateName);
    if (found == script.dialogs.end()) throw RCResourceError::missingTemplate(templateName);
    // Must be set before buildControls, which reads the controls from it, as does
    // hasDefaultPushButton.
    dialog_ = found->second;
    // size_ keeps the unrounded size, so that later growth starts from the exact height; only the
    // widget's own size is rounded.
    size_ = QSizeF(toPoints(dialog_.width, horizontalScale), toPoints(dialog_.height, verticalScale));
    setFixedSize(qRound(size_.width()), qRound(size_.height()));
    // Set before the controls are made, because they inherit it and makeToggle and makePushButton
    // measure their captions.
    setFont(dialogFont());
    buildControls();
}

QFont RCDialogView::dialogFont(double points) {
    QFont font = QApplication::font();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // At 96 dpi, 12 points become a 9-point font, which Qt draws 12 pixels high. Without a screen
    // 96 is assumed.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Dialog layouts are in points of 1/72 inch on a 72-dpi grid: a 12-point font is 12 pixels.
    font.setPointSizeF(points * 72.0 / dpi);
    return font;
}

// Rounds the edges, not the width, so that controls sharing an edge still meet. From 10.4 with a
// width of 5.3 the widget spans 10 to 16, and a neighbour starting at 15.7 begins at 16. Negative
// sizes become 0.
void RCDialogView::place(QWidget* widget, const QRectF& points) {
    const int left = qRound(points.left()), top = qRound(points.top());
    const int right = qRound(points.left() + points.width()), bottom = qRound(points.top() + points.height());
    widget->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void RCDialogView::buildControls() {
    for (const RCResource::Control& control : dialog_.controls) {
        // A control left out here gets no widget and no id, and does not end the current radio
        // group either.
        if (control.hasNotStyle("WS_VISIBLE")) continue;
        const QRectF rect(toPoints(control.x, horizontalScale), toPoints(control.y, verticalScale),
                          toPoints(control.w, horizontalScale), toPoints(control.h, verticalScale));
        // Runs before makeView, which adds a radio button to the current group. With radios A
        // (WS_GROUP), B and C (WS_GROUP), A finds nothing to store, B joins A, and C first stores
        // the pair and then starts its own group.
        if ((control.hasStyle("WS_GROUP") || control.kind == "GROUPBOX") && !currentGroup_.empty()) {
            radioGroups_.push_back(currentGroup_);
            currentGroup_.clear();
        }
        bool behind = false, registered = false;
        QWidget* view = makeView(control, rect, behind, registered);
        if (!view) continue;
        // Frames and group boxes go to the bottom so that they don't cover the controls inside
        // them; the others stack in template order.
        if (behind)
            view->lower();
        else
            view->raise();
        // Makers that file their widget themselves set registered. For the rest "-1" is no usable
        // id, so such a control cannot be looked up.
        if (!registered && control.id != "-1") registerControl(control.id, view);
    }
    // The last group has no successor to close it.
    if (!currentGroup_.empty()) radioGroups_.push_back(currentGroup_);
    currentGroup_.clear();
    clampToRightEdge();
}

void RCDialogView::registerControl(const std::string& id, QWidget* view) {
    if (controls_.contains(id)) return; // the first control of an id keeps it
    controls_[id] = view;
    // The name is set together with the entry because changed reports the object name.
    view->setObjectName(qtext(id));
}

// Returns null for a control that gets no widget, which buildControls then skips. Sets behind for
// widgets that belong under the others, and registered when the maker has already put the widget
// in controls_.
QWidget* RCDialogView::makeView(const RCResource::Control& control, const QRectF& rect, bool& behind,
                                bool& registered) {
    const std::string& kind = control.kind;
    const std::string className = lowered(control.className);
    if (kind == "LTEXT" || kind == "CTEXT" || kind == "RTEXT") return makeLabel(control, rect);
    if (kind == "EDITTEXT") {
        registered = control.hasStyle("ES_MULTILINE");
        return makeEdit(control, rect);
    }
    if (kind == "PUSHBUTTON" || kind == "DEFPUSHBUTTON") return makePushButton(control, rect);
    if (kind == "GROUPBOX") {
        auto* box = new QGroupBox(qtext(RCResource::menuTitle(control.text)), this);
        // The box is drawn slightly larger than its template rectangle: (20, 20) sized 100 by 50
        // becomes (17, 18) sized 106 by 54.
        place(box, rect.adjusted(-3, -2, 3, 2));
        behind = true;
        return box;
    }
    if (kind == "COMBOBOX") return makeComboBox(control, rect);
    if (kind == "ICON") {
        // The icon is always 32 by 32; only its position comes from the template.
        auto* icon = new QLabel(this);
        icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
        place(icon, QRectF(rect.x(), rect.y(), 32, 32));
        return icon;
    }
    if (kind == "LISTBOX") {
        registered = true;
        return makeOutline(control, rect);
    }
    if (kind == "SCROLLBAR") return nullptr;
    // Both tests come before the check for CONTROL, as they accept the keyword and the generic
    // form alike.
    if (isCheckbox(control)) return makeToggle(control, rect, false);
    if (isRadio(control)) return makeToggle(control, rect, true);
    if (kind != "CONTROL") return nullptr;
    if (className == "systreeview32" || className == "syslistview32") {
        registered = true;
        return makeOutline(control, rect);
    }
    if (className == "msctls_progress32") {
        auto* progress = new QProgressBar(this);
        // The range makes the bar's value a percentage.
        progress->setRange(0, 100);
        progress->setTextVisible(false);
        place(progress, rect);
        return progress;
    }
    if (className == "msctls_updown32") {
        auto* stepper = new QSpinBox(this);
        place(stepper, QRectF(rect.x(), rect.y(), 15, rect.height()));
        return stepper;
    }
    if (className == "static") {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(1);
        QPalette palette = frame->palette();
        // A plain box frame is drawn in the WindowText colour, so changing that role for this
        // widget softens the line.
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
        frame->setPalette(palette);
        place(frame, rect);
        behind = true;
        return frame;
    }
    return nullptr;
}

QWidget* RCDialogView::makeLabel(const RCResource::Control& control, const QRectF& rect) {
    // With SS_NOPREFIX the text is shown exactly as written; other labels go through menuTitle
    // like the button captions.
    const std::string& shown =
        control.hasStyle("SS_NOPREFIX") ? control.text : RCResource::menuTitle(control.text);
    auto* label = new DialogLabel(qtext(shown), this);
    // Keeps Qt from reading text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(2, 0, 2, 0);
    const Qt::Alignment horizontal = control.kind == "CTEXT"   ? Qt::AlignHCenter
                                     : control.kind == "RTEXT" ? Qt::AlignRight
                                                               : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    // Only a rectangle taller than 18 points has room for a second line.
    label->setWordWrap(rect.height() > 18);
    // Widening by 2 on each side makes up for the margins set above: at x 10 the label starts at 8
    // and its text at 10.
    place(label, QRectF(rect.x() - 2, rect.y(), rect.width() + 4, std::max(16.0, rect.height())));
    return label;
}

QWidget* RCDialogView::makeEdit(const RCResource::Control& control, const QRectF& rect) {
    if (control.hasStyle("ES_MULTILINE")) {
        auto* textView = new QPlainTextEdit(this);
        textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        place(textView, rect);
        // Stored directly, so unlike registerControl this replaces an earlier control with the
        // same id.
        controls_[control.id] = textView;
        textView->setObjectName(qtext(control.id));
        return textView;
    }
    auto* field = new QLineEdit(this);
    if (control.hasStyle("ES_PASSWORD")) field->setEchoMode(QLineEdit::Password);
    if (control.hasStyle("ES_READONLY")) field->setReadOnly(true);
    // Without a border the field loses its background as well and looks like plain text on the
    // dialog.
    if (control.hasNotStyle("WS_BORDER")) {
        field->setFrame(false);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        field->setPalette(palette);
    }
    if (control.hasStyle("ES_CENTER")) field->setAlignment(Qt::AlignCenter);
    // The field is always 22 high and centred on the template's rectangle: y 50 and height 18 give
    // 48 to 70, both centred on 59.
    place(field, QRectF(rect.x(), rect.y() + (rect.height() - 22) / 2, rect.width(), 22));
    return field;
}

QWidget* RCDialogView::makePushButton(const RCResource::Control& control, const QRectF& rect) {
    auto* button = new DialogButton(qtext(RCResource::menuTitle(control.text)), this);
    // A push button always reports its own id, even a repeated one or "-1".
    button->setObjectName(qtext(control.id));
    // 5 wider on each side than the template and always 30 high, about the same centre line.
    const QRectF frame(rect.x() - 5, rect.center().y() - 15, rect.width() + 10, 30);
    place(button, frame);
    // Shrinks the font in half-point steps until the caption fits, with 2 points of tolerance. The
    // smallest size tried is 10, which stays even if the caption is still too wide.
    for (double size = 12; size > 10 && button->fittingWidth() > frame.width() + 2;) {
        size -= 0.5;
        button->setFont(dialogFont(size));
    }
    const bool returnKey =
        control.kind == "DEFPUSHBUTTON" || (control.id == "IDOK" && !hasDefaultPushButton());
    // Escape is decided first, so a cancel button that is also the template's default gets Escape
    // and not Return.
    if (control.id == "IDCANCEL" || control.id == "IDNO")
        DialogWindow::setKeyEquivalent(button, DialogWindow::KeyEquivalent::escapeKey);
    else if (returnKey)
        DialogWindow::setKeyEquivalent(button, DialogWindow::KeyEquivalent::returnKey);
    connect(button, &QPushButton::clicked, this,
            [this, button] { emit buttonPressed(button->objectName().toStdString()); });
    return button;
}

// Looks at the template and not at the widgets, because the default button may come after IDOK and
// not exist yet when IDOK is made.
bool RCDialogView::hasDefaultPushButton() const {
    return std::any_of(dialog_.controls.begin(), dialog_.controls.end(),
                       [](const RCResource::Control& control) { return control.kind == "DEFPUSHBUTTON"; });
}

QWidget* RCDialogView::makeToggle(const RCResource::Control& control, const QRectF& rect, bool radio) {
    const QString title = qtext(RCResource::menuTitle(control.text));
    QAbstractButton* button = nullptr;
    if (radio) {
        auto* radioButton = new QRadioButton(title, this);
        // Groups follow the template, not the widget tree, so Qt's own exclusivity stays off.
        radioButton->setAutoExclusive(false);
        // The press goes to selectRadio because a click on a radio button without Qt's exclusivity
        // can also switch it off.
        connect(radioButton, &QRadioButton::clicked, this, [this, radioButton] { selectRadio(radioButton); });
        currentGroup_.push_back(radioButton);
        button = radioButton;
    } else {
        auto* checkbox = new QCheckBox(title, this);
        // The name is read at the click: registerControl sets it only after this method has
        // returned.
        connect(checkbox, &QCheckBox::clicked, this,
                [this, checkbox] { emit changed(checkbox->objectName().toStdString()); });
        button = checkbox;
    }
    // Leaves at least 40 more than the template's width, or whatever the caption needs;
    // clampToRightEdge later trims what sticks out of the dialog.
    const double width = std::max(rect.width() + 40, static_cast<double>(button->sizeHint().width()));
    place(button, QRectF(rect.x(), rect.center().y() - 9, width, 18));
    return button;
}

QWidget* RCDialogView::makeComboBox(const RCResource::Control& control, const QRectF& rect) {
    auto* combo = new QComboBox(this);
    // The template's height is that of the opened list; the closed box centres in its first band.
    const double y = rect.y() + (std::min(rect.height(), 27.3) - 24) / 2;
    // Only a fixed list reports changed, and only for the user's choice: activated is not sent
    // when the program sets the index. An editable box reports nothing here.
    if (control.hasStyle("CBS_DROPDOWNLIST")) {
        connect(combo, &QComboBox::activated, this,
                [this, combo] { emit changed(combo->objectName().toStdString()); });
        place(combo, QRectF(rect.x() - 2, y, rect.width() + 4, 24));
    } else {
        combo->setEditable(true);
        place(combo, QRectF(rect.x(), y, rect.width(), 24));
    }
    return combo;
}

QWidget* RCDialogView::makeOutline(const RCResource::Control& control, const QRectF& rect) {
    auto* outline = new QTreeView(this);
    // setModel does not take ownership, so the outline is made the model's parent. It starts with
    // one column and no rows.
    outline->setModel(new QStandardItemModel(0, 1, outline));
    outline->setHeaderHidden(true);
    // Without this the only column would stretch to the view and ignore the width set next.
    outline->header()->setStretchLastSection(false);
    outline->setColumnWidth(0, qRound(rect.width() - 4));
    outline->setIndentation(16);
    outline->setRootIsDecorated(false);
    outline->setUniformRowHeights(true);
    outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    outline->setSelectionMode(QAbstractItemView::SingleSelection);
    outline->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    place(outline, rect);
    // The list itself is what callers fill, so it takes the id at once, "-1" included.
    controls_[control.id] = outline;
    outline->setObjectName(qtext(control.id));
    return outline;
}

// Trims check boxes and radio buttons that makeToggle made too wide. In a view 300 wide the limit
// is 296, so one at x 250 with a width of 80 is cut to 46. Push buttons are also QAbstractButtons
// and keep their size.
void RCDialogView::clampToRightEdge() {
    const double limit = size_.width() - 4;
    for (QObject* child : children()) {
        auto* toggle = qobject_cast<QAbstractButton*>(child);
        if (!toggle || qobject_cast<QPushButton*>(toggle)) continue;
        const QRect frame = toggle->geometry();
        if (frame.x() + frame.width() > limit)
            toggle->resize(std::max(0, qRound(limit) - frame.x()), frame.height());
    }
}

// Returns the old height, where the caller can place what it adds. The surrounding window is not
// resized; that is left to the caller.
double RCDialogView::growHeight(double points) {
    const double former = size_.height();
    size_.setHeight(former + points);
    setFixedSize(qRound(size_.width()), qRound(size_.height()));
    return former;
}

// ---- access by id

QWidget* RCDialogView::control(const std::string& id) const {
    // An unknown id gives null. The accessors below rely on that: a cast of null is null, so
    // reading yields an empty or false value and writing does nothing.
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

std::string RCDialogView::text(const std::string& id) const {
    QWidget* view = control(id);
    if (auto* field = qobject_cast<QLineEdit*>(view)) return field->text().toStdString();
    if (auto* combo = qobject_cast<QComboBox*>(view))
        return combo->isEditable() || combo->currentIndex() >= 0 ? combo->currentText().toStdString() : "";
    if (auto* textView = qobject_cast<QPlainTextEdit*>(view)) return textView->toPlainText().toStdString();
    if (auto* label = qobject_cast<QLabel*>(view)) return label->text().toStdString();
    return "";
}

void RCDialogView::setText(const std::string& id, const std::string& text) {
    QWidget* view = control(id);
    // A combo box that is not editable matches no branch, so its choice stays as it is.
    if (auto* field = qobject_cast<QLineEdit*>(view))
        field->setText(qtext(text));
    else if (auto* combo = qobject_cast<QComboBox*>(view); combo && combo->isEditable())
        combo->setEditText(qtext(text));
    else if (auto* textView = qobject_cast<QPlainTextEdit*>(view))
        textView->setPlainText(qtext(text));
    else if (auto* label = qobject_cast<QLabel*>(view))
        label->setText(qtext(text));
}

void RCDialogView::setCheck(const std::string& id, bool on) {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    if (!button) return;
    const bool grouped = std::any_of(radioGroups_.begin(), radioGroups_.end(), [&](const auto& group) {
        return std::find(group.begin(), group.end(), button) != group.end();
    });
    // Switching on a grouped radio button clears the others and emits changed, even though the
    // program did it. Any other case sets just this button and emits nothing from here.
    if (on && grouped)
        selectRadio(button);
    else
        button->setChecked(on);
}

bool RCDialogView::isChecked(const std::string& id) const {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    return button && button->isChecked();
}

void RCDialogView::setEnabled(const std::string& id, bool enabled) {
    QWidget* view = control(id);
    if (!view) return;
    // A multi-line text becomes read-only instead of disabled, so it can still be scrolled and
    // selected. Group boxes, progress bars and frames are left alone.
    if (auto* textView = qobject_cast<QPlainTextEdit*>(view))
        textView->setReadOnly(!enabled);
    else if (!isPlainView(view))
        view->setEnabled(enabled);
}

bool RCDialogView::isEnabled(const std::string& id) const {
    QWidget* view = control(id);
    // Multi-line texts and plain views report false whatever their state.
    if (!view || qobject_cast<QPlainTextEdit*>(view) || isPlainView(view)) return false;
    // Asks relative to this view, so a disabled window around it does not make its controls count
    // as disabled.
    return view->isEnabledTo(this);
}

// A button that belongs to no stored group is simply checked.
void RCDialogView::selectRadio(QAbstractButton* button) {
    for (const auto& group : radioGroups_) {
        if (std::find(group.begin(), group.end(), button) == group.end()) continue;
        for (QAbstractButton* member : group)
            if (member != button) member->setChecked(false);
    }
    // Needed even after a click, which may just have unchecked the button. The signal comes last,
    // so its receivers see the group in its final state; the buttons switched off send none.
    button->setChecked(true);
    emit changed(button->objectName().toStdString());
}

} // namespace qarvo
