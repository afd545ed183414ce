#include "ChatServer.h"
#include "ConnectProxy.h"
#include "completion/OpenAIClient.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslKey>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

QString fixturePath(const QString& name)
{
    return qEnvironmentVariable("RAVELO_FIXTURES_DIR") + QStringLiteral("/sse/") + name;
}

QByteArray readFixture(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(name));
    }
    return file.readAll();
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
    /// True once the transfer is over and the stream is gone: nothing can arrive after.
    bool waitUntilGone(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return stream.isNull(); }, timeoutMs);
    }
};

} // namespace

class TestOpenAIClient : public QObject {
    Q_OBJECT

private:
    QObject m_owner;

    CompletionStream* start(const ChatServer& server,
                            const QString& apiKey = QStringLiteral("sk-test"),
                            const QString& systemPrompt = QStringLiteral("Be brief."),
                            const QString& userText = QStringLiteral("Hallo Welt"))
    {
        return OpenAIClient(&m_owner, server.baseUrl())
            .streamCompletion(apiKey, QStringLiteral("gpt-4o-mini"), systemPrompt, userText);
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
        QTest::newRow("OpenAI when blank")
            << QString() << QStringLiteral("https://api.openai.com/v1/chat/completions");
        QTest::newRow("OpenAI when only blanks")
            << QStringLiteral("   ")
            << QStringLiteral("https://api.openai.com/v1/chat/completions");
        QTest::newRow("local server")
            << QStringLiteral("http://127.0.0.1:11434/v1")
            << QStringLiteral("http://127.0.0.1:11434/v1/chat/completions");
        QTest::newRow("trailing slash")
            << QStringLiteral("https://example.com/api/v1/")
            << QStringLiteral("https://example.com/api/v1/chat/completions");
        QTest::newRow("surrounding blanks")
            << QStringLiteral(" http://localhost:8080 ")
            << QStringLiteral("http://localhost:8080/chat/completions");
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com/v1") << QString();
        QTest::newRow("no scheme") << QStringLiteral("example.com/v1") << QString();
        QTest::newRow("no host") << QStringLiteral("http:///v1") << QString();
        QTest::newRow("garbage") << QStringLiteral("http://exa mple.com") << QString();
    }

