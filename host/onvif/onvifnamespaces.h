#pragma once

// The XML namespaces of SOAP 1.2, WS-Security and ONVIF that requests and answers use.
namespace OnvifNs {
inline constexpr char Soap[] = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr char Wsse[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr char Wsu[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
inline constexpr char PasswordDigestType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
inline constexpr char Base64Encoding[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
inline constexpr char Wsnt[] = "http://docs.oasis-open.org/wsn/b-2";
inline constexpr char Schema[] = "http://www.onvif.org/ver10/schema";
inline constexpr char Device[] = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr char Search[] = "http://www.onvif.org/ver10/search/wsdl";
inline constexpr char Replay[] = "http://www.onvif.org/ver10/replay/wsdl";
inline constexpr char Topics[] = "http://www.onvif.org/ver10/topics";
inline constexpr char Error[] = "http://www.onvif.org/ver10/error";
inline constexpr char ConcreteSetDialect[] = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
}
