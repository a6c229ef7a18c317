/*
 * Drives the upload dialog without a window against a site that the suite starts itself, from the
 * form checks to the finished upload. The site runs once for the whole suite, while the data
 * folder, context and message box are new for each test. A test builds a level card on disk, signs
 * up where it needs an account, fills the form through _confirm_upload and waits for the finished
 * signal. The outcome is read from the message box, and some tests also ask the site what it has
 * stored.
 */
#include "tst_online_site.h"

#include "format/cell_code.h"
#include "format/level_map.h"
#include "format/level_package.h"
#include "format/level_settings.h"
#include "format/upload_rules.h"
#include "level/level_data.h"
#include "net/ove_api.h"
#include "screens/app_context.h"
#include "screens/online_panel.h"
#include "screens/project.h"
#include "screens/upload_dialog.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

/// The upload dialog of a level card against the real community site.
class TestUploadDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opens_with_the_cards_name();
    void form_checks_data();
    void form_checks();
    void published_level_is_in_the_library();
    void stricter_published_limits_are_kept();
    void unfinishable_level_is_not_uploaded();
    void sites_error_is_shown();
    void missing_package_is_reported();
    void card_removed_while_uploading();
    void chosen_cover_is_sent_data();
    void chosen_cover_is_sent();
    void cover_choice_is_per_dialog();
    void empty_level_is_refused();
    void oversized_cover_is_refused_unread();
    void extracted_cover_data();
    void extracted_cover();
    void level_picture_is_the_cover_when_none_is_picked();

private:
    /// A level of 300 rows whose middle lane is floor (so it can be
    /// finished) but for ten rows from `gap_at` when it is not -1, or one
    /// with no floor at all.
    std::unique_ptr<Project> make_card(const QString &name, const QByteArray &preview = {}, bool with_floor = true,
                                       int gap_at = -1);
    // Registers a new account and stores its token in the context. False when the site refuses,
    // does not answer in time, or the token cannot be saved.
    bool sign_up();
    /// Waits for the dialog's answer; the message box's title and text.
    static bool wait_finished(UploadDialog &dialog, QSignalSpy &finished);

    // Lives through the whole suite, so levels and accounts of earlier tests are still there; a
    // test that searches the library needs a title of its own.
    OnlineSite _site;
    std::unique_ptr<TempDataDir> _data;
    // Works in the folder of _data, so it is declared after it and destroyed before it.
    std::unique_ptr<AppContext> _context;
    MessageBox *_box = nullptr; ///< the context's
    // Not reset between tests, because the site remembers its accounts: the names run uploader_1,
    // uploader_2 and so on without a repeat.
    int _accounts = 0;
};

void TestUploadDialog::initTestCase()
{
    // A skip in initTestCase makes Qt Test leave out the rest of the suite as well.
    if (!ONLINE_SITE_BUILT)
        QSKIP("nimbrel-site is not part of this build");
    QVERIFY2(_site.start(), qPrintable(_site.error));
}

void TestUploadDialog::init()
{
    _data = std::make_unique<TempDataDir>();
    _context = std::make_unique<AppContext>(_data->folder(), SiteAddress(_site.url()));
    _box = &_context->messages();
}

void TestUploadDialog::cleanup()
{
    // Taken down in reverse order: the pointer into the context first, then the context, then the
    // folder it works in.
    _box = nullptr;
    _context.reset();
    _data.reset();
}

