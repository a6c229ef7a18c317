/*
 * Translates interface texts, with the simplified Chinese text itself as the key into a table of
 * traditional Chinese and English columns. The table joins constant rows, the site's messages and
 * a few rows built around the site address, and a hash over the keys finds the row. Table, current
 * language and language listeners are function-local statics, created on first use and shared by
 * every caller. Changing the language stores the new id, then calls the listeners so that they can
 * fetch their texts again; changing the site address rebuilds the table and calls no listener.
 */
#include "i18n.h"

#include "format/site_messages.h"
#include "prefs/site_address.h"
#include "look/glass_theme.h"

#include <QHash>
#include <QMap>
#include <QSet>

using namespace Qt::StringLiterals;

// The position in this list is what index_of returns, and position 0 is also its answer for an
// unknown id, so simplified Chinese has to stay first. Each label is written in its own language,
// so that its reader can find it whichever language is set. A new language needs more than a line
// here: a row has just two translated columns, and without a further branch in t_in the new id
// would get the English one.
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
    {u"%1 行"_s, u"%1 行"_s, u"%1 rows"_s},
    {u"%1 秒"_s, u"%1 秒"_s, u"%1 s"_s},
    {u"最后修改 %1"_s, u"最後修改 %1"_s, u"Changed %1"_s},
    {u"关卡图"_s, u"關卡圖"_s, u"Level picture"_s},
    {u"撤销"_s, u"復原"_s, u"Undo"_s},
    {u"重做"_s, u"重做"_s, u"Redo"_s},
    {u"保存"_s, u"儲存"_s, u"Save"_s},
    {u"保存并退出"_s, u"儲存並離開"_s, u"Save & Exit"_s},
    {u"从这里试玩"_s, u"從這裡試玩"_s, u"Play from here"_s},
    {u"%1 行 × %2 道"_s, u"%1 行 × %2 道"_s, u"%1 rows × %2 lanes"_s},
    {u"无法粘贴"_s, u"無法貼上"_s, u"Cannot paste"_s},
    {u"剪贴板里的格子太多，没有粘贴。"_s, u"剪貼簿裡的格子太多，沒有貼上。"_s,
     u"The clipboard holds too many cells; nothing was pasted."_s},
    {u"剪贴板里没有地图的格子，没有粘贴。"_s, u"剪貼簿裡沒有地圖的格子，沒有貼上。"_s,
     u"The clipboard holds no map cells; nothing was pasted."_s},
    {u"剪贴板第 %1 行的“%2”不是格子代码，没有粘贴。"_s, u"剪貼簿第 %1 行的「%2」不是格子代碼，沒有貼上。"_s,
     u"\"%2\" on line %1 of the clipboard is no cell code; nothing was pasted."_s},
    {u"剪切"_s, u"剪下"_s, u"Cut"_s},
    {u"粘贴"_s, u"貼上"_s, u"Paste"_s},
    {u"粘贴到末尾"_s, u"貼到末尾"_s, u"Paste at end"_s},
    {u"清空"_s, u"清空"_s, u"Clear"_s},
    {u"Shift+拖动选择区域"_s, u"Shift+拖動選取區域"_s, u"Shift+drag to select an area"_s},
    {u"Ctrl+K / 鼠标中键"_s, u"Ctrl+K / 滑鼠中鍵"_s, u"Ctrl+K / middle button"_s},
    {u"左右镜像"_s, u"左右鏡像"_s, u"Mirror"_s},
    {u"前后翻转"_s, u"前後翻轉"_s, u"Flip"_s},
    {u"填充"_s, u"填滿"_s, u"Fill"_s},
    {u"插入行"_s, u"插入行"_s, u"Insert rows"_s},
    {u"删除行"_s, u"刪除行"_s, u"Delete rows"_s},
    {u"全选"_s, u"全選"_s, u"Select all"_s},
    {u"取消选择"_s, u"取消選取"_s, u"Clear selection"_s},
    {u"吸取"_s, u"吸取"_s, u"Pick"_s},
    // The editor's view: the overview, the zoom, going to a row.
    {u"关卡总览"_s, u"關卡總覽"_s, u"Level overview"_s},
    {u"第 %1–%2 行，共 %3 行"_s, u"第 %1–%2 行，共 %3 行"_s, u"Rows %1–%2 of %3"_s},
    {u"缩小"_s, u"縮小"_s, u"Zoom out"_s},
    {u"放大"_s, u"放大"_s, u"Zoom in"_s},
    {u"缩放 %1"_s, u"縮放 %1"_s, u"Zoom %1"_s},
    {u"跳转"_s, u"跳轉"_s, u"Go"_s},
    {u"没有这一行"_s, u"沒有這一行"_s, u"No such row"_s},
    {u"请输入 0 到 %1 之间的行号。"_s, u"請輸入 0 到 %1 之間的行號。"_s, u"Enter a row number from 0 to %1."_s},
    {u"未保存"_s, u"未儲存"_s, u"Unsaved"_s},
    {u"跳到这一行"_s, u"跳到這一行"_s, u"Go to this row"_s},
    {u"无法添加事件"_s, u"無法新增事件"_s, u"Cannot add the event"_s},
    {u"行号要在 0 到 %1 之间。"_s, u"行號要在 0 到 %1 之間。"_s, u"The row must be from 0 to %1."_s},
    {u"速度要是大于 0、不超过 %1 的数（即 %2 格/秒）。"_s, u"速度要是大於 0、不超過 %1 的數（即 %2 格/秒）。"_s,
     u"The speed must be a number above 0 and at most %1 (%2 cells/s)."_s},
    {u"背景色要写成颜色代码（如 #203a70）或颜色名（如 navy）。"_s, u"背景色要寫成顏色代碼（如 #203a70）或顏色名（如 navy）。"_s,
     u"The background needs a colour code (such as #203a70) or a colour name (such as navy)."_s},
    {u"震动要写秒数，%1 到 60 之间。"_s, u"震動要寫秒數，%1 到 60 之間。"_s, u"The shake needs seconds, from %1 to 60."_s},
    {u"等待要写不小于 0 的秒数。"_s, u"等待要寫不小於 0 的秒數。"_s, u"The wait needs seconds, 0 or more."_s},
    {u"%1 格/秒（%2）"_s, u"%1 格/秒（%2）"_s, u"%1 cells/s (%2)"_s},
    {u"速度 %1 格/秒"_s, u"速度 %1 格/秒"_s, u"Speed %1 cells/s"_s},
    {u"有未保存的修改"_s, u"有未儲存的修改"_s, u"unsaved changes"_s},
    {u"第 %1 行 第 %2 道：%3，%4"_s, u"第 %1 行 第 %2 道：%3，%4"_s, u"Row %1, lane %2: %3, %4"_s},
    // The pieces' names and what they do (palette tooltips, cells read aloud).
    {u"空格"_s, u"空格"_s, u"Gap"_s},
    {u"标准地板"_s, u"標準地板"_s, u"Plain floor"_s},
    {u"跳板"_s, u"跳板"_s, u"Jump board"_s},
    {u"塌落地板"_s, u"塌落地板"_s, u"Falling floor"_s},
    {u"联动地板"_s, u"聯動地板"_s, u"Linked floor"_s},
    {u"起跑地板"_s, u"起跑地板"_s, u"Start floor"_s},
    {u"活动地板"_s, u"活動地板"_s, u"Moving floor"_s},
    {u"无障碍"_s, u"無障礙"_s, u"No obstacle"_s},
    {u"空中横杆"_s, u"空中橫桿"_s, u"Mid-air bar"_s},
    {u"双道障碍（左）"_s, u"雙道障礙（左）"_s, u"Two-lane obstacle (left)"_s},
    {u"双道障碍（右）"_s, u"雙道障礙（右）"_s, u"Two-lane obstacle (right)"_s},
    {u"升起障碍"_s, u"升起障礙"_s, u"Rising obstacle"_s},
    {u"循环障碍"_s, u"循環障礙"_s, u"Looping obstacle"_s},
    {u"起跑障碍"_s, u"起跑障礙"_s, u"Start obstacle"_s},
    {u"方块"_s, u"方塊"_s, u"Block"_s},
    {u"没有地板，球会掉下去"_s, u"沒有地板，球會掉下去"_s, u"No floor: the ball falls"_s},
    {u"球经过时跳起"_s, u"球經過時跳起"_s, u"The ball jumps as it rolls over"_s},
    {u"球经过后塌落"_s, u"球經過後塌落"_s, u"Falls after the ball passes"_s},
    {u"与相连的地板一起翻落"_s, u"與相連的地板一起翻落"_s, u"Falls with the floors linked to it"_s},
    {u"离开第一行后失效"_s, u"離開第一行後失效"_s, u"Gone once the ball leaves the first row"_s},
    {u"带动画的地板"_s, u"帶動畫的地板"_s, u"A floor that moves"_s},
    {u"普通地板"_s, u"普通地板"_s, u"A plain floor"_s},
    {u"去掉格子上的障碍"_s, u"去掉格子上的障礙"_s, u"Clears the cell's obstacle"_s},
    {u"悬在空中，要跳过"_s, u"懸在空中，要跳過"_s, u"Hangs in the air: jump over it"_s},
    {u"占两道，镜像时左右互换"_s, u"佔兩道，鏡像時左右互換"_s, u"Takes two lanes; a mirror swaps its two forms"_s},
    {u"出现时升起"_s, u"出現時升起"_s, u"Rises as it appears"_s},
    {u"循环移动的障碍"_s, u"循環移動的障礙"_s, u"Moves in a loop"_s},
    {u"挡住去路，要绕开"_s, u"擋住去路，要繞開"_s, u"Blocks the way: steer round it"_s},
    {u"插入的行数"_s, u"插入的行數"_s, u"Rows to insert"_s},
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
    // The level list: what the name dialog does to a name, removing with a way back.
    {u"不能用的字符 %s 会被去掉，名字将是「%s」"_s, u"不能用的字元 %s 會被去掉，名字將是「%s」"_s,
     u"The characters %s cannot be used and are left out: “%s”"_s},
    {u"名字最多 %d 个字，将截短为「%s」"_s, u"名字最多 %d 個字，將截短為「%s」"_s,
     u"Names hold at most %d characters; this one becomes “%s”"_s},
    {u"不能用的字符 %s 会被去掉，名字最多 %d 个字，将是「%s」"_s, u"不能用的字元 %s 會被去掉，名字最多 %d 個字，將是「%s」"_s,
     u"The characters %s are left out and names hold at most %d characters: “%s”"_s},
    {u"删除「%s」？"_s, u"刪除「%s」？"_s, u"Delete “%s”?"_s},
    {u"关卡会移到回收站，几秒内可以撤销。"_s, u"關卡會移到回收站，幾秒內可以復原。"_s,
     u"The level goes to the trash; you can undo this for a few seconds."_s},
    {u"已删除「%s」"_s, u"已刪除「%s」"_s, u"Deleted “%s”"_s},
    {u"删除失败"_s, u"刪除失敗"_s, u"Could not delete"_s},
    {u"关卡「%s」没能移到回收站，它还在原处。"_s, u"關卡「%s」沒能移到回收站，它還在原處。"_s,
     u"The level “%s” could not be moved to the trash; it is still where it was."_s},
    {u"恢复失败"_s, u"恢復失敗"_s, u"Could not restore"_s},
    {u"关卡「%s」没能恢复：同名的文件夹已经存在，或者回收站无法移动。它会留在回收站里到下次启动。"_s,
     u"關卡「%s」沒能恢復：同名的資料夾已經存在，或者回收站無法移動。它會留在回收站裡到下次啟動。"_s,
     u"The level “%s” could not be restored: a folder of that name exists, or the trash could not be moved. It stays in the trash until the next start."_s},
    {u"打开文件夹失败"_s, u"開啟資料夾失敗"_s, u"Couldn't open the folder"_s},
    {u"改名失败: "_s, u"改名失敗: "_s, u"Rename failed: "_s},
    {u"提示"_s, u"提示"_s, u"Notice"_s},
    {u"音乐"_s, u"音樂"_s, u"Music"_s},
    {u"选取音乐:  "_s, u"選取音樂:  "_s, u"Music:  "_s},
    {u"选取音乐:  无"_s, u"選取音樂:  無"_s, u"Music:  None"_s},
    {u"无法使用该音乐"_s, u"無法使用該音樂"_s, u"Cannot use this music"_s},
    {u"请选择 .mp3 文件"_s, u"請選擇 .mp3 檔案"_s, u"Please choose an .mp3 file"_s},
    {u"音乐文件复制失败"_s, u"音樂檔案複製失敗"_s, u"The music file could not be copied"_s},
    {u"有音乐"_s, u"有音樂"_s, u"With music"_s},
    {u"无音乐"_s, u"無音樂"_s, u"No music"_s},
    {u"下载"_s, u"下載"_s, u"Downloaded"_s},
    {u"网络异常 (%d)"_s, u"網路異常 (%d)"_s, u"Network error (%d)"_s},
    {u"请求创建失败 (%d)"_s, u"請求建立失敗 (%d)"_s, u"Couldn't make the request (%d)"_s},
    {u"这个关卡正在下载"_s, u"這個關卡正在下載"_s, u"This level is downloading already"_s},
    {u"导入失败：下载的关卡放不进关卡库"_s, u"匯入失敗：下載的關卡放不進關卡庫"_s,
     u"Import failed: the downloaded level couldn't be put in the library"_s},
    {u"导入失败：关卡文件格式不对"_s, u"匯入失敗：關卡檔案格式不對"_s, u"Import failed: the level file isn't in the right format"_s},
    {u"已经有一个上传在进行，等它结束再上传这个"_s, u"已經有一個上傳在進行，等它結束再上傳這個"_s,
     u"An upload is under way already; upload this one when it has finished"_s},
    {u"关卡是空的"_s, u"關卡是空的"_s, u"The level is empty"_s},
    {u"地图上一块地板也没有，放上地板再上传。"_s, u"地圖上一塊地板也沒有，放上地板再上傳。"_s,
     u"There is not one floor tile on the map; lay some floor, then upload."_s},
    {u"封面太大"_s, u"封面太大"_s, u"The cover is too large"_s},
    {u"封面不对"_s, u"封面不對"_s, u"Check the cover"_s},
    {u"封面太大（最多 %d MB）。"_s, u"封面太大（最多 %d MB）。"_s, u"The cover is too large (at most %d MB)."_s},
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
    {u"共 %d 个关卡"_s, u"共 %d 個關卡"_s, u"%d level{s}"_s},
    {u"解锁 %d 积分"_s, u"解鎖 %d 積分"_s, u"Unlock for %d point{s}"_s},
    {u"%d 积分"_s, u"%d 積分"_s, u"%d point{s}"_s},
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
    // The level editor.
    {u"谱面参数"_s, u"譜面參數"_s, u"Level settings"_s},
    {u"速度 / 音乐 / 存档"_s, u"速度 / 音樂 / 存檔"_s, u"Speed / music / saving"_s},
    {u"物量"_s, u"物件"_s, u"Items"_s},
    {u"点格子放置，再点一次取消"_s, u"點格子放置，再點一次取消"_s, u"Tap a cell to place, tap again to undo it"_s},
    {u"地板"_s, u"地板"_s, u"Floors"_s},
    {u"障碍"_s, u"障礙"_s, u"Obstacles"_s},
    {u"关卡网格"_s, u"關卡網格"_s, u"Level grid"_s},
    {u"向上滚动"_s, u"向上捲動"_s, u"Scroll up"_s},
    {u"向下滚动"_s, u"向下捲動"_s, u"Scroll down"_s},
    {u"事件"_s, u"事件"_s, u"Events"_s},
    {u"跑到指定行自动触发"_s, u"跑到指定行時自動觸發"_s, u"Fires when the ball reaches its row"_s},
    {u"还没有事件"_s, u"還沒有事件"_s, u"No events yet"_s},
    {u"行号"_s, u"行號"_s, u"Row"_s},
    {u"值"_s, u"值"_s, u"Value"_s},
    {u"类型"_s, u"類型"_s, u"Type"_s},
    {u"添加"_s, u"新增"_s, u"Add"_s},
    {u"删除"_s, u"刪除"_s, u"Delete"_s},
    {u"背景色"_s, u"背景色"_s, u"Background"_s},
    {u"速度"_s, u"速度"_s, u"Speed"_s},
    {u"震动"_s, u"震動"_s, u"Shake"_s},
    {u"速度（格/秒）"_s, u"速度（格/秒）"_s, u"Speed (cells/s)"_s},
    {u"共 %d 行"_s, u"共 %d 行"_s, u"%d rows"_s},
    {u"末尾加 40 行"_s, u"末尾加 40 行"_s, u"Add 40 rows"_s},
    {u"删去末尾空行"_s, u"刪去末尾空行"_s, u"Trim empty rows"_s},
    {u"实验性功能：新版编辑器"_s, u"實驗性功能：新版編輯器"_s, u"Experimental: new editor"_s},
    {u"节拍网格行数（0 关闭）"_s, u"節拍網格行數（0 關閉）"_s, u"Beat grid rows (0 = off)"_s},
    {u"选取音乐"_s, u"選取音樂"_s, u"Choose music"_s},
    {u"无法打开关卡编辑器"_s, u"無法開啟關卡編輯器"_s, u"Can't open the level editor"_s},
    {u"地板图标筛选失败"_s, u"地板圖示篩選失敗"_s, u"No floor icons found"_s},
    {u"地板Texture加载失败: "_s, u"地板圖片載入失敗: "_s, u"Floor picture failed to load: "_s},
    {u"障碍Texture加载失败: "_s, u"障礙圖片載入失敗: "_s, u"Obstacle picture failed to load: "_s},
    {u"Texture加载失败: "_s, u"圖片載入失敗: "_s, u"Picture failed to load: "_s},
    {u"找不到图标对应的映射数据: "_s, u"找不到圖示對應的物件: "_s, u"No item for the icon: "_s},
    {u"障碍图标筛选失败"_s, u"障礙圖示篩選失敗"_s, u"No obstacle icons found"_s},
    {u"无法写入临时文件：\n"_s, u"無法寫入暫存檔：\n"_s, u"Couldn't write the temporary file:\n"_s},
    {u"替换存档出错："_s, u"替換存檔出錯："_s, u"Couldn't replace the package: "_s},
    {u"已保存"_s, u"已儲存"_s, u"Saved"_s},
    {u"关卡《%s》已保存"_s, u"關卡《%s》已儲存"_s, u"Level \"%s\" saved"_s},
    {u"设置已保存"_s, u"設定已儲存"_s, u"Settings saved"_s},
    {u"重启游戏后生效"_s, u"重新啟動遊戲後生效"_s, u"Takes effect after a restart"_s},
    // The online library, the profile, the upload dialog, the announcements.
    {u"账号和密码都要填喵"_s, u"帳號和密碼都要填喵"_s, u"Enter both account and password"_s},
    {u"正在登录…"_s, u"正在登入…"_s, u"Signing in…"_s},
    {u"正在注册…"_s, u"正在註冊…"_s, u"Signing up…"_s},
    {u"登录失败"_s, u"登入失敗"_s, u"Sign-in failed"_s},
    {u"注册失败"_s, u"註冊失敗"_s, u"Sign-up failed"_s},
    {u"登录成功喵～"_s, u"登入成功喵～"_s, u"Signed in"_s},
    {u"注册成功，已自动登录喵～"_s, u"註冊成功，已自動登入喵～"_s, u"Signed up and signed in"_s},
    {u"已退出登录"_s, u"已登出"_s, u"Signed out"_s},
    {u"加载失败"_s, u"載入失敗"_s, u"Couldn't load"_s},
    {u"没有找到关卡喵"_s, u"沒有找到關卡喵"_s, u"No levels found"_s},
    {u"先登录喵"_s, u"請先登入喵"_s, u"Sign in first"_s},
    {u"这个关卡已经下载过了"_s, u"這個關卡已經下載過了"_s, u"This level is already downloaded"_s},
    {u"正在解锁…"_s, u"正在解鎖…"_s, u"Unlocking…"_s},
    {u"解锁失败"_s, u"解鎖失敗"_s, u"Unlock failed"_s},
    {u"正在下载…"_s, u"正在下載…"_s, u"Downloading…"_s},
    {u"下载失败"_s, u"下載失敗"_s, u"Download failed"_s},
    {u"下载完成，正在导入…"_s, u"下載完成，正在匯入…"_s, u"Downloaded, importing…"_s},
    {u"已下载"_s, u"已下載"_s, u"Downloaded"_s},
    {u"难度 %.1f"_s, u"難度 %.1f"_s, u"Difficulty %.1f"_s},
    {u"%d 次下载"_s, u"%d 次下載"_s, u"%d download{s}"_s},
    {u"%d 次游玩"_s, u"%d 次遊玩"_s, u"%d play{s}"_s},
    {u"通关率 %s"_s, u"通關率 %s"_s, u"%s cleared"_s},
    {u"点赞"_s, u"按讚"_s, u"Like"_s},
    {u"已点赞"_s, u"已按讚"_s, u"Liked"_s},
    {u"点赞失败"_s, u"按讚失敗"_s, u"Could not like the level"_s},
    {u"关卡封面"_s, u"關卡封面"_s, u"Level cover"_s},
    {u"合集"_s, u"合集"_s, u"Collect"_s},
    {u"正在读取合集…"_s, u"正在讀取合集…"_s, u"Reading collections…"_s},
    {u"读取合集失败"_s, u"讀取合集失敗"_s, u"Couldn't read collections"_s},
    {u"加入合集"_s, u"加入合集"_s, u"Add to collection"_s},
    {u"正在读取积分…"_s, u"正在讀取積分…"_s, u"Reading your points…"_s},
    {u"解锁《%s》要花 %d 积分，你现在有 %d 积分。"_s, u"解鎖《%s》要花 %d 積分，你現在有 %d 積分。"_s,
     u"Unlocking “%s” costs %d point{s}; you have %d point{s}."_s},
    {u"解锁《%s》要花 %d 积分。"_s, u"解鎖《%s》要花 %d 積分。"_s, u"Unlocking “%s” costs %d point{s}."_s},
    {u"解锁"_s, u"解鎖"_s, u"Unlock"_s},
    {u"确认解锁"_s, u"確認解鎖"_s, u"Confirm the unlock"_s},
    {u"没有解锁，积分没动"_s, u"沒有解鎖，積分沒動"_s, u"Not unlocked; your points are untouched"_s},
    {u"《%s》加入哪个合集？"_s, u"《%s》加入哪個合集？"_s, u"Add “%s” to which collection?"_s},
    {u"还没有合集，下面新建一个"_s, u"還沒有合集，在下面新建一個"_s, u"No collections yet, create one below"_s},
    {u"新合集名称"_s, u"新合集名稱"_s, u"New collection name"_s},
    {u"新建并加入"_s, u"新建並加入"_s, u"Create & add"_s},
    {u"正在加入…"_s, u"正在加入…"_s, u"Adding…"_s},
    {u"加入失败"_s, u"加入失敗"_s, u"Couldn't add"_s},
    {u"合集名称至少 2 个字"_s, u"合集名稱至少 2 個字"_s, u"A collection name needs at least 2 characters"_s},
    {u"正在新建合集…"_s, u"正在新建合集…"_s, u"Creating collection…"_s},
    {u"新建失败"_s, u"新建失敗"_s, u"Couldn't create"_s},
    {u"新建成功，但没拿到合集 ID"_s, u"新建成功，但沒拿到合集 ID"_s, u"Created, but the site sent no collection ID"_s},
    {u"已新建合集"_s, u"已新建合集"_s, u"Collection created"_s},
    {u"打开"_s, u"打開"_s, u"Open"_s},
    {u"正在移出…"_s, u"正在移出…"_s, u"Taking it out…"_s},
    {u"移出"_s, u"移出"_s, u"Take out"_s},
    {u"移出失败"_s, u"移出失敗"_s, u"Couldn't take it out"_s},
    {u"返回"_s, u"返回"_s, u"Back"_s},
    {u"合集已打开"_s, u"合集已打開"_s, u"Collection opened"_s},
    {u"合集里还没有关卡"_s, u"合集裡還沒有關卡"_s, u"No levels in this collection yet"_s},
    {u"用 %s 的账号登录，就可以下载和上传关卡"_s, u"用 %s 的帳號登入，就可以下載和上傳關卡"_s, u"Sign in with your %s account to download and upload levels"_s},
    {u"已导入：%s"_s, u"已匯入：%s"_s, u"Imported: %s"_s},
    {u"请求失败"_s, u"請求失敗"_s, u"Request failed"_s},
    {u"返回内容无法解析"_s, u"回應內容無法解析"_s, u"The reply could not be read"_s},
    {u"无法访问场景树"_s, u"無法存取場景樹"_s, u"No place to run the request"_s},
    {u"文件没有写入成功"_s, u"檔案沒有寫入成功"_s, u"The file was not written"_s},
    {u"无法读取下载的文件"_s, u"無法讀取下載的檔案"_s, u"Couldn't read the downloaded file"_s},
    {u"下载到的文件不完整"_s, u"下載到的檔案不完整"_s, u"The downloaded file is incomplete"_s},
    {u"加载中…"_s, u"載入中…"_s, u"Loading…"_s},
    {u"账号：%s"_s, u"帳號：%s"_s, u"Account: %s"_s},
    {u"账号：未登录"_s, u"帳號：未登入"_s, u"Account: not signed in"_s},
    {u"账号：%s　积分：%d　连签：%d 天　累计：%d 天"_s, u"帳號：%s　積分：%d　連簽：%d 天　累計：%d 天"_s, u"Account:\u00a0%s　Points:\u00a0%d　Streak:\u00a0%d\u00a0day{s}　Total:\u00a0%d\u00a0day{s}"_s},
    {u"正在获取账号信息…"_s, u"正在取得帳號資訊…"_s, u"Fetching account…"_s},
    {u"获取失败"_s, u"取得失敗"_s, u"Couldn't load"_s},
    {u"邮箱：%s"_s, u"信箱：%s"_s, u"Email: %s"_s},
    {u"邮箱：未设置"_s, u"信箱：未設定"_s, u"Email: not set"_s},
    {u"签到中…"_s, u"簽到中…"_s, u"Checking in…"_s},
    {u"新邮箱"_s, u"新信箱"_s, u"New email"_s},
    {u"当前密码"_s, u"目前密碼"_s, u"Current password"_s},
    {u"邮箱和当前密码都要填"_s, u"信箱和目前密碼都要填"_s, u"Enter both the email and your current password"_s},
    {u"保存中…"_s, u"儲存中…"_s, u"Saving…"_s},
    {u"保存失败"_s, u"儲存失敗"_s, u"Save failed"_s},
    {u"关卡信息有误。"_s, u"關卡資訊有誤。"_s, u"Project header error."_s},
    {u"无法读取关卡内容。"_s, u"無法讀取關卡內容。"_s, u"Failed to parse Project content."_s},
    {u"修改未能保存"_s, u"修改未能儲存"_s, u"Your changes could not be saved"_s},
    {u"邮箱已更新"_s, u"信箱已更新"_s, u"Email updated"_s},
    {u"填写后会上传到 %s 关卡库"_s, u"填寫後會上傳到 %s 關卡庫"_s, u"Fill this in to publish to the %s level library"_s},
    {u"名称（2–80 字）"_s, u"名稱（2–80 字）"_s, u"Title (2–80 characters)"_s},
    {u"价格（积分，0 = 免费）"_s, u"價格（積分，0 = 免費）"_s, u"Price (points, 0 = free)"_s},
    {u"分区（可留空，例如 3.7.9）"_s, u"分區（可留空，例如 3.7.9）"_s, u"Section (optional, e.g. 3.7.9)"_s},
    {u"简介（最多 500 字）"_s, u"簡介（最多 500 字）"_s, u"Description (500 characters at most)"_s},
    {u"背景图（可选，≤3MB）"_s, u"背景圖（可選，≤3MB）"_s, u"Cover (optional, ≤3 MB)"_s},
    {u"未选择"_s, u"未選擇"_s, u"None chosen"_s},
    {u"选择图片"_s, u"選擇圖片"_s, u"Choose picture"_s},
    {u"图片"_s, u"圖片"_s, u"Pictures"_s},
    {u"上传"_s, u"上傳"_s, u"Upload"_s},
    {u"正在上传《%s》…"_s, u"正在上傳《%s》…"_s, u"Uploading “%s”…"_s},
    {u"名称不对"_s, u"名稱不對"_s, u"Check the title"_s},
    {u"名称要 %d–%d 个字。"_s, u"名稱要 %d–%d 個字。"_s, u"The title needs %d–%d characters."_s},
    {u"名称里有不能用的字符。"_s, u"名稱裡有不能用的字元。"_s, u"The title holds characters that can't be used."_s},
    {u"价格不对"_s, u"價格不對"_s, u"Check the price"_s},
    {u"价格必须是整数（0 表示免费）。"_s, u"價格必須是整數（0 表示免費）。"_s, u"The price must be a whole number (0 = free)."_s},
    {u"价格要在 0–%d 之间。"_s, u"價格要在 0–%d 之間。"_s, u"The price must be between 0 and %d."_s},
    {u"上传失败"_s, u"上傳失敗"_s, u"Upload failed"_s},
    {u"找不到关卡文件：\n"_s, u"找不到關卡檔案：\n"_s, u"Level file not found:\n"_s},
    {u"关卡文件太大（最多 %d MB）。"_s, u"關卡檔案太大（最多 %d MB）。"_s, u"The level file is too large (%d MB at most)."_s},
    {u"关卡文件读不出来：\n"_s, u"關卡檔案讀不出來：\n"_s, u"Couldn't read the level file:\n"_s},
    {u"上传成功"_s, u"上傳成功"_s, u"Published"_s},
    {u"《%s》已上线！\n关卡 ID：%d"_s, u"《%s》已上線！\n關卡 ID：%d"_s, u"“%s” is online!\nLevel ID: %d"_s},
    {u"网络异常，检查一下网络"_s, u"網路異常，檢查一下網路"_s, u"Network trouble, check your connection"_s},
    // What the community site answers most often, so it reads in every language.
    {u"账号或密码错误"_s, u"帳號或密碼錯誤"_s, u"Wrong account or password"_s},
    {u"这个账号已经被注册了"_s, u"這個帳號已經被註冊了"_s, u"This account name is taken"_s},
    {u"请先登录"_s, u"請先登入"_s, u"Please sign in first"_s},
    {u"登录已失效，请重新登录"_s, u"登入已失效，請重新登入"_s, u"Your sign-in has expired, please sign in again"_s},
    {u"今天已经签到过了"_s, u"今天已經簽到過了"_s, u"Already checked in today"_s},
    {u"还没有解锁这个关卡"_s, u"還沒有解鎖這個關卡"_s, u"This level is not unlocked yet"_s},
    {u"当前密码不对"_s, u"目前密碼不對"_s, u"The current password is wrong"_s},
    {u"邮箱格式不对"_s, u"信箱格式不對"_s, u"That is not an email address"_s},
    {u"密码要 6–128 位"_s, u"密碼要 6–128 位"_s, u"The password needs 6–128 characters"_s},
    {u"账号要 3–32 个字，只能用文字、数字、下划线、减号和点"_s, u"帳號要 3–32 個字，只能用文字、數字、底線、減號和點"_s, u"Account names have 3–32 characters: letters, digits, _ - and ."_s},
    {u"关卡不存在"_s, u"關卡不存在"_s, u"No such level"_s},
    {u"名称要 2–80 个字"_s, u"名稱要 2–80 個字"_s, u"The title needs 2–80 characters"_s},
    {u"简介最多 500 字"_s, u"簡介最多 500 字"_s, u"The description has 500 characters at most"_s},
    {u"背景图太大（最多 3 MB）"_s, u"背景圖太大（最多 3 MB）"_s, u"The cover is too large (3 MB at most)"_s},
    {u"背景图只能是 JPEG、PNG 或 WebP 图片"_s, u"背景圖只能是 JPEG、PNG 或 WebP 圖片"_s, u"The cover must be a JPEG, PNG or WebP picture"_s},
    {u"服务器出错了，请稍后再试"_s, u"伺服器出錯了，請稍後再試"_s, u"The server had a problem, try again later"_s},
    {u"积分不够"_s, u"積分不夠"_s, u"Not enough points"_s},
    {u"已加入合集"_s, u"已加入合集"_s, u"Added to the collection"_s},
    {u"已经在合集里了"_s, u"已經在合集裡了"_s, u"Already in the collection"_s},
    {u"合集名称要 2–40 个字"_s, u"合集名稱要 2–40 個字"_s, u"A collection name needs 2–40 characters"_s},
    {u"接口不存在"_s, u"介面不存在"_s, u"No such endpoint"_s},
    // Play mode's HUD.
    {u"暂停"_s, u"暫停"_s, u"Pause"_s},
    {u"退出游玩"_s, u"退出遊玩"_s, u"Leave the level"_s},
    {u"重新开始"_s, u"重新開始"_s, u"Restart"_s},
    {u"按下屏幕开始，左右移动控制小球"_s, u"按下螢幕開始，左右移動控制小球"_s, u"Press to start, move left and right to steer"_s},
    {u"点击或按空格键开始，左右移动鼠标或按方向键、A/D 控制小球"_s, u"點擊或按空白鍵開始，左右移動滑鼠或按方向鍵、A/D 控制小球"_s, u"Click or press Space to start; move the mouse or press the arrow keys or A/D to steer"_s},
    {u"已暂停"_s, u"已暫停"_s, u"Paused"_s},
    {u"点击或按空格键继续，按 Esc 或左上角按钮退出"_s, u"點擊或按空白鍵繼續，按 Esc 或左上角按鈕退出"_s, u"Click or press Space to go on; press Esc or the top-left button to leave"_s},
    {u"按下屏幕继续，按下左上角按钮退出"_s, u"按下螢幕繼續，按下左上角按鈕退出"_s, u"Press the screen to go on; press the top-left button to leave"_s},
    {u"按下 Enter 重新开始"_s, u"按下 Enter 重新開始"_s, u"Press Enter to start again"_s},
    {u"本次挑战结束"_s, u"本次挑戰結束"_s, u"Run over"_s},
    {u"到达进度"_s, u"到達進度"_s, u"Progress reached"_s},
    {u"挑战成功"_s, u"挑戰成功"_s, u"Level complete"_s},
    {u"正在播放通关路线，按一下接手"_s, u"正在播放通關路線，按一下接手"_s, u"Playing the solution: press to take over"_s},
    // The clear check (editor, upload) and the verified mark
    {u"检查关卡"_s, u"檢查關卡"_s, u"Check level"_s},
    {u"检查进度"_s, u"檢查進度"_s, u"Check progress"_s},
    {u"正在检查… %d%"_s, u"正在檢查… %d%"_s, u"Checking… %d%"_s},
    {u"可以通关"_s, u"可以通關"_s, u"Can be finished"_s},
    {u"无法通关"_s, u"無法通關"_s, u"Cannot be finished"_s},
    {u"找到一条通关路线：%.1f 秒，换道 %d 次。"_s, u"找到一條通關路線：%.1f 秒，換道 %d 次。"_s,
     u"Found a way through: %.1f s, %d lane change{s}."_s},
    {u"球最远到第 %d 行：%s。"_s, u"球最遠到第 %d 行：%s。"_s, u"The ball got as far as row %d: %s."_s},
    {u"球最远到第 %d 行，在第 %d 行停下：%s。"_s, u"球最遠到第 %d 行，在第 %d 行停下：%s。"_s,
     u"The ball got as far as row %d and is stopped at row %d: %s."_s},
    {u"这里的空隙没有跳板能跳过"_s, u"這裡的空隙沒有跳板能跳過"_s, u"a gap that no jump clears"_s},
    {u"障碍挡住了每一条道"_s, u"障礙擋住了每一條道"_s, u"obstacles block every lane"_s},
    {u"地板在球到达之前就落下或消失了"_s, u"地板在球到達之前就落下或消失了"_s,
     u"the floor fell or vanished before the ball got there"_s},
    {u"球在限时内到不了终点"_s, u"球在限時內到不了終點"_s, u"the ball cannot reach the end in time"_s},
    {u"找到的路线重放时没能通关"_s, u"找到的路線重播時沒能通關"_s, u"the way found did not finish when replayed"_s},
    {u"检查已取消"_s, u"檢查已取消"_s, u"the check was cancelled"_s},
    {u"播放通关路线"_s, u"播放通關路線"_s, u"Play the solution"_s},
    {u"正在检查《%s》能否通关…"_s, u"正在檢查《%s》能否通關…"_s, u"Checking whether “%s” can be finished…"_s},
    {u"还不能上传"_s, u"還不能上傳"_s, u"Cannot upload yet"_s},
    {u"先在编辑器里用“检查关卡”找出问题，改好后再上传。"_s, u"先在編輯器裡用「檢查關卡」找出問題，改好後再上傳。"_s,
     u"Use “Check level” in the editor to find the problem, fix it and upload again."_s},
    {u"已验证"_s, u"已驗證"_s, u"Verified"_s},
    // Start-up and the site address
    {u"没有能打开网页的浏览器。请复制这个网址，在浏览器里打开："_s,
     u"沒有能開啟網頁的瀏覽器。請複製這個網址，在瀏覽器裡開啟："_s,
     u"No browser could open the page. Copy this address and open it in a browser:"_s},
    {u"复制"_s, u"複製"_s, u"Copy"_s},
    {u"已复制"_s, u"已複製"_s, u"Copied"_s},
    {u"网址"_s, u"網址"_s, u"Address"_s},
    {u"Nimbrel 已经在运行"_s, u"Nimbrel 已經在執行"_s, u"Nimbrel is already running"_s},
    {u"另一个 Nimbrel 正在使用这个数据文件夹。请先关闭它，或者用 --data-dir 给这一个指定别的文件夹。"_s,
     u"另一個 Nimbrel 正在使用這個資料目錄。請先關閉它，或者用 --data-dir 給這一個指定別的目錄。"_s,
     u"Another Nimbrel is using this data folder. Close it first, or start this one with another --data-dir."_s},
    {u"无法锁定数据文件夹"_s, u"無法鎖定資料目錄"_s, u"Cannot lock the data folder"_s},
    {u"数据文件夹"_s, u"資料目錄"_s, u"Data folder"_s},
};

