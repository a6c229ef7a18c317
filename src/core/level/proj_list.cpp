/*
 * Hides the level list while `is_open_proj` is true and shows it again when cleared; setting an
 * unchanged value returns early, so it raises no signals.
 */
#include "proj_list.h"

using namespace Qt::StringLiterals;

ProjList::ProjList(QObject *parent) : ScreenLayer(u"ProjList"_s, parent) {}

void ProjList::set_is_open_proj(bool open)
{
    if (_is_open_proj == open)
        return;
    _is_open_proj = open;
    emit is_open_proj_changed();
    if (open) {
        hide();
    } else {
        emit to_proj_list();
        enter_proj_list();
    }
}

void ProjList::enter_proj_list()
{
    show();
}

void ProjList::refresh_lang() {}

void ProjList::_on_game_start()
{
    hide();
}
