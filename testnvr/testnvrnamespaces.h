#pragma once

// The namespace URIs the test NVR reads and writes, typed here from the W3C SOAP 1.2, OASIS
// WS-Security and WS-BaseNotification and ONVIF documents, and not taken from the client, so
// that a wrong constant on one side makes the two disagree.
namespace TestNvrNs {
inline constexpr char SoapEnvelope[] = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr char Xml[] = "http://www.w3.org/XML/1998/namespace";
inline constexpr char WsSecurity[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr char WsUtility[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
inline constexpr char PasswordDigest[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
inline constexpr char BaseNotification[] = "http://docs.oasis-open.org/wsn/b-2";
inline constexpr char OnvifSchema[] = "http://www.onvif.org/ver10/schema";
inline constexpr char DeviceService[] = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr char SearchService[] = "http://www.onvif.org/ver10/search/wsdl";
inline constexpr char ReplayService[] = "http://www.onvif.org/ver10/replay/wsdl";
inline constexpr char OnvifTopics[] = "http://www.onvif.org/ver10/topics";
inline constexpr char OnvifErrors[] = "http://www.onvif.org/ver10/error";
inline constexpr char ConcreteSetDialect[] = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
}