// Writes a real package and loads it back through LevelData, so the dialog works on files as it
// would for a saved level. A step that fails gives null, which the callers check before they use
// the card.
std::unique_ptr<Project> TestUploadDialog::make_card(const QString &name, const QByteArray &preview, bool with_floor,
                                                     int gap_at)
{
    const QString folder = _data->projects() + u'/' + name;
    QDir().mkpath(folder);
    const LevelSettings settings = LevelSettings::for_new_level(name);
    LevelMap map = LevelMap::filled(300);
    // with_floor is part of the loop condition, so false sets no floor cell at all.
    for (int r = 0; with_floor && r < map.size(); ++r) {
        // With gap_at 100 the rows 0 to 99 and 110 to 299 get floor, and 100 to 109 stay as
        // filled() made them. With -1 the first test holds for each row.
        if (gap_at < 0 || r < gap_at || r >= gap_at + 10)
            map.set_cell(r, 3, CellCode(10000, CellCode::EMPTY_OBSTACLE));
    }
    // Also leaves the data.zip that is loaded below when no preview is given.
    if (!LevelPackage::rewrite(folder, settings, map, {}).ok())
        return {};
    const QString zip = folder + u"/data.zip"_s;
    // The package is written again with the same level entries plus the preview. The bytes go in
    // unchecked, which lets a test store a preview that is no picture.
    if (!preview.isEmpty()) {
        LevelPackage::EntryList entries;
        const auto level = LevelPackage::level_entries(settings.to_json(), map.text(), {});
        for (const auto &e : level)
            entries.append({e.first, e.second});
        entries.append({LevelPackage::preview_entry, preview});
        if (!LevelPackage::write_entries(zip, entries))
            return {};
    }
    std::optional<LevelData> data = LevelData::from_package(zip);
    if (!data)
        return {};
    auto card = std::make_unique<Project>(*data);
    card->set_level_name(name);
    return card;
}

bool TestUploadDialog::sign_up()
{
    const QString name = u"uploader_%1"_s.arg(++_accounts);
    QVariantMap reply;
    bool done = false;
    _context->api().register_account(name, u"secret-123"_s, QString(), nullptr, [&](const QVariantMap &r) {
        reply = r;
        done = true;
    });
    // The reply is looked at after the wait has succeeded; the callback fills it while qWaitFor
    // runs the event loop.
    if (!QTest::qWaitFor([&] { return done; }, 15000) || !reply.value(u"ok"_s).toBool())
        return false;
    // The token lands in this test's context, so a login does not carry over to the next test.
    return _context->account().save(reply.value(u"token"_s).toString(), name).ok;
}

bool TestUploadDialog::wait_finished(UploadDialog &, QSignalSpy &finished)
{
    // Looks at the count and not at the next signal, so a finished sent before the wait began is
    // enough. The spy therefore has to exist before _confirm_upload is called.
    return QTest::qWaitFor([&] { return finished.count() > 0; }, 30000);
}

void TestUploadDialog::opens_with_the_cards_name()
{
    std::unique_ptr<Project> card = make_card(u"我的关卡"_s);
    QVERIFY(card);
    UploadDialog dialog(*_context, card.get());
    QCOMPARE(dialog.initial_title(), u"我的关卡"_s);
    QVERIFY(dialog.form_open());
    QCOMPARE(dialog.cover_text(), u"未选择"_s);
    QCOMPARE(dialog.subtitle(), u"填写后会上传到 %1 关卡库"_s.arg(_context->site().host()));
    QSignalSpy finished(&dialog, &UploadDialog::finished);
    // Cancelling also ends in finished, sent within the call, but closes the form without a
    // message.
    dialog.cancel();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!dialog.form_open());
    QVERIFY(!_box->visible());
}

