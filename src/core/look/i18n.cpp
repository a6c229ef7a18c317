#include "i18n.h"

#include "prefs/global_data.h"
#include "look/glass_theme.h"

#include <QHash>
#include <QMap>

using namespace Qt::StringLiterals;

const QList<I18n::Lang> I18n::LANGS = {
    {u"zh"_s, u"简体中文"_s},
    {u"zh_hant"_s, u"繁體中文"_s},
    {u"en"_s, u"English"_s},
};

namespace {

// key | traditional | English. Placeholders stay in the same order in every
// column: callers format the translated text with the same arguments.
const QList<I18n::Row> FIXED_ROWS = {
    {u"开始游戏"_s, u"開始遊戲"_s, u"Start Game"_s},
    {u"设置"_s, u"設定"_s, u"Settings"_s},
    {u"更新公告"_s, u"更新公告"_s, u"Update Notes"_s},
    {u"前往官网"_s, u"前往官網"_s, u"Official Site"_s},
    {u"个人中心"_s, u"個人中心"_s, u"Profile"_s},
    {u"菜单"_s, u"選單"_s, u"Menu"_s},
    {u"界面主题"_s, u"介面主題"_s, u"Theme"_s},
    {u"模糊玻璃"_s, u"模糊玻璃"_s, u"Glass"_s},
    {u"经典主题"_s, u"經典主題"_s, u"Classic"_s},
    {u"背景"_s, u"背景"_s, u"Background"_s},
    {u"网站背景"_s, u"網站背景"_s, u"Website"_s},
    {u"经典背景"_s, u"經典背景"_s, u"Classic"_s},
    {u"背景音乐"_s, u"背景音樂"_s, u"Music"_s},
    {u"语言"_s, u"語言"_s, u"Language"_s},
    {u"实验功能"_s, u"實驗功能"_s, u"Experimental"_s},
    {u"下落拖影"_s, u"掉落殘影"_s, u"Fall trail"_s},
    {u"关卡库"_s, u"關卡庫"_s, u"Levels"_s},
    {u"‹  返回"_s, u"‹  返回"_s, u"‹  Back"_s},
    {u"回到主菜单"_s, u"回到主選單"_s, u"Back to main menu"_s},
    {u"账号设置"_s, u"帳號設定"_s, u"Account"_s},
    {u"自制关卡"_s, u"自製關卡"_s, u"My Levels"_s},
    {u"下载的关卡"_s, u"下載的關卡"_s, u"Downloaded"_s},
    {u"在线关卡"_s, u"線上關卡"_s, u"Online"_s},
    {u"新建 +"_s, u"新建 +"_s, u"New +"_s},
    {u"新建关卡"_s, u"新建關卡"_s, u"New Level"_s},
    {u"修改名称"_s, u"修改名稱"_s, u"Rename"_s},
    {u"编辑"_s, u"編輯"_s, u"Edit"_s},
    {u"游玩"_s, u"遊玩"_s, u"Play"_s},
    {u"项目菜单"_s, u"項目選單"_s, u"Level Menu"_s},
    {u"项目设置"_s, u"項目設定"_s, u"Level Settings"_s},
    {u"删除关卡"_s, u"刪除關卡"_s, u"Delete Level"_s},
    {u"速度 %.1f"_s, u"速度 %.1f"_s, u"Speed %.1f"_s},
    {u"撤销"_s, u"復原"_s, u"Undo"_s},
    {u"重做"_s, u"重做"_s, u"Redo"_s},
    {u"保存"_s, u"儲存"_s, u"Save"_s},
    {u"保存并退出"_s, u"儲存並離開"_s, u"Save & Exit"_s},
    {u"在线关卡库"_s, u"線上關卡庫"_s, u"Online Levels"_s},
    {u"登录账号"_s, u"登入帳號"_s, u"Sign in"_s},
    {u"登录"_s, u"登入"_s, u"Sign in"_s},
    {u"注册"_s, u"註冊"_s, u"Sign up"_s},
    {u"退出"_s, u"登出"_s, u"Sign out"_s},
    {u"搜索"_s, u"搜尋"_s, u"Search"_s},
    {u"热门"_s, u"熱門"_s, u"Popular"_s},
    {u"上一页"_s, u"上一頁"_s, u"Prev"_s},
    {u"下一页"_s, u"下一頁"_s, u"Next"_s},
    {u"签到"_s, u"簽到"_s, u"Check in"_s},
    {u"今日已签到"_s, u"今日已簽到"_s, u"Checked in"_s},
    {u"修改邮箱"_s, u"修改信箱"_s, u"Change email"_s},
    {u"保存邮箱"_s, u"儲存信箱"_s, u"Save email"_s},
    {u"退出登录"_s, u"登出"_s, u"Sign out"_s},
    {u"Nimbrel\n编辑器"_s, u"Nimbrel\n編輯器"_s, u"Nimbrel\nEditor"_s},
    {u"Nimbrel编辑器"_s, u"Nimbrel編輯器"_s, u"Nimbrel\nEditor"_s},
    {u"Nimbrel关卡编辑器"_s, u"Nimbrel關卡編輯器"_s, u"Nimbrel Level Editor"_s},
    {u"账号"_s, u"帳號"_s, u"Account"_s},
    {u"账号："_s, u"帳號："_s, u"Account: "_s},
    {u"未登录"_s, u"未登入"_s, u"Not signed in"_s},
    {u"关闭"_s, u"關閉"_s, u"Close"_s},
    {u"刷新"_s, u"重新整理"_s, u"Refresh"_s},
    {u"这个分类里还没有关卡"_s, u"這個分類裡還沒有關卡"_s, u"No levels here yet"_s},
    {u"正在读取关卡…"_s, u"正在讀取關卡…"_s, u"Reading levels…"_s},
    {u"点下面的按钮，或者用顶部的「新建 +」"_s, u"點下面的按鈕，或者用頂部的「新建 +」"_s,
     u"Use the button below, or \"New +\" at the top"_s},
    {u"新建一个"_s, u"新建一個"_s, u"Create one"_s},
    {u"关卡名称"_s, u"關卡名稱"_s, u"Level name"_s},
    {u"取消"_s, u"取消"_s, u"Cancel"_s},
    {u"确定"_s, u"確定"_s, u"OK"_s},
    {u"名字不能为空"_s, u"名字不能為空"_s, u"The name can't be empty"_s},
    {u"这个名字不能用（最多 30 字，不能是系统保留名）"_s, u"這個名字不能用（最多 30 字，不能是系統保留名）"_s,
     u"This name can't be used (30 characters at most, no reserved names)"_s},
    {u"已经有同名的关卡了"_s, u"已經有同名的關卡了"_s, u"A level with this name already exists"_s},
    {u"打开文件夹失败"_s, u"開啟資料夾失敗"_s, u"Couldn't open the folder"_s},
    {u"改名失败: "_s, u"改名失敗: "_s, u"Rename failed: "_s},
    {u"提示"_s, u"提示"_s, u"Notice"_s},
    {u"音乐"_s, u"音樂"_s, u"Music"_s},
    {u"选取音乐:  "_s, u"選取音樂:  "_s, u"Music:  "_s},
    {u"选取音乐:  无"_s, u"選取音樂:  無"_s, u"Music:  none"_s},
    {u"有音乐"_s, u"有音樂"_s, u"With music"_s},
    {u"无音乐"_s, u"無音樂"_s, u"No music"_s},
    {u"下载"_s, u"下載"_s, u"Downloaded"_s},
    {u"自制"_s, u"自製"_s, u"Mine"_s},
    {u"置顶"_s, u"置頂"_s, u"Pinned"_s},
    {u"未命名"_s, u"未命名"_s, u"Untitled"_s},
    {u"获取失败："_s, u"取得失敗："_s, u"Couldn't load: "_s},
    {u"暂时没有公告"_s, u"暫時沒有公告"_s, u"No notes yet"_s},
    {u"管理员在网站论坛的「公告」分类发帖后，这里会自动同步。"_s,
     u"管理員在網站論壇的「公告」分類發文後，這裡會自動同步。"_s,
     u"Notes the admins post in the site forum's \"Announcements\" category show up here."_s},
    {u"登录 / 注册 / 退出登录"_s, u"登入 / 註冊 / 登出"_s, u"Sign in / Sign up / Sign out"_s},
    {u"搜索关卡名或作者"_s, u"搜尋關卡名或作者"_s, u"Search levels or authors"_s},
    {u"密码"_s, u"密碼"_s, u"Password"_s},
    {u"正在加载…"_s, u"正在載入…"_s, u"Loading…"_s},
    {u"共 %d 个关卡"_s, u"共 %d 個關卡"_s, u"%d levels"_s},
    {u"解锁 %d 积分"_s, u"解鎖 %d 積分"_s, u"Unlock for %d points"_s},
    {u"上线到网站"_s, u"上線到網站"_s, u"Publish to site"_s},
    {u"需要登录"_s, u"需要登入"_s, u"Sign-in required"_s},
    {u"请先在设置里登录账号，才能把关卡上线到网站。"_s, u"請先在設定裡登入帳號，才能把關卡上線到網站。"_s,
     u"Sign in to your account in Settings first to publish levels to the site."_s},
    {u"知道了"_s, u"知道了"_s, u"Got it"_s},
    {u"关卡编辑器"_s, u"關卡編輯器"_s, u"Level Editor"_s},
    {u"在这里按格子铺地板、放障碍，撤销、保存、编辑事件。"_s, u"在這裡按格子鋪地板、放障礙，復原、儲存、編輯事件。"_s,
     u"Lay floors and obstacles cell by cell, undo, save and edit events here."_s},
    {u"在这里以 3D 方式滚动游玩关卡。"_s, u"在這裡以 3D 方式捲動遊玩關卡。"_s, u"Play the level here, rolling through it in 3D."_s},
    {u"此界面正在建设中"_s, u"此介面正在建設中"_s, u"This screen is still being built"_s},
    {u"此面板正在建设中。"_s, u"此面板正在建設中。"_s, u"This panel is still being built."_s},
};

QList<I18n::Row> site_rows()
{
    const QString host = GlobalData::site_host();
    const QString site = GlobalData::official_website;
    return {
        {u"正在从 "_s + host + u" 获取…"_s, u"正在從 "_s + host + u" 取得…"_s,
         u"Loading from "_s + host + u"…"_s},
        {u"共 %d 条公告 · 来自 "_s + host + u" · 当前版本 %s"_s,
         u"共 %d 則公告 · 來自 "_s + host + u" · 目前版本 %s"_s,
         u"%d notes · from "_s + host + u" · %s"_s},
        {u"您将跳转至OVE官网"_s + site + u"，\n速度可能较慢且有延迟。\n由于服务器在海外，\n部分地区可能无法连接。"_s,
         u"您將跳轉至 OVE 官網 "_s + site + u"，\n速度可能較慢且有延遲。\n由於伺服器在海外，\n部分地區可能無法連線。"_s,
         u"You'll be taken to "_s + site + u".\nIt may be slow, and some regions\nmay not be able to connect."_s},
    };
}

struct Table
{
    QList<I18n::Row> rows;
    QHash<QString, qsizetype> index;

