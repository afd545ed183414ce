#include "ChatServer.h"
#include "ConnectProxy.h"
#include "completion/OpenAIClient.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSslKey>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

QByteArray readFixture(const QString& name)
{
    QFile file(qEnvironmentVariable("RAVELO_FIXTURES_DIR") + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(name));
    }
    return file.readAll();
}

QByteArray delta(const QByteArray& text)
{
    return R"({"choices":[{"delta":{"content":")" + text + R"("}}]})";
}

/// Everything one stream delivered, gathered until it has deleted itself.
struct Outcome {
    QStringList fragments;
    int finished = 0;
    QList<CompletionError> errors;
    QPointer<CompletionStream> stream;

    explicit Outcome(CompletionStream* s)
        : stream(s)
    {
        QObject::connect(s, &CompletionStream::fragmentReceived, s,
                         [this](const QString& fragment) { fragments.append(fragment); });
        QObject::connect(s, &CompletionStream::finished, s, [this] { ++finished; });
        QObject::connect(s, &CompletionStream::failed, s,
                         [this](const CompletionError& error) { errors.append(error); });
    }

    int endings() const { return finished + static_cast<int>(errors.size()); }
    QString error() const { return errors.isEmpty() ? QString() : errors.first().description(); }
    /// True once the transfer is over and the stream is gone: nothing can arrive after.
    bool waitUntilGone()
    {
        return QTest::qWaitFor([this] { return stream.isNull(); }, 10000);
    }
};

} // namespace

class TestOpenAIClient : public QObject {
    Q_OBJECT

    QObject m_owner;

    CompletionStream* start(const QString& base, const QString& apiKey = u"sk-test"_s,
                            const QString& systemPrompt = u"Be brief."_s,
                            const QString& userText = u"Hallo Welt"_s)
    {
        return OpenAIClient(&m_owner, base)
            .streamCompletion(apiKey, u"gpt-4o-mini"_s, systemPrompt, userText);
    }

private slots:
    void initTestCase()
    {
        for (const char* name :
             {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"}) {
            qunsetenv(name);
        }
    }

    void endpoint_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        const QString openAI = u"https://api.openai.com/v1/chat/completions"_s;
        QTest::newRow("OpenAI when blank") << QString() << openAI;
        QTest::newRow("OpenAI when only blanks") << u"   "_s << openAI;
        QTest::newRow("trailing slash")
            << u"https://example.com/api/v1/"_s << u"https://example.com/api/v1/chat/completions"_s;
        QTest::newRow("surrounding blanks")
            << u" http://localhost:8080 "_s << u"http://localhost:8080/chat/completions"_s;
        for (const QString& bad : {u"ftp://example.com/v1"_s, u"example.com/v1"_s, u"http:///v1"_s,
                                   u"http://exa mple.com"_s}) {
            QTest::newRow(qPrintable(bad)) << bad << QString();
        }
    }

