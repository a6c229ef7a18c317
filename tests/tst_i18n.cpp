/*
 * Tests looking up interface text by its Simplified Chinese key, and checks that table rows and
 * site messages keep the same placeholders in their translations. The language in force and the
 * table are shared by the whole process, so a test sets the language before it reads through
 * I18n::t, and init rebuilds the site rows and the data folder between runs. Data functions supply
 * the cases for several tests, and one of them builds its rows by scanning the application's own
 * sources. Phrase and AppContext are tested on top of the lookup: one turns a site reply into
 * text, the other puts the saved language in force.
 */
#include "format/site_messages.h"
#include "screens/app_context.h"
#include "screens/phrase.h"
#include "look/i18n.h"
#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the printf-style placeholders in the order they stand, with flags, width and precision
// kept, so "速度 %.1f" gives the one entry "%.1f". Callers compare whole lists, so a translation
// that reorders, drops or reformats a placeholder does not match its key.
QStringList placeholders(const QString &s)
{
    // A blank counts as a flag, so a percent sign followed by a space and a Latin letter is taken
    // for a placeholder too.
    static const QRegularExpression re(u"%[-+ #0]*\\d*(?:\\.\\d+)?[a-zA-Z]"_s);
    QStringList out;
    for (const QRegularExpressionMatch &m : re.globalMatch(s))
        out.append(m.captured());
    return out;
}

} // namespace

/// Lookup, the table, and the language in force. The walk over live
/// controls belongs to the interface (tests/gui/tst_translation_walk.cpp).
class TestI18n : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // QtTest pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row added, so the two names must change together.
    void lookup_data();
    void lookup();
    void languages_data();
    void languages();
    void lookup_in_a_given_language_data();
    void lookup_in_a_given_language();
    void table_rows();
    void site_rows();
    void every_interface_text_is_a_key_data();
    void every_interface_text_is_a_key();
    void set_lang_tells_listeners();
    void every_site_code_has_a_row();
    void site_replies_by_code_data();
    void site_replies_by_code();
    void context_puts_its_language_in_force();

private:
    // Held by pointer so that init can put a new folder in place of the last one.
    std::unique_ptr<TempDataDir> _data;
};

// QtTest calls this before each test function, and again before each data row, so files written in
// one run are not there in the next. The default-constructed address puts back the site rows that
// site_rows changes. The language is not reset here.
void TestI18n::init()
{
    _data = std::make_unique<TempDataDir>();
    I18n::rebuild_site_rows(SiteAddress());
}

// Rows cover a translated key, an unknown language, which reads as English, and text that is not a
// key, which comes back unchanged with its placeholder still in it.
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
    // Keys are unique but translations need not be: 登录 and 登录账号 both read "Sign in".
    QTest::newRow("sign in") << u"en"_s << u"登录"_s << u"Sign in"_s;
    QTest::newRow("sign in to account") << u"en"_s << u"登录账号"_s << u"Sign in"_s;
    QTest::newRow("sign out") << u"en"_s << u"退出"_s << u"Sign out"_s;
    QTest::newRow("sign out of account") << u"en"_s << u"退出登录"_s << u"Sign out"_s;
    QTest::newRow("sign out traditional") << u"zh_hant"_s << u"退出登录"_s << u"登出"_s;
    // The two blanks after the arrow belong to the key and to the translation. Collapsing them in
    // either place would make this row fail.
    QTest::newRow("back keeps its spacing") << u"en"_s << u"‹  返回"_s << u"‹  Back"_s;
    QTest::newRow("line break") << u"zh_hant"_s << u"Nimbrel\n编辑器"_s << u"Nimbrel\n編輯器"_s;
    QTest::newRow("card upload") << u"en"_s << u"上线到网站"_s << u"Publish to site"_s;
    QTest::newRow("upload needs sign-in") << u"zh_hant"_s << u"需要登录"_s << u"需要登入"_s;
    QTest::newRow("message box button") << u"en"_s << u"知道了"_s << u"Got it"_s;
    QTest::newRow("no music, capitalised") << u"en"_s << u"选取音乐:  无"_s << u"Music:  None"_s;
}

