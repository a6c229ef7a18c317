/*
 * Tests how a level address is read and how a second start of the program hands one to the running
 * copy. The parser rows pair a text with the id it must give, with 0 for refused. The channel
 * tests listen on a local socket inside a temporary folder and send to it from the same thread, so
 * the event loop has to run before a signal can be seen. Malformed data is written through a raw
 * socket, since the channel's own send() takes a number and could not produce it.
 */
#include "net/level_link.h"
#include "net/level_link_channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

/// The addresses any web page can hand the program.
class TestLevelLink : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void round_trip();
    void channel_hands_over_an_address();
    void channel_drops_what_is_no_address_data();
    void channel_drops_what_is_no_address();
    void channel_names_one_socket_per_folder();
};

void TestLevelLink::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("id"); // 0: refused

    QTest::newRow("plain") << u"nimbrel://level/2"_s << qint64(2);
    QTest::newRow("long id") << u"nimbrel://level/123456789"_s << qint64(123456789);
    QTest::newRow("trailing slash") << u"nimbrel://level/7/"_s << qint64(7);
    // This is 2^53 - 1, up to which a double holds every whole number exactly; the row "past 2^53"
    // is one higher and refused.
    QTest::newRow("largest id") << u"nimbrel://level/9007199254740991"_s << qint64(9007199254740991);

    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("no id") << u"nimbrel://level/"_s << qint64(0);
    QTest::newRow("zero") << u"nimbrel://level/0"_s << qint64(0);
    // Refused although the number could be read as 12, so a level has one spelling, apart from the
    // trailing slash.
    QTest::newRow("leading zero") << u"nimbrel://level/012"_s << qint64(0);
    QTest::newRow("minus") << u"nimbrel://level/-3"_s << qint64(0);
    QTest::newRow("plus") << u"nimbrel://level/+3"_s << qint64(0);
    QTest::newRow("past 2^53") << u"nimbrel://level/9007199254740992"_s << qint64(0);
    QTest::newRow("past 64 bits") << u"nimbrel://level/99999999999999999999999"_s << qint64(0);
    // 100000 digits: the length alone must lead to a plain refusal.
    QTest::newRow("huge") << u"nimbrel://level/"_s + QString(100000, u'9') << qint64(0);
    QTest::newRow("other scheme") << u"http://level/2"_s << qint64(0);
    QTest::newRow("file") << u"file:///etc/passwd"_s << qint64(0);
    // A general URL parser would lower the scheme and accept this, but the comparison here is
    // exact.
    QTest::newRow("upper-case scheme") << u"NIMBREL://level/2"_s << qint64(0);
    QTest::newRow("other host") << u"nimbrel://collection/2"_s << qint64(0);
    QTest::newRow("scheme alone") << u"nimbrel:level/2"_s << qint64(0);
    // A URL parser would still report "level" as the host, so the part before the @ has to be
    // refused by itself.
    QTest::newRow("user part") << u"nimbrel://x@level/2"_s << qint64(0);
    QTest::newRow("dot dot") << u"nimbrel://level/../../etc/passwd"_s << qint64(0);
    QTest::newRow("id then path") << u"nimbrel://level/2/../3"_s << qint64(0);
    QTest::newRow("two slashes") << u"nimbrel://level/2//"_s << qint64(0);
    QTest::newRow("encoded slash") << u"nimbrel://level/2%2F3"_s << qint64(0);
    QTest::newRow("query") << u"nimbrel://level/2?x=1"_s << qint64(0);
    QTest::newRow("fragment") << u"nimbrel://level/2#a"_s << qint64(0);
    QTest::newRow("space") << u"nimbrel://level/2 --site=http://x"_s << qint64(0);
    QTest::newRow("shell") << u"nimbrel://level/2;rm"_s << qint64(0);
    // The text is not trimmed: a line end after a good address is enough to refuse it, as is a
    // space before one.
    QTest::newRow("newline") << u"nimbrel://level/2\n"_s << qint64(0);
    QTest::newRow("nul") << u"nimbrel://level/2"_s + QChar(0) << qint64(0);
    // These are digits to Unicode, and QChar::isDigit() accepts them, but only the ASCII ones may
    // form an id.
    QTest::newRow("full-width digits") << u"nimbrel://level/２"_s << qint64(0);
    QTest::newRow("arabic-indic digits") << u"nimbrel://level/\u0662"_s << qint64(0);
    QTest::newRow("leading space") << u" nimbrel://level/2"_s << qint64(0);
    QTest::newRow("option") << u"--data-dir=/tmp"_s << qint64(0);
}

void TestLevelLink::parse()
{
    QFETCH(QString, text);
    QFETCH(qint64, id);
    const std::optional<qint64> got = LevelLink::parse(text);
    QCOMPARE(got.value_or(0), id);
    QCOMPARE(got.has_value(), id != 0);
}

// Takes the smallest id, an ordinary one and the largest through of() and back through parse().
void TestLevelLink::round_trip()
{
    for (const qint64 id : {qint64(1), qint64(42), LevelLink::MAX_ID})
        QCOMPARE(LevelLink::parse(LevelLink::of(id)), std::optional<qint64>(id));
}

