/*
 * Keeps a constant table of messages and turns its rows into texts and JSON values, in both
 * directions. On the sending side an id picks a row by position, the row's pattern in the wanted
 * language is filled with a list of values, and the same list becomes a named object. On the
 * receiving side a code is searched for, and the row found puts the named values back into a list
 * in the order its patterns take them. The table is the only state and is never written, so the
 * calls need no set-up and no order among themselves. Both directions rest on two things: rows
 * stand at the index of their id, and a row's value names follow the order of the marks in its
 * texts.
 */
#include "site_messages.h"

#include "message_text.h"

#include <QJsonValue>

#include <array>

using namespace Qt::StringLiterals;

namespace {

using Id = SiteMessages::Id;

// The codes are a promise to every program that ever read them: a code is
// never renamed or given another meaning, only added.
constexpr SiteMessages::Entry ENTRIES[] = {
    {Id::no_such_endpoint, "no_such_endpoint", {}, u"接口不存在", u"介面不存在", u"No such endpoint"},
    {Id::body_too_large, "body_too_large", {}, u"请求内容太大", u"請求內容太大", u"The request is too large"},
    {Id::address_too_long, "address_too_long", {}, u"请求地址太长", u"請求網址太長", u"The request address is too long"},
    {Id::body_compressed, "body_compressed", {}, u"请求内容不能压缩发送", u"請求內容不能壓縮傳送",
     u"The request must not be sent compressed"},
    {Id::range_outside_file, "range_outside_file", {}, u"请求的范围超出了文件", u"請求的範圍超出了檔案",
     u"The requested range lies outside the file"},
    {Id::headers_too_large, "headers_too_large", {}, u"请求头太多或太长", u"請求標頭太多或太長",
     u"Too many or too long request headers"},
    {Id::server_busy, "server_busy", {}, u"服务器正忙，请稍后再试", u"伺服器正忙，請稍後再試",
     u"The server is busy, try again later"},
    {Id::server_error, "server_error", {}, u"服务器出错了，请稍后再试", u"伺服器出錯了，請稍後再試",
     u"The server had a problem, try again later"},
    {Id::request_refused, "request_refused", {}, u"请求无法处理", u"請求無法處理", u"The request cannot be handled"},

    {Id::bad_json, "bad_json", {}, u"请求内容不是有效的 JSON 对象", u"請求內容不是有效的 JSON 物件",
     u"The request is not a valid JSON object"},
    {Id::method_not_allowed, "method_not_allowed", {}, u"不支持这种请求方式", u"不支援這種請求方式",
     u"This kind of request is not supported"},
    {Id::unknown_action, "unknown_action", {}, u"未知的操作", u"未知的操作", u"Unknown action"},
    {Id::session_expired, "session_expired", {}, u"登录已失效，请重新登录", u"登入已失效，請重新登入",
     u"Your sign-in has expired, please sign in again"},
    {Id::sign_in_first, "sign_in_first", {}, u"请先登录", u"請先登入", u"Please sign in first"},

    {Id::credentials_missing, "credentials_missing", {}, u"账号和密码都要填", u"帳號和密碼都要填",
     u"Enter both the account and the password"},
    {Id::credentials_wrong, "credentials_wrong", {}, u"账号或密码错误", u"帳號或密碼錯誤",
     u"Wrong account or password"},
    {Id::sign_in_held, "sign_in_held", {}, u"密码错误次数太多，请稍后再试", u"密碼錯誤次數太多，請稍後再試",
     u"Too many wrong passwords, try again later"},
    {Id::account_name_rule, "account_name_rule", {}, u"账号要 3–32 个字，只能用文字、数字、下划线、减号和点",
     u"帳號要 3–32 個字，只能用文字、數字、底線、減號和點",
     u"An account needs 3–32 characters: letters, digits, underscores, hyphens and dots"},
    {Id::password_rule, "password_rule", {}, u"密码要 6–128 位", u"密碼要 6–128 位",
     u"A password needs 6–128 characters"},
    {Id::email_bad, "email_bad", {}, u"邮箱格式不对", u"電子郵件格式不對", u"That is not an e-mail address"},
    {Id::account_taken, "account_taken", {}, u"这个账号已经被注册了", u"這個帳號已經被註冊了",
     u"That account is already taken"},
    {Id::account_look_alike, "account_look_alike", {}, u"这个账号和已有的账号看起来太像了，换一个吧",
     u"這個帳號和已有的帳號看起來太像了，換一個吧", u"That account looks too much like another one, pick another"},
    {Id::registrations_held, "registrations_held", {}, u"这个网络注册的账号太多了，请一小时后再试",
     u"這個網路註冊的帳號太多了，請一小時後再試", u"Too many accounts from this network, try again in an hour"},
    {Id::email_fields_missing, "email_fields_missing", {}, u"邮箱和当前密码都要填", u"電子郵件和目前密碼都要填",
     u"Enter both the e-mail address and the current password"},
    {Id::current_password_wrong, "current_password_wrong", {}, u"当前密码不对", u"目前密碼不對",
     u"The current password is wrong"},
    {Id::email_updated, "email_updated", {}, u"邮箱已更新", u"電子郵件已更新", u"E-mail address updated"},
    {Id::signed_in, "signed_in", {}, u"登录成功", u"登入成功", u"Signed in"},
    {Id::registered, "registered", {}, u"注册成功", u"註冊成功", u"Account created"},
    {Id::signed_out, "signed_out", {}, u"已退出登录", u"已登出", u"Signed out"},

    {Id::page_bad, "page_bad", {}, u"页码不对", u"頁碼不對", u"No such page number"},
    {Id::sort_bad, "sort_bad", {}, u"排序方式只能是 new 或 hot", u"排序方式只能是 new 或 hot",
     u"The order can only be new or hot"},
    {Id::query_bad, "query_bad", {}, u"搜索内容不是有效的文字", u"搜尋內容不是有效的文字",
     u"The search is not valid text"},
    {Id::query_too_long, "query_too_long", {"limit"}, u"搜索内容太长（最多 %d 个字）",
     u"搜尋內容太長（最多 %d 個字）", u"The search is too long (%d characters at most)"},
    {Id::level_id_bad, "level_id_bad", {}, u"关卡 ID 不对", u"關卡 ID 不對", u"That is no level ID"},
    {Id::level_missing, "level_missing", {}, u"关卡不存在", u"關卡不存在", u"No such level"},
    {Id::not_unlocked, "not_unlocked", {}, u"还没有解锁这个关卡", u"還沒有解鎖這個關卡",
     u"You have not unlocked this level yet"},
    {Id::points_short, "points_short", {}, u"积分不够", u"積分不夠", u"Not enough points"},
    {Id::points_short_by, "points_short_by", {"missing"}, u"积分不够，还差 %d 积分", u"積分不夠，還差 %d 積分",
     u"Not enough points: %d more needed"},
    {Id::unlocked, "unlocked", {}, u"下载", u"下載", u"Download"},
    {Id::picture_missing, "picture_missing", {}, u"没有这张图", u"沒有這張圖", u"No such picture"},
    {Id::run_not_downloaded, "run_not_downloaded", {}, u"没有下载过这个关卡，不能报告成绩",
     u"沒有下載過這個關卡，不能回報成績", u"Only a level you downloaded can have its runs reported"},
    {Id::progress_bad, "progress_bad", {}, u"进度不对（只能是 0 到 100）", u"進度不對（只能是 0 到 100）",
     u"Progress must be 0 to 100"},
    {Id::like_bad, "like_bad", {}, u"点赞只能是 true 或 false", u"按讚只能是 true 或 false", u"A like is true or false"},

    {Id::checked_in, "checked_in", {"reward", "streak"}, u"签到成功，获得 %d 积分（连签 %d 天）",
     u"簽到成功，獲得 %d 積分（連簽 %d 天）", u"Checked in: %d point{s} (a streak of %d day{s})"},
    {Id::checked_in_already, "checked_in_already", {}, u"今天已经签到过了", u"今天已經簽到過了",
     u"You have already checked in today"},

    {Id::upload_not_form, "upload_not_form", {}, u"上传要用 multipart/form-data 表单",
     u"上傳要用 multipart/form-data 表單", u"An upload must be a multipart/form-data form"},
    {Id::form_not_utf8, "form_not_utf8", {}, u"表单里有不是 UTF-8 的文字", u"表單裡有不是 UTF-8 的文字",
     u"The form holds text that is not UTF-8"},
    {Id::package_missing, "package_missing", {}, u"没有收到关卡文件", u"沒有收到關卡檔案",
     u"No level file arrived"},
    {Id::package_too_large, "package_too_large", {"megabytes"}, u"关卡文件太大（最多 %d MB）",
     u"關卡檔案太大（最多 %d MB）", u"The level file is too large (%d MB at most)"},
    {Id::package_not_zip, "package_not_zip", {}, u"关卡文件不是 ZIP 压缩包", u"關卡檔案不是 ZIP 壓縮檔",
     u"The level file is not a ZIP archive"},
    {Id::package_unreadable, "package_unreadable", {}, u"关卡文件读不出来：地图或设置缺失、损坏，或超出大小限制",
     u"關卡檔案讀不出來：地圖或設定缺失、損壞，或超出大小限制",
     u"The level file cannot be read: its map or settings are missing, damaged or too large"},
    {Id::map_empty, "map_empty", {}, u"关卡的地图是空的", u"關卡的地圖是空的", u"The level's map is empty"},
    {Id::upload_not_saved, "upload_not_saved", {}, u"服务器暂时无法保存上传的文件", u"伺服器暫時無法儲存上傳的檔案",
     u"The server cannot keep the uploaded file just now"},
    {Id::cover_too_large, "cover_too_large", {"megabytes"}, u"背景图太大（最多 %d MB）", u"背景圖太大（最多 %d MB）",
     u"The cover is too large (%d MB at most)"},
    {Id::cover_type_bad, "cover_type_bad", {}, u"背景图只能是 JPEG、PNG 或 WebP 图片",
     u"背景圖只能是 JPEG、PNG 或 WebP 圖片", u"The cover must be a JPEG, PNG or WebP picture"},
    {Id::title_length, "title_length", {"min", "max"}, u"名称要 %d–%d 个字", u"名稱要 %d–%d 個字",
     u"The title needs %d–%d characters"},
    {Id::title_characters, "title_characters", {}, u"名称里有不能用的字符（控制字符、方向控制符或看不见的字符）",
     u"名稱裡有不能用的字元（控制字元、方向控制字元或看不見的字元）",
     u"The title holds characters that cannot be used (controls, direction marks or invisible characters)"},
    {Id::description_length, "description_length", {"max"}, u"简介最多 %d 字", u"簡介最多 %d 字",
     u"The description has %d characters at most"},
    {Id::description_characters, "description_characters", {},
     u"简介里有不能用的字符（控制字符、方向控制符或看不见的字符）",
     u"簡介裡有不能用的字元（控制字元、方向控制字元或看不見的字元）",
     u"The description holds characters that cannot be used (controls, direction marks or invisible characters)"},
    {Id::tag_length, "tag_length", {"max"}, u"分区最多 %d 个字", u"分區最多 %d 個字",
     u"The section has %d characters at most"},
    {Id::tag_characters, "tag_characters", {}, u"分区里有不能用的字符", u"分區裡有不能用的字元",
     u"The section holds characters that cannot be used"},
    {Id::price_missing, "price_missing", {}, u"价格没有填（0 表示免费）", u"價格沒有填（0 表示免費）",
     u"No price given (0 means free)"},
    {Id::price_not_whole, "price_not_whole", {}, u"价格必须是整数（0 表示免费）", u"價格必須是整數（0 表示免費）",
     u"The price must be a whole number (0 means free)"},
    {Id::price_range, "price_range", {"min", "max"}, u"价格要在 %d–%d 之间", u"價格要在 %d–%d 之間",
     u"The price must be from %d to %d"},
    {Id::uploads_per_day, "uploads_per_day", {"limit"}, u"今天上传的关卡太多了（最多 %d 个），明天再来吧",
     u"今天上傳的關卡太多了（最多 %d 個），明天再來吧", u"Too many uploads today (%d at most), come back tomorrow"},
    {Id::upload_bytes_per_day, "upload_bytes_per_day", {"megabytes"},
     u"今天上传的关卡文件太多了（一天最多 %d MB），明天再来吧", u"今天上傳的關卡檔案太多了（一天最多 %d MB），明天再來吧",
     u"Too much uploaded today (%d MB a day at most), come back tomorrow"},
    {Id::uploaded, "uploaded", {}, u"上传成功", u"上傳成功", u"Uploaded"},
    {Id::proof_unreadable, "proof_unreadable", {}, u"通关证明读不出来", u"通關證明讀不出來",
     u"The proof that the level can be finished does not read"},
    {Id::proof_too_large, "proof_too_large", {"kilobytes"}, u"通关证明太大（最多 %d KB）", u"通關證明太大（最多 %d KB）",
     u"The proof that the level can be finished is too large (%d KB at most)"},
    {Id::proof_other_level, "proof_other_level", {}, u"通关证明不是这个关卡的：请在上传前重新检查关卡",
     u"通關證明不是這個關卡的：請在上傳前重新檢查關卡",
     u"The proof is for another level: check the level again before uploading"},
    {Id::proof_stops, "proof_stops", {"row"}, u"通关证明无效：按它重放，球在第 %d 行停下了",
     u"通關證明無效：按它重播，球在第 %d 行停下了", u"The proof does not hold: replayed, the ball stops at row %d"},
    {Id::proof_wrong_finish, "proof_wrong_finish", {}, u"通关证明与关卡不符：重放的结束时间不对",
     u"通關證明與關卡不符：重播的結束時間不對", u"The proof does not match the level: the replay ends at another time"},
    {Id::proof_unchecked, "proof_unchecked", {}, u"服务器暂时无法验证通关证明", u"伺服器暫時無法驗證通關證明",
     u"The server cannot check the proof just now"},

    {Id::collection_name_rule, "collection_name_rule", {"min", "max"}, u"合集名称要 %d–%d 个字",
     u"合集名稱要 %d–%d 個字", u"A collection name needs %d–%d characters"},
    {Id::collection_description_rule, "collection_description_rule", {"max"}, u"合集简介最多 %d 字",
     u"合集簡介最多 %d 字", u"A collection's description has %d characters at most"},
    {Id::collections_too_many, "collections_too_many", {"limit"}, u"合集太多了（最多 %d 个）",
     u"合集太多了（最多 %d 個）", u"Too many collections (%d at most)"},
    {Id::collection_created, "collection_created", {}, u"已新建合集", u"已新建合集", u"Collection created"},
    {Id::collection_ids_bad, "collection_ids_bad", {}, u"合集或关卡 ID 不对", u"合集或關卡 ID 不對",
     u"That is no collection or level ID"},
    {Id::collection_added, "collection_added", {}, u"已加入合集", u"已加入合集", u"Added to the collection"},
    {Id::collection_has_level, "collection_has_level", {}, u"已经在合集里了", u"已經在合集裡了",
     u"Already in the collection"},
    {Id::collection_missing, "collection_missing", {}, u"合集不存在", u"合集不存在", u"No such collection"},
    {Id::collection_not_yours, "collection_not_yours", {}, u"这不是你的合集", u"這不是你的合集",
     u"That is not your collection"},
    {Id::collection_removed, "collection_removed", {}, u"已移出合集", u"已移出合集", u"Taken out of the collection"},
    {Id::collection_lacks_level, "collection_lacks_level", {}, u"这个关卡不在合集里", u"這個關卡不在合集裡",
     u"That level is not in the collection"},
};

// Walks the table and compares each row's id, as a number, with the row's index. It is constexpr
// so that the assertion below can run it during the build: a swapped, doubled or skipped row stops
// compilation instead of showing users the wrong message. A row added in the middle of the table
// must therefore go in the same place in the enum.
constexpr bool rows_in_order()
{
    for (size_t i = 0; i < std::size(ENTRIES); ++i) {
        // Id is a scoped enum and does not convert to a number by itself, hence the cast. The ids
        // carry no explicit values, so they count from 0 like the indexes: no_such_endpoint must
        // be row 0, body_too_large row 1.
        if (size_t(ENTRIES[i].id) != i)
            return false;
    }
    return true;
}
// entry() indexes the table with the id and checks nothing at run time, so it depends on this
// assertion.
static_assert(rows_in_order(), "one row per Id, in the order of the Id");
// The order check alone cannot see rows missing at the end: with the last row deleted, the
// remaining ones would still match their indexes. Comparing the last id plus one with the row
// count closes that gap. The id named here has to be the last of the enum, so whoever appends an
// id must name the new one here as well as add its row.
static_assert(size_t(Id::collection_lacks_level) + 1 == std::size(ENTRIES), "a row for every Id");

} // namespace

