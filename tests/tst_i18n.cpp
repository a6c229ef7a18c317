#include "prefs/global_data.h"
#include "look/i18n.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

/// The core library has no Qt Quick; the walk recognises controls by their
/// class name, so a stand-in with that name plays the part of a visual item.
class QQuickItem : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

namespace {
QStringList g_writes; // object names, in the order the walk wrote them
}

/// A captioned control with the three texts the walk rewrites.
class Caption : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE set_text)
    Q_PROPERTY(QString tooltip_text READ tooltip_text WRITE set_tooltip_text)
    Q_PROPERTY(QString placeholder_text READ placeholder_text WRITE set_placeholder_text)
    Q_PROPERTY(QObject *contentItem READ content_item)

public:
    explicit Caption(const QString &name, const QString &text = {}, QObject *parent = nullptr)
        : QQuickItem(parent), _text(text)
    {
        setObjectName(name);
    }
    QString text() const { return _text; }
    void set_text(const QString &t)
    {
        g_writes.append(objectName());
        _text = t;
    }
    QString tooltip_text() const { return _tooltip; }
    void set_tooltip_text(const QString &t) { _tooltip = t; }
    QString placeholder_text() const { return _placeholder; }
    void set_placeholder_text(const QString &t) { _placeholder = t; }
    QObject *content_item() const { return _content; }
    void set_content_item(QObject *o) { _content = o; }

private:
    QString _text, _tooltip, _placeholder;
    QObject *_content = nullptr;
};

/// Something that is neither control nor window (a popup, a model) but may
/// hold one through its contentItem.
class Holder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE set_text)
    Q_PROPERTY(QObject *contentItem READ content_item)

public:
    QString text() const { return _text; }
    void set_text(const QString &t) { _text = t; }
    QObject *content_item() const { return _content; }
    QString _text;
    QObject *_content = nullptr;
};

namespace {

void walk(QObject *root, const QString &lang)
{
    GlobalData::lang = lang;
    I18n::apply(root);
}

QStringList placeholders(const QString &s)
{
    static const QRegularExpression re(u"%[-+ #0]*\\d*(?:\\.\\d+)?[a-zA-Z]"_s);
    QStringList out;
    for (const QRegularExpressionMatch &m : re.globalMatch(s))
        out.append(m.captured());
    return out;
}

} // namespace

/// Lookup, table and the caption walk over stand-in object trees.
class TestI18n : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lookup_data();
    void lookup();
    void languages_data();
    void languages();
    void table_rows();
    void site_rows();
    void walk_follows_language_data();
    void walk_follows_language();
    void walk_leaves_non_keys_data();
    void walk_leaves_non_keys();
    void code_set_non_key_survives();
    void code_set_key_waits_for_next_walk();
    void only_controls_and_windows_translated();
    void walk_order_and_cycles();
    void missing_or_non_text_property_untouched();
    void set_lang_saves_and_walks();

private:
    std::unique_ptr<TempDataDir> _data;
};

void TestI18n::init()
{
    _data = std::make_unique<TempDataDir>();
    I18n::rebuild_site_rows();
    I18n::set_root_provider(nullptr);
    g_writes.clear();
}

void TestI18n::lookup_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zh") << u"zh"_s << u"设置"_s << u"设置"_s;
    QTest::newRow("zh_hant") << u"zh_hant"_s << u"设置"_s << u"設定"_s;
    QTest::newRow("en") << u"en"_s << u"设置"_s << u"Settings"_s;
    QTest::newRow("unknown lang is English") << u"fr"_s << u"设置"_s << u"Settings"_s;
    QTest::newRow("not a key") << u"en"_s << u"设置一下"_s << u"设置一下"_s;
    QTest::newRow("not a key with placeholder") << u"en"_s << u"共 %d 个"_s << u"共 %d 个"_s;
    QTest::newRow("placeholder key") << u"en"_s << u"速度 %.1f"_s << u"Speed %.1f"_s;
    QTest::newRow("sign in") << u"en"_s << u"登录"_s << u"Sign in"_s;
    QTest::newRow("sign in to account") << u"en"_s << u"登录账号"_s << u"Sign in"_s;
    QTest::newRow("sign out") << u"en"_s << u"退出"_s << u"Sign out"_s;
    QTest::newRow("sign out of account") << u"en"_s << u"退出登录"_s << u"Sign out"_s;
    QTest::newRow("sign out traditional") << u"zh_hant"_s << u"退出登录"_s << u"登出"_s;
    QTest::newRow("back keeps its spacing") << u"en"_s << u"‹  返回"_s << u"‹  Back"_s;
    QTest::newRow("line break") << u"zh_hant"_s << u"Nimbrel\n编辑器"_s << u"Nimbrel\n編輯器"_s;
}

void TestI18n::lookup()
{
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    GlobalData::lang = lang;
    QCOMPARE(I18n::t(key), expected);
}