    void endpoint()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        const QUrl url = OpenAIClient::endpoint(base);
        QCOMPARE(url.isValid() ? url.toString() : QString(), expected);
    }

    void sendsTheRequest_data()
    {
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("systemPrompt");
        QTest::addColumn<QString>("userText");
        QTest::newRow("plain") << u"sk-test"_s << u"Translate."_s << u"Hallo Welt"_s;
        QTest::newRow("key of blanks is sent as it is") << u"   "_s << u"x"_s << u"y"_s;
        QTest::newRow("no key: no Authorization") << QString() << QString() << QString();
        QTest::newRow("quotes, backslashes, breaks, non-ASCII")
            << u"k"_s << u"Say \"hi\" \\ now\n\ttab"_s << u"Grüße 😀 \u2028 </script>\r\n"_s;
    }

    void sendsTheRequest()
    {
        QFETCH(QString, apiKey);
        QFETCH(QString, systemPrompt);
        QFETCH(QString, userText);
        ChatServer server;
        server.enqueue(ChatResponse::events({"[DONE]"}));
        Outcome outcome(start(server.baseUrl(), apiKey, systemPrompt, userText));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.finished, 1);

        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest& request = server.requests().first();
        QCOMPARE(request.method + ' ' + request.path, "POST /v1/chat/completions");
        QCOMPARE(request.hasHeader("Authorization"), !apiKey.isEmpty());
        if (!apiKey.isEmpty()) {
            QCOMPARE(request.header("Authorization"), "Bearer " + apiKey.toUtf8());
        }
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("Accept"));
        // Nothing to unpack: a compressed answer could grow without bound.
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
        QCOMPARE(request.header("Content-Length"), QByteArray::number(request.body.size()));

        QVERIFY2(!request.body.contains('\n') && !request.body.contains(": "), request.body);
        const QJsonObject expected{
            {u"model"_s, u"gpt-4o-mini"_s},
            {u"stream"_s, true},
            {u"messages"_s,
             QJsonArray{QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, systemPrompt}},
                        QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, userText}}}}};
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), expected);
    }

    // Refused before anything is sent or by the server's machine, and never synchronously.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("error");
        // A key pasted with its line break must not turn into a second header line.
        QTest::newRow("key with a line break")
            << u"http://127.0.0.1:9/v1"_s << u"sk-abc\r\nX-Injected: 1"_s << u"API key"_s;
        // Without a base address the request would go to OpenAI, which takes none without a key.
        QTest::newRow("no key for OpenAI")
            << QString() << QString() << CompletionError(OpenAIError::noAPIKey()).description();
        QTest::newRow("invalid endpoint")
            << u"file:///etc/passwd"_s << u"sk"_s << u"Invalid API URL."_s;
        QTest::newRow("connection refused") << u"http://127.0.0.1:1/v1"_s << u"sk"_s
                                            << u"127.0.0.1:1: the connection was refused"_s;
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, base);
        QFETCH(QString, apiKey);
        QFETCH(QString, error);
        Outcome outcome(start(base, apiKey));
        QCOMPARE(outcome.endings(), 0);
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.endings(), 1);
        QVERIFY2(outcome.error().contains(error), qPrintable(outcome.error()));
    }

    void replaysRecordedStreams_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pieceSize");
        const QStringList streams = QDir(qEnvironmentVariable("RAVELO_FIXTURES_DIR") + u"/sse"_s)
                                        .entryList({u"*.sse"_s}, QDir::Files);
        QVERIFY(streams.size() >= 20);
        for (const QString& name : streams) {
            for (int pieceSize : {0, 7}) {
                QTest::addRow("%s/%d", qPrintable(name), pieceSize) << name << pieceSize;
            }
        }
    }

    void replaysRecordedStreams()
    {
        QFETCH(QString, name);
        QFETCH(int, pieceSize);
        const QByteArray body = readFixture(u"sse/"_s + name);
        QStringList expected;
        const QByteArray jsonl = readFixture(u"sse/"_s + name.chopped(4) + u".fragments.jsonl"_s);
        for (const QByteArray& line : jsonl.split('\n')) {
            if (!line.isEmpty()) {
                expected.append(QJsonDocument::fromJson("[" + line + "]").array().at(0).toString());
            }
        }
        ChatServer server;
        server.enqueue(ChatResponse::split(body, pieceSize == 0 ? body.size() : pieceSize));
        Outcome outcome(start(server.baseUrl()));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.error(), QString());
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.fragments, expected);
    }

    // How each answer ends: its fragments, then finished or the error's description (the end
    // of it when it starts with "...").
    void answers_data()
    {
        QTest::addColumn<ChatResponse>("response");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<QString>("error");

        ChatResponse capture;
        capture.raw = readFixture(u"sse/llamacpp-stream-basic.raw-wire.http"_s);
        QTest::newRow("raw chunked capture")
            << capture << QStringList{u"ECK"_s, u"mind"_s, u"req"_s, u" ases"_s, u"bar"_s}
            << QString();
        const auto unterminated = [](ChatResponse::Framing framing) {
            ChatResponse response = ChatResponse::events({delta("a"), delta("b")}, "\r\n");
            response.framing = framing;
            return response.piece("data: " + delta("c"));
        };
        const QStringList abc{u"a"_s, u"b"_s, u"c"_s};
        QTest::newRow("chunked body ends without the marker")
            << unterminated(ChatResponse::Framing::Chunked) << abc << QString();
        QTest::newRow("sized body ends without the marker")
            << unterminated(ChatResponse::Framing::ContentLength) << abc << QString();
        QTest::newRow("closed body ends without the marker")
            << unterminated(ChatResponse::Framing::CloseDelimited) << abc << QString();

        const QByteArray llama = readFixture(u"sse/llamacpp-error-401-no-key.json"_s);
        QTest::newRow("401 llama.cpp") << ChatResponse::error(401, llama) << QStringList()
                                       << u"HTTP 401: "_s + QString::fromUtf8(llama);
        const QByteArray openai =
            readFixture(u"sse/openai-error-400-context-length-exceeded-2023.issue-quoted.json"_s);
        QVERIFY(openai.count('\n') > 2);
        QTest::newRow("400 OpenAI, lines joined")
            << ChatResponse::error(400, openai) << QStringList()
            << u"HTTP 400: "_s + QString::fromUtf8(openai).remove(u'\n').remove(u'\r');
        QTest::newRow("CRLF and CR joined")
            << ChatResponse::error(500, "a\r\nb\rc\n") << QStringList() << u"HTTP 500: abc"_s;
        QTest::newRow("201 is an error")
            << ChatResponse::error(201, "data: " + delta("x") + '\n') << QStringList()
            << u"HTTP 201: data: "_s + QString::fromLatin1(delta("x"));
        QTest::newRow("204 is an error")
            << ChatResponse::error(204, {}) << QStringList() << u"HTTP 204: "_s;
        QTest::newRow("UTF-8 body") << ChatResponse::error(404, "mod\xc3\xa8le inconnu")
                                    << QStringList() << u"HTTP 404: modèle inconnu"_s;

        const QByteArray event = "data: " + delta("a") + "\n\n";
        const QByteArray length = QByteArray::number(event.size());
        QTest::newRow("interim 100 Continue first")
            << ChatResponse::rawBytes("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"
                                      "Content-Length: " +
                                      length + "\r\n\r\n" + event)
            << QStringList{u"a"_s} << QString();
        QTest::newRow("LF line ends, repeated equal lengths")
            << ChatResponse::rawBytes("HTTP/1.0 200 OK\nContent-Length: " + length +
                                      "\nContent-Length: " + length + "\n\n" + event)
            << QStringList{u"a"_s} << QString();
        QTest::newRow("not HTTP") << ChatResponse::rawBytes("SSH-2.0-OpenSSH_9.2\r\n")
                                  << QStringList() << u"HTTP 0: Not an HTTP response"_s;
        QTest::newRow("head over 64 KiB")
            << ChatResponse::rawBytes("HTTP/1.1 200 OK\r\nX-Padding: " +
                                      QByteArray(70 * 1024, 'p') + "\r\n\r\n" + event)
            << QStringList() << u"... sent a response head longer than 64 KiB."_s;
        QTest::newRow("lengths that disagree")
            << ChatResponse::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 3, 4\r\n\r\n" + event)
            << QStringList() << u"... sent a damaged answer: its Content-Length cannot be read."_s;

        ChatResponse cut;
        cut.piece("data: " + delta("partial") + "\n\n").piece("data: {\"choices\":[{\"de", 50);
        cut.ending = ChatResponse::Ending::Abort;
        QTest::newRow("cut connection")
            << cut << QStringList{u"partial"_s}
            << u"... closed the connection before the answer was complete."_s;

        const auto stalled = [](ChatResponse response) {
            response.ending = ChatResponse::Ending::Stall;
            return response;
        };
        QTest::newRow("end marker before the body ends")
            << stalled(ChatResponse::events({delta("a"), "[DONE]", delta("never")}))
            << QStringList{u"a"_s} << QString();
        QTest::newRow("announced length in on an open connection")
            << stalled(ChatResponse::error(503, "Try again later")) << QStringList()
            << u"HTTP 503: Try again later"_s;
        // The key belongs to the configured server alone.
        ChatResponse redirect = ChatResponse::error(307, {});
        redirect.headers.append({QByteArray("Location"), "http://127.0.0.1:1/v1/chat/completions"});
        QTest::newRow("redirect not followed") << redirect << QStringList() << u"HTTP 307: "_s;
    }

    void answers()
    {
        QFETCH(ChatResponse, response);
        QFETCH(QStringList, fragments);
        QFETCH(QString, error);
        ChatServer server;
        server.enqueue(response);
        Outcome outcome(start(server.baseUrl()));
        // A stalled connection stays open: the answer must end before the body does.
        if (response.ending == ChatResponse::Ending::Stall) {
            QTRY_COMPARE(outcome.endings(), 1);
        } else {
            QVERIFY(outcome.waitUntilGone());
        }
        QCOMPARE(outcome.fragments, fragments);
        QCOMPARE(outcome.finished, error.isEmpty() ? 1 : 0);
        QCOMPARE(outcome.errors.size(), error.isEmpty() ? 0 : 1);
        const QString description = outcome.error();
        if (error.startsWith(u"..."_s)) {
            QVERIFY2(description.endsWith(error.mid(3)), qPrintable(description));
        } else {
            QCOMPARE(description, error);
        }
        if (error.startsWith(u"HTTP "_s)) {
            QCOMPARE(outcome.errors.first().openAIError()->statusCode(),
                     error.section(u':', 0, 0).mid(5).toInt());
        }
    }

    // The first fragment is heard before the second is sent; a listener that stops then hears
    // nothing more, but the transfer still completes.
    void fragmentsArriveAsTheyAreSent_data()
    {
        QTest::addColumn<bool>("stopListening");
        QTest::newRow("listening") << false;
        QTest::newRow("stopped after the first") << true;
    }

    void fragmentsArriveAsTheyAreSent()
    {
        QFETCH(bool, stopListening);
        ChatServer server;
        ChatResponse response;
        response.piece("data: " + delta("first") + "\n\n");
        response.piece("data: " + delta("second") + "\n\ndata: [DONE]\n\n", 300);
        server.enqueue(response);
        CompletionStream* stream = start(server.baseUrl());
        Outcome outcome(stream);
        if (stopListening) {
            QObject::connect(stream, &CompletionStream::fragmentReceived, stream,
                             [stream] { stream->stopListening(); });
        }
        QTRY_COMPARE(outcome.fragments.size(), 1);
        QCOMPARE(server.completedResponses(), 0);
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.fragments.size(), stopListening ? 1 : 2);
        QCOMPARE(outcome.endings(), stopListening ? 0 : 1);
        QCOMPARE(server.completedResponses(), 1);
    }

    void stalledTransferTimesOut()
    {
        ChatServer server;
        ChatResponse response;
        response.piece("data: " + delta("partial") + "\n\n");
        response.ending = ChatResponse::Ending::Stall;
        server.enqueue(response);
        OpenAIClient client(&m_owner, server.baseUrl());
        client.setTransferTimeout(300ms);
        Outcome outcome(client.streamCompletion(u"sk"_s, u"m"_s, u"s"_s, u"u"_s));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.fragments, QStringList{u"partial"_s});
        QCOMPARE(outcome.finished, 0);
        QVERIFY2(outcome.error().contains(u"timed out"_s), qPrintable(outcome.error()));
    }

    // The proxy comes from the environment as the user set it.
    void proxyFor_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<QString>("expected");
        const QString https = u"https://api.ravelo.test/v1"_s;
        QTest::newRow("https") << https << QByteArray() << u"secure:3128"_s;
        QTest::newRow("http") << u"http://api.ravelo.test:8080/v1"_s << QByteArray()
                              << u"plain:3129"_s;
        QTest::newRow("host in no_proxy")
            << https << QByteArray("other.test,api.ravelo.test") << QString();
        for (const QString& local : {u"http://localhost:11434/v1"_s, u"https://127.0.0.2/v1"_s,
                                     u"http://[::1]:8080/v1"_s}) {
            QTest::newRow(qPrintable(local)) << local << QByteArray() << QString();
        }
    }

    void proxyFor()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, noProxy);
        QFETCH(QString, expected);
        qputenv("https_proxy", "http://user:pass@secure:3128");
        qputenv("http_proxy", "http://plain:3129");
        qputenv("no_proxy", noProxy);
        auto restore = qScopeGuard([] {
            qunsetenv("https_proxy");
            qunsetenv("http_proxy");
            qunsetenv("no_proxy");
        });
        const QNetworkProxy proxy = OpenAIClient::proxyFor(QUrl(url));
        QCOMPARE(proxy.type(),
                 expected.isEmpty() ? QNetworkProxy::NoProxy : QNetworkProxy::HttpProxy);
        if (!expected.isEmpty()) {
            QCOMPARE(OpenAIClient::proxyName(proxy), expected);
            QCOMPARE(proxy.user(), expected.startsWith(u"secure"_s) ? u"user"_s : QString());
        }
    }

    // The certificates in fixtures/tls are made by its make.sh.
    void tls_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("throughProxy");
        QTest::addColumn<QString>("error");
        const QString server = u"server.pem"_s, wrongName = u"wrong-name.pem"_s,
                      address = u"127.0.0.1"_s, proxied = u"api.ravelo.test"_s;
        const QString mismatch = u"host name did not match"_s;
        QTest::newRow("trusted, by address") << server << true << address << false << QString();
        QTest::newRow("trusted, by name") << server << true << u"localhost"_s << false << QString();
        QTest::newRow("trusted, through a proxy") << server << true << proxied << true << QString();
        QTest::newRow("untrusted")
            << server << false << address << false << u"The issuer certificate"_s;
        QTest::newRow("name mismatch") << wrongName << true << address << false << mismatch;
        QTest::newRow("name mismatch through a proxy")
            << wrongName << true << proxied << true << mismatch;
        QTest::newRow("plain HTTP server")
            << QString() << true << address << false << u"could not be established (TLS)"_s;
    }

    void tls()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, trusted);
        QFETCH(QString, host);
        QFETCH(bool, throughProxy);
        QFETCH(QString, error);
        ChatServer server;
        if (!certificate.isEmpty()) {
            server.encrypt(QSslCertificate(readFixture(u"tls/"_s + certificate)),
                           QSslKey(readFixture(u"tls/server.key"_s), QSsl::Ec));
        }
        server.enqueue(ChatResponse::events({delta("Hello"), delta(" world"), "[DONE]"}));
        const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
        auto restore = qScopeGuard([&system] {
            QSslConfiguration::setDefaultConfiguration(system);
            qunsetenv("https_proxy");
        });
        if (trusted) {
            QSslConfiguration withTestAuthority = system;
            withTestAuthority.addCaCertificates(
                QSslCertificate::fromData(readFixture(u"tls/ca.pem"_s)));
            QSslConfiguration::setDefaultConfiguration(withTestAuthority);
        }
        ConnectProxy proxy;
        if (throughProxy) {
            qputenv("https_proxy", proxy.address().toLatin1());
        }

        Outcome outcome(start(u"https://%1:%2/v1"_s.arg(host).arg(server.port()), u"sk-secret"_s));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(proxy.heads().size(), throughProxy ? 1 : 0);
        for (const QByteArray& head : proxy.heads()) {
            QVERIFY2(head.startsWith(QByteArray("CONNECT " + host.toLatin1() + ':')) &&
                         !head.contains("sk-secret"),
                     head.constData());
        }
        const bool fine = error.isEmpty();
        const QStringList hello{u"Hello"_s, u" world"_s};
        QCOMPARE(outcome.fragments, fine ? hello : QStringList());
        QCOMPARE(outcome.finished, fine ? 1 : 0);
        QCOMPARE(server.requests().size(), fine ? 1 : 0);
        QVERIFY2(fine ? outcome.errors.isEmpty()
                      : outcome.error().startsWith(u"A secure connection to "_s + host) &&
                            outcome.error().contains(error),
                 qPrintable(outcome.error()));
    }
};

QTEST_GUILESS_MAIN(TestOpenAIClient)
#include "tst_openaiclient.moc"
