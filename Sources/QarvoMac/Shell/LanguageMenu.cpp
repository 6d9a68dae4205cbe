/*
 * Builds the language submenu and carries a choice through to storage and an optional restart. A
 * triggered item calls choose(), which first looks at the modal state, then stores the value,
 * moves the check mark and asks about restarting. updateChecks() reads the stored setting back, so
 * the marks follow the setting and not the click.
 */
#include "Shell/LanguageMenu.h"

#include "Settings/AppLanguage.h"
#include "Shell/ModalState.h"

#include <QActionGroup>
#include <QApplication>
#include <QMenu>

namespace qarvo {

LanguageMenu::LanguageMenu(AppSeams seams, std::function<void()> quit)
    : seams_(std::move(seams)), quit_(std::move(quit)) {}

bool LanguageMenu::enabledNow() {
    return ModalState::current() != ModalState::Kind::other;
}

QMenu* LanguageMenu::build(QWidget* parent) {
    auto* menu = new QMenu(QString::fromStdString(L("言語 (Language)", "Language (言語)")), parent);
    menu->setObjectName("language");
    auto* group = new QActionGroup(menu);
    const struct {
        const char* value;
        std::string title;
    } items[] = {{"auto", L("自動 (システムの言語に合わせる)", "Automatic (same as the system)")},
                 {"ja", "日本語"},
                 {"en", "English"}};
    for (const auto& item : items) {
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        action->setCheckable(true);
        action->setProperty("languageValue", QString(item.value));
        group->addAction(action);
        const std::string value = item.value;
        // The slot captures this, so the LanguageMenu has to outlive the menu it built.
        QObject::connect(action, &QAction::triggered, menu, [this, value] { choose(value); });
    }
    // The modal state can change between openings, so the items are enabled or disabled each time
    // the menu is about to show.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* action : menu->actions())
            action->setEnabled(enabledNow());
    });
    menu_ = menu;
    updateChecks();
    return menu;
}

void LanguageMenu::updateChecks() {
    // menu_ is null before build() and again once the menu is destroyed, yet choose() may be
    // called at such times.
    if (!menu_) return;
    const QString setting = QString::fromStdString(AppLanguage::setting());
    for (QAction* action : menu_->actions())
        action->setChecked(action->property("languageValue").toString() == setting);
}

void LanguageMenu::choose(const std::string& value) {
    switch (ModalState::current()) {
    case ModalState::Kind::other:
        return;
    case ModalState::Kind::hostList:
        // value is captured by copy, since the caller's string may be gone once the host list has
        // stopped. The second call checks the modal state afresh.
        ModalState::stopHostListThen(*seams_.clock, [this, value] { choose(value); });
        return;
    case ModalState::Kind::none:
        break;
    }
    if (value.empty() || value == AppLanguage::setting()) {
        // A click on the checked item must not leave it unchecked.
        updateChecks();
        return;
    }
    AppLanguage::setSetting(value);
    updateChecks();
    const int answer = seams_.alerts->show(
        {.style = Alerts::Style::information,
         .message = L("言語を変更しました", "Language changed"),
         .informativeText = L("Qarvo Mac を再起動すると、新しい言語で表示されます。今すぐ再起動しますか？",
                              "The new language is used after Qarvo Mac restarts. Restart now?"),
         .buttons = {L("再起動", "Restart"), L("あとで", "Later")},
         .parent = QApplication::activeWindow()});
    if (answer == 0) relaunch();
}

// The copy is started while this process still runs, which is why it is handed this process's ID.
void LanguageMenu::relaunch() {
    // A start failure is ignored: the new choice is stored and the next start uses it.
    seams_.opener->startDetached(QApplication::applicationFilePath().toStdString(), {},
                                 {{waitVariable, std::to_string(QApplication::applicationPid())}});
    quit_();
}

} // namespace qarvo