    Table() { rebuild(); }
    void rebuild()
    {
        rows = FIXED_ROWS + site_rows();
        index.clear();
        for (qsizetype i = 0; i < rows.size(); ++i)
            index.insert(rows.at(i).key, i);
    }
};

Table &table_store()
{
    static Table t;
    return t;
}

struct Listeners
{
    QMap<int, std::function<void(const QString &)>> by_handle;
    int next = 1;
};

Listeners &listeners()
{
    static Listeners l;
    return l;
}

} // namespace

const QList<I18n::Row> &I18n::table()
{
    return table_store().rows;
}

void I18n::rebuild_site_rows()
{
    table_store().rebuild();
}

bool I18n::is_key(const QString &text)
{
    return table_store().index.contains(text);
}

QString I18n::t(const QString &zh)
{
    return t_in(zh, GlobalData::lang);
}

QString I18n::t_in(const QString &zh, const QString &lang)
{
    if (lang == u"zh"_s)
        return zh;
    const Table &tab = table_store();
    const auto it = tab.index.constFind(zh);
    if (it == tab.index.constEnd())
        return zh;
    const Row &row = tab.rows.at(it.value());
    return lang == u"zh_hant"_s ? row.zh_hant : row.en;
}

void I18n::set_lang(const QString &id)
{
    GlobalData::lang = id;
    GlobalData::save_ui_prefs();
    // Copied: a listener may remove itself.
    const auto current = listeners().by_handle;
    for (const auto &l : current)
        l(id);
    qCDebug(lc_look).noquote() << "language" << id;
}

int I18n::index_of(const QString &id)
{
    for (qsizetype i = 0; i < LANGS.size(); ++i) {
        if (LANGS.at(i).id == id)
            return int(i);
    }
    return 0;
}

QString I18n::label_of(const QString &id)
{
    return LANGS.at(index_of(id)).label;
}

bool I18n::is_on()
{
    return GlobalData::lang != u"zh"_s;
}

int I18n::add_lang_listener(std::function<void(const QString &)> listener)
{
    Listeners &l = listeners();
    const int handle = l.next++;
    l.by_handle.insert(handle, std::move(listener));
    return handle;
}

void I18n::remove_lang_listener(int handle)
{
    listeners().by_handle.remove(handle);
}