void TestI18n::lookup()
{
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    I18n::set_lang(lang);
    QCOMPARE(I18n::t(key), expected);
}

// The column "on" is what is_on gives once that id is in force. It is false just for "zh", whose
// texts are the keys themselves.
void TestI18n::languages_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("on");
    QTest::newRow("zh") << u"zh"_s << 0 << u"简体中文"_s << false;
    QTest::newRow("zh_hant") << u"zh_hant"_s << 1 << u"繁體中文"_s << true;
    QTest::newRow("en") << u"en"_s << 2 << u"English"_s << true;
    // An unknown or empty id takes index 0 and the Simplified Chinese label, yet translation
    // counts as on. This differs from lookup, where an unknown language reads as English.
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
    I18n::set_lang(id);
    QCOMPARE(I18n::is_on(), on);
}

void TestI18n::lookup_in_a_given_language_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zh") << u"zh"_s << u"设置"_s;
    QTest::newRow("zh_hant") << u"zh_hant"_s << u"設定"_s;
    QTest::newRow("en") << u"en"_s << u"Settings"_s;
    QTest::newRow("unknown") << u"fr"_s << u"Settings"_s;
}

void TestI18n::lookup_in_a_given_language()
{
    QFETCH(QString, lang);
    QFETCH(QString, expected);
    // Whatever the language in force.
    for (const QString &in_force : {u"zh"_s, u"en"_s}) {
        // With "zh" in force the "en" row must still give "Settings", and with "en" in force the
        // "zh" row must still give 设置. A t_in that read the shared language would fail one of
        // them.
        I18n::set_lang(in_force);
        QCOMPARE(I18n::t_in(u"设置"_s, lang), expected);
        QCOMPARE(I18n::t_in(u"设置一下"_s, lang), u"设置一下"_s);
    }
}

void TestI18n::table_rows()
{
    const QList<I18n::Row> &rows = I18n::table();
    QSet<QString> keys;
    for (const I18n::Row &r : rows) {
        // Gathers the keys for the comparison after the loop: a key used by two rows is stored
        // once, which leaves the set smaller than the table.
        keys.insert(r.key);
        QVERIFY2(!r.zh_hant.isEmpty() && !r.en.isEmpty(), qPrintable(r.key));
        // The key sets the placeholders, and both translations must have the same ones in the same
        // order, since the arguments are filled in by position.
        const QStringList wanted = placeholders(r.key);
        QVERIFY2(placeholders(r.zh_hant) == wanted, qPrintable(r.key + u" / "_s + r.zh_hant));
        QVERIFY2(placeholders(r.en) == wanted, qPrintable(r.key + u" / "_s + r.en));
    }
    QCOMPARE(keys.size(), rows.size());
    // Checks the helper itself. If it found nothing, the loop above would compare empty lists and
    // pass whatever the table held.
    QCOMPARE(placeholders(u"共 %d 条公告 · 当前版本 %s"_s), (QStringList{u"%d"_s, u"%s"_s}));
}

// Site rows carry the address inside the key, so a rebuild replaces keys as well as translations.
// The address given here ends in a slash, while the expected texts show "levels.example:9000"
// without it.
void TestI18n::site_rows()
{
    I18n::rebuild_site_rows(SiteAddress(u"https://levels.example:9000/"_s));
    I18n::set_lang(u"en"_s);
    // Lookup returns the pattern before any values go in, so the next check expects "%d" and the
    // plural marker "{s}" to be still in place.
    QCOMPARE(I18n::t(u"正在从 levels.example:9000 获取…"_s), u"Loading from levels.example:9000…"_s);
    QCOMPARE(I18n::t(u"共 %d 条公告 · 来自 levels.example:9000 · 当前版本 %s"_s),
             u"%d note{s} · from levels.example:9000 · %s"_s);
    // This text shows the scheme as well as host and port, unlike the rows above. Its line breaks
    // are part of the key.
    const QString jump = u"您将跳转至OVE官网https://levels.example:9000，\n速度可能较慢且有延迟。\n由于服务器在海外，\n部分地区可能无法连接。"_s;
    QVERIFY(I18n::is_key(jump));
    QVERIFY(I18n::t(jump).startsWith(u"You'll be taken to https://levels.example:9000.\n"_s));
    I18n::set_lang(u"zh_hant"_s);
    QCOMPARE(I18n::t(u"正在从 levels.example:9000 获取…"_s), u"正在從 levels.example:9000 取得…"_s);
    // The rows of the previous site are gone, and no row is added.
    const qsizetype before = I18n::table().size();
    // Rebuilding for a second address must drop the first address's keys. The unchanged size shows
    // that rows are replaced and do not pile up from one rebuild to the next.
    I18n::rebuild_site_rows(SiteAddress(u"https://other.example/"_s));
    QVERIFY(!I18n::is_key(u"正在从 levels.example:9000 获取…"_s));
    QVERIFY(I18n::is_key(u"正在从 other.example 获取…"_s));
    QCOMPARE(I18n::table().size(), before);
}

