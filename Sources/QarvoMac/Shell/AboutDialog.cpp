#include "Shell/AboutDialog.h"

#include "Dialogs/RCDialogView.h"
#include "Settings/AppLanguage.h"
#include "Shell/LinkButton.h"
#include "Shell/WebLinks.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace qarvo {

namespace {
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QLabel* addLabel(QWidget* view, const std::string& content, const QRectF& frame, bool bold) {
    auto* label = new QLabel(text(content), view);
    QFont font = RCDialogView::dialogFont();
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    RCDialogView::place(label, frame);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    label->show();
    return label;
}

// The template's labels, in order: every non-editable text except the address field.
std::vector<QLabel*> templateLabels(const RCDialogView& view) {
    const QWidget* address = view.control("ABOUT_URL");
    std::vector<QLabel*> labels;
    // Only direct children are looked at; a label nested in a container would not be collected.
    for (QObject* child : view.children())
        if (auto* label = qobject_cast<QLabel*>(child); label && label != address) labels.push_back(label);
    return labels;
}

// The first match in the given order wins; null means that no label passed the test.
QLabel* firstLabel(const std::vector<QLabel*>& labels, const std::function<bool(const QString&)>& test) {
    for (QLabel* label : labels)
        if (test(label->text())) return label;
    return nullptr;
}

// Finds each credit by a piece of its text, case included, and gives it a fixed frame. A template
// text that no longer contains its piece matches nothing, and its label stays where the template
// put it.
void moveCredits(const std::vector<QLabel*>& labels) {
    const auto containing = [&](const char* part) {
        return firstLabel(labels, [part](const QString& t) { return t.contains(part); });
    };
    // Frames are x, y, width and height, and follow each other without overlap: the "2011" block
    // ends at 241.8 + 62.4 = 304.2 and the "OLE" block starts at 308.1. A taller block means
    // shifting those below it.
    const std::pair<QLabel*, QRectF> moves[] = {
        {firstLabel(labels, [](const QString& t) { return t.startsWith("Qarvo Ver"); }),
         {13.3, 202.8, 579.5, 15.6}},
        {containing("1997"), {13.3, 222.3, 579.5, 15.6}},
        {containing("2011"), {13.3, 241.8, 579.5, 62.4}},
        {containing("OLE"), {13.3, 308.1, 579.5, 117}},
        {containing("freeware"), {13.3, 429, 579.5, 15.6}},
    };
    for (const auto& [label, frame] : moves) {
        if (!label) continue;
        label->setWordWrap(true);
        RCDialogView::place(label, frame);
    }
}

void addLinks(QWidget* view, const std::shared_ptr<Opener>& opener) {
    auto* container = new QWidget(view);
    RCDialogView::place(container, {13.3, 134.55, 579.5, 23.4});
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    // Together with the stretch after the button this keeps it centred, whatever the width of its
    // translated title.
    row->addStretch();
    // The manual installed with the program is the one page it has.
    row->addWidget(
        new LinkButton(text(L("マニュアル", "Manual")), WebLinks::documentationURL(), opener, container));
    row->addStretch();
    container->show();
}
} // namespace

std::string AboutDialog::version() {
    const std::string version = QCoreApplication::applicationVersion().toStdString();
    return version.empty() ? "0.1" : version;
}

std::unique_ptr<RCDialogController> AboutDialog::make(std::shared_ptr<Opener> opener,
                                                      const RCResource& script) {
    auto controller =
        std::make_unique<RCDialogController>("about_dlg", L("Qarvo Mac について", "About Qarvo Mac"), script);
    RCDialogView* view = controller->view();
    // Taken before anything is added: the new labels are QLabel children of the same view, and
    // moveCredits() would search them too.
    const std::vector<QLabel*> labels = templateLabels(*view);
    addLabel(view, "Qarvo Mac Ver " + version(), {76, 17.55, 492.1, 19.5}, true);
    addLabel(view, "Copyright (C) 2025 the Qarvo Mac project.", {13.3, 42.9, 579.5, 15.6}, false)
        ->setForegroundRole(QPalette::Text);
    QLabel* description = addLabel(
        view,
        L("Qarvo Mac は Windows 版 Qarvo 5.8 をもとに書き直した別のプロジェクトで、Windows 版の作者の許可を"
          "得て開発しています。この版についての質問やご意見は、Windows "
          "版のプロジェクトではなく、この版のプロジェクトへお寄せください。",
          "Qarvo Mac is a separate project derived from Qarvo 5.8 for Windows and rewritten for this "
          "system, developed with the permission of the Windows edition's author. Please send questions and "
          "feedback about this edition to its own project, not to the Windows edition's project."),
        {13.3, 66.3, 579.5, 66.3}, false);
    // A palette role instead of a fixed colour, so the dimmed text follows the active palette.
    description->setForegroundRole(QPalette::PlaceholderText);
    // The control stays in the view, only hidden; templateLabels() has already kept it out of the
    // credits.
    if (QWidget* address = view->control("ABOUT_URL")) address->hide();
    addLinks(view, opener);
    auto* separator = new QFrame(view);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    // Lies between the link row, which ends at 134.55 + 23.4 = 157.95, and the credits heading at
    // 179.4.
    RCDialogView::place(separator, {13.3, 169.65, 579.5, 1.95});
    separator->show();
    addLabel(view, L("本家 Qarvo (Windows 版) のクレジット", "Credits of the original Qarvo (Windows)"),
             {13.3, 179.4, 579.5, 17.55}, true);
    moveCredits(labels);
    return controller;
}

} // namespace qarvo