void TestUploadDialog::form_checks_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("box_title");
    QTest::addColumn<QString>("box_text");
    const QString bad_name = u"名称不对"_s;
    const QString bad_price = u"价格不对"_s;
    QTest::newRow("one character") << u"A"_s << u"0"_s << false << bad_name << u"名称要 2–80 个字。"_s;
    // Five characters as typed, but one once the spaces around it are dropped, so the length is
    // taken after trimming.
    QTest::newRow("spaces around one") << u"  A  "_s << u"0"_s << false << bad_name << u"名称要 2–80 个字。"_s;
    QTest::newRow("81 characters") << QString(81, u'x') << u"0"_s << false << bad_name << u"名称要 2–80 个字。"_s;
    // Characters as a reader counts them: one emoji is two UTF-16 units.
    QTest::newRow("one emoji") << u"🎮"_s << u"0"_s << false << bad_name << u"名称要 2–80 个字。"_s;
    // U+202E reverses the direction of the text after it. The name has five characters, so its
    // length is fine and the character itself must be the reason for the refusal.
    QTest::newRow("hidden override") << u"ab\u202Ecd"_s << u"0"_s << false << bad_name << u"名称里有不能用的字符。"_s;
    QTest::newRow("decimal price") << u"Good"_s << u"1.5"_s << false << bad_price
                                   << u"价格必须是整数（0 表示免费）。"_s;
    QTest::newRow("empty price") << u"Good"_s << u" "_s << false << bad_price << u"价格必须是整数（0 表示免费）。"_s;
    QTest::newRow("10000") << u"Good"_s << u"10000"_s << false << bad_price << u"价格要在 0–9999 之间。"_s;
    QTest::newRow("negative") << u"Good"_s << u"-1"_s << false << bad_price << u"价格要在 0–9999 之间。"_s;
    // Too large for a 64-bit integer, yet the answer has to be the one about the range, not the
    // one about whole numbers.
    QTest::newRow("huge") << u"Good"_s << u"99999999999999999999999"_s << false << bad_price
                          << u"价格要在 0–9999 之间。"_s;
    // Both upper limits are inclusive. The text stays empty in the accepted rows, because the
    // success message holds a new level ID; form_checks tests it by its pattern.
    QTest::newRow("80 characters, 9999") << QString(80, u'y') << u" 9999 "_s << true << u"上传成功"_s << QString();
    QTest::newRow("two characters, +5") << u"ab"_s << u"+5"_s << true << u"上传成功"_s << QString();
}

void TestUploadDialog::form_checks()
{
    QFETCH(QString, title);
    QFETCH(QString, price);
    QFETCH(bool, accepted);
    QFETCH(QString, box_title);
    QFETCH(QString, box_text);
    // Qt Test calls init for each data row, so a row starts with a new context and needs its own
    // account.
    QVERIFY(sign_up());
    std::unique_ptr<Project> card = make_card(u"form"_s);
    QVERIFY(card);
    UploadDialog dialog(*_context, card.get());
    QSignalSpy finished(&dialog, &UploadDialog::finished);
    // The result tells whether the form was accepted, not whether the upload worked; that comes
    // later with finished.
    QCOMPARE(dialog._confirm_upload(title, price, QString(), QString()), accepted);
    // A refused form stays open for another try, so finished must not have been sent.
    if (!accepted) {
        QVERIFY(dialog.form_open());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(_box->title(), box_title);
        QCOMPARE(_box->text(), box_text);
        return;
    }
    QVERIFY(!dialog.form_open());
    QVERIFY(dialog.uploading());
    QVERIFY(wait_finished(dialog, finished));
    QCOMPARE(_box->title(), box_title);
    QVERIFY2(_box->text().startsWith(u"《"_s + title.trimmed() + u"》已上线！\n关卡 ID："_s), qPrintable(_box->text()));
    // toLongLong gives 0 for text that is not a number, so this also fails when something else
    // follows the ID.
    QVERIFY(_box->text().section(u"ID："_s, 1).toLongLong() > 0);
}