void TestI18n::every_interface_text_is_a_key_data()
{
    // Every Chinese text that the views write, and every text that the
    // screens hand to the lookup or the message box, must be a key, or it
    // stays Chinese in the other languages. Console lines are not scanned:
    // they are the program's own texts in every language.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    // Picks out text holding at least one ideograph in this range. Literals of Latin letters,
    // digits or punctuation alone make no row.
    static const QRegularExpression cjk(u"[\\x{3400}-\\x{9fff}]"_s);
    // Matches a double-quoted literal within one line. A backslash is taken together with the
    // character after it, so an escaped quote does not end the match.
    static const QRegularExpression qml_literal(u"\"((?:[^\"\\\\\n]|\\\\.)*)\""_s);
    // Captures from the opening bracket of the call to the next semicolon, across line breaks, so
    // strings in later arguments or in a conditional are found too. A semicolon inside a string
    // would end the capture early. Calls to t_in do not match.
    static const QRegularExpression code_literal(
        u"(?:I18n::t|show_message)\\(([^;]*)"_s);
    // Sees only literals written as u"..."_s. Text in another literal form inside such a call gets
    // no row.
    static const QRegularExpression cpp_string(u"u\"((?:[^\"\\\\]|\\\\.)*)\"_s"_s);
    const QString root = QStringLiteral(NIMBREL_SOURCE_DIR);
    int rows = 0;
    // Turns one literal into a data row named by its path below the source root and its text. The
    // same text twice in a file gives two rows of the same name.
    auto add = [&](const QString &file, QString text) {
        // The scan reads source text, where a line break is a backslash and an n, while the
        // table's keys hold a real line break. Other escapes are left as written.
        text.replace(u"\\n"_s, u"\n"_s);
        if (!cjk.match(text).hasMatch())
            return;
        QTest::addRow("%s: %s", qPrintable(file.mid(root.size() + 1)), qPrintable(text)) << file << text;
        ++rows;
    };
    QDirIterator qml(root + u"/src/app/qml"_s, {u"*.qml"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (qml.hasNext()) {
        const QString path = qml.next();
        QFile f(path);
        // A failed check returns from this data function at once, so the files after it are not
        // scanned.
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            // Skips lines that are wholly a comment. Quoted Chinese in a comment after code on the
            // same line is still picked up.
            if (line.trimmed().startsWith(u"//"_s))
                continue;
            for (const QRegularExpressionMatch &m : qml_literal.globalMatch(line))
                add(path, m.captured(1));
        }
    }
    // Unlike the QML scan, this one does not go into subfolders, so a screen source placed in one
    // would not be checked.
    QDirIterator screens(root + u"/src/core/screens"_s, {u"*.cpp"_s, u"*.h"_s}, QDir::Files);
    while (screens.hasNext()) {
        const QString path = screens.next();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString code = QString::fromUtf8(f.readAll());
        for (const QRegularExpressionMatch &call : code_literal.globalMatch(code)) {
            for (const QRegularExpressionMatch &m : cpp_string.globalMatch(call.captured(1)))
                add(path, m.captured(1));
        }
    }
    // The scan itself must find the interface's texts.
    QVERIFY(rows > 40);
}

void TestI18n::every_interface_text_is_a_key()
{
    QFETCH(QString, text);
    QVERIFY2(I18n::is_key(text), qPrintable(u"not in the table: "_s + text));
}

void TestI18n::every_site_code_has_a_row()
{
    // The codes are the site's; each must read in all three languages here,
    // with the values its texts name.
    QSet<QString> codes;
    for (const SiteMessages::Entry &e : SiteMessages::all()) {
        const QString zh = QString::fromUtf16(e.zh);
        codes.insert(QLatin1StringView(e.code));
        QVERIFY2(I18n::is_key(zh), e.code);
        QVERIFY2(!I18n::t_in(zh, u"zh_hant"_s).isEmpty() && !I18n::t_in(zh, u"en"_s).isEmpty(), e.code);
        const QStringList wanted = placeholders(zh);
        QCOMPARE(placeholders(I18n::t_in(zh, u"zh_hant"_s)), wanted);
        QCOMPARE(placeholders(I18n::t_in(zh, u"en"_s)), wanted);
        // The site message entry carries its own English and traditional texts beside the table's.
        // Both sets must match the Chinese placeholders, as the same values fill either.
        QCOMPARE(placeholders(QString::fromUtf16(e.en)), wanted);
        QCOMPARE(placeholders(QString::fromUtf16(e.zh_hant)), wanted);
        // Unused places in the value list are null, so counting the others gives the number of
        // named values. A pattern with two placeholders needs exactly two names.
        qsizetype names = 0;
        for (const char *name : e.values)
            names += name != nullptr;
        QCOMPARE(names, wanted.size());
        // Compares addresses, so find must return the entry inside the list that all() gives, not
        // a copy. It also fails for the later of two entries that share a code.
        QCOMPARE(SiteMessages::find(QString::fromLatin1(e.code)), &e);
    }
    QCOMPARE(codes.size(), qsizetype(SiteMessages::all().size()));
    QCOMPARE(SiteMessages::find(u"no_such_code"_s), nullptr);
}

void TestI18n::site_replies_by_code_data()
{
    QTest::addColumn<QVariantMap>("reply");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("shown");
    // The "error" text is Chinese, but the expected texts come from "reason" and "values": missing
    // = 5 gives "5 more needed" in English, whatever the site wrote.
    const QVariantMap short_by{{u"ok"_s, false},
                               {u"code"_s, 402},
                               {u"error"_s, u"积分不够，还差 5 积分"_s},
                               {u"reason"_s, u"points_short_by"_s},
                               {u"values"_s, QVariantMap{{u"missing"_s, 5}}}};
    QTest::newRow("own words, English") << short_by << u"en"_s << u"Not enough points: 5 more needed"_s;
    QTest::newRow("own words, traditional") << short_by << u"zh_hant"_s << u"積分不夠，還差 5 積分"_s;
    QTest::newRow("own words, simplified") << short_by << u"zh"_s << u"积分不够，还差 5 积分"_s;
    const QVariantMap checked_in{{u"ok"_s, true},
                                 {u"message"_s, u"签到成功，获得 10 积分（连签 1 天）"_s},
                                 {u"reason"_s, u"checked_in"_s},
                                 {u"values"_s, QVariantMap{{u"reward"_s, 10}, {u"streak"_s, 1}}}};
    // reward = 10 gives "10 points" and streak = 1 gives "1 day", so the plural is settled for
    // each number by itself, not once for the whole sentence.
    QTest::newRow("values and plurals") << checked_in << u"en"_s << u"Checked in: 10 points (a streak of 1 day)"_s;
    // A code this program does not know (a newer site): the site's text, as it wrote it.
    QTest::newRow("unknown code") << QVariantMap{{u"ok"_s, false}, {u"error"_s, u"Something new"_s},
                                                 {u"reason"_s, u"something_new"_s}}
                                  << u"en"_s << u"Something new"_s;
    // An older site sends no code: its text.
    QTest::newRow("no code") << QVariantMap{{u"ok"_s, false}, {u"error"_s, u"站点自己的话"_s}} << u"en"_s
                             << u"站点自己的话"_s;
    // A value is only ever a number: a text there cannot become a pattern.
    QTest::newRow("text as a value") << QVariantMap{{u"ok"_s, false}, {u"reason"_s, u"query_too_long"_s},
                                                    {u"values"_s, QVariantMap{{u"limit"_s, u"%s<b>"_s}}}}
                                     << u"en"_s << u"The search is too long (0 characters at most)"_s;
    // With neither a code nor a text, the fallback passed to of_reply is used, and it goes through
    // the table as well: 请求失败 reads "Request failed".
    QTest::newRow("nothing at all") << QVariantMap{{u"ok"_s, false}} << u"en"_s << u"Request failed"_s;
}

void TestI18n::site_replies_by_code()
{
    QFETCH(QVariantMap, reply);
    QFETCH(QString, lang);
    QFETCH(QString, shown);
    I18n::set_lang(lang);
    QCOMPARE(Phrase::of_reply(reply, u"请求失败"_s).text(), shown);
}

// Listeners are called in the order they were added, and an id from add_lang_listener removes just
// that one. Both lambdas hold references to the local list, so both are removed before it goes out
// of scope.
void TestI18n::set_lang_tells_listeners()
{
    QStringList heard;
    const int first = I18n::add_lang_listener([&](const QString &id) {
        // The language is in force by the time listeners hear of it.
        heard.append(u"first "_s + id + u' ' + I18n::t(u"设置"_s));
    });
    const int second = I18n::add_lang_listener([&](const QString &id) { heard.append(u"second "_s + id); });

    I18n::set_lang(u"zh_hant"_s);
    QCOMPARE(I18n::lang(), u"zh_hant"_s);
    QCOMPARE(heard, (QStringList{u"first zh_hant 設定"_s, u"second zh_hant"_s}));
    // Putting a language in force saves nothing: the preferences keep it.
    QVERIFY(!QFileInfo::exists(_data->file(u"ui.cfg"_s)));

    I18n::remove_lang_listener(first);
    I18n::set_lang(u"en"_s);
    // Two entries came from the first change and one from this change, which makes three. The last
    // change has no listener left, so the count stays there.
    QCOMPARE(heard.size(), 3);
    QCOMPARE(heard.last(), u"second en"_s);
    I18n::remove_lang_listener(second);
    I18n::set_lang(u"zh"_s);
    QCOMPARE(heard.size(), 3);
}

// Starts from "en" so that finding "zh" after the context is built shows that the constructor
// changed the shared language.
void TestI18n::context_puts_its_language_in_force()
{
    I18n::set_lang(u"en"_s);
    {
        // A run starts in its own preferences' language...
        AppContext context(_data->folder());
        QCOMPARE(I18n::lang(), u"zh"_s);
        // ...and a saved choice is in force before any screen hears of it.
        QStringList heard;
        // Declared after the list, so it is destroyed first, which cuts the connection before the
        // list the lambda writes to is gone.
        QObject receiver;
        QObject::connect(&context.prefs(), &UiPrefs::changed, &receiver,
                         [&] { heard.append(I18n::t(u"设置"_s)); });
        QVERIFY(context.prefs().set_lang(u"zh_hant"_s).ok);
        QCOMPARE(I18n::lang(), u"zh_hant"_s);
        QCOMPARE(heard, QStringList{u"設定"_s});
        // The file says so for the next start.
        UiPrefs next_start(_data->folder());
        next_start.load();
        QCOMPARE(next_start.lang(), u"zh_hant"_s);
    }
    // The next run reads it back when it starts.
    AppContext again(_data->folder());
    // Loading is a separate step after construction, and the saved language must reach the shared
    // lookup through it.
    again.prefs().load();
    QCOMPARE(I18n::lang(), u"zh_hant"_s);
    I18n::set_lang(u"zh"_s);
}

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
// Without it the meta-object code for the test slots would not be linked in.
QTEST_MAIN(TestI18n)
#include "tst_i18n.moc"