// The span views the static table and copies nothing, so it stays valid for the whole run. A row's
// index in it equals its id.
std::span<const SiteMessages::Entry> SiteMessages::all()
{
    return ENTRIES;
}

// Direct lookup by position, with no search and no range check. The id must be one of the enum's
// own values; a number cast to Id from elsewhere has to be checked first, or the read goes past
// the table. The reference points into the static table and never dangles.
const SiteMessages::Entry &SiteMessages::entry(Id id)
{
    return ENTRIES[size_t(id)];
}

// The reverse of entry(), for codes that arrive as text. A row cannot be indexed by its code, so
// this goes through the table from the top and stops at the first match. The caller must test for
// null before using the result; a row that is returned lives as long as the program.
const SiteMessages::Entry *SiteMessages::find(QStringView code)
{
    for (const Entry &e : ENTRIES) {
        // The comparison is exact and case-sensitive: "page_bad" is found, "Page_bad" is not. No
        // row has an empty code, so an empty string ends in null too.
        if (QLatin1StringView(e.code) == code)
            return &e;
    }
    return nullptr;
}

// Gives the raw text of a row, with marks such as %d and {s} still in it; text() passes it on to
// be filled in.
QString SiteMessages::pattern(const Entry &entry, Lang lang)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // here when a language is added.
    switch (lang) {
    case Lang::zh_hant: return QString::fromUtf16(entry.zh_hant);
    case Lang::en: return QString::fromUtf16(entry.en);
    case Lang::zh: break;
    }
    // Simplified Chinese is reached by leaving the switch, which also makes it the result for a
    // value outside the enum, so every path returns a text.
    return QString::fromUtf16(entry.zh);
}

