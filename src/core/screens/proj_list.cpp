#include "proj_list.h"

#include "screens/placeholder_panel.h"
#include "prefs/global_data.h"
#include "format/level_package.h"
#include "screens/project.h"
#include "look/i18n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>

#include <filesystem>
#include <optional>
#include <system_error>

using namespace Qt::StringLiterals;


const QStringList ProjList::RESERVED_NAMES = {
    u"CON"_s,  u"PRN"_s,  u"AUX"_s,  u"NUL"_s,  u"COM1"_s, u"COM2"_s, u"COM3"_s, u"COM4"_s,
    u"COM5"_s, u"COM6"_s, u"COM7"_s, u"COM8"_s, u"COM9"_s, u"LPT1"_s, u"LPT2"_s, u"LPT3"_s,
    u"LPT4"_s, u"LPT5"_s, u"LPT6"_s, u"LPT7"_s, u"LPT8"_s, u"LPT9"_s, u"CLOCK$"_s};

namespace {

// Characters that cannot stand in a folder name on some system, and the
// line breaks and tabs that would make a name unreadable.
const QString FORBIDDEN_CHARS = u"/\\:*?\"<>|\n\r\t"_s;

// The settings or events entry as JSON, when it decoded to an object or array.
std::optional<QJsonValue> read_json(const QString &zip, const QString &entry)
{
    const QVariant v = LevelPackage::read_entry(zip, entry);
    if (v.typeId() == QMetaType::QJsonObject)
        return QJsonValue(v.toJsonObject());
    if (v.typeId() == QMetaType::QJsonArray)
        return QJsonValue(v.toJsonArray());
    return std::nullopt;
}

std::optional<QString> read_text(const QString &zip, const QString &entry)
{
    const QVariant v = LevelPackage::read_entry(zip, entry);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

QString empty_map()
{
    QStringList row;
    for (int i = 0; i < 7; ++i)
        row.append(Project::empty_grid);
    const QString line = row.join(u' ');
    QStringList rows;
    rows.reserve(GlobalData::map_default_row);
    for (int r = 0; r < GlobalData::map_default_row; ++r)
        rows.append(line);
    return rows.join(u'\n');
}

} // namespace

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

QString ProjList::project_signature()
{
    QDir dir(GlobalData::projects_dir());
    if (!dir.exists())
        return {};
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    return names.join(u',');
}

void ProjList::_on_game_start()
{
    _scan();
}

void ProjList::_scan()
{
    hide();
    const QString signature = project_signature();
    if (signature == _scan_signature && !_proj_list.isEmpty()) {
        _refresh_tabs(u"mine"_s);
        refresh_grid();
        return;
    }
    _scan_signature = signature;
    _discard_cards();
    _refresh_tabs(u"mine"_s);

    QDir dir(GlobalData::projects_dir());
    if (!dir.exists() || !dir.isReadable()) {
        qCWarning(lc_level).noquote()
            << u"Failed to open dir: "_s + dir.path() + u". This might mean that you don't have a project."_s;
        refresh_grid();
        return;
    }
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // One grid refresh at the end, not one per card: the view rebuilds its
    // delegates on every refresh.
    _scanning = true;
    for (const QString &folder : folders) {
        const QString zip = dir.filePath(folder) + u"/data.zip"_s;
        if (Project *p = path_to_project(zip)) {
            p->update_level_name();
            add_project(p);
        } else {
            qCCritical(lc_level).noquote() << u"扫描添加项目失败: "_s + zip;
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
    const auto info_value = read_json(zip_path, u"info.ovei"_s);
    const auto map_text = read_text(zip_path, u"map.ove"_s);
    if (!map_text || !info_value)
        return nullptr;

    const QString folder = QFileInfo(zip_path).absolutePath();
    QJsonObject info = Project::normalize_info(*info_value);
    if (info.value(u"name"_s).toString().isEmpty())
        info.insert(u"name"_s, QFileInfo(folder).fileName());

    auto *p = new Project(this);
    p->set_level_name(info.value(u"name"_s).toString());
    p->set_path(folder);
    p->set_info(info.toVariantMap());
    p->set_map(Project::normalize_map(*map_text));

    if (LevelPackage::list_entries(zip_path).contains(u"events.ovei"_s)) {
        const auto events = read_json(zip_path, u"events.ovei"_s);
        if (events && events->isObject() && events->toObject().value(u"events"_s).isArray())
            p->set_events(events->toObject().value(u"events"_s).toArray().toVariantList());
    }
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
    qCInfo(lc_level).noquote() << u"Created a project: "_s + project->level_name();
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
        if (p->map().isEmpty()) {
            const QString zip = p->path() + u"/data.zip"_s;
            if (const auto map_text = read_text(zip, u"map.ove"_s))
                p->set_map(Project::normalize_map(*map_text));
            const auto info_value = read_json(zip, u"info.ovei"_s);
            if (info_value)
                p->set_info(Project::normalize_info(*info_value).toVariantMap());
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
        if ((p->origin() == u"down"_s) == down)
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
    qCInfo(lc_level).noquote() << u"Open Project(editor): "_s + project->level_name();
    emit open_editor(project);
}

void ProjList::_on_enter_play(Project *project)
{
    if (project->map().isEmpty())
        return;
    set_is_open_proj(true);
    qCInfo(lc_level).noquote() << u"Open Project(play): "_s + project->level_name();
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

QString ProjList::_clean_name(const QString &name)
{
    QString out = name.trimmed();
    out.removeIf([](QChar c) { return FORBIDDEN_CHARS.contains(c); });
    return out.trimmed();
}

bool ProjList::_validate_project_name(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n.size() > NAME_MAX_LEN)
        return false;
    return !RESERVED_NAMES.contains(n.toUpper());
}

void ProjList::_on_name_confirm(const QString &input)
{
    const QString name = _clean_name(input);
    if (name.isEmpty()) {
        _set_hint(I18n::t(u"名字不能为空"_s));
        return;
    }
    if (!_validate_project_name(name)) {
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
    const QString folder = GlobalData::projects_dir() + u'/' + level_name;
    if (QFileInfo::exists(folder)) {
        _set_hint(I18n::t(u"已经有同名的关卡了"_s));
        return;
    }
    QDir().mkpath(folder);

    QJsonObject info;
    info.insert(u"name"_s, level_name);
    info.insert(u"speed"_s, 14.0);
    info.insert(u"has_tee_box"_s, false);
    info.insert(u"music_name"_s, QString());

    auto *p = new Project(this);
    p->set_level_name(level_name);
    p->set_path(QDir(folder).absolutePath());
    p->set_info(info.toVariantMap());
    p->set_map(empty_map());
    p->update_level_name();
    p->update_file();
    if (!LevelPackage::write_origin(p->path(), u"mine"_s))
        qCCritical(lc_level).noquote() << u"无法写入来源标记: "_s + p->path();

    add_project(p);
    select_tab(u"mine"_s);
    _close_name_dialog();
}

void ProjList::_rename_project(Project *project, const QString &level_name)
{
    if (level_name == project->level_name()) {
        _close_name_dialog();
        return;
    }
    const QString target = GlobalData::projects_dir() + u'/' + level_name;
    if (QFileInfo::exists(target)) {
        _set_hint(I18n::t(u"已经有同名的关卡了"_s));
        return;
    }
    const QFileInfo current(project->path());
    const QString parent_path = current.absolutePath();
    QDir parent(parent_path);
    if (!parent.exists() || !parent.isReadable()) {
        _set_hint(I18n::t(u"打开文件夹失败"_s));
        qCCritical(lc_level).noquote() << u"无法打开父目录: "_s + parent_path;
        return;
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(current.absoluteFilePath().toStdString()),
                            std::filesystem::path(QDir(parent_path).filePath(level_name).toStdString()), ec);
    if (ec) {
        const QString code = QString::number(ec.value());
        _set_hint(I18n::t(u"改名失败: "_s) + code);
        qCCritical(lc_level).noquote() << u"重命名文件夹失败: "_s + code;
        return;
    }
    project->set_level_name(level_name);
    project->set_path(QDir(parent_path).filePath(level_name));
    if (project->info().isEmpty() || project->map().isEmpty()) {
        qCCritical(lc_level).noquote() << u"项目缺失: "_s + level_name;
        _close_name_dialog();
        return;
    }
    QVariantMap info = project->info();
    info.insert(u"name"_s, level_name);
    project->set_info(info);
    _show_card(project);
    project->update_file();
    _close_name_dialog();
    refresh_grid();
}

QString ProjList::_safe_folder_name(const QString &title)
{
    QString out = title.trimmed();
    for (QChar &c : out) {
        if (FORBIDDEN_CHARS.contains(c))
            c = u'_';
    }
    out = out.trimmed();
    if (out.isEmpty())
        out = u"online_level"_s;
    if (out.size() > NAME_MAX_LEN)
        out.truncate(NAME_MAX_LEN);
    return out;
}

void ProjList::_on_online_import(const QString &zip_path, const QString &title)
{
    const QString base = _safe_folder_name(title);
    QString folder = GlobalData::projects_dir() + u'/' + base;
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = GlobalData::projects_dir() + u'/' + base + u'_' + QString::number(n);
    QDir().mkpath(folder);
    folder = QDir(folder).absolutePath();

    const QString target = folder + u"/data.zip"_s;
    if (!QFile::rename(zip_path, target)) {
        QFile in(zip_path);
        if (!in.open(QIODevice::ReadOnly)) {
            qCCritical(lc_level).noquote() << u"无法读取下载的关卡文件"_s;
            GlobalData::delete_folder_recursive(folder);
            return;
        }
        const QByteArray bytes = in.readAll();
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            qCCritical(lc_level).noquote() << u"无法写入项目文件"_s;
            GlobalData::delete_folder_recursive(folder);
            return;
        }
    }

    Project *p = path_to_project(target);
    if (!p) {
        qCCritical(lc_level).noquote() << u"导入失败：关卡文件格式不对"_s;
        GlobalData::delete_folder_recursive(folder);
        return;
    }
    p->update_level_name();
    if (!LevelPackage::write_origin(folder, u"down"_s))
        qCCritical(lc_level).noquote() << u"无法写入来源标记: "_s + folder;
    add_project(p);
    select_tab(u"down"_s);
    if (_online_panel)
        _online_panel->setProperty("status", QVariant(u"已导入："_s + p->level_name()));
}

Project *ProjList::name_dialog_project() const
{
    return _name_dialog_project;
}
