#include "proj_list.h"

#include "look/i18n.h"
#include "format/log_text.h"
#include "prefs/global_data.h"
#include "screens/placeholder_panel.h"
#include "screens/project.h"

#include <QVariant>

using namespace Qt::StringLiterals;

ProjList::ProjList(QObject *parent) : ScreenLayer(u"ProjList"_s, parent), _current_tab(u"mine"_s)
{
    // The background choice must be known before the screen is drawn.
    GlobalData::load_ui_prefs();
    refresh_bg();
    refresh_account_line();
    hide();
}

ProjList::~ProjList() = default;

void ProjList::set_is_open_proj(bool open)
{
    if (_is_open_proj == open)
        return;
    _is_open_proj = open;
    emit is_open_proj_changed();
    if (open) {
        hide();
    } else {
        emit to_proj_list();
        enter_proj_list();
    }
}

void ProjList::_on_game_start()
{
    _scan();
}

void ProjList::_scan()
{
    hide();
    const QString signature = LevelLibrary::project_signature();
    if (signature == _scan_signature && !_proj_list.isEmpty()) {
        _refresh_tabs(u"mine"_s);
        refresh_grid();
        return;
    }
    _scan_signature = signature;
    _discard_cards();
    _refresh_tabs(u"mine"_s);

    const std::optional<QStringList> packages = _library.package_paths();
    if (!packages) {
        refresh_grid();
        return;
    }
    // One grid refresh at the end, not one per card: the view rebuilds its
    // delegates on every refresh.
    _scanning = true;
    for (const QString &zip : *packages) {
        if (Project *p = path_to_project(zip)) {
            p->update_level_name();
            add_project(p);
        } else {
            qCCritical(lc_level).noquote() << u"扫描添加项目失败: "_s + LogText::escaped(zip);
        }
    }
    _scanning = false;
    refresh_grid();
}

void ProjList::_discard_cards()
{
    const QList<Project *> cards = _proj_list;
    _proj_list.clear();
    _visible_cards.clear();
    emit grid_changed();
    for (Project *p : cards)
        p->deleteLater();
}

Project *ProjList::path_to_project(const QString &zip_path)
{
    std::optional<LevelData> level = _library.read_level(zip_path);
    if (!level)
        return nullptr;
    const QString name = level->settings.name;
    auto *p = new Project(std::move(*level), this);
    p->set_level_name(name);
    p->update_file();
    return p;
}

void ProjList::add_project(Project *project)
{
    if (!project)
        return;
    project->setParent(this);
    _proj_list.append(project);
    connect(project, &Project::enter_editor, this, &ProjList::_on_enter_editor);
    connect(project, &Project::enter_play, this, &ProjList::_on_enter_play);
    connect(project, &Project::remove, this, &ProjList::_on_remove);
    connect(project, &Project::set_name, this, &ProjList::_on_set_name);
    project->hide_menu();
    project->set_origin(LevelPackage::read_origin(project->path()));
    _show_card(project);
    refresh_grid();
    qCInfo(lc_level).noquote() << u"Created a project: "_s + LogText::escaped(project->level_name());
}

void ProjList::_show_card(Project *project)
{
    project->update_level_name();
    project->update_meta();
}

void ProjList::enter_proj_list()
{
    show();
    refresh_bg();
    if (_proj_list.isEmpty()) {
        _scan();
        show();
        refresh_grid();
    }
    for (Project *p : std::as_const(_proj_list)) {
        if (p->level().map.is_empty()) {
            LevelData again = p->level();
            again.reload_from_package();
            p->set_level_map(again.map);
            p->set_settings(again.settings);
        }
        p->set_origin(LevelPackage::read_origin(p->path()));
        p->hide_menu();
        _show_card(p);
    }
    refresh_grid();
}

void ProjList::refresh_grid()
{
    if (_scanning)
        return;
    QList<QObject *> cards;
    const bool down = _current_tab == u"down"_s;
    for (Project *p : std::as_const(_proj_list)) {
        if ((p->origin() == LevelData::ORIGIN_DOWN) == down)
            cards.append(p);
    }
    _visible_cards = cards;
    emit grid_changed();
}

void ProjList::_refresh_tabs(const QString &tab)
{
    _current_tab = tab;
    emit grid_changed();
}

void ProjList::select_tab(const QString &tab)
{
    if (tab != u"mine"_s && tab != u"down"_s)
        return;
    _refresh_tabs(tab);
    refresh_grid();
}

void ProjList::refresh_bg()
{
    const QString source = GlobalData::bg_texture().isNull() ? QString() : u"qrc"_s + GlobalData::bg_path();
    if (source.isEmpty() || source == _bg_source)
        return;
    _bg_source = source;
    emit bg_source_changed();
}

void ProjList::refresh_account_line()
{
    GlobalData::load_account();
    const QString line = GlobalData::has_account() ? I18n::t(u"账号："_s) + GlobalData::account_name
                                                   : I18n::t(u"未登录"_s);
    if (line == _account_line)
        return;
    _account_line = line;
    emit account_line_changed();
}

void ProjList::refresh_lang()
{
    refresh_account_line();
    for (Project *p : std::as_const(_proj_list))
        _show_card(p);
    if (_name_dialog_open) {
        _name_dialog_title = I18n::t(_name_dialog_project ? u"修改名称"_s : u"新建关卡"_s);
        emit name_dialog_changed();
    }
}

