// The activation token: its time read from the text a desktop makes, and each
// token serving one request, whether it came with the start, from a tray host or
// from a later start of the program.

#include "ActivationToken.h"

#include <QTest>

#include <cstdlib>
#include <unistd.h>

class ActivationTokenTest : public QObject {
    Q_OBJECT
private slots:
    void timeInToken_data() {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<uint>("time");
        QTest::newRow("GNOME's") << QByteArray("gnome-shell/Pellamor/4242-0-host_TIME1514914")
                                 << 1514914u;
        QTest::newRow("time in the middle") << QByteArray("kde/x_TIME77-more") << 77u;
        QTest::newRow("the last _TIME counts") << QByteArray("a_TIME1_TIME2") << 2u;
        QTest::newRow("largest X time") << QByteArray("x_TIME4294967295") << 4294967295u;
        QTest::newRow("beyond 32 bits") << QByteArray("x_TIME4294967296") << 0u;
        QTest::newRow("no digits") << QByteArray("x_TIME") << 0u;
        QTest::newRow("no time") << QByteArray("0123456789abcdef") << 0u;
        QTest::newRow("empty") << QByteArray() << 0u;
    }
    void timeInToken() {
        QFETCH(QByteArray, token);
        QFETCH(uint, time);
        QCOMPARE(ActivationTokenTime(token), time);
    }

    // Runs in this order, in one process: the start's token is read as the program loads.
    void startTokenServesTheFirstRequestOnly() {
        QCOMPARE(TakeActivationToken(), QByteArray("start-token_TIME5"));
        QCOMPARE(TakeActivationToken(), QByteArray());
    }
    void eachTrayTokenServesOneRequest() {
        qputenv("XDG_ACTIVATION_TOKEN", "tray-token_TIME9");
        QCOMPARE(TakeActivationToken(), QByteArray("tray-token_TIME9"));
        QCOMPARE(TakeActivationToken(), QByteArray());
        qputenv("XDG_ACTIVATION_TOKEN", "next-token_TIME10");
        QCOMPARE(TakeActivationToken(), QByteArray("next-token_TIME10"));
        qunsetenv("XDG_ACTIVATION_TOKEN");
        QCOMPARE(TakeActivationToken(), QByteArray());
    }
    // A later start's token serves the request it came with, before a tray host's, and
    // nothing after that request.
    void forwardedTokenServesItsRequestOnly() {
        qputenv("XDG_ACTIVATION_TOKEN", "tray-token_TIME20");
        {
            const ForwardedActivationToken forwarded("later-start_TIME21");
            QCOMPARE(TakeActivationToken(), QByteArray("later-start_TIME21"));
            QCOMPARE(forwarded.Untaken(), QByteArray());
            QCOMPARE(TakeActivationToken(), QByteArray("tray-token_TIME20"));
        }
        {
            const ForwardedActivationToken notTaken("window-already-in-front_TIME22");
            QCOMPARE(notTaken.Untaken(), QByteArray("window-already-in-front_TIME22"));
        }
        QCOMPARE(TakeActivationToken(), QByteArray());
        {
            const ForwardedActivationToken none{QByteArray()};
            qputenv("XDG_ACTIVATION_TOKEN", "tray-token_TIME23");
            QCOMPARE(TakeActivationToken(), QByteArray("tray-token_TIME23"));
        }
        qunsetenv("XDG_ACTIVATION_TOKEN");
        // Handing the start's token on takes nothing, however often.
        QCOMPARE(StartActivationToken(), QByteArray("start-token_TIME5"));
        QCOMPARE(StartActivationToken(), QByteArray("start-token_TIME5"));
    }
};

// The token a launcher gives the program is there before anything of it runs:
// the test starts itself again with it.
int main(int argc, char** argv) {
    if (!getenv("XDG_ACTIVATION_TOKEN")) {
        setenv("XDG_ACTIVATION_TOKEN", "start-token_TIME5", 1);
        execv("/proc/self/exe", argv);
        return 1;
    }
    ActivationTokenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "activation_token_test.moc"