// The editor's music: analysis, listening, fitting the speed to the beats.
const QList<I18n::Row> MUSIC_ROWS = {
    {u"正在分析音乐…"_s, u"正在分析音樂…"_s, u"Analysing the music…"_s},
    {u"音乐里没有找到稳定的节拍"_s, u"音樂裡沒有找到穩定的節拍"_s, u"No steady beat found in the music"_s},
    {u"无法读取音乐文件"_s, u"無法讀取音樂檔案"_s, u"The music file cannot be read"_s},
    {u"无法解码音乐文件"_s, u"無法解碼音樂檔案"_s, u"The music file cannot be decoded"_s},
    {u"音乐太长，不作分析"_s, u"音樂太長，不作分析"_s, u"The music is too long to analyse"_s},
    {u"▶ 试听"_s, u"▶ 試聽"_s, u"▶ Listen"_s},
    {u"■ 停止"_s, u"■ 停止"_s, u"■ Stop"_s},
    {u"从这里试听"_s, u"從這裡試聽"_s, u"Listen from here"_s},
    {u"停止试听"_s, u"停止試聽"_s, u"Stop listening"_s},
    {u"对齐节拍"_s, u"對齊節拍"_s, u"Fit to beats"_s},
    {u"按节拍设置速度"_s, u"按節拍設定速度"_s, u"Set the speed from the beats"_s},
    {u"音乐波形"_s, u"音樂波形"_s, u"Music waveform"_s},
    {u"无法对齐节拍"_s, u"無法對齊節拍"_s, u"Cannot fit to beats"_s},
    {u"已对齐节拍"_s, u"已對齊節拍"_s, u"Fitted to beats"_s},
    {u"每拍 %1 行"_s, u"每拍 %1 行"_s, u"%1 rows a beat"_s},
    {u"每拍行数不在范围内"_s, u"每拍行數不在範圍內"_s, u"Rows per beat out of range"_s},
    {u"关卡已有速度事件，节拍无法一直落在行上；请先删除速度事件"_s,
     u"關卡已有速度事件，節拍無法一直落在行上；請先刪除速度事件"_s,
     u"The level has speed events, so the beats cannot stay on rows; remove the speed events first"_s},
    {u"这样的速度无法游玩，请换一个每拍行数"_s, u"這樣的速度無法遊玩，請換一個每拍行數"_s,
     u"That speed cannot be played; choose other rows per beat"_s},
};

