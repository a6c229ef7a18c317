/*
 * Builds the small window that explains why this start cannot use the data folder. It settles the
 * language from that folder's preferences, registers the QML types, then loads the window with its
 * texts as initial properties.
 */
#include "second_copy_window.h"

#include "look/i18n.h"
#include "prefs/system_language.h"
#include "prefs/ui_prefs.h"
#include "types/qml_types.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QVariantMap>

using namespace Qt::StringLiterals;

// Defined here, where QQmlApplicationEngine is a complete type, because unique_ptr needs that to
// delete it.
SecondCopyWindow::Shown::Shown() = default;
SecondCopyWindow::Shown::Shown(Shown &&) noexcept = default;
SecondCopyWindow::Shown::~Shown() = default;

SecondCopyWindow::Shown SecondCopyWindow::show(const DataFolderLock::RunLock &refusal)
{
    // Reading is safe while the other copy runs: its saves replace whole files.
    UiPrefs prefs{DataFolder(refusal.folder)};
    prefs.load();
    SystemLanguage::apply_if_unchosen(prefs);
    // Must come before the I18n::t() calls below, which translate into the language in force at
    // that moment.
    I18n::set_lang(prefs.lang());
    register_qml_types();
    Shown shown;
    shown.engine = std::make_unique<QQmlApplicationEngine>();
    shown.engine->addImportPath(u"qrc:/"_s);
    const QString reason = refusal.busy
        ? I18n::t(u"另一个 Nimbrel 正在使用这个数据文件夹。请先关闭它，或者用 --data-dir 给这一个指定别的文件夹。"_s)
        : refusal.cause;
    shown.engine->setInitialProperties({
        {u"heading"_s, I18n::t(refusal.busy ? u"Nimbrel 已经在运行"_s : u"无法锁定数据文件夹"_s)},
        {u"reason"_s, reason},
        {u"folder_label"_s, I18n::t(u"数据文件夹"_s)},
        {u"folder"_s, refusal.folder},
        {u"ok_text"_s, I18n::t(u"知道了"_s)},
    });
    shown.engine->load(QUrl(u"qrc:/Nimbrel/App/SecondCopyWindow.qml"_s));
    // A failed load leaves no root objects, so window stays null. Otherwise the engine owns the
    // window, and the returned Shown must outlive its use.
    if (!shown.engine->rootObjects().isEmpty())
        shown.window = qobject_cast<QQuickWindow *>(shown.engine->rootObjects().constFirst());
    return shown;
}
