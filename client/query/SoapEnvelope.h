#pragma once
// The SOAP 1.2 messages of a document/literal (wrapped) call, as an ASP.NET service expects
// and answers them.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "wire/result.h"

inline constexpr const char *kSoap12EnvelopeNs = "http://www.w3.org/2003/05/soap-envelope";

// The request: <operation xmlns="ns"> with one child element per argument, in order, each
// sent even when empty (a missing element would reach the service as null). Characters XML
// cannot carry are left out.
QByteArray SoapRequest(const QString &ns, const QString &operation,
                       const QList<QPair<QString, QString>> &args);

// application/soap+xml with the action parameter.
QByteArray SoapContentType(const QString &action);

// The text of <operation>Result inside <operation>Response (empty when the service
// answered null). A Fault, at any HTTP status, is an error with its code and reason; so is
// any other answer that is not a 200 with the response element.
wire::Result<QString> ReadSoapResult(long status, const QByteArray &body, const QString &ns,
                                     const QString &operation);
