#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

/// What the build knows of the interface module: written next to the build
/// by tests/CMakeLists.txt, one "key=value" per line.
struct LintSetup
{
    QString qmllint;
    QString qmldir;
    QString source_root;
    QStringList imports; ///< where our modules are
    QString qt_imports;  ///< where Qt's modules are
    QStringList files;
};

LintSetup read_setup()
{
    LintSetup setup;
    QFile file(QStringLiteral(NIMBREL_QML_LINT_SETUP));
    if (!file.open(QIODevice::ReadOnly))
        return setup;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1).trimmed();
        if (value.isEmpty())
            continue;
        if (key == "qmllint"_L1)
            setup.qmllint = value;
        else if (key == "qmldir"_L1)
            setup.qmldir = value;
        else if (key == "source_root"_L1)
            setup.source_root = value;
        else if (key == "import"_L1)
            setup.imports << value;
        else if (key == "file"_L1)
            setup.files << value;
    }
    // The module's copies in the build, beside its qmldir, are what is
    // linted: there each file's own folder is imported as at run time. Given
    // the resource files instead, Qt 6.4's qmllint also resolves types a
    // sub-folder's file could not reach without importing the module.
    const QDir module = QFileInfo(setup.qmldir).dir();
    for (QString &file : setup.files)
        file = module.filePath(QDir(setup.source_root).relativeFilePath(file));
    // Qt's own modules, as the build's lint target adds them.
    setup.qt_imports = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    return setup;
}

struct Finding
{
    QString file;
    int line = 0;
    int column = 0;
    QString message;
};

/// qmllint over `files` with every module of ours on its import path; the
/// warnings it reports, read from its JSON output. `ran` is false when the
/// tool did not run or wrote nothing readable.
QList<Finding> lint(const LintSetup &setup, const QStringList &files, bool *ran)
{
    QStringList args{u"--bare"_s};
    for (const QString &dir : setup.imports)
        args << u"-I"_s << dir;
    args << u"-I"_s << setup.qt_imports << u"--json"_s << u"-"_s << files;
    QProcess tool;
    tool.start(setup.qmllint, args);
    *ran = tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit;
    const QJsonDocument doc = QJsonDocument::fromJson(tool.readAllStandardOutput());
    if (!doc.isObject())
        *ran = false;
    QList<Finding> found;
    const QJsonArray reports = doc.object().value("files"_L1).toArray();
    for (const QJsonValue &report : reports) {
        const QString file = report["filename"_L1].toString();
        for (const QJsonValue &w : report["warnings"_L1].toArray())
            found.append({file, w["line"_L1].toInt(), w["column"_L1].toInt(), w["message"_L1].toString()});
    }
    if (*ran && reports.size() != files.size())
        *ran = false;
    return found;
}

/// The kinds of warning that mean a real fault in our QML: a type the tools
/// cannot find, a binding to a property the object lacks, a read of a
/// member its type lacks. "" for any other warning.
QString kind_of(const QString &message)
{
    // Qt 6.4's builtins list no 64-bit integer, so every qint64 property of
    // ours reads as an unknown type although QML handles it as a number.
    static const QRegularExpression unknown_builtin(uR"(^Type "q(u)?longlong" of property)"_s);
    static const QList<std::pair<QString, QRegularExpression>> kinds{
        {u"type not resolved"_s, QRegularExpression(uR"(was not found\. Did you add all import paths\?)"_s)},
        {u"type not resolved"_s, QRegularExpression(uR"(is used but it is not resolved)"_s)},
        {u"type not resolved"_s, QRegularExpression(uR"(^No type found for property)"_s)},
        {u"type not resolved"_s, QRegularExpression(uR"(^Type ".+" of property ".+" not found)"_s)},
        {u"type not resolved"_s, QRegularExpression(uR"(has incomplete type)"_s)},
        {u"missing property"_s, QRegularExpression(uR"(^Binding assigned to ".+", but no property)"_s)},
        {u"missing property"_s, QRegularExpression(uR"(^unknown (grouped|attached) property scope)"_s)},
        {u"missing property"_s, QRegularExpression(uR"(^Cannot assign to non-existent default property)"_s)},
        {u"property not found"_s, QRegularExpression(uR"(^Property ".+" not found on type)"_s)},
    };
    if (unknown_builtin.match(message).hasMatch())
        return {};
    for (const auto &[kind, pattern] : kinds)
        if (pattern.match(message).hasMatch())
            return kind;
    return {};
}

