/*
 * Takes a filled-in form to an uploaded level in stages. _confirm_upload validates the input and
 * leaves the form open on a problem, so it can be corrected. It then closes the form and
 * _check_then_upload starts a clear check on the level; _on_checked adds the proof to the fields,
 * and _do_upload reads the package, picks a cover and sends it all. From the closing of the form
 * on, each failure shows a message and ends in _finish, as success does. The transfer getters show
 * the check's progress while it runs and the upload's byte counts otherwise.
 */
#include "upload_dialog.h"

#include "format/level_package.h"
#include "format/level_reader.h"
#include "format/safe_save.h"
#include "look/i18n.h"
#include "editor/clear_check_run.h"
#include "net/ove_api.h"
#include "play/clear_proof.h"
#include "screens/app_context.h"
#include "screens/clear_check_panel.h"
#include "screens/project.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

UploadDialog::UploadDialog(AppContext &context, Project *card)
    : ScreenLayer(u"UploadDialog"_s, card)
    , _folder(context.folder())
    , _api(context.api())
    , _messages(context.messages())
    , _card(card)
{
    if (card) {
        _initial_title = card->level_name();
        _project_path = card->path();
    }
    _lang_listener = I18n::add_lang_listener([this](const QString &) {
        emit texts_changed();
        emit cover_changed();
        emit transfer_changed();
    });
    // QObject emits destroyed from its own destructor, when the members of this class are already
    // gone, so the lambda holds a copy of the handle and never reads _lang_listener.
    connect(this, &QObject::destroyed, [handle = _lang_listener] { I18n::remove_lang_listener(handle); });
    // The answer comes later, so the form works with the limits already in _limits until then, and
    // keeps them when the request fails.
    _api.site_info(this, [this](const QVariantMap &result) {
        if (result.value(u"ok"_s).toBool())
            set_published_limits(QJsonObject::fromVariantMap(result));
    });
    show();
}

QString UploadDialog::subtitle() const
{
    return Phrase(u"填写后会上传到 %s 关卡库"_s, {_api.site().host()}).text();
}

QString UploadDialog::cover_text() const
{
    return _cover.isEmpty() ? I18n::t(u"未选择"_s) : QFileInfo(_cover).fileName();
}

QString UploadDialog::upload_title() const
{
    if (checking())
        return Phrase(u"正在检查《%s》能否通关…"_s, {_title}).text();
    return Phrase(u"正在上传《%s》…"_s, {_title}).text();
}

bool UploadDialog::checking() const
{
    return _check && _check->running();
}

qint64 UploadDialog::transfer_done() const
{
    // The check's progress is a fraction: 0.426 becomes 43, to be read against the total of 100.
    return checking() ? qint64(std::lround(_check->progress() * 100.0)) : _transfer_done;
}

qint64 UploadDialog::transfer_total() const
{
    return checking() ? 100 : _transfer_total;
}

QString UploadDialog::transfer_text() const
{
    if (checking())
        return QString::number(transfer_done()) + u'%';
    const QString done = Project::size_text(_transfer_done);
    // A negative total means the size is not known, so only the amount sent is shown.
    return _transfer_total < 0 ? done : done + u" / "_s + Project::size_text(_transfer_total);
}

void UploadDialog::choose_cover(const QString &path_or_url)
{
    const QUrl url(path_or_url);
    // Accepts a file URL as well as a plain path; a path such as C:/a.png parses as a URL with
    // scheme "c", is not a local file URL, and so is used as given.
    const QString path = url.isLocalFile() ? url.toLocalFile() : path_or_url;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    _cover = QFileInfo(path).absoluteFilePath();
    emit cover_changed();
}

void UploadDialog::cancel()
{
    // Once the package is on its way the dialog stays until the answer comes; the reply handler
    // closes it.
    if (_uploading)
        return;
    _form_open = false;
    emit state_changed();
    _finish();
}

void UploadDialog::_show(const QString &title, const QString &text)
{
    _messages.show_message(title, text);
}