void TestLevelLink::channel_hands_over_an_address()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(u"link"_s);
    // Nobody listening: the second start keeps its address (and says so).
    QVERIFY(!LevelLinkChannel::send(name, 5, 200));

    LevelLinkChannel channel;
    QVERIFY(channel.listen(name));
    QSignalSpy asked(&channel, &LevelLinkChannel::level_requested);
    // send() and the channel share this thread, so the address arrives while QTRY_COMPARE below
    // runs the event loop.
    QVERIFY(LevelLinkChannel::send(name, 42));
    QTRY_COMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(0).toLongLong(), qint64(42));
    QVERIFY(LevelLinkChannel::send(name, LevelLink::MAX_ID));
    QTRY_COMPARE(asked.count(), 2);
    QCOMPARE(asked.at(1).at(0).toLongLong(), LevelLink::MAX_ID);

    // A copy that crashed left its socket: the next holder takes it over.
    LevelLinkChannel next;
    // The first channel is still listening on the name, so its socket is in the way just as a
    // left-over one would be; from here on the address must reach the new holder.
    QVERIFY(next.listen(name));
    QSignalSpy next_asked(&next, &LevelLinkChannel::level_requested);
    QVERIFY(LevelLinkChannel::send(name, 7));
    QTRY_COMPARE(next_asked.count(), 1);
}

void TestLevelLink::channel_drops_what_is_no_address_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("log"); // the warning it gives, none when empty
    const QString bad = u"Dropped a second start's argument that is not a level address"_s;
    const QString too_long = u"Dropped a level address from a second start: too long"_s;
    QTest::newRow("not a number") << QByteArray("nimbrel://level/abc\n") << bad;
    QTest::newRow("other scheme") << QByteArray("file:///etc/passwd\n") << bad;
    QTest::newRow("option") << QByteArray("--data-dir=/tmp\n") << bad;
    // Looks like a good address, but without a line end it is not complete. The channel closes it
    // after its read limit and gives no warning, hence the empty log.
    QTest::newRow("no line end") << QByteArray("nimbrel://level/3") << QString();
    // The line ends at the line feed alone, so the carriage return counts as part of the address
    // and spoils it.
    QTest::newRow("carriage return") << QByteArray("nimbrel://level/3\r\n") << bad;
    QTest::newRow("not ASCII") << QByteArray("nimbrel://level/\xef\xbc\x92\n") << bad;
    // The length is given because the text holds a zero byte, where the constructor would
    // otherwise stop: 17 characters of address, the zero and the line feed make 19.
    QTest::newRow("nul") << QByteArray("nimbrel://level/3\0\n", 19) << bad;
    // With its line end this is 77 bytes, already over what the channel accepts for one address.
    QTest::newRow("long line") << QByteArray("nimbrel://level/") + QByteArray(60, '1') + '\n' << too_long;
    // More than a million digits and no line end: the channel has to stop at its size limit
    // instead of collecting them until the time is up.
    QTest::newRow("endless") << QByteArray("nimbrel://level/") + QByteArray(1 << 20, '1') << too_long;
}

void TestLevelLink::channel_drops_what_is_no_address()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, log);
    // Makes QtTest expect the warning as well as accept it: the row fails when the message does
    // not come.
    if (!log.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(log));
    QTemporaryDir dir;
    const QString name = dir.filePath(u"link"_s);
    LevelLinkChannel channel;
    QVERIFY(channel.listen(name));
    QSignalSpy asked(&channel, &LevelLinkChannel::level_requested);
    {
        QLocalSocket socket;
        socket.connectToServer(name);
        QVERIFY(socket.waitForConnected(2000));
        socket.write(sent);
        // Every connection is closed by the channel: after its line, at
        // too much, or when no line end came in time. (The channel lives
        // on this thread: the events are run here, not waited for.)
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QLocalSocket::UnconnectedState,
                                 LevelLinkChannel::READ_TIMEOUT_MS + 2000);
    }
    QCOMPARE(asked.count(), 0);
    // The channel still takes a good address after it.
    QVERIFY(LevelLinkChannel::send(name, 9));
    // The count goes from 0 to 1 with the good address, so the malformed data has neither asked
    // for a level nor stopped the channel.
    QTRY_COMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(0).toLongLong(), qint64(9));
}

// The name must depend on which folder is meant and not on how its path is written, or two starts
// on the same folder would miss each other.
void TestLevelLink::channel_names_one_socket_per_folder()
{
    QTemporaryDir a;
    QTemporaryDir b;
    // In the user's runtime folder (made for the user alone).
    QTemporaryDir runtime;
    // A variable that was not set and one that was empty both read as empty here, and the guard
    // below unsets it in either case.
    const QByteArray old_runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QString name = LevelLinkChannel::name_for(a.path());
    // Puts the variable back on every way out, including the early return that a failed QVERIFY
    // makes.
    const auto restore = qScopeGuard([&] {
        if (old_runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", old_runtime);
    });
    QVERIFY2(name.startsWith(runtime.path() + u'/'), qPrintable(name));
    QCOMPARE(LevelLinkChannel::name_for(a.path() + u"/"_s), name);
    QCOMPARE(LevelLinkChannel::name_for(a.path() + u"/./"_s), name);
    QVERIFY(LevelLinkChannel::name_for(b.path()) != name);
    // Nothing of the folder's name is in it (it could be anything).
    QVERIFY(!name.contains(QDir(a.path()).dirName()));
}

// Runs on a QCoreApplication, so the test needs no display, while the sockets and timers still get
// an event loop.
QTEST_GUILESS_MAIN(TestLevelLink)
#include "tst_level_link.moc"
