/*
 * Builds small trees of items, windows and plain objects, runs the translation walk over them in a
 * chosen language and compares the texts it leaves. The Chinese texts double as lookup keys, so a
 * walk in "zh" is expected to show the key itself. Caption logs its text writes in a file-wide
 * list, which lets a test check whether and in which order the walk wrote, beyond the final text.
 * That list is emptied and the data folder renewed before each test row, so rows do not see one
 * another's writes.
 */
#include "i18n/translation_walk.h"
#include "look/i18n.h"
#include "test_support.h"

#include <QQuickItem>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
// Filled by Caption::set_text alone: the constructor and the tooltip and placeholder setters leave
// no entry. It sits at file scope because a Caption has no link to the test object that reads it.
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
    // Stores the text directly instead of through set_text, so building a tree leaves g_writes
    // empty and its later entries come from the walk or from a test's own set_text.
    explicit Caption(const QString &name, const QString &text = {}, QQuickItem *parent = nullptr)
        : QQuickItem(parent), _text(text)
    {
        setObjectName(name);
    }
    QString text() const { return _text; }
    // Logs the write even when the new text equals the old one, so a needless rewrite shows up in
    // g_writes although the text looks untouched.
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
    // Not owned, and free to point at an ancestor or sibling; the cycle test depends on that.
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
    // Not owned: the test points it at an item on its own stack.
    QObject *_content = nullptr;
};

namespace {

// Sets the language first, because apply() receives nothing but the root and has to find the
// language already in force.
void walk(QObject *root, const QString &lang)
{
    I18n::set_lang(lang);
    TranslationWalk::apply(root);
}

} // namespace

/// The caption walk over small trees of items, windows and plain objects.
class TestTranslationWalk : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void walk_follows_language_data();
    void walk_follows_language();
    void walk_leaves_non_keys_data();
    void walk_leaves_non_keys();
    void code_set_non_key_survives();
    void code_set_key_waits_for_next_walk();
    void only_controls_and_windows_translated();
    void walk_order_and_cycles();
    void missing_or_non_text_property_untouched();

private:
    std::unique_ptr<TempDataDir> _data;
};

// QtTest calls this before every test function and again before every data row, so a row starts
// with its own folder and an empty write list.
void TestTranslationWalk::init()
{
    _data = std::make_unique<TempDataDir>();
    g_writes.clear();
}

// The languages of a row are applied in order to one and the same tree, and the texts are compared
// after the last walk. Rows with several languages therefore check that a key is still known after
// its translation has replaced it on screen.
void TestTranslationWalk::walk_follows_language_data()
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
    // The second walk meets "Settings", the text the first one wrote, and has to end with the same
    // result although that is no longer the key.
    QTest::newRow("twice the same") << QStringList{u"en"_s, u"en"_s} << u"Settings"_s << u"Save"_s << u"Password"_s;
    QTest::newRow("round trip") << QStringList{u"zh_hant"_s, u"en"_s, u"zh"_s, u"en"_s} << u"Settings"_s
                                << u"Save"_s << u"Password"_s;
}

void TestTranslationWalk::walk_follows_language()
{
    QFETCH(QStringList, langs);
    QFETCH(QString, text);
    QFETCH(QString, tooltip);
    QFETCH(QString, placeholder);
    QQuickItem root;
    // The root owns both captions through the parent argument, so they go away with it at the end
    // of the test.
    auto *c = new Caption(u"c"_s, u"设置"_s, &root);
    c->set_tooltip_text(u"保存"_s);
    // A text input whose content happens to equal a key is translated too.
    auto *input = new Caption(u"input"_s, u"密码"_s, &root);
    input->set_placeholder_text(u"密码"_s);
    for (const QString &l : langs)
        walk(&root, l);
    QCOMPARE(c->text(), text);
    QCOMPARE(c->tooltip_text(), tooltip);
    // The input starts with the same key as text and as placeholder, so one expected column serves
    // both.
    QCOMPARE(input->text(), placeholder);
    QCOMPARE(input->placeholder_text(), placeholder);
}

void TestTranslationWalk::walk_leaves_non_keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("latin") << u"Level 7"_s;
    QTest::newRow("chinese non-key") << u"我的第一关"_s;
    // A key with a number added is a different string as a whole, so the walk must not translate
    // the part that matches.
    QTest::newRow("formatted key") << u"速度 1.5"_s;
    QTest::newRow("empty") << QString();
}