void TestUploadDialog::stricter_published_limits_are_kept()
{
    std::unique_ptr<Project> card = make_card(u"limits"_s);
    QVERIFY(card);
    UploadDialog dialog(*_context, card.get());
    QCOMPARE(dialog.limits().title_max, UploadLimits{}.title_max);
    dialog.set_published_limits(QJsonObject{{UploadRules::PUBLISHED_TITLE_MAX, 10},
                                            {UploadRules::PUBLISHED_PRICE_MAX, 50}});
    // Eleven characters against the published limit of 10. The form refuses it before anything is
    // sent, so this test needs no account.
    QVERIFY(!dialog._confirm_upload(u"eleven char"_s, u"0"_s, QString(), QString()));
    QCOMPARE(_box->text(), u"名称要 2–10 个字。"_s);
    _box->close();
    // The title has exactly 10 characters and passes, so the price of 51 is what gets refused.
    QVERIFY(!dialog._confirm_upload(u"ten chars!"_s, u"51"_s, QString(), QString()));
    QCOMPARE(_box->text(), u"价格要在 0–50 之间。"_s);
    // A looser one changes nothing.
    dialog.set_published_limits(QJsonObject{{UploadRules::PUBLISHED_TITLE_MAX, 500}});
    // The limit is back at the built-in value, not at the earlier 10: a published limit is weighed
    // against the built-in one, not against the last one published.
    QCOMPARE(dialog.limits().title_max, UploadLimits{}.title_max);
    dialog.cancel();
}

void TestUploadDialog::published_level_is_in_the_library()
{
    QVERIFY(sign_up());
    std::unique_ptr<Project> card = make_card(u"发布测试"_s);
    QVERIFY(card);
    UploadDialog dialog(*_context, card.get());
    QSignalSpy finished(&dialog, &UploadDialog::finished);
    QSignalSpy transfer(&dialog, &UploadDialog::transfer_changed);
    // The spaces around the values are there on purpose: the card found in the library below must
    // show title and description without them.
    QVERIFY(dialog._confirm_upload(u"  云端小路  "_s, u"12"_s, u" 3.7.9 "_s, u"  一条小路  "_s));
    QVERIFY(wait_finished(dialog, finished));
    QCOMPARE(_box->title(), u"上传成功"_s);
    QVERIFY(transfer.count() >= 1);

    OnlinePanel panel(*_context);
    // The panel is busy with a first load once it is made. Waiting for it keeps that answer from
    // being taken for the result of the search.
    QVERIFY(QTest::qWaitFor([&] { return !panel.busy(); }, 15000));
    panel.search(u"云端小路"_s);
    QVERIFY(QTest::qWaitFor([&] { return !panel.busy(); }, 15000));
    QCOMPARE(panel.level_cards().size(), 1);
    OnlineLevelCard *mine = panel.level_cards().first();
    QCOMPARE(mine->site_title(), u"云端小路"_s);
    QCOMPARE(mine->desc(), u"一条小路"_s);
    QVERIFY(mine->facts().contains(u"3.7.9"_s));
    // The author owns it: it downloads, it is not bought.
    QCOMPARE(mine->action_kind(), u"primary"_s);
    // The price was typed as text and comes back from the site as a number.
    QCOMPARE(mine->price(), 12);
    // It went up with the solution the check found, and the site replayed it.
    QVERIFY(mine->verified());
    QCOMPARE(mine->verified_text(), u"已验证"_s);
}

void TestUploadDialog::unfinishable_level_is_not_uploaded()
{
    QVERIFY(sign_up());
    // Ten rows without floor from row 100: no jump gets the ball over.
    std::unique_ptr<Project> card = make_card(u"dead_end"_s, {}, true, 100);
    QVERIFY(card);
    UploadDialog dialog(*_context, card.get());
    QSignalSpy finished(&dialog, &UploadDialog::finished);
    // Accepted, because the form itself is in order and the map has floor; the gap is found by the
    // check that follows.
    QVERIFY(dialog._confirm_upload(u"Dead end"_s, u"0"_s, QString(), QString()));
    // The check runs first, off this thread, its progress in the upload bar.
    QVERIFY(dialog.checking());
    QVERIFY(dialog.uploading());
    QCOMPARE(dialog.transfer_total(), 100);
    QVERIFY(dialog.upload_title().startsWith(u"正在检查《Dead end》"_s));
    QVERIFY(wait_finished(dialog, finished));
    QCOMPARE(_box->title(), u"还不能上传"_s);
    // Row 100 is the first row of the gap that make_card left, so the message must point at the
    // place where the level breaks off.
    QVERIFY2(_box->text().contains(u"在第 100 行停下"_s), qPrintable(_box->text()));
    QVERIFY(_box->text().contains(u"这里的空隙没有跳板能跳过"_s));
    // Nothing reached the site.
    OnlinePanel panel(*_context);
    QVERIFY(QTest::qWaitFor([&] { return !panel.busy(); }, 15000));
    panel.search(u"Dead end"_s);
    QVERIFY(QTest::qWaitFor([&] { return !panel.busy(); }, 15000));
    // No other test uploads under this title, so a single hit would mean that the level was sent
    // despite the failed check.
    QCOMPARE(panel.level_cards().size(), 0);
}

