// The card-side operations of Project: its menu and the buttons in it.
#include "project.h"

#include "screens/message_box.h"
#include "prefs/global_data.h"

using namespace Qt::StringLiterals;

void Project::open_menu()
{
    if (_menu_visible)
        return;
    _menu_visible = true;
    emit menu_visible_changed();
}

void Project::hide_menu()
{
    if (!_menu_visible)
        return;
    _menu_visible = false;
    emit menu_visible_changed();
}

void Project::set_name_pressed()
{
    hide_menu();
    emit set_name(this);
}

void Project::remove_pressed()
{
    hide_menu();
    emit remove(this);
}

void Project::upload_pressed()
{
    hide_menu();
    if (!GlobalData::has_account()) {
        if (MessageBox *box = MessageBox::current())
            box->show_message(u"需要登录"_s, u"请先在设置里登录账号，才能把关卡上线到网站。"_s);
        return;
    }
    emit upload_requested(this);
}