// Values are matched to the marks by position alone, and their number is not compared with the
// row's names here. For checked_in the list {5, 3} means a reward of 5 and a streak of 3; swapped,
// it would still be accepted and would read wrongly.
QString SiteMessages::text(Id id, Lang lang, const QVariantList &values)
{
    return MessageText::fill(pattern(entry(id), lang), values);
}

// Pairs the row's names with the list by index. For checked_in, {5, 3} becomes reward 5 and streak
// 3. A row without names gives an empty object.
QJsonObject SiteMessages::values_object(const Entry &entry, const QVariantList &values)
{
    QJsonObject out;
    // Stops at whichever comes first: the end of the name array, the first null name, or the end
    // of the list. So {5} for checked_in yields only reward, and a second value for
    // package_too_large, which names just megabytes, is dropped. The bound is tested before the
    // name is read, because a row with two names has no null after them.
    for (qsizetype i = 0; i < qsizetype(std::size(entry.values)) && entry.values[i] && i < values.size(); ++i)
        out.insert(QLatin1StringView(entry.values[i]), QJsonValue::fromVariant(values.at(i)));
    return out;
}

// Undoes values_object(). The row decides the order, not the object, whose keys come sorted: for
// title_length an object with max 40 and min 2 gives {2, 40}, as its text expects. The list has
// one number per name whatever arrived; keys the row does not name are ignored, a value that is
// not a number becomes 0, and a fraction is cut off, so 2.9 reads 2.
QVariantList SiteMessages::values_of(const Entry &entry, const QJsonObject &values)
{
    QVariantList out;
    for (const char *name : entry.values) {
        // Names fill the array from the front, so the first null means there are no more.
        if (!name)
            break;
        // Only numbers are filled in: a site's text never becomes part of a pattern.
        out.append(qlonglong(values.value(QLatin1StringView(name)).toDouble()));
    }
    return out;
}