void TestTranslationWalk::walk_leaves_non_keys()
{
    QFETCH(QString, text);
    Caption c(u"c"_s, text);
    for (const QString &l : {u"en"_s, u"zh_hant"_s, u"zh"_s}) {
        walk(&c, l);
        QCOMPARE(c.text(), text);
    }
    // Comparing the texts would not notice a walk that writes the same string back; the empty list
    // proves that the setter was not called in any of the three languages.
    QVERIFY(g_writes.isEmpty());
}

// Covers text replaced by code after a translation: the walk has seen the key 关卡库 in this caption,
// but must not bring it back once the program has set a text that is no key.
void TestTranslationWalk::code_set_non_key_survives()
{
    Caption c(u"c"_s, u"关卡库"_s);
    walk(&c, u"en"_s);
    QCOMPARE(c.text(), u"Levels"_s);
    c.set_text(u"3 个关卡"_s);
    // Starts with "zh" because a walk that still held on to the old key would put 关卡库 back right
    // there.
    for (const QString &l : {u"zh"_s, u"zh_hant"_s, u"en"_s, u"zh"_s}) {
        walk(&c, l);
        QCOMPARE(c.text(), u"3 个关卡"_s);
    }
}

// Changing the language does not touch a caption by itself; a key set by code stays as it is until
// apply() runs again.
void TestTranslationWalk::code_set_key_waits_for_next_walk()
{
    Caption c(u"c"_s, u"设置"_s);
    walk(&c, u"en"_s);
    c.set_text(u"关卡库"_s);
    I18n::set_lang(u"en"_s);
    QCOMPARE(c.text(), u"关卡库"_s);
    walk(&c, u"en"_s);
    QCOMPARE(c.text(), u"Levels"_s);
    // Going back to Chinese must give the key set last, 关卡库, and not 设置, which the caption was
    // built with.
    walk(&c, u"zh"_s);
    QCOMPARE(c.text(), u"关卡库"_s);
}

void TestTranslationWalk::only_controls_and_windows_translated()
{
    QWindow window;
    // QWindow declares no text property, so this creates a dynamic one, which the walk has to
    // handle like a declared one.
    window.setProperty("text", u"菜单"_s);
    auto *plain = new QObject(&window);
    plain->setProperty("text", u"菜单"_s);
    auto *inside_plain = new Caption(u"inside"_s, u"保存"_s);
    // Sets the QObject parent and no visual parent, so the caption can be reached solely through
    // the children of an object that is itself left untranslated.
    inside_plain->setParent(plain);
    // A popup-like holder: not translated, but its content item is reached
    // although it is no QObject child.
    auto *popup = new Holder;
    popup->setParent(&window);
    popup->set_text(u"菜单"_s);
    Caption content(u"content"_s, u"取消"_s);
    // The content item has no parent, which makes this pointer the one way from the window to it.
    popup->_content = &content;

    walk(&window, u"en"_s);
    QCOMPARE(window.property("text").toString(), u"Menu"_s);
    QCOMPARE(plain->property("text").toString(), u"菜单"_s);
    QCOMPARE(inside_plain->text(), u"Save"_s);
    QCOMPARE(popup->text(), u"菜单"_s);
    QCOMPARE(content.text(), u"Cancel"_s);
}

void TestTranslationWalk::walk_order_and_cycles()
{
    Caption a(u"a"_s, u"编辑"_s);
    auto *b = new Caption(u"b"_s, u"编辑"_s, &a);
    auto *d = new Caption(u"d"_s, u"编辑"_s, b);
    // Makes c the second child of a, after b and its child d. Going depth first gives a, b, d, c,
    // while breadth first would give a, b, c, d.
    new Caption(u"c"_s, u"编辑"_s, &a);
    // contentItem leading back up and to a sibling must not loop or repeat.
    d->set_content_item(&a);
    b->set_content_item(d);
    walk(&a, u"en"_s);
    // Four entries for four captions, although d can be reached both as child and as content item
    // of b, and a once more from d.
    QCOMPARE(g_writes, (QStringList{u"a"_s, u"b"_s, u"d"_s, u"c"_s}));
    QCOMPARE(d->text(), u"Edit"_s);
}

void TestTranslationWalk::missing_or_non_text_property_untouched()
{
    QQuickItem bare;
    QQuickItem numbered;
    numbered.setProperty("text", 42);
    walk(&bare, u"en"_s);
    walk(&numbered, u"en"_s);
    // Setting a property that an item does not declare would add a dynamic one, so an empty list
    // shows that nothing was written.
    QVERIFY(bare.dynamicPropertyNames().isEmpty());
    QCOMPARE(numbered.dynamicPropertyNames(), QList<QByteArray>{"text"});
    QCOMPARE(numbered.property("text").toInt(), 42);
}

QTEST_MAIN(TestTranslationWalk)
#include "tst_translation_walk.moc"