void TestUploadDialog::sites_error_is_shown()
{
    QVERIFY(sign_up());
    std::unique_ptr<Project> card = make_card(u"too_long"_s);
    QVERIFY(card);
    UploadDialog dialog(*_context, card.get());
    QSignalSpy finished(&dialog, &UploadDialog::finished);
    // One character over the 500 named in the answer. The form lets it pass, so the refusal
    // arrives with finished and its text is shown in the box.
    QVERIFY(dialog._confirm_upload(u"Long text"_s, u"0"_s, QString(), QString(501, u'字')));
    QVERIFY(wait_finished(dialog, finished));
    QCOMPARE(_box->title(), u"上传失败"_s);
    QCOMPARE(_box->text(), u"简介最多 500 字"_s);
}

void TestUploadDialog::missing_package_is_reported()
{
    std::unique_ptr<Project> card = make_card(u"gone"_s);
    QVERIFY(card);
    const QString zip = card->path() + u"/data.zip"_s;
    UploadDialog dialog(*_context, card.get());
    // Removed after the dialog was opened, so the loss has to be noticed when the upload is
    // confirmed.
    QVERIFY(QFile::remove(zip));
    QSignalSpy finished(&dialog, &UploadDialog::finished);
    // Returns true although nothing can be sent, since the form was in order. The failure is
    // reported within this call: finished has been counted by the next line without a wait, and no
    // account was needed.
    QVERIFY(dialog._confirm_upload(u"Gone"_s, u"0"_s, QString(), QString()));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(_box->title(), u"上传失败"_s);
    QCOMPARE(_box->text(), u"找不到关卡文件：\n"_s + QDir(card->path()).filePath(u"data.zip"_s));
}

void TestUploadDialog::card_removed_while_uploading()
{
    QVERIFY(sign_up());
    std::unique_ptr<Project> card = make_card(u"removed"_s);
    QVERIFY(card);
    // QPointer turns null when the dialog is destroyed, which is how the test sees it go. Nothing
    // here deletes the dialog.
    QPointer<UploadDialog> dialog = new UploadDialog(*_context, card.get());
    QVERIFY(dialog->_confirm_upload(u"Removed"_s, u"0"_s, QString(), QString()));
    QVERIFY(dialog->uploading());
    // The card owns its dialog: it goes with the card, and its answer with it.
    card.reset();
    QVERIFY(!dialog);
    // Leaves time for a late answer of the check or the site, which must not open a message for a
    // dialog that is gone.
    QTest::qWait(500);
    QVERIFY(!_box->visible());
}

void TestUploadDialog::chosen_cover_is_sent_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("box_title");
    QTest::addColumn<QString>("box_text");
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "JPEG", 85);
    // The ending is in capitals, so a picture must not be turned down for the case of its name.
    QTest::newRow("a JPEG picture") << u"cover.JPG"_s << jpeg << u"上传成功"_s << QString();
    // The name says PNG but the content is text. The dialog takes the file, and the refusal comes
    // after the upload has started.
    QTest::newRow("no picture") << u"cover.png"_s << QByteArray("plain text, not a picture") << u"上传失败"_s
                                << u"背景图只能是 JPEG、PNG 或 WebP 图片"_s;
}

