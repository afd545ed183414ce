#include "completion/OpenAIClient.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxyFactory>

#include <algorithm>
#include <optional>

namespace {

const QString openAIBaseUrl = QStringLiteral("https://api.openai.com/v1");

} // namespace

OpenAIClient::OpenAIClient(QObject* owner, const QString& baseUrl)
    : m_owner(owner)
    , m_baseUrl(baseUrl)
{}

QString OpenAIClient::serverName(const QUrl& url)
{
    QString host = url.host();
    if (url.port() != -1) {
        host += QLatin1Char(':') + QString::number(url.port());
    }
    return host.isEmpty() ? tr("the server") : host;
}

namespace {

QByteArray requestHead(const QByteArray& method, const QUrl& url, const QString& apiKey)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery()) {
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (url.port() != -1) {
        host += ':' + QByteArray::number(url.port());
    }
    const QByteArray authorization =
        apiKey.isEmpty() ? QByteArray() : "\r\nAuthorization: Bearer " + apiKey.toUtf8();
    // An unencoded answer: nothing needs unpacking, so nothing can grow past what arrives.
    return method + ' ' + target + " HTTP/1.1\r\nHost: " + host + authorization +
           "\r\nAccept-Encoding: identity\r\nConnection: close\r\n";
}

} // namespace

QByteArray OpenAIClient::requestBytes(const QUrl& url, const QString& apiKey,
                                      const QByteArray& body)
{
    return requestHead("POST", url, apiKey) +
           "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

QByteArray OpenAIClient::getRequestBytes(const QUrl& url, const QString& apiKey)
{
    return requestHead("GET", url, apiKey) + "\r\n";
}

QUrl OpenAIClient::endpoint(const QString& baseUrl)
{
    return address(baseUrl, QLatin1String("/chat/completions"));
}

QUrl OpenAIClient::modelsEndpoint(const QString& baseUrl)
{
    return address(baseUrl, QLatin1String("/models"));
}

QUrl OpenAIClient::address(const QString& baseUrl, QLatin1String leaf)
{
    const QString base = baseUrl.trimmed().isEmpty() ? openAIBaseUrl : baseUrl.trimmed();
    QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + leaf);
    return url;
}