// Builds the rows whose key itself contains the site address. A caller has to put its Chinese text
// together from the same pieces, down to spaces and line breaks, and with the address the table
// was last built for. With host H, the key is "正在从 H 获取…"; a text made with another host finds no
// row and stays Chinese. Placeholders such as %d and %s are left in place here and keep their
// order in the three columns, because the caller formats whichever column it gets with the same
// arguments.
QList<I18n::Row> site_rows(const SiteAddress &address)
{
    // The host goes into the two texts about loading and counting the announcements, the full url
    // into the one about leaving for the site. Swapping them in a row would change its key, and
    // the caller's text would no longer match.
    const QString host = address.host();
    const QString site = address.url();
    return {
        {u"正在从 "_s + host + u" 获取…"_s, u"正在從 "_s + host + u" 取得…"_s,
         u"Loading from "_s + host + u"…"_s},
        {u"共 %d 条公告 · 来自 "_s + host + u" · 当前版本 %s"_s,
         u"共 %d 則公告 · 來自 "_s + host + u" · 目前版本 %s"_s,
         u"%d note{s} · from "_s + host + u" · %s"_s},
        {u"您将跳转至OVE官网"_s + site + u"，\n速度可能较慢且有延迟。\n由于服务器在海外，\n部分地区可能无法连接。"_s,
         u"您將跳轉至 OVE 官網 "_s + site + u"，\n速度可能較慢且有延遲。\n由於伺服器在海外，\n部分地區可能無法連線。"_s,
         u"You'll be taken to "_s + site + u".\nIt may be slow, and some regions\nmay not be able to connect."_s},
    };
}