void TestUploadDialog::chosen_cover_is_sent()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, box_title);
    QFETCH(QString, box_text);
    QVERIFY(sign_up());
    std::unique_ptr<Project> card = make_card(u"with_cover"_s);
    QVERIFY(card);
    // The file has to be there before choose_cover, which ignores a path that does not exist;
    // cover_choice_is_per_dialog shows this.
    _data->write(file, bytes);
    UploadDialog dialog(*_context, card.get());
    dialog.choose_cover(_data->file(file));
    QCOMPARE(dialog.cover_text(), file);
    QSignalSpy finished(&dialog, &UploadDialog::finished);
    QVERIFY(dialog._confirm_upload(u"Covered level"_s, u"0"_s, QString(), QString()));
    QVERIFY(wait_finished(dialog, finished));
    QCOMPARE(_box->title(), box_title);
    // Empty for the accepted picture, whose message carries an ID that is not known beforehand.
    if (!box_text.isEmpty())
        QCOMPARE(_box->text(), box_text);
}

void TestUploadDialog::empty_level_is_refused()
{
    QVERIFY(sign_up());
    std::unique_ptr<Project> card = make_card(u"nothing_here"_s, {}, false);
    QVERIFY(card);
    UploadDialog dialog(*_context, card.get());
    QSignalSpy finished(&dialog, &UploadDialog::finished);
    // Refused within the call, unlike a level with a gap: with no floor at all, the check for a
    // way through is not started and the form stays open.
    QVERIFY(!dialog._confirm_upload(u"Nothing here"_s, u"0"_s, QString(), QString()));
    QVERIFY(dialog.form_open());
    QVERIFY(!dialog.uploading());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(_box->title(), u"关卡是空的"_s);
    QCOMPARE(_box->text(), u"地图上一块地板也没有，放上地板再上传。"_s);
}

void TestUploadDialog::oversized_cover_is_refused_unread()
{
    QVERIFY(sign_up());
    std::unique_ptr<Project> card = make_card(u"big_cover"_s);
    QVERIFY(card);
    // One byte past the limit and unreadable: only its size can speak.
    const QString path = _data->file(u"huge.png"_s);
    QFile huge(path);
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // Resizing sets the length without writing 3 MB of content, and the length is what the limit
    // looks at.
    QVERIFY(huge.resize(UploadLimits().max_cover_bytes + 1));
    huge.close();
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    UploadDialog dialog(*_context, card.get());
    dialog.choose_cover(path);
    QVERIFY(!dialog._confirm_upload(u"Big cover"_s, u"0"_s, QString(), QString()));
    QVERIFY(dialog.form_open());
    QCOMPARE(_box->title(), u"封面不对"_s);
    QCOMPARE(_box->text(), u"封面太大（最多 3 MB）。"_s);

    // The transfer itself keeps to the limit too.
    QVariantMap reply;
    bool done = false;
    // Goes to the API directly with the same file, past the form that has just refused it, so
    // upload_level has to apply the limit itself. Its refusal comes as a reply with ok false and a
    // short error.
    _context->api().upload_level(QByteArray(100, 'x'), u"x.zip"_s, {}, path, nullptr, [&](const QVariantMap &r) {
        reply = r;
        done = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return done; }, 15000));
    QVERIFY(!reply.value(u"ok"_s).toBool());
    QCOMPARE(reply.value(u"error"_s).toString(), u"封面太大"_s);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestUploadDialog::cover_choice_is_per_dialog()
{
    std::unique_ptr<Project> card = make_card(u"covered"_s);
    QVERIFY(card);
    const QString picture = _data->file(u"Cover.PNG"_s);
    QImage(8, 8, QImage::Format_RGB32).save(picture, "PNG");
    {
        // The first dialog is gone before the second opens on the same card and context, so a
        // choice kept in either of them would show up in the second.
        UploadDialog first(*_context, card.get());
        // A file URL is accepted as well as a plain path, and is kept as an absolute local path.
        first.choose_cover(QUrl::fromLocalFile(picture).toString());
        QCOMPARE(first.cover_text(), u"Cover.PNG"_s);
        QCOMPARE(first.cover_path(), QFileInfo(picture).absoluteFilePath());
        // A path without a file leaves the earlier choice in place.
        first.choose_cover(_data->file(u"missing.jpg"_s));
        QCOMPARE(first.cover_text(), u"Cover.PNG"_s);
    }
    UploadDialog second(*_context, card.get());
    QCOMPARE(second.cover_text(), u"未选择"_s);
    QVERIFY(second.cover_path().isEmpty());
}

