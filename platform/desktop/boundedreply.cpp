#include "boundedreply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace desk {

void boundReply(QNetworkReply *reply, qint64 maxBytes, bool *tooLarge)
{
    // The network thread may read no further ahead than one byte past the
    // limit. Without that it reads a fast sender's answer as fast as the
    // socket delivers, and so busily that the abort below reaches it only
    // seconds and hundreds of megabytes later. The size is set now (a request
    // without a body starts at once) and again once the request has started
    // (one with a body, a POST, starts from the event loop and would not see
    // a size set before).
    reply->setReadBufferSize(maxBytes + 1);
    QMetaObject::invokeMethod(
        reply, [reply, maxBytes] { reply->setReadBufferSize(maxBytes + 1); }, Qt::QueuedConnection);
    auto check = [reply, maxBytes, tooLarge] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((announced.isValid() && announced.toLongLong() > maxBytes) || reply->bytesAvailable() > maxBytes) {
            *tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes, tooLarge](qint64 received, qint64) {
        if (received > maxBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
}

} // namespace desk