// The site's messages, from the table the site itself writes them with. A
// text the program also uses for itself keeps the program's row ("下载" is
// a card's origin mark too).
QList<I18n::Row> site_message_rows()
{
    // The keys that FIXED_ROWS already holds. Rows from the site are appended after the fixed
    // ones, and for a repeated key the index keeps the later row, so without this set the site's
    // wording would replace the program's. "下载" is in FIXED_ROWS as "Downloaded"; a site entry
    // with the same Chinese text is skipped, and the card's mark keeps that English word.
    QSet<QString> own;
    for (const I18n::Row &r : FIXED_ROWS)
        own.insert(r.key);
    QList<I18n::Row> rows;
    for (const SiteMessages::Entry &e : SiteMessages::all()) {
        // No length is passed, so each text must be UTF-16 ended by a zero. The QString made here
        // is a copy and serves both for the test and as the row's key, which keeps the two
        // identical.
        const QString key = QString::fromUtf16(e.zh);
        if (!own.contains(key))
            rows.append({key, QString::fromUtf16(e.zh_hant), QString::fromUtf16(e.en)});
    }
    return rows;
}

// Holds the rows together with the index over them. The two belong together: the index stores
// positions in the list, so a change to the rows without a new index would make lookups answer
// with the wrong text or reach past the end. For that reason rebuild replaces both in one go.
struct Table
{
    // In the order in which rebuild joins the parts: fixed, music, site messages, site address.
    // Where a key occurs twice, both rows stay in the list, though a lookup reaches just the later
    // one.
    QList<I18n::Row> rows;
    // From the simplified Chinese key to the row's position in rows. Positions, unlike pointers to
    // rows, do not depend on where the list keeps its storage, which changes with each rebuild.
    QHash<QString, qsizetype> index;