void ProjList::open_online_panel()
{
    if (_online_panel) {
        QMetaObject::invokeMethod(_online_panel, "show");
        return;
    }
    auto *panel = new PlaceholderPanel(u"OnlinePanel"_s, u"在线关卡库"_s, this);
    _online_panel = panel;
    connect(panel, &PlaceholderPanel::closed, this, &ProjList::_on_online_panel_closed);
    emit online_panel_changed();
}

void ProjList::_on_online_panel_closed()
{
    if (_online_panel) {
        _online_panel->deleteLater();
        _online_panel = nullptr;
        emit online_panel_changed();
    }
    refresh_account_line();
    refresh_grid();
}

void ProjList::_on_enter_editor(Project *project)
{
    set_is_open_proj(true);
    qCInfo(lc_level).noquote() << u"Open Project(editor): "_s + LogText::escaped(project->level_name());
    emit open_editor(project);
}

void ProjList::_on_enter_play(Project *project)
{
    if (project->level().map.is_empty())
        return;
    set_is_open_proj(true);
    qCInfo(lc_level).noquote() << u"Open Project(play): "_s + LogText::escaped(project->level_name());
    emit open_play(project);
}

void ProjList::_on_remove(Project *project)
{
    if (!_proj_list.removeOne(project))
        return;
    GlobalData::delete_folder_recursive(project->path());
    if (_name_dialog_project == project)
        _close_name_dialog();
    refresh_grid();
    project->deleteLater();
    emit _has_project_remove();
}

void ProjList::_on_set_name(Project *project)
{
    _open_name_dialog(project);
}

// Name dialog --------------------------------------------------------------

void ProjList::_set_hint(const QString &hint)
{
    _name_hint = hint;
    emit name_dialog_changed();
}

void ProjList::_open_name_dialog(QObject *project)
{
    _name_dialog_project = qobject_cast<Project *>(project);
    _name_hint.clear();
    _name_dialog_open = true;
    if (_name_dialog_project) {
        _name_dialog_title = I18n::t(u"修改名称"_s);
        _name_dialog_initial = _name_dialog_project->level_name();
    } else {
        _name_dialog_title = I18n::t(u"新建关卡"_s);
        _name_dialog_initial.clear();
    }
    emit name_dialog_changed();
    ++_name_dialog_serial;
    emit name_dialog_serial_changed();
}

void ProjList::_close_name_dialog()
{
    _name_dialog_open = false;
    _name_dialog_project = nullptr;
    _name_hint.clear();
    emit name_dialog_changed();
}

void ProjList::_on_name_confirm(const QString &input)
{
    const QString name = LevelLibrary::_clean_name(input);
    if (name.isEmpty()) {
        _set_hint(I18n::t(u"名字不能为空"_s));
        return;
    }
    if (!LevelLibrary::_validate_project_name(name)) {
        _set_hint(I18n::t(u"这个名字不能用（最多 30 字，不能是系统保留名）"_s));
        return;
    }
    if (_name_dialog_project)
        _rename_project(_name_dialog_project, name);
    else
        _create_project(name);
}

void ProjList::_create_project(const QString &level_name)
{
    std::optional<LevelData> level = _library.create(level_name);
    if (!level) {
        _set_hint(I18n::t(u"已经有同名的关卡了"_s));
        return;
    }
    auto *p = new Project(std::move(*level), this);
    p->set_level_name(level_name);
    p->update_level_name();
    p->update_file();
    _library.mark_origin(p->path(), LevelData::ORIGIN_MINE);

    add_project(p);
    select_tab(u"mine"_s);
    _close_name_dialog();
}

void ProjList::_rename_project(Project *project, const QString &level_name)
{
    using Status = LevelLibrary::RenameResult::Status;
    const LevelLibrary::RenameResult renamed = _library.rename(project->level(), project->level_name(), level_name);
    switch (renamed.status) {
    case Status::same_name:
        _close_name_dialog();
        return;
    case Status::name_taken:
        _set_hint(I18n::t(u"已经有同名的关卡了"_s));
        return;
    case Status::invalid_name:
        _set_hint(I18n::t(u"这个名字不能用（最多 30 字，不能是系统保留名）"_s));
        return;
    case Status::parent_unreadable:
        _set_hint(I18n::t(u"打开文件夹失败"_s));
        return;
    case Status::rename_failed:
        _set_hint(I18n::t(u"改名失败: "_s) + QString::number(renamed.error_code));
        return;
    case Status::level_incomplete:
    case Status::renamed:
        break;
    }
    project->set_level_name(level_name);
    project->set_path(renamed.path);
    if (renamed.status == Status::level_incomplete) {
        _close_name_dialog();
        return;
    }
    LevelSettings settings = project->level().settings;
    settings.name = level_name;
    project->set_settings(settings);
    _show_card(project);
    project->update_file();
    _close_name_dialog();
    refresh_grid();
}

void ProjList::_on_online_import(const QString &zip_path, const QString &title)
{
    const std::optional<QString> package = _library.take_download(zip_path, title);
    if (!package)
        return;
    Project *p = path_to_project(*package);
    if (!p) {
        _library.drop_import(*package);
        return;
    }
    p->update_level_name();
    _library.mark_origin(p->path(), LevelData::ORIGIN_DOWN);
    add_project(p);
    select_tab(u"down"_s);
    if (_online_panel)
        _online_panel->setProperty("status", QVariant(u"已导入："_s + p->level_name()));
}

Project *ProjList::name_dialog_project() const
{
    return _name_dialog_project;
}
