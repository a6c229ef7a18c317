#pragma once

#include "format/level_reader.h"
#include "format/upload_rules.h"
#include "net/multipart_body.h"
#include "screens/phrase.h"
#include "screens/screen_layer.h"

#include <QPointer>

class AppContext;
class ClearCheckRun;
class DataFolder;
class MessageBox;
class OveApi;
class Project;

/// The upload dialog of one level card: the form (title, price, section
/// tag, description, cover), its checks, and the upload of the package as
/// it lies on disk, with the outcome in the message box. The card owns it;
/// after "上传" the form is gone and the dialog lives on as the upload
/// under way (its progress) until the site has answered.
class UploadDialog : public ScreenLayer
{
    Q_OBJECT
    Q_PROPERTY(QString initial_title READ initial_title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY texts_changed)
    Q_PROPERTY(QString cover_text READ cover_text NOTIFY cover_changed)
    Q_PROPERTY(QString cover_path READ cover_path NOTIFY cover_changed)
    /// The form shows (false once the upload started or the dialog closed).
    Q_PROPERTY(bool form_open READ form_open NOTIFY state_changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY state_changed)
    /// The clear check before the upload is running (uploading is true too).
    Q_PROPERTY(bool checking READ checking NOTIFY state_changed)
    Q_PROPERTY(QString upload_title READ upload_title NOTIFY state_changed)
    // QML numbers are doubles, and Qt 6.4's QML tools know no 64-bit integer
    // type: byte counts and ids (far below 2^53) are handed over as double.
    Q_PROPERTY(double transfer_done READ transfer_done NOTIFY transfer_changed)
    Q_PROPERTY(double transfer_total READ transfer_total NOTIFY transfer_changed)
    Q_PROPERTY(QString transfer_text READ transfer_text NOTIFY transfer_changed)
public:
    /// A "preview.jpg" larger than this is not taken as a cover.
    static constexpr qint64 MAX_PREVIEW_BYTES = qint64(16) * 1024 * 1024;

    /// The upload form of `card`, sent through `context`'s site client;
    /// its notes show in the context's message box. Asks the site for the
    /// limits it publishes as it opens; until they come (or when they do
    /// not) the shared defaults hold.
    UploadDialog(AppContext &context, Project *card);

    /// The limits the form is checked against: the shared ones, or the
    /// site's where it published stricter ones.
    const UploadLimits &limits() const { return _limits; }
    void set_published_limits(const QJsonObject &site) { _limits = UploadLimits{}.stricter(site); }

    QString initial_title() const { return _initial_title; }
    QString subtitle() const;
    QString cover_text() const;
    QString cover_path() const { return _cover; }
    bool form_open() const { return _form_open; }
    bool uploading() const { return _uploading || checking(); }
    bool checking() const;
    QString upload_title() const;
    qint64 transfer_done() const;
    qint64 transfer_total() const;
    QString transfer_text() const;

    /// The picked picture (a path or a file URL) becomes the cover.
    Q_INVOKABLE void choose_cover(const QString &path_or_url);
    /// "取消": the dialog goes, with what was typed in it.
    Q_INVOKABLE void cancel();
    /// "上传": checks the form; a refusal shows a message box and leaves the
    /// form open. True when the upload started.
    Q_INVOKABLE bool _confirm_upload(const QString &title, const QString &price, const QString &version_tag,
                                     const QString &description);
    void _do_upload(const MultipartBody::Fields &fields);
    /// The clear check of the package to upload (`level`, as read from it),
    /// then the upload with its solution; a level the check finds no way
    /// through stays here, and the message says where the ball stops.
    void _check_then_upload(const MultipartBody::Fields &fields, const std::optional<LevelReader::Content> &level);

    /// `preview.jpg` of the package as `upload_cover.jpg` in the user data
    /// folder (JPEG, quality 0.85); its full path, or "" when there is none.
    QString _extract_cover(const QString &zip_path) const;
    /// Without a picked cover or one in the package: the picture of the
    /// level's track (the card's), as `upload_cover.png` in the user data
    /// folder; "" when there is none.
    QString _picture_cover() const;

signals:
    /// The dialog is done (cancelled, or the upload has its answer); its
    /// owner deletes it.
    void finished();
    void texts_changed();
    void cover_changed();
    void state_changed();
    void transfer_changed();

private:
    void _on_checked(MultipartBody::Fields fields, const QByteArray &level_digest);
    void _finish();
    void _show(const QString &title, const QString &text);

    const DataFolder &_folder;
    const OveApi &_api;
    MessageBox &_messages;
    QPointer<Project> _card;
    QString _initial_title;
    QString _project_path;
    QString _cover;
    QString _title;
    bool _form_open = true;
    bool _uploading = false;
    qint64 _transfer_done = 0;
    qint64 _transfer_total = -1;
    int _lang_listener = 0;
    UploadLimits _limits;
    ClearCheckRun *_check = nullptr;
};
