// The card-side operations of Project: its menu and the buttons in it.
#include "project.h"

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
    // The list checks the account: signed out, it explains instead.
    emit upload_requested(this);
}
