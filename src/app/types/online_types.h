#pragma once

#include "screens/notice_board.h"
#include "screens/online_level_card.h"
#include "screens/online_panel.h"
#include "screens/profile_panel.h"
#include "screens/upload_dialog.h"

#include <QtQml/qqml.h>

// The online service's screen objects as QML types of Nimbrel.Core, named
// here because the core may not include QtQml.

/// QML face of OnlinePanel.
struct OnlinePanelForeign
{
    Q_GADGET
    QML_FOREIGN(OnlinePanel)
    QML_NAMED_ELEMENT(OnlinePanel)
    QML_UNCREATABLE("made by the level list")
};

/// QML face of OnlineLevelCard.
struct OnlineLevelCardForeign
{
    Q_GADGET
    QML_FOREIGN(OnlineLevelCard)
    QML_NAMED_ELEMENT(OnlineLevelCard)
    QML_UNCREATABLE("made by the online panel")
};

/// QML face of ProfilePanel.
struct ProfilePanelForeign
{
    Q_GADGET
    QML_FOREIGN(ProfilePanel)
    QML_NAMED_ELEMENT(ProfilePanel)
    QML_UNCREATABLE("made by the controller")
};

/// QML face of UploadDialog.
struct UploadDialogForeign
{
    Q_GADGET
    QML_FOREIGN(UploadDialog)
    QML_NAMED_ELEMENT(UploadDialog)
    QML_UNCREATABLE("made by a level card")
};

/// QML face of NoticeBoard.
struct NoticeBoardForeign
{
    Q_GADGET
    QML_FOREIGN(NoticeBoard)
    QML_NAMED_ELEMENT(NoticeBoard)
    QML_UNCREATABLE("owned by the glass side menu")
};
