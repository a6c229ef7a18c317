#pragma once

#include <QObject>

/// The ways the player's ball can end a run.
class PlayerDieWay
{
    Q_GADGET
public:
    enum Value { None = 0, Fall = 1, Crash = 2 };
    Q_ENUM(Value)
};
