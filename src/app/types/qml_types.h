#pragma once

/// Makes the Nimbrel.Core QML types known before an engine loads. They are
/// declared in their headers (QML_ELEMENT, QML_FOREIGN, QML_SINGLETON); a
/// static module without a plugin has its generated registration called
/// here, so the linker keeps it. Safe to call more than once.
void register_qml_types();