void TestI18n::languages_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("on");
    QTest::newRow("zh") << u"zh"_s << 0 << u"简体中文"_s << false;
    QTest::newRow("zh_hant") << u"zh_hant"_s << 1 << u"繁體中文"_s << true;
    QTest::newRow("en") << u"en"_s << 2 << u"English"_s << true;
    QTest::newRow("unknown") << u"de"_s << 0 << u"简体中文"_s << true;
    QTest::newRow("empty") << QString() << 0 << u"简体中文"_s << true;
}

void TestI18n::languages()
{
    QFETCH(QString, id);
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(bool, on);
    QCOMPARE(I18n::index_of(id), index);
    QCOMPARE(I18n::label_of(id), label);
    GlobalData::lang = id;
    QCOMPARE(I18n::is_on(), on);
}

void TestI18n::table_rows()
{
    const QList<I18n::Row> &rows = I18n::table();
    QSet<QString> keys;
    for (const I18n::Row &r : rows) {
        keys.insert(r.key);
        QVERIFY2(!r.zh_hant.isEmpty() && !r.en.isEmpty(), qPrintable(r.key));
        const QStringList wanted = placeholders(r.key);
        QVERIFY2(placeholders(r.zh_hant) == wanted, qPrintable(r.key + u" / "_s + r.zh_hant));
        QVERIFY2(placeholders(r.en) == wanted, qPrintable(r.key + u" / "_s + r.en));
    }
    QCOMPARE(rows.size(), 91);
    QCOMPARE(keys.size(), 91);
    QCOMPARE(placeholders(u"共 %d 条公告 · 当前版本 %s"_s), (QStringList{u"%d"_s, u"%s"_s}));
    // Texts that stay Chinese on purpose are not keys.
    QVERIFY(!I18n::is_key(u"上线到网站"_s));
    QVERIFY(!I18n::is_key(u"知道了"_s));
}

void TestI18n::site_rows()
{
    GlobalData::set_site(u"https://levels.example:9000/"_s);
    I18n::rebuild_site_rows();
    GlobalData::lang = u"en"_s;
    QCOMPARE(I18n::t(u"正在从 levels.example:9000 获取…"_s), u"Loading from levels.example:9000…"_s);
    QCOMPARE(I18n::t(u"共 %d 条公告 · 来自 levels.example:9000 · 当前版本 %s"_s),
             u"%d notes · from levels.example:9000 · %s"_s);
    const QString jump = u"您将跳转至OVE官网https://levels.example:9000，\n速度可能较慢且有延迟。\n由于服务器在海外，\n部分地区可能无法连接。"_s;
    QVERIFY(I18n::is_key(jump));
    QVERIFY(I18n::t(jump).startsWith(u"You'll be taken to https://levels.example:9000.\n"_s));
    GlobalData::lang = u"zh_hant"_s;
    QCOMPARE(I18n::t(u"正在从 levels.example:9000 获取…"_s), u"正在從 levels.example:9000 取得…"_s);
    // The rows of the previous site are gone, and the count stays the same.
    QVERIFY(!I18n::is_key(u"正在从 localhost:8765 获取…"_s));
    QCOMPARE(I18n::table().size(), 91);
}

void TestI18n::walk_follows_language_data()
{
    QTest::addColumn<QStringList>("langs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("zh keeps keys") << QStringList{u"zh"_s} << u"设置"_s << u"保存"_s << u"密码"_s;
    QTest::newRow("en") << QStringList{u"en"_s} << u"Settings"_s << u"Save"_s << u"Password"_s;
    QTest::newRow("en then zh shows the key again") << QStringList{u"en"_s, u"zh"_s} << u"设置"_s << u"保存"_s
                                                    << u"密码"_s;
    QTest::newRow("en then zh_hant") << QStringList{u"en"_s, u"zh_hant"_s} << u"設定"_s << u"儲存"_s << u"密碼"_s;
    QTest::newRow("twice the same") << QStringList{u"en"_s, u"en"_s} << u"Settings"_s << u"Save"_s << u"Password"_s;
    QTest::newRow("round trip") << QStringList{u"zh_hant"_s, u"en"_s, u"zh"_s, u"en"_s} << u"Settings"_s
                                << u"Save"_s << u"Password"_s;
}

void TestI18n::walk_follows_language()
{
    QFETCH(QStringList, langs);
    QFETCH(QString, text);
    QFETCH(QString, tooltip);
    QFETCH(QString, placeholder);
    QObject root;
    auto *c = new Caption(u"c"_s, u"设置"_s, &root);
    c->set_tooltip_text(u"保存"_s);
    // A text input whose content happens to equal a key is translated too.
    auto *input = new Caption(u"input"_s, u"密码"_s, &root);
    input->set_placeholder_text(u"密码"_s);
    for (const QString &l : langs)
        walk(&root, l);
    QCOMPARE(c->text(), text);
    QCOMPARE(c->tooltip_text(), tooltip);
    QCOMPARE(input->text(), placeholder);
    QCOMPARE(input->placeholder_text(), placeholder);
}

void TestI18n::walk_leaves_non_keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("latin") << u"Level 7"_s;
    QTest::newRow("chinese non-key") << u"我的第一关"_s;
    QTest::newRow("formatted key") << u"速度 1.5"_s;
    QTest::newRow("empty") << QString();
}