    // Starts with a default-made SiteAddress, so that the address rows exist from the first
    // lookup. They hold that address until rebuild_site_rows passes another one.
    Table() { rebuild(SiteAddress()); }
    void rebuild(const SiteAddress &site)
    {
        // The order decides who wins when a key repeats, because the loop below lets a later row
        // take over the key. Were a key at positions 5 and 400, the index would end up with 400.
        // The address rows come last, so no other part can displace them. The whole list is made
        // anew instead of patching the tail, which leaves no row of the former address behind.
        rows = FIXED_ROWS + MUSIC_ROWS + site_message_rows() + site_rows(site);
        // Keys that contain the former address are no longer in rows, but would stay in the hash
        // without this. Their old positions would now hold the rows of the new address, so a text
        // naming the old host would be answered with a translation naming the new one, and is_key
        // would still accept it.
        index.clear();
        for (qsizetype i = 0; i < rows.size(); ++i)
            index.insert(rows.at(i).key, i);
    }
};

// Access to the one table, which is built on the first call. That build copies FIXED_ROWS and
// MUSIC_ROWS, so the first call must not come from the initialiser of a global in another source
// file: it may run before those lists are filled, and the table would then lack their rows until
// the next rebuild.
Table &table_store()
{
    static Table t;
    return t;
}