/// The type descriptions (.qmltypes) of every module under `dir`.
QStringList qmltypes_under(const QString &dir)
{
    QStringList texts;
    QDirIterator it(dir, {u"*.qmltypes"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

/// The C++ names of the components a type description declares.
QSet<QString> declared_in(const QString &qmltypes)
{
    static const QRegularExpression component(u"Component\\s*\\{\\s*(?:file:\\s*\"[^\"]*\"\\s*)?name:\\s*\"([^\"]+)\""_s);
    QSet<QString> names;
    for (auto it = component.globalMatch(qmltypes); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

QString fixture(const QString &name)
{
    return QStringLiteral(NIMBREL_TEST_DATA) + u"/qml_lint/"_s + name;
}

} // namespace

/// The interface's QML as the QML tools see it: every file a type of its
/// module, and no unresolved type, binding to a missing property or read of
/// a missing member anywhere in it.
class TestQmlLint : public QObject
{
    Q_OBJECT

private:
    LintSetup _setup;

private slots:
    void initTestCase()
    {
        _setup = read_setup();
        QVERIFY2(QFileInfo(_setup.qmllint).isExecutable(), qPrintable(_setup.qmllint));
        QVERIFY(!_setup.files.isEmpty());
        for (const QString &file : std::as_const(_setup.files))
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }

    // Each fixture holds one fault of one kind; the check must name it, and
    // must stay quiet on the clean one.
    void each_kind_is_caught_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::newRow("module not imported") << u"UnresolvedType.qml"_s << u"type not resolved"_s;
        QTest::newRow("binding to a missing property") << u"MissingBinding.qml"_s << u"missing property"_s;
        QTest::newRow("missing member of a core type") << u"MissingMember.qml"_s << u"property not found"_s;
        QTest::newRow("clean") << u"Clean.qml"_s << QString();
    }
    void each_kind_is_caught()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        bool ran = false;
        const QList<Finding> found = lint(_setup, {fixture(file)}, &ran);
        QVERIFY(ran);
        QStringList kinds;
        for (const Finding &f : found)
            if (!kind_of(f.message).isEmpty())
                kinds << kind_of(f.message);
        if (kind.isEmpty())
            QVERIFY2(kinds.isEmpty(), qPrintable(kinds.join(u", ")));
        else
            QVERIFY2(kinds.contains(kind), qPrintable(u"found: "_s + kinds.join(u", ")));
    }

    void warnings_left_out_are_only_the_known_gap_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("counted");
        QTest::newRow("qint64 property") << uR"(Type "qlonglong" of property "transfer_done" not found.)"_s << false;
        QTest::newRow("quint64 property") << uR"(Type "qulonglong" of property "size" not found.)"_s << false;
        QTest::newRow("list of objects") << uR"(Type "QList<QObject*>" of property "parts" not found.)"_s << true;
        QTest::newRow("our own type") << uR"(Type "PlayStage" of property "stage" not found.)"_s << true;
    }
    void warnings_left_out_are_only_the_known_gap()
    {
        QFETCH(QString, message);
        QFETCH(bool, counted);
        QCOMPARE(!kind_of(message).isEmpty(), counted);
    }

    void every_file_is_in_the_qmldir()
    {
        QFile qmldir(_setup.qmldir);
        QVERIFY2(qmldir.open(QIODevice::ReadOnly), qPrintable(_setup.qmldir));
        QSet<QString> listed;
        for (const QString &line : QString::fromUtf8(qmldir.readAll()).split(u'\n')) {
            const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
            if (!parts.isEmpty() && parts.last().endsWith(".qml"_L1))
                listed.insert(parts.last());
        }
        const QString &root = _setup.source_root;
        QDirIterator it(root, {u"*.qml"_s}, QDir::Files, QDirIterator::Subdirectories);
        int seen = 0;
        while (it.hasNext()) {
            const QString relative = QDir(root).relativeFilePath(it.next());
            ++seen;
            QVERIFY2(listed.contains(relative), qPrintable(relative));
        }
        QVERIFY(seen > 0);
    }

    // Every type our objects name in a property, a parameter, a return or
    // as a base is described to the QML tools (a layer's metatypes left
    // unextracted drops its classes silently: qmllint only notices when a
    // file reads the property).
    void every_type_our_objects_name_is_known()
    {
        QStringList ours;
        for (const QString &dir : std::as_const(_setup.imports))
            ours << qmltypes_under(dir);
        QVERIFY(!ours.isEmpty());
        QSet<QString> known;
        for (const QString &text : ours + qmltypes_under(_setup.qt_imports))
            known.unite(declared_in(text));
        // Qt 6.4's builtins list no 64-bit integer (see kind_of).
        known << u"qlonglong"_s << u"qulonglong"_s;
        static const QRegularExpression named(u"\\b(?:type|prototype):\\s*\"([^\"]+)\""_s);
        QStringList unknown;
        for (const QString &text : std::as_const(ours))
            for (auto it = named.globalMatch(text); it.hasNext();) {
                const QString name = it.next().captured(1);
                if (!known.contains(name) && !unknown.contains(name))
                    unknown << name;
            }
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u", ")));
    }

    void module_has_no_faults()
    {
        bool ran = false;
        const QList<Finding> found = lint(_setup, _setup.files, &ran);
        QVERIFY(ran);
        const QDir module = QFileInfo(_setup.qmldir).dir();
        QStringList faults;
        for (const Finding &f : found) {
            const QString kind = kind_of(f.message);
            if (!kind.isEmpty())
                faults << u"%1:%2:%3: [%4] %5"_s.arg(module.relativeFilePath(f.file))
                              .arg(f.line)
                              .arg(f.column)
                              .arg(kind, f.message);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(u'\n' + faults.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestQmlLint)
#include "tst_qml_lint.moc"