bool UploadDialog::_confirm_upload(const QString &title_input, const QString &price_input,
                                   const QString &version_tag, const QString &description)
{
    // The form closes as soon as the input is accepted, so a second confirm during the check or
    // the upload starts nothing.
    if (!_form_open)
        return false;
    using Problem = UploadRules::Problem;
    const QString title = title_input.trimmed();
    switch (UploadRules::check_title(title, _limits)) {
    case Problem::none: break;
    case Problem::title_characters: _show(u"名称不对"_s, u"名称里有不能用的字符。"_s); return false;
    default:
        _show(u"名称不对"_s, Phrase(u"名称要 %d–%d 个字。"_s, {_limits.title_min, _limits.title_max}).text());
        return false;
    }
    int price = 0;
    switch (UploadRules::check_price(price_input, &price, _limits)) {
    case Problem::none: break;
    case Problem::price_range:
        _show(u"价格不对"_s, Phrase(u"价格要在 0–%d 之间。"_s, {_limits.price_max}).text());
        return false;
    default:
        // An empty price is no whole number either: a price is never guessed.
        _show(u"价格不对"_s, u"价格必须是整数（0 表示免费）。"_s);
        return false;
    }
    if (!_cover.isEmpty() && QFileInfo(_cover).size() > _limits.max_cover_bytes) {
        // Measured, never read: a picture past the limit stays on the disk.
        _show(u"封面不对"_s, Phrase(u"封面太大（最多 %d MB）。"_s, {_limits.max_cover_bytes / (1024 * 1024)}).text());
        return false;
    }
    const QString zip_path = QDir(_project_path).filePath(LevelPackage::package_name);
    // Stays empty when the package is missing or does not read as a level. The empty-map test
    // needs a level that was read, so it is passed over then.
    std::optional<LevelReader::Content> level =
        QFileInfo(zip_path).isFile() ? LevelReader::read(zip_path) : std::nullopt;
    if (level && !level->map.has_content()) {
        _show(u"关卡是空的"_s, u"地图上一块地板也没有，放上地板再上传。"_s);
        return false;
    }
    const MultipartBody::Fields fields{
        {UploadRules::FIELD_TITLE, title},
        {UploadRules::FIELD_DESCRIPTION, description.trimmed()},
        {UploadRules::FIELD_PRICE, price},
        {UploadRules::FIELD_VERSION_TAG, version_tag.trimmed()},
    };
    _form_open = false;
    // Set before state_changed, so a view that reads upload_title on that signal gets the new
    // title.
    _title = title;
    emit state_changed();
    _check_then_upload(fields, level);
    return true;
}

void UploadDialog::_check_then_upload(const MultipartBody::Fields &fields,
                                      const std::optional<LevelReader::Content> &level)
{
    if (!level) {
        // What cannot be read is refused by the upload's own checks.
        _do_upload(fields);
        return;
    }
    // The table the site replays with: the packaged one, whatever the
    // user's data folder adds to it.
    QFile file(u":/assets/table.json"_s);
    const QVariantMap table =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object().toVariantMap() : QVariantMap();
    _check = new ClearCheckRun(this);
    connect(_check, &ClearCheckRun::progress_changed, this, &UploadDialog::transfer_changed);
    // The digest is taken now, from the very map handed to the run, and the fields are copied,
    // since the run can finish after this method has returned. Both connections are made before
    // start so that no signal is missed.
    connect(_check, &ClearCheckRun::finished, this,
            [this, fields, digest = ClearProof::level_digest(level->map)] { _on_checked(fields, digest); });
    _check->start(level->map, level->settings, level->events,
                  std::make_shared<const PieceTable>(PieceTable::from_table(table)));
    emit state_changed();
    emit transfer_changed();
}

// Takes the fields by value because the proof is appended to them here.
void UploadDialog::_on_checked(MultipartBody::Fields fields, const QByteArray &level_digest)
{
    const ClearCheck::Result result = _check->outcome() ? _check->outcome()->result : ClearCheck::Result();
    // This runs inside the check's own finished signal, so the object must outlive the call:
    // deleteLater waits for the event loop. Clearing the pointer makes checking() false at once,
    // before state_changed is sent.
    _check->deleteLater();
    _check = nullptr;
    emit state_changed();
    if (!result.ok) {
        _show(u"还不能上传"_s, ClearCheckPanel::verdict_of(result) + u"\n"_s
                                   + I18n::t(u"先在编辑器里用“检查关卡”找出问题，改好后再上传。"_s));
        _finish();
        return;
    }
    // The proof ties the solution and its tick count to the digest of the map that was checked.
    fields.append({UploadRules::FIELD_PROOF,
                   QString::fromLatin1(ClearProof::write({level_digest, result.ticks, result.solution}))});
    _do_upload(fields);
}