// The functions to call when the language changes, each under a number that its owner keeps for
// removing it. A std::function cannot be compared with another, so a number is needed to tell
// which one to take out.
struct Listeners
{
    // A QMap walks its keys in ascending order and handles only count up, so listeners are called
    // in the order in which they were added. A hash would lose that order.
    QMap<int, std::function<void(const QString &)>> by_handle;
    // The handle the next listener gets. Counting starts at 1, which leaves 0 free for an owner to
    // mean that it has no listener. A removed handle is not given out again, so a late second
    // removal cannot hit somebody else's listener.
    int next = 1;
};

Listeners &listeners()
{
    static Listeners l;
    return l;
}

// The id of the current language, returned by reference so that set_lang can assign to it.
// Simplified Chinese applies until the first set_lang, which means that t hands back its argument
// unchanged up to then.
QString &lang_store()
{
    static QString lang = u"zh"_s;
    return lang;
}

} // namespace

// Gives the live list, not a copy. A reference or iterator to one of its rows must not be kept
// across rebuild_site_rows, which replaces the list's contents. A walk over it can meet the same
// key twice, where a lookup would give the later row.
const QList<I18n::Row> &I18n::table()
{
    return table_store().rows;
}

// To be called when the site address changes, before texts with the new address are looked up;
// until then those texts find no row and stay Chinese. Texts already on display are not refreshed
// by this, since no listener is called. The rows are replaced in place without a lock, so no other
// thread may be looking up a text meanwhile.
void I18n::rebuild_site_rows(const SiteAddress &site)
{
    table_store().rebuild(site);
}