void TestUploadDialog::extracted_cover_data()
{
    QTest::addColumn<QByteArray>("preview");
    QTest::addColumn<bool>("extracted");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    QTest::newRow("no preview") << QByteArray() << false;
    QTest::newRow("a picture") << png << true;
    // The entry is in the package but cannot be decoded, which has to end like a package without a
    // preview.
    QTest::newRow("not a picture") << QByteArray("this is no picture at all") << false;
}

void TestUploadDialog::extracted_cover()
{
    QFETCH(QByteArray, preview);
    QFETCH(bool, extracted);
    std::unique_ptr<Project> card = make_card(u"preview"_s, preview);
    QVERIFY(card);
    const UploadDialog dialog(*_context, card.get());
    const QString cover = dialog._extract_cover(card->path() + u"/data.zip"_s);
    QCOMPARE(!cover.isEmpty(), extracted);
    if (!extracted)
        return;
    // The cover goes to a fixed name in the data folder, so another extraction there would use the
    // same file.
    QCOMPARE(cover, QFileInfo(_data->file(u"upload_cover.jpg"_s)).absoluteFilePath());
    QImageReader reader(cover);
    // The preview went in as PNG and comes out as JPEG, with its 40 by 30 size unchanged.
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), QSize(40, 30));
    // A package that does not exist gives an empty path, the same answer as one without a usable
    // preview.
    QVERIFY(dialog._extract_cover(_data->file(u"nothing.zip"_s)).isEmpty());
}

void TestUploadDialog::level_picture_is_the_cover_when_none_is_picked()
{
    QVERIFY(sign_up());
    std::unique_ptr<Project> card = make_card(u"pictured"_s);
    QVERIFY(card);
    card->set_pictures(std::make_shared<LevelPictures>(PieceTable::from_table_file(u":/assets/table.json"_s)));
    const QByteArray picture = card->level().picture;
    // Makes sure there is a picture before the upload; otherwise the comparison at the end could
    // hold for two empty arrays.
    QVERIFY(picture.startsWith("\x89PNG"));

    UploadDialog dialog(*_context, card.get());
    QSignalSpy finished(&dialog, &UploadDialog::finished);
    QVERIFY(dialog._confirm_upload(u"Pictured level"_s, u"0"_s, QString(), QString()));
    QVERIFY(wait_finished(dialog, finished));
    QCOMPARE(_box->title(), u"上传成功"_s);
    // The success message ends with the level ID, so the digits at its end are the key for asking
    // the site for the cover.
    const QRegularExpressionMatch id = QRegularExpression(u"(\\d+)$"_s).match(_box->text());
    QVERIFY2(id.hasMatch(), qPrintable(_box->text()));

    // The site keeps the picture as the level's cover.
    QNetworkAccessManager net;
    // The reply is declared after the network manager and so is deleted before it.
    std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(QUrl(_site.url() + u"/cover/"_s + id.captured(1)))));
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Byte for byte the same, so the picture was not encoded anew on its way to the site or back.
    QCOMPARE(reply->readAll(), picture);
}

QTEST_GUILESS_MAIN(TestUploadDialog)
#include "tst_upload_dialog.moc"