void UploadDialog::_do_upload(const MultipartBody::Fields &fields)
{
    const QString zip_path = QDir(_project_path).filePath(LevelPackage::package_name);
    QFile zip(zip_path);
    if (_project_path.isEmpty() || !zip.exists()) {
        _show(u"上传失败"_s, I18n::t(u"找不到关卡文件：\n"_s) + zip_path);
        _finish();
        return;
    }
    const qint64 max_bytes = _limits.max_package_bytes;
    // Shared by two tests: the size on disk before opening, and the number of bytes really read.
    const auto too_large = [this, max_bytes] {
        _show(u"上传失败"_s, Phrase(u"关卡文件太大（最多 %d MB）。"_s, {max_bytes / (1024 * 1024)}).text());
        _finish();
    };
    if (zip.size() > max_bytes) {
        too_large();
        return;
    }
    if (!zip.open(QIODevice::ReadOnly)) {
        _show(u"上传失败"_s, I18n::t(u"关卡文件读不出来：\n"_s) + zip_path);
        _finish();
        return;
    }
    // One byte past the limit is enough to tell that the file is too large. With a limit of
    // 1,048,576 at most 1,048,577 bytes are read, even if the file grew after the size test.
    const QByteArray bytes = zip.read(max_bytes + 1);
    zip.close();
    if (bytes.size() > max_bytes) {
        too_large();
        return;
    }

    QString title;
    for (const auto &f : fields) {
        if (f.first == UploadRules::FIELD_TITLE)
            title = f.second.toString();
    }
    // Falls back to the card's name when the fields carry no title.
    if (title.isNull())
        title = _initial_title;
    title = title.trimmed();
    _title = title;
    const QString file_name = (title.isEmpty() ? u"level"_s : title) + u".zip"_s;
    // The cover is the chosen file first, then the preview inside the package, then the picture
    // drawn from the map. If none can be had it stays empty and the upload goes on.
    QString cover = _cover.isEmpty() ? _extract_cover(zip_path) : _cover;
    if (cover.isEmpty())
        cover = _picture_cover();

    // Set before the call, so the reply handler's reset always comes after it.
    _uploading = true;
    emit state_changed();
    OveCall *call = _api.upload_level(bytes, file_name, fields, cover, this, [this, title](const QVariantMap &result) {
        _uploading = false;
        emit state_changed();
        const QVariantMap data = result.value(u"data"_s).toMap();
        if (result.value(u"ok"_s).toBool()) {
            // The id is looked for in the nested data record first, then one level up, and is 0
            // when neither has it.
            const qint64 id = data.value(u"data"_s).toMap().value(u"id"_s, data.value(u"id"_s, 0)).toLongLong();
            _show(u"上传成功"_s, Phrase(u"《%s》已上线！\n关卡 ID：%d"_s, {title, id}).text());
        } else {
            // An error in the reply's data is preferred; otherwise the message comes from the
            // outer result, with a general failure text passed along.
            const Phrase error = data.contains(u"error"_s) ? Phrase::of_reply(data) : Phrase::of_reply(result, u"上传失败"_s);
            _show(u"上传失败"_s, error.text());
        }
        _finish();
    });
    // Progress is followed only when a call object was returned.
    if (call) {
        connect(call, &OveCall::progress, this, [this](qint64 done, qint64 total) {
            _transfer_done = done;
            _transfer_total = total;
            emit transfer_changed();
        });
    }
}

void UploadDialog::_finish()
{
    hide();
    emit finished();
}

QString UploadDialog::_picture_cover() const
{
    if (!_card)
        return {};
    // The map may not be in memory, and redraw_picture does nothing without it, so the content is
    // loaded first. A picture already held is used without reading the package.
    if (_card->level().picture.isEmpty() && _card->load_content())
        _card->redraw_picture();
    const QByteArray &png = _card->level().picture;
    if (png.isEmpty())
        return {};
    // The upload takes a cover as a file path, so the bytes are written to one fixed name in the
    // user folder, which each later upload replaces.
    const QString target = _folder.user_path(u"upload_cover.png"_s);
    if (!SafeSave::write(target, png).ok)
        return {};
    return QFileInfo(target).absoluteFilePath();
}

QString UploadDialog::_extract_cover(const QString &zip_path) const
{
    if (!QFileInfo::exists(zip_path))
        return {};
    if (!LevelPackage::list_entries(zip_path).contains(LevelPackage::preview_entry))
        return {};
    // The entry is read under a byte limit, separate from the pixel limit below: a small
    // compressed file can still decode to a huge image.
    const std::optional<QByteArray> bytes = LevelPackage::read_bytes(zip_path, LevelPackage::preview_entry,
                                                                     MAX_PREVIEW_BYTES);
    if (!bytes)
        return {};
    QBuffer source;
    source.setData(*bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // A stranger's picture decodes to a bounded size or not at all.
    const QSize size = reader.size();
    // The size is asked for before decoding, and an unknown one is refused. The limit is on the
    // product, 67,108,864 pixels, so 16384 by 4096 passes and 8193 by 8192 does not; qint64 keeps
    // the multiplication from overflowing an int.
    if (!size.isValid() || qint64(size.width()) * size.height() > qint64(8192) * 8192)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    // Whatever format the preview had, the site gets a JPEG encoded afresh from the decoded
    // pixels.
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "JPEG", 85))
        return {};
    const QString target = _folder.user_path(u"upload_cover.jpg"_s);
    if (!SafeSave::write(target, jpeg).ok)
        return {};
    return QFileInfo(target).absoluteFilePath();
}
