#pragma once

#include "onviftypes.h"

#include <QHash>
#include <QUrl>
#include <QVector>

class XmlNode;

// Readers of the answer elements of the device, search and replay services. Times stay on the
// NVR's clock; each returns false with the reason where the answer lacks what it must carry.
namespace OnvifAnswers {
// tds:GetSystemDateAndTimeResponse: the UTC date and time.
bool systemDateAndTime(const XmlNode &answer, QDateTime *utc, QString *why);
// tds:GetServicesResponse: service namespace to XAddr.
bool services(const XmlNode &answer, QHash<QString, QUrl> *addresses, QString *why);
// tse:FindRecordingsResponse and tse:FindEventsResponse.
bool searchToken(const XmlNode &answer, QString *token, QString *why);
// tse:GetRecordingSearchResultsResponse: appends the recordings of this page.
bool recordingResults(const XmlNode &answer, QVector<OnvifRecording> *recordings, bool *completed, QString *why);
// A tt:RecordingInformation (also tse:GetRecordingInformationResponse's).
bool recordingInformation(const XmlNode &information, OnvifRecording *recording, QString *why);
// tse:GetEventSearchResultsResponse: appends the events of this page, classified by topic.
bool eventResults(const XmlNode &answer, QVector<OnvifEvent> *events, bool *completed, QString *why);
// trp:GetReplayUriResponse.
bool replayUri(const XmlNode &answer, QUrl *uri, QString *why);
// trp:GetServiceCapabilitiesResponse: whether the recorder replays backwards.
bool replayCapabilities(const XmlNode &answer, bool *reversePlayback, QString *why);
}