void TestI18n::walk_leaves_non_keys()
{
    QFETCH(QString, text);
    Caption c(u"c"_s, text);
    for (const QString &l : {u"en"_s, u"zh_hant"_s, u"zh"_s}) {
        walk(&c, l);
        QCOMPARE(c.text(), text);
    }
    QVERIFY(g_writes.isEmpty());
}

void TestI18n::code_set_non_key_survives()
{
    Caption c(u"c"_s, u"关卡库"_s);
    walk(&c, u"en"_s);
    QCOMPARE(c.text(), u"Levels"_s);
    c.set_text(u"3 个关卡"_s);
    for (const QString &l : {u"zh"_s, u"zh_hant"_s, u"en"_s, u"zh"_s}) {
        walk(&c, l);
        QCOMPARE(c.text(), u"3 个关卡"_s);
    }
}

void TestI18n::code_set_key_waits_for_next_walk()
{
    Caption c(u"c"_s, u"设置"_s);
    walk(&c, u"en"_s);
    c.set_text(u"关卡库"_s);
    GlobalData::lang = u"en"_s;
    QCOMPARE(c.text(), u"关卡库"_s);
    walk(&c, u"en"_s);
    QCOMPARE(c.text(), u"Levels"_s);
    walk(&c, u"zh"_s);
    QCOMPARE(c.text(), u"关卡库"_s);
}

void TestI18n::only_controls_and_windows_translated()
{
    QWindow window;
    window.setProperty("text", u"菜单"_s);
    auto *plain = new QObject(&window);
    plain->setProperty("text", u"菜单"_s);
    auto *inside_plain = new Caption(u"inside"_s, u"保存"_s, plain);
    // A popup-like holder: not translated, but its content item is reached
    // although it is no QObject child.
    auto *popup = new Holder;
    popup->setParent(&window);
    popup->set_text(u"菜单"_s);
    Caption content(u"content"_s, u"取消"_s);
    popup->_content = &content;

    walk(&window, u"en"_s);
    QCOMPARE(window.property("text").toString(), u"Menu"_s);
    QCOMPARE(plain->property("text").toString(), u"菜单"_s);
    QCOMPARE(inside_plain->text(), u"Save"_s);
    QCOMPARE(popup->text(), u"菜单"_s);
    QCOMPARE(content.text(), u"Cancel"_s);
}

void TestI18n::walk_order_and_cycles()
{
    Caption a(u"a"_s, u"编辑"_s);
    auto *b = new Caption(u"b"_s, u"编辑"_s, &a);
    auto *d = new Caption(u"d"_s, u"编辑"_s, b);
    new Caption(u"c"_s, u"编辑"_s, &a);
    // contentItem leading back up and to a sibling must not loop or repeat.
    d->set_content_item(&a);
    b->set_content_item(d);
    walk(&a, u"en"_s);
    QCOMPARE(g_writes, (QStringList{u"a"_s, u"b"_s, u"d"_s, u"c"_s}));
    QCOMPARE(d->text(), u"Edit"_s);
}

void TestI18n::missing_or_non_text_property_untouched()
{
    QQuickItem bare;
    QQuickItem numbered;
    numbered.setProperty("text", 42);
    walk(&bare, u"en"_s);
    walk(&numbered, u"en"_s);
    QVERIFY(bare.dynamicPropertyNames().isEmpty());
    QCOMPARE(numbered.dynamicPropertyNames(), QList<QByteArray>{"text"});
    QCOMPARE(numbered.property("text").toInt(), 42);
}

void TestI18n::set_lang_saves_and_walks()
{
    Caption root(u"root"_s, u"开始游戏"_s);
    I18n::set_root_provider([&root] { return QList<QObject *>{&root}; });
    QString seen_text, seen_id;
    const int handle = I18n::add_lang_listener([&](const QString &id) {
        seen_id = id;
        seen_text = root.text();
    });

    I18n::set_lang(u"zh_hant"_s);
    QCOMPARE(GlobalData::lang, u"zh_hant"_s);
    QCOMPARE(root.text(), u"開始遊戲"_s);
    // Listeners hear of the change before the walk rewrites anything.
    QCOMPARE(seen_id, u"zh_hant"_s);
    QCOMPARE(seen_text, u"开始游戏"_s);

    GlobalData::lang = u"zh"_s;
    GlobalData::load_ui_prefs();
    QCOMPARE(GlobalData::lang, u"zh_hant"_s);

    I18n::remove_lang_listener(handle);
    I18n::set_lang(u"en"_s);
    QCOMPARE(root.text(), u"Start Game"_s);
    QCOMPARE(seen_id, u"zh_hant"_s);
    I18n::set_root_provider(nullptr);
}

QTEST_MAIN(TestI18n)
#include "tst_i18n.moc"