// Tells whether a text has a row, whatever language is set, even simplified Chinese. The match is
// exact and over the whole text, so "共 %d 行" is a key and "共 12 行" is not. A translated text
// counts only if it equals some key, as with "重做", which is written the same in both Chinese
// columns.
bool I18n::is_key(const QString &text)
{
    return table_store().index.contains(text);
}

// Translates into the current language. The text has to be passed before its placeholders are
// filled: in English "共 %d 行" becomes "%d rows", ready for the number, while "共 12 行" matches no
// row and comes back in Chinese. The result is a plain string that does not follow later language
// changes, so whoever displays it has to ask again from a listener.
QString I18n::t(const QString &zh)
{
    return t_in(zh, lang_store());
}

// The lookup behind t, for a language the caller names; the current language is neither read nor
// changed. For "撤销" it gives "復原" with zh_hant and "Undo" with en. Marks such as %d, %1 and {s}
// come back as they stand in the row, and resolving them is left to the caller.
QString I18n::t_in(const QString &zh, const QString &lang)
{
    // The key is already the simplified Chinese text, so there is nothing to find. Leaving here
    // also means that a program running in that language does not build the table for its
    // translations.
    if (lang == u"zh"_s)
        return zh;
    const Table &tab = table_store();
    const auto it = tab.index.constFind(zh);
    // A text without a row is returned as it came and nothing is reported. This lets callers pass
    // texts that may not be in the table, such as a level's name, but it also means that a
    // forgotten row, or a key differing by one space, shows up as Chinese text in the other
    // languages.
    if (it == tab.index.constEnd())
        return zh;
    // The position is within range because rebuild fills rows and index together. The reference is
    // used just for the return below, which copies the string out, so the caller's text outlives a
    // later rebuild.
    const Row &row = tab.rows.at(it.value());
    // Only zh_hant is tested; an id that is neither this nor zh gets the English column. There is
    // no fallback for an empty column, so a row has to be filled in for both languages.
    return lang == u"zh_hant"_s ? row.zh_hant : row.en;
}