QByteArray OpenAIClient::requestBody(const QString& model, const QString& systemPrompt,
                                     const QString& userText)
{
    const QJsonArray messages{
        QJsonObject{{QLatin1String("role"), QLatin1String("system")},
                    {QLatin1String("content"), systemPrompt}},
        QJsonObject{{QLatin1String("role"), QLatin1String("user")},
                    {QLatin1String("content"), userText}},
    };
    const QJsonObject body{
        {QLatin1String("model"), model},
        {QLatin1String("stream"), true},
        {QLatin1String("messages"), messages},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

TransportError OpenAIClient::transportError(QNetworkReply::NetworkError code, const QUrl& url,
                                            const QString& detail)
{
    const QString host = serverName(url);
    QString text;
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        text = tr("Could not connect to %1: the connection was refused. Is the server running?")
                   .arg(host);
        break;
    case QNetworkReply::RemoteHostClosedError:
        text = tr("The server %1 closed the connection before the answer was complete.").arg(host);
        break;
    case QNetworkReply::HostNotFoundError:
        text = tr("The server %1 could not be found. Check the address and your connection.")
                   .arg(host);
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        text = tr("The request to %1 timed out.").arg(host);
        break;
    case QNetworkReply::SslHandshakeFailedError:
        text = tr("A secure connection to %1 could not be established (TLS): %2").arg(host, detail);
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        text = tr("The network is not available.");
        break;
    default:
        text = tr("The request to %1 failed: %2").arg(host, detail);
        break;
    }
    return {code, withoutControlCharacters(text)};
}

QNetworkProxy OpenAIClient::proxyFor(const QUrl& url)
{
    // A proxy would reach its own machine's loopback, not this one's: the key would go
    // to whatever listens there.
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive) ||
        QHostAddress(host).isLoopback()) {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::HttpProxy ||
            proxy.type() == QNetworkProxy::Socks5Proxy) {
            return proxy;
        }
        if (proxy.type() == QNetworkProxy::NoProxy) {
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

QString OpenAIClient::proxyName(const QNetworkProxy& proxy)
{
    QString host = proxy.hostName();
    if (host.contains(QLatin1Char(':'))) {
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    return host + QLatin1Char(':') + QString::number(proxy.port());
}

TransportError OpenAIClient::proxyError(QNetworkReply::NetworkError code,
                                        const QNetworkProxy& proxy, const QUrl& url,
                                        const QString& detail)
{
    const QString name = proxyName(proxy);
    QString text;
    switch (code) {
    case QNetworkReply::ProxyConnectionRefusedError:
        text = tr("The proxy %1 refused the connection. Is it running? Check the proxy settings "
                  "(https_proxy, http_proxy, no_proxy).")
                   .arg(name);
        break;
    case QNetworkReply::ContentAccessDenied:
        text = tr("The proxy %1 refused the connection to %2.").arg(name, serverName(url));
        break;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        text = proxy.user().isEmpty()
                   ? tr("The proxy %1 requires authentication. Put the user name and password in "
                        "the proxy address (http://user:password@host:port).")
                         .arg(name)
                   : tr("The proxy %1 requires authentication and did not accept the user name "
                        "and password given.")
                         .arg(name);
        break;
    case QNetworkReply::ProxyNotFoundError:
        text = tr("The proxy %1 could not be found. Check the proxy settings.").arg(name);
        break;
    case QNetworkReply::ProxyConnectionClosedError:
        text = tr("The proxy %1 closed the connection before the tunnel to %2 was open.")
                   .arg(name, serverName(url));
        break;
    case QNetworkReply::ProxyTimeoutError:
        text = tr("The proxy %1 did not answer in time.").arg(name);
        break;
    default:
        text =
            tr("The proxy %1 failed to open a tunnel to %2: %3").arg(name, serverName(url), detail);
        break;
    }
    return {code, withoutControlCharacters(text)};
}

TransportError OpenAIClient::responseError(const HttpResponseReader& response, const QUrl& url)
{
    const QString server = serverName(url);
    switch (response.failure()) {
    case HttpResponseReader::Failure::CutShort:
        if (response.contentLength() > 0) {
            return {QNetworkReply::RemoteHostClosedError,
                    tr("The server %1 closed the connection before the answer was complete (%2 of "
                       "%3 bytes).")
                        .arg(server, QString::number(response.bodyBytesRead()),
                             QString::number(response.contentLength()))};
        }
        return transportError(QNetworkReply::RemoteHostClosedError, url, {});
    case HttpResponseReader::Failure::BadChunk:
        return {
            QNetworkReply::ProtocolFailure,
            tr("The server %1 sent a damaged answer: its chunked framing is broken.").arg(server)};
    case HttpResponseReader::Failure::BadLength:
        return {QNetworkReply::ProtocolFailure,
                tr("The server %1 sent a damaged answer: its Content-Length cannot be read.")
                    .arg(server)};
    case HttpResponseReader::Failure::HeadTooLong:
        return {QNetworkReply::ProtocolFailure,
                tr("The server %1 sent a response head longer than 64 KiB.").arg(server)};
    case HttpResponseReader::Failure::CompressedBody:
        return {QNetworkReply::ProtocolFailure,
                tr("The server %1 sent a compressed answer (%2) although an uncompressed one was "
                   "asked for.")
                    .arg(server, withoutControlCharacters(
                                     QString::fromLatin1(response.header("Content-Encoding"))))};
    case HttpResponseReader::Failure::NotHttp:
    case HttpResponseReader::Failure::None:
        break;
    }
    return transportError(QNetworkReply::ProtocolUnknownError, url, tr("the answer is not HTTP"));
}

CompletionStream* OpenAIClient::refused(const QUrl& url, const QString& apiKey,
                                        CompletionStream::Reading reading) const
{
    std::optional<CompletionError> error;
    // A server of the user's own choosing may take requests without a key; OpenAI never does.
    if (apiKey.isEmpty() && m_baseUrl.trimmed().isEmpty()) {
        error = OpenAIError::noAPIKey();
    } else if (!url.isValid()) {
        error = OpenAIError::invalidURL();
    } else if (std::any_of(apiKey.cbegin(), apiKey.cend(),
                           [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; })) {
        // A header value cannot hold a line break: it would start a header of its own.
        error = TransportError{
            QNetworkReply::ProtocolInvalidOperationError,
            tr("The API key contains a line break or another control character. Enter it again "
               "in Preferences without it.")};
    }
    if (!error) {
        return nullptr;
    }
    auto* stream = new CompletionStream(url, m_owner, reading);
    stream->failLater(*error);
    return stream;
}

CompletionStream* OpenAIClient::streamCompletion(const QString& apiKey, const QString& model,
                                                 const QString& systemPrompt,
                                                 const QString& userText) const
{
    const QUrl url = endpoint(m_baseUrl);
    if (CompletionStream* stream = refused(url, apiKey, CompletionStream::Reading::Events)) {
        return stream;
    }
    auto* stream = new CompletionStream(url, m_owner);
    // Redirects are not followed: the key belongs to the configured server alone.
    stream->start(requestBytes(url, apiKey, requestBody(model, systemPrompt, userText)),
                  m_transferTimeout);
    return stream;
}

CompletionStream* OpenAIClient::listModels(const QString& apiKey) const
{
    const QUrl url = modelsEndpoint(m_baseUrl);
    if (CompletionStream* stream = refused(url, apiKey, CompletionStream::Reading::WholeBody)) {
        return stream;
    }
    auto* stream = new CompletionStream(url, m_owner, CompletionStream::Reading::WholeBody);
    stream->start(getRequestBytes(url, apiKey), m_transferTimeout);
    return stream;
}
