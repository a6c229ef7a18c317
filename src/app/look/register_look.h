#pragma once

/// Registers the QML singletons GlassTheme and I18n under "Nimbrel.Core"
/// and lets the translation walk reach visual child items. Safe to call
/// more than once; call before loading QML.
void register_look_types();
