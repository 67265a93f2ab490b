#pragma once
// Reads what a SOAP 1.2 client needs from a WSDL 1.1 service description: the address of one
// port of one service and the SOAP action of one operation of that port's binding. Elements
// are matched by namespace URI and local name, never by prefix; the port is found by name,
// never by taking the first address (the SOAP 1.1 and HTTP ports of an ASP.NET service carry
// the same address).

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "wire/result.h"

inline constexpr const char *kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr const char *kWsdlSoap12Ns = "http://schemas.xmlsoap.org/wsdl/soap12/";
// An ASP.NET service that sets no namespace of its own uses this one.
inline constexpr const char *kAspNetDefaultNs = "http://tempuri.org/";

struct TWsdlPort {
    QString TargetNamespace; // the description's; kAspNetDefaultNs when it gives none
    QString Location;        // the port's soap12:address, as written
    QString SoapAction;      // the operation's, or the ASP.NET default when not given
};

wire::Result<TWsdlPort> ReadWsdlPort(const QByteArray &wsdl, const QString &service,
                                     const QString &port, const QString &operation);

// The ASP.NET default action: the namespace, a "/" unless it ends in one, the operation.
QString DefaultSoapAction(const QString &ns, const QString &operation);

// The address to post to: `location` resolved against the description's own URL (it may be
// relative). A description fetched over https never sends the call over http: an http
// address on the description's host is taken over https at the description's port (a
// service behind a TLS proxy advertises its inner http address); one on another host is
// refused.
wire::Result<QUrl> ResolveSoapAddress(const QUrl &description, const QString &location);