    void endpoint()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        const QUrl url = OpenAIClient::endpoint(base);
        QCOMPARE(url.isValid(), !expected.isEmpty());
        if (url.isValid()) {
            QCOMPARE(url.toString(), expected);
        }
    }

    void sendsTheRequest_data()
    {
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("systemPrompt");
        QTest::addColumn<QString>("userText");
        QTest::newRow("plain") << QStringLiteral("sk-test") << QStringLiteral("Translate.")
                               << QStringLiteral("Hallo Welt");
        QTest::newRow("key of blanks is sent as it is")
            << QStringLiteral("   ") << QStringLiteral("x") << QStringLiteral("y");
        QTest::newRow("empty texts") << QStringLiteral("k") << QString() << QString();
        QTest::newRow("no key for a server of one's own: no Authorization")
            << QString() << QStringLiteral("x") << QStringLiteral("y");
        QTest::newRow("quotes, backslashes, breaks, non-ASCII")
            << QStringLiteral("k") << QStringLiteral("Say \"hi\" \\ now\n\ttab")
            << QStringLiteral("Grüße 😀 \u2028 </script>\r\n");
    }

    void sendsTheRequest()
    {
        QFETCH(QString, apiKey);
        QFETCH(QString, systemPrompt);
        QFETCH(QString, userText);
        ChatServer server;
        server.enqueue(ChatResponse::events({"[DONE]"}));
        Outcome outcome(start(server, apiKey, systemPrompt, userText));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.finished, 1);

        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest& request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/v1/chat/completions"));
        if (apiKey.isEmpty()) {
            QVERIFY(!request.hasHeader("Authorization"));
        } else {
            QCOMPARE(request.header("Authorization"), "Bearer " + apiKey.toUtf8());
        }
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("Accept"));
        // Nothing to unpack: a compressed answer could grow without bound.
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
        QCOMPARE(request.header("Content-Length"), QByteArray::number(request.body.size()));

        QVERIFY2(!request.body.contains('\n') && !request.body.contains(": "), request.body);
        QJsonParseError error;
        const QJsonObject body = QJsonDocument::fromJson(request.body, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(body.size(), 3); // "model", "stream" and "messages", nothing else
        QCOMPARE(body.value(QLatin1String("model")).toString(), QStringLiteral("gpt-4o-mini"));
        QCOMPARE(body.value(QLatin1String("stream")), QJsonValue(true));
        const QJsonArray messages = body.value(QLatin1String("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        const QJsonObject system{{QLatin1String("role"), QLatin1String("system")},
                                 {QLatin1String("content"), systemPrompt}};
        const QJsonObject user{{QLatin1String("role"), QLatin1String("user")},
                               {QLatin1String("content"), userText}};
        QCOMPARE(messages.at(0).toObject(), system);
        QCOMPARE(messages.at(1).toObject(), user);
    }

    // A key pasted with its line break must not turn into a second header line.
    void keyWithALineBreakIsNotSent()
    {
        ChatServer server;
        Outcome outcome(start(server, QStringLiteral("sk-abc\r\nX-Injected: 1")));
        QVERIFY(outcome.waitUntilGone());
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(outcome.errors.size(), 1);
        QVERIFY2(outcome.errors.first().description().contains(QLatin1String("API key")),
                 qPrintable(outcome.errors.first().description()));
    }

    // Without a base address the request would go to OpenAI, which takes none without a key.
    void emptyKeyForOpenAISendsNothing()
    {
        Outcome outcome(OpenAIClient(&m_owner).streamCompletion(
            QString(), QStringLiteral("gpt-4o-mini"), QStringLiteral("x"), QStringLiteral("y")));
        QCOMPARE(outcome.endings(), 0); // never synchronously
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.errors.size(), 1);
        QCOMPARE(outcome.errors.first().openAIError(), OpenAIError::noAPIKey());
        QCOMPARE(outcome.finished, 0);
    }

    void invalidEndpointSendsNothing()
    {
        Outcome outcome(OpenAIClient(&m_owner, QStringLiteral("file:///etc/passwd"))
                            .streamCompletion(QStringLiteral("sk"), QStringLiteral("m"),
                                              QStringLiteral("s"), QStringLiteral("u")));
        QCOMPARE(outcome.endings(), 0);
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.errors.size(), 1);
        QCOMPARE(outcome.errors.first().description(), QStringLiteral("Invalid API URL."));
    }

    void replaysRecordedStreams_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pieceSize");
        const QStringList streams =
            QDir(fixturePath(QString())).entryList({QStringLiteral("*.sse")}, QDir::Files);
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
        const QByteArray body = readFixture(name);
        QStringList expected;
        const QByteArray jsonl = readFixture(name.chopped(4) + QStringLiteral(".fragments.jsonl"));
        for (const QByteArray& line : jsonl.split('\n')) {
            if (!line.isEmpty()) {
                expected.append(QJsonDocument::fromJson("[" + line + "]").array().at(0).toString());
            }
        }

        ChatServer server;
        ChatResponse response = pieceSize == 0 ? ChatResponse::split(body, body.size())
                                               : ChatResponse::split(body, pieceSize);
        server.enqueue(response);
        Outcome outcome(start(server));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.errors.size(), 0);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.fragments, expected);
    }

    void readsARawChunkedCapture()
    {
        ChatServer server;
        ChatResponse response;
        response.raw = readFixture(QStringLiteral("llamacpp-stream-basic.raw-wire.http"));
        server.enqueue(response);
        Outcome outcome(start(server));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.finished, 1);
        // The five tokens recorded in that capture, read off its chunks.
        QCOMPARE(outcome.fragments,
                 (QStringList{QStringLiteral("ECK"), QStringLiteral("mind"), QStringLiteral("req"),
                              QStringLiteral(" ases"), QStringLiteral("bar")}));
    }

    void httpErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        const QByteArray llama = readFixture(QStringLiteral("llamacpp-error-401-no-key.json"));
        QTest::newRow("401 llama.cpp")
            << 401 << llama << QStringLiteral("HTTP 401: ") + QString::fromUtf8(llama);
        const QByteArray openai = readFixture(
            QStringLiteral("openai-error-400-context-length-exceeded-2023.issue-quoted.json"));
        QVERIFY(openai.count('\n') > 2);
        QString joined = QString::fromUtf8(openai);
        joined.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        QTest::newRow("400 OpenAI, lines joined")
            << 400 << openai << QStringLiteral("HTTP 400: ") + joined;
        QTest::newRow("CRLF and CR joined")
            << 500 << QByteArray("a\r\nb\rc\n") << QStringLiteral("HTTP 500: abc");
        QTest::newRow("empty body") << 503 << QByteArray() << QStringLiteral("HTTP 503: ");
        QTest::newRow("201 is an error")
            << 201 << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n")
            << QStringLiteral("HTTP 201: data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}");
        QTest::newRow("204 is an error") << 204 << QByteArray() << QStringLiteral("HTTP 204: ");
        QTest::newRow("UTF-8 body") << 404 << QByteArray("mod\xc3\xa8le inconnu")
                                    << QStringLiteral("HTTP 404: modèle inconnu");
    }

    void httpErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        ChatServer server;
        server.enqueue(ChatResponse::error(status, body));
        Outcome outcome(start(server));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.finished, 0);
        QCOMPARE(outcome.errors.size(), 1);
        QVERIFY(outcome.fragments.isEmpty());
        const auto error = outcome.errors.first().openAIError();
        QVERIFY(error.has_value());
        QCOMPARE(error->statusCode(), status);
        QCOMPARE(outcome.errors.first().description(), message);
    }

    void unusualHeads_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<QString>("error");

        const QByteArray event = "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n";
        QTest::newRow("interim 100 Continue first")
            << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: " +
                   QByteArray::number(event.size()) + "\r\n\r\n" + event
            << QStringList{QStringLiteral("a")} << QString();
        QTest::newRow("LF line ends, repeated equal lengths")
            << "HTTP/1.0 200 OK\nContent-Length: " + QByteArray::number(event.size()) +
                   "\nContent-Length: " + QByteArray::number(event.size()) + "\n\n" + event
            << QStringList{QStringLiteral("a")} << QString();
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << QStringList()
                                  << QStringLiteral("HTTP 0: Not an HTTP response");
        QTest::newRow("head over 64 KiB")
            << "HTTP/1.1 200 OK\r\nX-Padding: " + QByteArray(70 * 1024, 'p') + "\r\n\r\n" + event
            << QStringList() << QStringLiteral(" sent a response head longer than 64 KiB.");
        QTest::newRow("lengths that disagree")
            << "HTTP/1.1 200 OK\r\nContent-Length: 3, 4\r\n\r\n" + event << QStringList()
            << QStringLiteral(" sent a damaged answer: its Content-Length cannot be read.");
    }

    void unusualHeads()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QStringList, fragments);
        QFETCH(QString, error);
        ChatServer server;
        server.enqueue(ChatResponse::rawBytes(raw));
        Outcome outcome(start(server));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.fragments, fragments);
        QCOMPARE(outcome.finished, error.isEmpty() ? 1 : 0);
        QCOMPARE(outcome.errors.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty()) {
            QVERIFY2(outcome.errors.first().description().endsWith(error),
                     qPrintable(outcome.errors.first().description()));
        }
    }

    void endMarkerEndsBeforeTheBodyDoes()
    {
        ChatServer server;
        ChatResponse response =
            ChatResponse::events({R"({"choices":[{"delta":{"content":"a"}}]})", "[DONE]",
                                  R"({"choices":[{"delta":{"content":"never"}}]})"});
        response.ending = ChatResponse::Ending::Stall;
        server.enqueue(response);
        Outcome outcome(start(server));
        QTRY_COMPARE(outcome.finished, 1);
        QCOMPARE(outcome.fragments, QStringList{QStringLiteral("a")});
        QVERIFY(outcome.stream); // the connection is still open
        QCOMPARE(outcome.errors.size(), 0);
    }

    void bodyEndWithoutMarkerEndsNormally_data()
    {
        QTest::addColumn<int>("framing");
        QTest::newRow("chunked") << int(ChatResponse::Framing::Chunked);
        QTest::newRow("content length") << int(ChatResponse::Framing::ContentLength);
        QTest::newRow("closed by the server") << int(ChatResponse::Framing::CloseDelimited);
    }

    void bodyEndWithoutMarkerEndsNormally()
    {
        QFETCH(int, framing);
        ChatServer server;
        ChatResponse response = ChatResponse::events({R"({"choices":[{"delta":{"content":"a"}}]})",
                                                      R"({"choices":[{"delta":{"content":"b"}}]})"},
                                                     "\r\n");
        response.framing = ChatResponse::Framing(framing);
        response.piece("data: {\"choices\":[{\"delta\":{\"content\":\"c\"}}]}"); // no terminator
        server.enqueue(response);
        Outcome outcome(start(server));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.errors.size(), 0);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.fragments,
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    }

    void fragmentsArriveAsTheyAreSent()
    {
        ChatServer server;
        ChatResponse response;
        response.piece("data: {\"choices\":[{\"delta\":{\"content\":\"first\"}}]}\n\n");
        response.piece("data: {\"choices\":[{\"delta\":{\"content\":\"second\"}}]}\n\n", 300);
        server.enqueue(response);
        Outcome outcome(start(server));
        QTRY_COMPARE(outcome.fragments.size(), 1);
        QCOMPARE(server.completedResponses(), 0);
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.fragments.size(), 2);
    }

    void stoppedListenerHearsNothingButTheTransferCompletes()
    {
        ChatServer server;
        ChatResponse response;
        response.piece("data: {\"choices\":[{\"delta\":{\"content\":\"first\"}}]}\n\n");
        response.piece("data: {\"choices\":[{\"delta\":{\"content\":\"second\"}}]}\n\n", 200);
        response.piece("data: [DONE]\n\n");
        server.enqueue(response);
        CompletionStream* stream = start(server);
        Outcome outcome(stream);
        QObject::connect(stream, &CompletionStream::fragmentReceived, stream,
                         [stream] { stream->stopListening(); });
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.fragments, QStringList{QStringLiteral("first")});
        QCOMPARE(outcome.endings(), 0);
        QCOMPARE(server.completedResponses(), 1);
    }

    void connectionRefused()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        Outcome outcome(OpenAIClient(&m_owner, QStringLiteral("http://127.0.0.1:%1/v1").arg(port))
                            .streamCompletion(QStringLiteral("sk"), QStringLiteral("m"),
                                              QStringLiteral("s"), QStringLiteral("u")));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.errors.size(), 1);
        const auto transport = outcome.errors.first().transportError();
        QVERIFY(transport.has_value());
        QCOMPARE(transport->code, QNetworkReply::ConnectionRefusedError);
        QVERIFY2(transport->description.contains(QLatin1String("refused")),
                 qPrintable(transport->description));
        QVERIFY(transport->description.contains(QString::number(port)));
    }

    void stalledTransferTimesOut()
    {
        ChatServer server;
        ChatResponse response;
        response.piece("data: {\"choices\":[{\"delta\":{\"content\":\"partial\"}}]}\n\n");
        response.ending = ChatResponse::Ending::Stall;
        server.enqueue(response);
        OpenAIClient client(&m_owner, server.baseUrl());
        client.setTransferTimeout(300ms);
        Outcome outcome(client.streamCompletion(QStringLiteral("sk"), QStringLiteral("m"),
                                                QStringLiteral("s"), QStringLiteral("u")));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.fragments, QStringList{QStringLiteral("partial")});
        QCOMPARE(outcome.errors.size(), 1);
        QCOMPARE(outcome.finished, 0);
        QVERIFY2(outcome.errors.first().description().contains(QLatin1String("timed out")),
                 qPrintable(outcome.errors.first().description()));
    }

    void cutConnectionFailsAfterTheFragmentsSoFar()
    {
        ChatServer server;
        ChatResponse response;
        response.piece("data: {\"choices\":[{\"delta\":{\"content\":\"partial\"}}]}\n\n");
        response.piece("data: {\"choices\":[{\"delta\":{\"con", 50);
        response.ending = ChatResponse::Ending::Abort;
        server.enqueue(response);
        Outcome outcome(start(server));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.fragments, QStringList{QStringLiteral("partial")});
        QCOMPARE(outcome.finished, 0);
        QCOMPARE(outcome.errors.size(), 1);
        QVERIFY(outcome.errors.first().transportError().has_value());
    }

    void proxyFor_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<QString>("expected");
        const QString https = QStringLiteral("https://api.ravelo.test/v1");
        QTest::newRow("https") << https << QByteArray() << QStringLiteral("secure:3128");
        QTest::newRow("http") << QStringLiteral("http://api.ravelo.test:8080/v1") << QByteArray()
                              << QStringLiteral("plain:3129");
        QTest::newRow("host in no_proxy")
            << https << QByteArray("other.test,api.ravelo.test") << QString();
        QTest::newRow("domain in no_proxy") << https << QByteArray(".ravelo.test") << QString();
        QTest::newRow("other hosts in no_proxy")
            << https << QByteArray("ravelo.test.example,localhost")
            << QStringLiteral("secure:3128");
        QTest::newRow("localhost")
            << QStringLiteral("http://localhost:11434/v1") << QByteArray() << QString();
        QTest::newRow("loopback") << QStringLiteral("https://127.0.0.2/v1") << QByteArray()
                                  << QString();
        QTest::newRow("IPv6 loopback")
            << QStringLiteral("http://[::1]:8080/v1") << QByteArray() << QString();
    }

    // The proxy comes from the environment as the user set it.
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
        if (expected.isEmpty()) {
            QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
            return;
        }
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(OpenAIClient::proxyName(proxy), expected);
        QCOMPARE(proxy.user(),
                 expected.startsWith(QLatin1String("secure")) ? QStringLiteral("user") : QString());
    }

    void tls_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("throughProxy");
        QTest::addColumn<QString>("error");
        QTest::newRow("trusted, by address") << QStringLiteral("server.pem") << true
                                             << QStringLiteral("127.0.0.1") << false << QString();
        QTest::newRow("trusted, by name") << QStringLiteral("server.pem") << true
                                          << QStringLiteral("localhost") << false << QString();
        QTest::newRow("trusted, through a proxy tunnel")
            << QStringLiteral("server.pem") << true << QStringLiteral("api.ravelo.test") << true
            << QString();
        QTest::newRow("untrusted")
            << QStringLiteral("server.pem") << false << QStringLiteral("127.0.0.1") << false
            << QStringLiteral("The issuer certificate");
        QTest::newRow("name mismatch")
            << QStringLiteral("wrong-name.pem") << true << QStringLiteral("127.0.0.1") << false
            << QStringLiteral("host name did not match");
        QTest::newRow("name mismatch through a proxy tunnel")
            << QStringLiteral("wrong-name.pem") << true << QStringLiteral("api.ravelo.test") << true
            << QStringLiteral("host name did not match");
        QTest::newRow("plain HTTP server")
            << QString() << true << QStringLiteral("127.0.0.1") << false
            << QStringLiteral("could not be established (TLS)");
    }

    // The certificates in fixtures/tls are made by its make.sh.
    void tls()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, trusted);
        QFETCH(QString, host);
        QFETCH(bool, throughProxy);
        QFETCH(QString, error);
        const QString tlsDir =
            qEnvironmentVariable("RAVELO_FIXTURES_DIR") + QStringLiteral("/tls/");
        const auto pem = [&tlsDir](const QString& name) {
            QFile file(tlsDir + name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        ChatServer server;
        if (!certificate.isEmpty()) {
            server.encrypt(QSslCertificate(pem(certificate)),
                           QSslKey(pem(QStringLiteral("server.key")), QSsl::Ec));
        }
        server.enqueue(
            ChatResponse::events({R"({"choices":[{"delta":{"content":"Hello"}}]})",
                                  R"({"choices":[{"delta":{"content":" world"}}]})", "[DONE]"}));
        const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
        auto restore = qScopeGuard([&system] {
            QSslConfiguration::setDefaultConfiguration(system);
            qunsetenv("https_proxy");
        });
        if (trusted) {
            QSslConfiguration withTestAuthority = system;
            withTestAuthority.addCaCertificates(
                QSslCertificate::fromData(pem(QStringLiteral("ca.pem"))));
            QSslConfiguration::setDefaultConfiguration(withTestAuthority);
        }
        ConnectProxy proxy;
        if (throughProxy) {
            qputenv("https_proxy", proxy.address().toLatin1());
        }

        Outcome outcome(
            OpenAIClient(&m_owner, QStringLiteral("https://%1:%2/v1").arg(host).arg(server.port()))
                .streamCompletion(QStringLiteral("sk-secret"), QStringLiteral("m"),
                                  QStringLiteral("s"), QStringLiteral("u")));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(proxy.heads().size(), throughProxy ? 1 : 0);
        for (const QByteArray& head : proxy.heads()) {
            QVERIFY2(head.startsWith(QByteArray("CONNECT " + host.toLatin1() + ':')),
                     head.constData());
            QVERIFY(!head.contains("sk-secret"));
        }
        if (error.isEmpty()) {
            QCOMPARE(outcome.errors, QList<CompletionError>());
            QCOMPARE(outcome.fragments,
                     (QStringList{QStringLiteral("Hello"), QStringLiteral(" world")}));
            QCOMPARE(outcome.finished, 1);
            QCOMPARE(server.requests().size(), 1);
            QCOMPARE(server.requests().first().header("Authorization"),
                     QByteArray("Bearer sk-secret"));
            return;
        }
        QCOMPARE(outcome.finished, 0);
        QCOMPARE(outcome.errors.size(), 1);
        const QString description = outcome.errors.first().description();
        QVERIFY2(description.startsWith(QLatin1String("A secure connection to ") + host) &&
                     description.contains(error),
                 qPrintable(description));
        QVERIFY(server.requests().isEmpty());
    }

    void keyNeverFollowsARedirectToAnotherServer()
    {
        ChatServer elsewhere;
        elsewhere.enqueue(ChatResponse::events({"[DONE]"}));
        ChatServer server;
        ChatResponse redirect = ChatResponse::error(307, {});
        redirect.headers.append(
            qMakePair(QByteArray("Location"),
                      (elsewhere.baseUrl() + QStringLiteral("/chat/completions")).toUtf8()));
        server.enqueue(redirect);
        Outcome outcome(start(server, QStringLiteral("sk-secret")));
        QVERIFY(outcome.waitUntilGone());
        QCOMPARE(outcome.endings(), 1);
        QCOMPARE(outcome.errors.size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
        QCOMPARE(server.requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOpenAIClient)
#include "tst_openaiclient.moc"