// Returned by value: an id fetched before a set_lang keeps the old language, which lets a caller
// compare the two or go back.
QString I18n::lang()
{
    return lang_store();
}

// Switches the language and tells the listeners, even if the id is the one already set, so calling
// it with the current id makes them run again. The id is stored as given and not compared with
// LANGS; callers should pass one of the ids listed there, since t_in and is_on compare it letter
// for letter.
void I18n::set_lang(const QString &id)
{
    // Stored before any listener runs, because listeners may call t or lang, and those have to see
    // the new language. In the reverse order they would fetch their texts in the old one.
    lang_store() = id;
    // Copied: a listener may remove itself.
    const auto current = listeners().by_handle;
    // Walks the copy, so what listeners do to the registry shows only from the next change on: one
    // added during this round is not called in it, and one removed by an earlier listener still
    // is. What such a listener refers to must therefore last until the round ends. A listener that
    // itself calls set_lang starts a full round inside this one, after which the remaining
    // listeners here still receive the older id.
    for (const auto &l : current)
        l(id);
    // Written after the loop, so the line appears in the log below whatever the listeners logged.
    qCDebug(lc_look).noquote() << "language" << id;
}

// Gives the position of a language in LANGS, for instance 2 for en. The comparison is exact,
// including upper and lower case.
int I18n::index_of(const QString &id)
{
    for (qsizetype i = 0; i < LANGS.size(); ++i) {
        if (LANGS.at(i).id == id)
            return int(i);
    }
    // An unknown id counts as the first language, which gives callers a position they can use
    // without a test. It also means that 0 alone does not tell whether the id was zh or one that
    // is not in the list.
    return 0;
}

// The indexing stays in range because index_of returns either a found position or 0, and LANGS is
// not empty. For en that is position 2 and "English"; an id not in the list gets the label at
// position 0, "简体中文".
QString I18n::label_of(const QString &id)
{
    return LANGS.at(index_of(id)).label;
}

// True when texts are being looked up in the table. With zh it is false, as t then returns its
// argument unchanged.
bool I18n::is_on()
{
    return lang_store() != u"zh"_s;
}

// Registers a function for later language changes and returns the handle for removing it. It is
// not called now, so the owner sets its texts for the current language itself. It has to hold a
// callable target, as calling an empty std::function throws. An owner that the function refers to
// must keep the handle and remove the listener before it goes away.
int I18n::add_lang_listener(std::function<void(const QString &)> listener)
{
    Listeners &l = listeners();
    // Takes the present number and moves the counter on: the first listener gets 1 and leaves 2
    // for the next.
    const int handle = l.next++;
    l.by_handle.insert(handle, std::move(listener));
    return handle;
}

// Takes effect from the next language change; a round already under way works on its own copy. An
// unknown handle, such as 0 or one already removed, changes nothing, so an owner may call this
// without checking first.
void I18n::remove_lang_listener(int handle)
{
    listeners().by_handle.remove(handle);
}
