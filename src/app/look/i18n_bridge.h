#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

/// Translation for QML (singleton "I18n" in Nimbrel.Core). `lang` changes
/// whenever the language is set, from QML or C++, so bindings that read it
/// next to `t(...)` follow the language.
class I18nBridge : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(I18n)
    QML_SINGLETON
    Q_PROPERTY(QString lang READ lang NOTIFY lang_changed)
    Q_PROPERTY(QVariantList langs READ langs CONSTANT)

public:
    explicit I18nBridge(QObject *parent = nullptr);
    ~I18nBridge() override;

    QString lang() const;
    /// [{id, label}] in menu order.
    QVariantList langs() const;

    Q_INVOKABLE QString t(const QString &text) const;
    /// `text` in `lang`. A binding that passes `I18n.lang` follows the
    /// language by itself: `text: I18n.t_in(key, I18n.lang)`.
    Q_INVOKABLE QString t_in(const QString &text, const QString &lang) const;
    /// Walks a tree of items now; views made later are walked by themselves.
    Q_INVOKABLE void apply(QObject *root) const;
    /// The language selector's choice: sets the language and brings every
    /// screen up to date in one step.
    Q_INVOKABLE void set_lang(const QString &id) const;
    Q_INVOKABLE int index_of(const QString &id) const;
    Q_INVOKABLE QString label_of(const QString &id) const;
    Q_INVOKABLE bool is_on() const;

signals:
    void lang_changed();

private:
    int _listener = 0;
};
