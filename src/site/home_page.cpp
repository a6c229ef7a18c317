#include "home_page.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

QString date_text(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyy-MM-dd"_s);
}

const char16_t *const STYLE = uR"(
body{margin:0;background:#111827;color:#e5e7eb;font-family:"Noto Sans CJK SC",sans-serif;line-height:1.5}
main{max-width:960px;margin:0 auto;padding:24px}
h1{margin:0 0 4px;font-size:28px}h2{margin:32px 0 12px;font-size:20px;color:#93c5fd}
.sub{color:#9ca3af;margin:0}
.card{background:#1f2937;border:1px solid #374151;border-radius:12px;padding:12px 16px;margin:10px 0}
.card h3{margin:0 0 4px;font-size:17px}.meta{color:#9ca3af;font-size:13px}
.pin{background:#f59e0b;color:#111827;border-radius:6px;padding:0 6px;font-size:12px;margin-left:8px}
.body{white-space:pre-wrap;margin:6px 0 0}
.cover{float:right;max-width:160px;max-height:90px;border-radius:8px;margin-left:12px}
.empty{color:#6b7280}
)";

} // namespace

QString HomePage::escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"_s; break;
        case u'<': out += u"&lt;"_s; break;
        case u'>': out += u"&gt;"_s; break;
        case u'"': out += u"&quot;"_s; break;
        case u'\'': out += u"&#39;"_s; break;
        default: out += c;
        }
    }
    return out;
}

QByteArray HomePage::render(SiteStore &store)
{
    const SiteStats stats = store.stats();
    const LevelPage newest = store.list_levels(QString(), LevelOrder::newest, 0, 20);
    const QList<NoticeRecord> notices = store.notices(20);

    QString html;
    html += u"<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>Nimbrel 关卡社区</title><style>"_s;
    html += QString::fromUtf16(STYLE);
    html += u"</style></head><body><main>\n<h1>Nimbrel 关卡社区</h1>\n<p class=\"sub\">"_s;
    html += u"%1 个关卡 · %2 位玩家 · 在 Nimbrel编辑器 的「在线关卡」里下载和上传</p>\n"_s.arg(stats.levels).arg(
        stats.accounts);

    html += u"<h2>更新公告</h2>\n"_s;
    if (notices.isEmpty())
        html += u"<p class=\"empty\">暂时没有公告</p>\n"_s;
    for (const NoticeRecord &n : notices) {
        html += u"<div class=\"card\"><h3>"_s + escape(n.title);
        if (n.pinned)
            html += u"<span class=\"pin\">置顶</span>"_s;
        html += u"</h3><div class=\"meta\">"_s + escape(n.author) + u" · "_s + date_text(n.created_at)
            + u"</div><p class=\"body\">"_s + escape(n.body) + u"</p></div>\n"_s;
    }

    html += u"<h2>最新关卡</h2>\n"_s;
    if (newest.levels.isEmpty())
        html += u"<p class=\"empty\">还没有关卡</p>\n"_s;
    for (const LevelRecord &l : newest.levels) {
        html += u"<div class=\"card\">"_s;
        if (!l.cover_type.isEmpty())
            html += u"<img class=\"cover\" alt=\"\" src=\"/cover/%1\">"_s.arg(l.id);
        html += u"<h3>"_s + escape(l.title) + u"</h3><div class=\"meta\">#%1 · by "_s.arg(l.id) + escape(l.author);
        if (l.difficulty > 0)
            html += u" · 难度 "_s + QString::number(l.difficulty, 'f', 1);
        if (!l.version_tag.isEmpty())
            html += u" · "_s + escape(l.version_tag);
        html += l.price > 0 ? u" · %1 积分"_s.arg(l.price) : u" · 免费"_s;
        html += u" · %1 次下载 · "_s.arg(l.downloads) + date_text(l.created_at) + u"</div>"_s;
        if (!l.description.trimmed().isEmpty())
            html += u"<p class=\"body\">"_s + escape(l.description.trimmed()) + u"</p>"_s;
        html += u"</div>\n"_s;
    }
    html += u"</main></body></html>\n"_s;
    return html.toUtf8();
}
