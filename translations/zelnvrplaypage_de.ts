<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BookmarkDialog</name>
    <message>
        <source>Until</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source>Bookmark</source>
        <translation>Lesezeichen</translation>
    </message>
    <message>
        <source>separated by commas</source>
        <translation>durch Kommas getrennt</translation>
    </message>
    <message>
        <source>Camera:</source>
        <translation>Kamera:</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Zeit:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Beschreibung:</translation>
    </message>
    <message>
        <source>Tags:</source>
        <translation>Schlagwörter:</translation>
    </message>
</context>
<context>
    <name>BookmarkListModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Schlagwörter</translation>
    </message>
</context>
<context>
    <name>BookmarkPanel</name>
    <message>
        <source>Bookmarks</source>
        <translation>Lesezeichen</translation>
    </message>
    <message>
        <source>Search names, descriptions and tags</source>
        <translation>Namen, Beschreibungen und Schlagwörter durchsuchen</translation>
    </message>
    <message>
        <source>Export Range...</source>
        <translation>Bereich exportieren...</translation>
    </message>
    <message>
        <source>Export the selected bookmark&apos;s range of its camera</source>
        <translation>Den Bereich des gewählten Lesezeichens von seiner Kamera exportieren</translation>
    </message>
</context>
<context>
    <name>CClient</name>
    <message>
        <source>Front Gate</source>
        <translation>Haupttor</translation>
    </message>
    <message>
        <source>Lobby</source>
        <translation>Eingangshalle</translation>
    </message>
    <message>
        <source>Reception</source>
        <translation>Empfang</translation>
    </message>
    <message>
        <source>Corridor 1F</source>
        <translation>Flur 1. OG</translation>
    </message>
    <message>
        <source>Stairs 1F</source>
        <translation>Treppe 1. OG</translation>
    </message>
    <message>
        <source>Parking North</source>
        <translation>Parkplatz Nord</translation>
    </message>
    <message>
        <source>Parking South</source>
        <translation>Parkplatz Süd</translation>
    </message>
    <message>
        <source>Loading Bay</source>
        <translation>Laderampe</translation>
    </message>
    <message>
        <source>Warehouse A</source>
        <translation>Lager A</translation>
    </message>
    <message>
        <source>Warehouse B</source>
        <translation>Lager B</translation>
    </message>
    <message>
        <source>Office 2F</source>
        <translation>Büro 2. OG</translation>
    </message>
    <message>
        <source>Corridor 2F</source>
        <translation>Flur 2. OG</translation>
    </message>
    <message>
        <source>Server Room</source>
        <translation>Serverraum</translation>
    </message>
    <message>
        <source>Canteen</source>
        <translation>Kantine</translation>
    </message>
    <message>
        <source>Roof East</source>
        <translation>Dach Ost</translation>
    </message>
    <message>
        <source>Roof West</source>
        <translation>Dach West</translation>
    </message>
    <message>
        <source>NVR %1</source>
        <translation>NVR %1</translation>
    </message>
</context>
<context>
    <name>ClipExporter</name>
    <message>
        <source>no free file name</source>
        <translation>kein freier Dateiname</translation>
    </message>
    <message>
        <source>the GStreamer element %1 is missing</source>
        <translation>das GStreamer-Element %1 fehlt</translation>
    </message>
    <message>
        <source>the video cannot be written as %1</source>
        <translation>das Video kann nicht als %1 geschrieben werden</translation>
    </message>
    <message>
        <source>the export could not be started</source>
        <translation>der Export konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>the export came to a standstill</source>
        <translation>der Export ist stehen geblieben</translation>
    </message>
    <message>
        <source>nothing to write</source>
        <translation>nichts zu schreiben</translation>
    </message>
    <message>
        <source>its video is not of the first clip&apos;s codec</source>
        <translation>sein Video hat nicht den Codec des ersten Clips</translation>
    </message>
    <message>
        <source>%1: the file being written was replaced by another; nothing was published</source>
        <translation>%1: Die Datei, in die geschrieben wurde, wurde durch eine andere ersetzt; nichts wurde veröffentlicht</translation>
    </message>
    <message>
        <source>%1: the written file states no duration (%2) where its recordings hold %3 s</source>
        <translation>%1: Die geschriebene Datei nennt keine Dauer (%2), ihre Clips enthalten %3 s</translation>
    </message>
    <message>
        <source>%1: the written file holds %2 s of video where its recordings hold %3 s</source>
        <translation>%1: Die geschriebene Datei enthält %2 s Video, ihre Clips enthalten %3 s</translation>
    </message>
    <message>
        <source>the NVR asks for a Basic login, which plain RTSP would carry readable; it is refused</source>
        <translation>der NVR verlangt eine Basic-Anmeldung, die einfaches RTSP lesbar übertragen würde; sie wird abgelehnt</translation>
    </message>
    <message>
        <source>the NVR asks for a login of a kind the replay does not answer</source>
        <translation>der NVR verlangt eine Anmeldung einer Art, die die Wiedergabe nicht beantwortet</translation>
    </message>
    <message>
        <source>the recorded times cannot be written beside the video</source>
        <translation>die Aufnahmezeiten können nicht neben das Video geschrieben werden</translation>
    </message>
    <message>
        <source>its video has no key frame</source>
        <translation>sein Video hat kein Schlüsselbild</translation>
    </message>
    <message>
        <source>a time range needs its clips&apos; recorded times and an end after its start</source>
        <translation>ein Zeitbereich braucht die Aufnahmezeiten seiner Clips und ein Ende nach seinem Beginn</translation>
    </message>
    <message>
        <source>no recording between %1 and %2</source>
        <translation>keine Aufnahme zwischen %1 und %2</translation>
    </message>
    <message>
        <source>%1: its video ends before %2</source>
        <translation>%1: sein Video endet vor %2</translation>
    </message>
</context>
<context>
    <name>ClipHeader</name>
    <message>
        <source>its MP4 header is missing or damaged</source>
        <translation>sein MP4-Kopf fehlt oder ist beschädigt</translation>
    </message>
    <message>
        <source>holds no readable video</source>
        <translation>enthält kein lesbares Video</translation>
    </message>
    <message>
        <source>its MP4 header states no duration</source>
        <translation>sein MP4-Kopf nennt keine Dauer</translation>
    </message>
    <message>
        <source>its Matroska header is missing or damaged</source>
        <translation>sein Matroska-Kopf fehlt oder ist beschädigt</translation>
    </message>
    <message>
        <source>its Matroska header states no duration</source>
        <translation>sein Matroska-Kopf nennt keine Dauer</translation>
    </message>
    <message>
        <source>AVI clips cannot be exported: AVI keeps no presentation times, so B-frames would come out of order</source>
        <translation>AVI-Clips können nicht exportiert werden: AVI speichert keine Anzeigezeiten, B-Frames kämen daher in falscher Reihenfolge</translation>
    </message>
    <message>
        <source>clips of this container cannot be exported: it states no duration in a header, so the export could not be checked</source>
        <translation>Clips dieses Containers können nicht exportiert werden: er nennt in keinem Header eine Dauer, daher ließe sich der Export nicht prüfen</translation>
    </message>
    <message>
        <source>its Matroska file is cut short before its first video frame</source>
        <translation>seine Matroska-Datei endet vor ihrem ersten Videobild</translation>
    </message>
</context>
<context>
    <name>ClipLength</name>
    <message>
        <source>holds no readable video</source>
        <translation>enthält kein lesbares Video</translation>
    </message>
    <message>
        <source>its transport stream names no program in its first MiB</source>
        <translation>sein Transportstrom nennt in seinem ersten MiB kein Programm</translation>
    </message>
    <message>
        <source>its transport stream carries no clock reference in its first MiB</source>
        <translation>sein Transportstrom trägt in seinem ersten MiB keine Taktreferenz</translation>
    </message>
    <message>
        <source>its transport stream&apos;s clock references span no time</source>
        <translation>die Taktreferenzen seines Transportstroms umfassen keine Zeit</translation>
    </message>
    <message>
        <source>its AVI is cut short</source>
        <translation>seine AVI-Datei ist abgeschnitten</translation>
    </message>
    <message>
        <source>its AVI header is missing or damaged</source>
        <translation>sein AVI-Kopf fehlt oder ist beschädigt</translation>
    </message>
    <message>
        <source>its AVI header states no duration</source>
        <translation>sein AVI-Kopf nennt keine Dauer</translation>
    </message>
</context>
<context>
    <name>ExportModel</name>
    <message>
        <source>Export Video</source>
        <translation>Video exportieren</translation>
    </message>
    <message>
        <source>These recordings were not exported:</source>
        <translation>Diese Aufnahmen wurden nicht exportiert:</translation>
    </message>
    <message>
        <source>its video cannot be exported</source>
        <translation>ihr Video kann nicht exportiert werden</translation>
    </message>
    <message>
        <source>No task list: %1</source>
        <translation>Keine Aufgabenliste: %1</translation>
    </message>
    <message>
        <source>No manifest: %1</source>
        <translation>Kein Manifest: %1</translation>
    </message>
</context>
<context>
    <name>ExportQueue</name>
    <message>
        <source>1 file, %1, in %2</source>
        <translation>1 Datei, %1, in %2</translation>
    </message>
    <message>
        <source>%1 files, %2, in %3</source>
        <translation>%1 Dateien, %2, in %3</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>Wird geschrieben</translation>
    </message>
    <message>
        <source>Written: %1</source>
        <translation>Geschrieben: %1</translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Exporting</source>
        <translation>Wird exportiert</translation>
    </message>
    <message>
        <source>Cancelled: %1</source>
        <translation>Abgebrochen: %1</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
</context>
<context>
    <name>ExportQueuePanel</name>
    <message>
        <source>Export Queue</source>
        <translation>Export-Warteschlange</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Stop the selected export; the file being written is removed</source>
        <translation>Den gewählten Export anhalten; die Datei, die gerade geschrieben wird, wird entfernt</translation>
    </message>
    <message>
        <source>Write the selected file that failed again, beside what is in its folder</source>
        <translation>Die gewählte fehlgeschlagene Datei erneut schreiben, neben das, was in ihrem Ordner liegt</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Ordner öffnen</translation>
    </message>
</context>
<context>
    <name>ExportVideoDialog</name>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>Export Folder</source>
        <translation>Exportordner</translation>
    </message>
    <message>
        <source>One file per run of touching recordings</source>
        <translation>Eine Datei je Folge lückenloser Aufnahmen</translation>
    </message>
</context>
<context>
    <name>HostWindow</name>
    <message>
        <source>Playback</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Export the ticked files of the file list</source>
        <translation>Die angehakten Dateien der Dateiliste exportieren</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Standbild</translation>
    </message>
    <message>
        <source>The selected window shows no picture to save.</source>
        <translation>Das gewählte Fenster zeigt kein Bild, das gespeichert werden könnte.</translation>
    </message>
    <message>
        <source>Snapshot saved: %1</source>
        <translation>Standbild gespeichert: %1</translation>
    </message>
    <message>
        <source>The snapshot was not saved: %1</source>
        <translation>Das Standbild wurde nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>Bookmark</source>
        <translation>Lesezeichen</translation>
    </message>
    <message>
        <source>Bookmark the selected window&apos;s time (B)</source>
        <translation>Die Zeit des gewählten Fensters als Lesezeichen merken (B)</translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation>Lesezeichen</translation>
    </message>
    <message>
        <source>The selected window plays no recording to bookmark.</source>
        <translation>Das gewählte Fenster spielt keine Aufnahme, die gemerkt werden könnte.</translation>
    </message>
    <message>
        <source>The bookmark was not saved: %1</source>
        <translation>Das Lesezeichen wurde nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>Bookmarked: %1</source>
        <translation>Gemerkt: %1</translation>
    </message>
    <message>
        <source>The bookmark&apos;s camera is not on this site.</source>
        <translation>Die Kamera des Lesezeichens gehört nicht zu dieser Anlage.</translation>
    </message>
    <message>
        <source>Save the selected window&apos;s picture as PNG, with Sync Control every window&apos;s (S)</source>
        <translation>Das Bild des gewählten Fensters als PNG speichern, bei gemeinsamer Steuerung das jedes Fensters (S)</translation>
    </message>
    <message>
        <source>No window shows a picture to save.</source>
        <translation>Kein Fenster zeigt ein Bild zum Speichern.</translation>
    </message>
    <message>
        <source>No snapshot was saved: %1</source>
        <translation>Kein Standbild wurde gespeichert: %1</translation>
    </message>
    <message>
        <source>Snapshots saved: %1 of %2 in %3</source>
        <translation>Standbilder gespeichert: %1 von %2 in %3</translation>
    </message>
    <message>
        <source>Not saved: %1</source>
        <translation>Nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>No recordings on %1 by the cameras searched (%2).</source>
        <translation>Keine Aufnahmen am %1 von den gesuchten Kameras (%2).</translation>
    </message>
    <message>
        <source>Tick all files</source>
        <translation>Alle Dateien markieren</translation>
    </message>
    <message>
        <source>Tick every file of the file list for the export</source>
        <translation>Jede Datei der Dateiliste für den Export markieren</translation>
    </message>
    <message>
        <source>Mark In</source>
        <translation>Anfang markieren</translation>
    </message>
    <message>
        <source>The selected window&apos;s time starts the range to export ([)</source>
        <translation>Die Zeit des gewählten Fensters beginnt den zu exportierenden Bereich ([)</translation>
    </message>
    <message>
        <source>Mark Out</source>
        <translation>Ende markieren</translation>
    </message>
    <message>
        <source>The selected window&apos;s time ends the range to export (])</source>
        <translation>Die Zeit des gewählten Fensters beendet den zu exportierenden Bereich (])</translation>
    </message>
    <message>
        <source>Export Range...</source>
        <translation>Bereich exportieren...</translation>
    </message>
    <message>
        <source>Export a time range of the cameras in step, or of the selected one</source>
        <translation>Einen Zeitbereich der synchron laufenden Kameras oder der gewählten exportieren</translation>
    </message>
    <message>
        <source>The selected window plays no recording to mark.</source>
        <translation>Das gewählte Fenster spielt keine Aufnahme, die markiert werden könnte.</translation>
    </message>
    <message>
        <source>In mark: %1</source>
        <translation>Anfangsmarke: %1</translation>
    </message>
    <message>
        <source>Mark the range&apos;s start ([) before its end.</source>
        <translation>Markieren Sie den Beginn des Bereichs ([) vor seinem Ende.</translation>
    </message>
    <message>
        <source>Windows in step: %1</source>
        <translation>Synchrone Fenster: %1</translation>
    </message>
    <message>
        <source>Selected window: %1</source>
        <translation>Gewähltes Fenster: %1</translation>
    </message>
    <message>
        <source>Export Range</source>
        <translation>Bereich exportieren</translation>
    </message>
    <message>
        <source>%1: the folder cannot be created</source>
        <translation>%1: der Ordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>These cameras&apos; video of the range was not written.</source>
        <translation>Das Video dieser Kameras im Bereich wurde nicht geschrieben.</translation>
    </message>
    <message>
        <source>Export Queue</source>
        <translation>Export-Warteschlange</translation>
    </message>
    <message>
        <source>Show the range exports, their files and progress</source>
        <translation>Die Bereichsexporte, ihre Dateien und ihren Fortschritt zeigen</translation>
    </message>
    <message>
        <source>Range export queued: %1 of %2 cameras to %3</source>
        <translation>Bereichsexport eingereiht: %1 von %2 Kameras nach %3</translation>
    </message>
    <message>
        <source>Exported: %1</source>
        <translation>Exportiert: %1</translation>
    </message>
    <message>
        <source>Export cancelled: %1</source>
        <translation>Export abgebrochen: %1</translation>
    </message>
    <message>
        <source>Export ended with failures, see the export queue: %1</source>
        <translation>Export mit Fehlern beendet, siehe Export-Warteschlange: %1</translation>
    </message>
</context>
<context>
    <name>MotionPanel</name>
    <message>
        <source>Motion</source>
        <translation>Bewegung</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Peak</source>
        <translation>Spitze</translation>
    </message>
    <message>
        <source>%1: no recording to search</source>
        <translation>%1: keine Aufnahme zu durchsuchen</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Not searched: %1</source>
        <translation>Nicht durchsucht: %1</translation>
    </message>
    <message>
        <source>%1: clips to search: %2</source>
        <translation>%1: zu durchsuchende Clips: %2</translation>
    </message>
    <message>
        <source>%1: clips searched: %2 of %3</source>
        <translation>%1: durchsuchte Clips: %2 von %3</translation>
    </message>
    <message>
        <source>%1: cancelled; hits so far: %2</source>
        <translation>%1: abgebrochen; bisherige Treffer: %2</translation>
    </message>
    <message>
        <source>%1: done; hits: %2</source>
        <translation>%1: fertig; Treffer: %2</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Bild</translation>
    </message>
</context>
<context>
    <name>MotionSearch</name>
    <message>
        <source>the NVR asks for a Basic login, which plain RTSP would carry readable; it is refused</source>
        <translation>der NVR verlangt eine Basic-Anmeldung, die einfaches RTSP lesbar übertragen würde; sie wird abgelehnt</translation>
    </message>
    <message>
        <source>the NVR asks for a login of a kind the replay does not answer</source>
        <translation>der NVR verlangt eine Anmeldung einer Art, die die Wiedergabe nicht beantwortet</translation>
    </message>
    <message>
        <source>the regions lie outside the recorded picture</source>
        <translation>die Bereiche liegen außerhalb des aufgenommenen Bildes</translation>
    </message>
    <message>
        <source>the NVR ended the replay after %1, before the span&apos;s end at %2</source>
        <translation>der NVR hat die Wiedergabe nach %1 beendet, vor dem Ende des Zeitraums um %2</translation>
    </message>
    <message>
        <source>the NVR broke the replay off after %1: %2</source>
        <translation>der NVR hat die Wiedergabe nach %1 abgebrochen: %2</translation>
    </message>
</context>
<context>
    <name>MotionSearchBar</name>
    <message>
        <source>Motion search</source>
        <translation>Bewegungssuche</translation>
    </message>
    <message>
        <source>Whole day</source>
        <translation>Ganzer Tag</translation>
    </message>
    <message>
        <source>Sensitivity</source>
        <translation>Empfindlichkeit</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Remove the rectangles drawn</source>
        <translation>Die gezeichneten Rechtecke entfernen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Leave the motion search (Esc)</source>
        <translation>Die Bewegungssuche verlassen (Esc)</translation>
    </message>
    <message>
        <source>%1: drag rectangles on the picture (none: the whole picture)</source>
        <translation>%1: Rechtecke auf das Bild ziehen (keines: das ganze Bild)</translation>
    </message>
    <message>
        <source>%1: rectangles drawn: %2</source>
        <translation>%1: gezeichnete Rechtecke: %2</translation>
    </message>
</context>
<context>
    <name>MotionSearchRun</name>
    <message>
        <source>No clip tells the size of its picture; nothing was searched.</source>
        <translation>Kein Clip nennt die Größe seines Bildes; nichts wurde durchsucht.</translation>
    </message>
    <message>
        <source>The regions lie outside the recorded picture; nothing was searched.</source>
        <translation>Die Bereiche liegen außerhalb des aufgenommenen Bildes; nichts wurde durchsucht.</translation>
    </message>
</context>
<context>
    <name>MotionSearchTool</name>
    <message>
        <source>Motion search...</source>
        <translation>Bewegungssuche...</translation>
    </message>
    <message>
        <source>Search the selected window&apos;s recordings for motion in rectangles drawn on its picture</source>
        <translation>Die Aufnahmen des gewählten Fensters nach Bewegung in auf sein Bild gezeichneten Rechtecken durchsuchen</translation>
    </message>
    <message>
        <source>The selected window shows no picture to draw on.</source>
        <translation>Das gewählte Fenster zeigt kein Bild zum Zeichnen.</translation>
    </message>
    <message>
        <source>The search&apos;s start must come before its end.</source>
        <translation>Der Beginn der Suche muss vor ihrem Ende liegen.</translation>
    </message>
    <message>
        <source>%1, %2 %3 to %4</source>
        <translation>%1, %2 %3 bis %4</translation>
    </message>
    <message>
        <source>Motion search is not offered for this source: it reads recordings folders and ONVIF NVRs only.</source>
        <translation>Die Bewegungssuche wird für diese Quelle nicht angeboten: Sie liest nur Aufnahmeordner und ONVIF-NVRs.</translation>
    </message>
</context>
<context>
    <name>Mp4Dates</name>
    <message>
        <source>the written file&apos;s headers cannot be dated</source>
        <translation>die Kopfdaten der geschriebenen Datei können nicht datiert werden</translation>
    </message>
</context>
<context>
    <name>NvrLeftBar</name>
    <message>
        <source>All Record</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Normal Record</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Alarm Record</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Cameras</source>
        <translation>Kameras</translation>
    </message>
    <message>
        <source>Search Cameras</source>
        <translation>Kameras suchen</translation>
    </message>
    <message>
        <source>Record Type:</source>
        <translation>Aufnahmeart:</translation>
    </message>
    <message>
        <source>File List</source>
        <translation>Dateiliste</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Select the files you want to export in left bar,then you can export.</source>
        <translation>Wählen Sie links die zu exportierenden Dateien aus, dann können Sie exportieren.</translation>
    </message>
    <message>
        <source>Export Video</source>
        <translation>Video exportieren</translation>
    </message>
    <message>
        <source>NVR Video Export</source>
        <translation>NVR-Videoexport</translation>
    </message>
    <message>
        <source>The export was not written: the disk that holds %1 is full.</source>
        <translation>Der Export wurde nicht geschrieben: Der Datenträger von %1 ist voll.</translation>
    </message>
    <message>
        <source>The export was not written: the name is too long for a file name.</source>
        <translation>Der Export wurde nicht geschrieben: Der Name ist für einen Dateinamen zu lang.</translation>
    </message>
    <message>
        <source>The export was not written: the folder %1 cannot be created.</source>
        <translation>Der Export wurde nicht geschrieben: Der Ordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>The export was not written: the folder %1 cannot be written (%2).</source>
        <translation>Der Export wurde nicht geschrieben: In den Ordner %1 kann nicht geschrieben werden (%2).</translation>
    </message>
    <message>
        <source>Connect again</source>
        <translation>Erneut verbinden</translation>
    </message>
</context>
<context>
    <name>NvrPasswordDialog</name>
    <message>
        <source>NVR login</source>
        <translation>NVR-Anmeldung</translation>
    </message>
    <message>
        <source>Password for %1 on %2:</source>
        <translation>Passwort für %1 auf %2:</translation>
    </message>
</context>
<context>
    <name>NvrRecordDelegate</name>
    <message>
        <source>%1  (%2 SEC)</source>
        <translation>%1  (%2 SEK)</translation>
    </message>
</context>
<context>
    <name>NvrRecordList</name>
    <message>
        <source>File List</source>
        <translation>Dateiliste</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>NvrTimeline</name>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Left Align</source>
        <translation>Zum Tagesanfang</translation>
    </message>
    <message>
        <source>Right Align</source>
        <translation>Zum Tagesende</translation>
    </message>
    <message>
        <source>Row Move Up</source>
        <translation>Zeile nach oben</translation>
    </message>
    <message>
        <source>Row Move Down</source>
        <translation>Zeile nach unten</translation>
    </message>
</context>
<context>
    <name>NvrTimelineBar</name>
    <message>
        <source>Sync Control</source>
        <translation>Gemeinsame Steuerung</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Next frame</source>
        <translation>Nächstes Bild</translation>
    </message>
    <message>
        <source>First record</source>
        <translation>Erste Aufnahme</translation>
    </message>
    <message>
        <source>Pre record</source>
        <translation>Vorherige Aufnahme</translation>
    </message>
    <message>
        <source>Next record</source>
        <translation>Nächste Aufnahme</translation>
    </message>
    <message>
        <source>Last record</source>
        <translation>Letzte Aufnahme</translation>
    </message>
    <message>
        <source>View 1x1</source>
        <translation>Ansicht 1x1</translation>
    </message>
    <message>
        <source>View 2x2</source>
        <translation>Ansicht 2x2</translation>
    </message>
    <message>
        <source>View 4x4</source>
        <translation>Ansicht 4x4</translation>
    </message>
</context>
<context>
    <name>OnvifClient</name>
    <message>
        <source>NVR %1, %2: %3</source>
        <translation>NVR %1, %2: %3</translation>
    </message>
    <message>
        <source>no answer within %1 ms</source>
        <translation>keine Antwort innerhalb von %1 ms</translation>
    </message>
    <message>
        <source>the answer is larger than %1 bytes</source>
        <translation>die Antwort ist größer als %1 Bytes</translation>
    </message>
    <message>
        <source>the connection is refused</source>
        <translation>die Verbindung wird abgelehnt</translation>
    </message>
    <message>
        <source>the host is not found</source>
        <translation>der Rechner wird nicht gefunden</translation>
    </message>
    <message>
        <source>the NVR closed the connection without an answer</source>
        <translation>der NVR hat die Verbindung ohne Antwort geschlossen</translation>
    </message>
    <message>
        <source>the connection timed out</source>
        <translation>Zeitüberschreitung der Verbindung</translation>
    </message>
    <message>
        <source>no connection (%1)</source>
        <translation>keine Verbindung (%1)</translation>
    </message>
    <message>
        <source>the NVR asks for a login and none is given</source>
        <translation>der NVR verlangt eine Anmeldung, und keine ist angegeben</translation>
    </message>
    <message>
        <source>the NVR refuses the login (HTTP 401)</source>
        <translation>der NVR lehnt die Anmeldung ab (HTTP 401)</translation>
    </message>
    <message>
        <source>the NVR refuses the login (%1: %2)</source>
        <translation>der NVR lehnt die Anmeldung ab (%1: %2)</translation>
    </message>
    <message>
        <source>SOAP fault %1: %2</source>
        <translation>SOAP-Fehler %1: %2</translation>
    </message>
    <message>
        <source>malformed answer: %1</source>
        <translation>fehlerhafte Antwort: %1</translation>
    </message>
    <message>
        <source>the NVR answers HTTP %1 without a SOAP fault</source>
        <translation>der NVR antwortet mit HTTP %1 ohne SOAP-Fehler</translation>
    </message>
    <message>
        <source>the device address carries a password; it is not used from there</source>
        <translation>die Geräteadresse enthält ein Passwort; es wird von dort nicht verwendet</translation>
    </message>
    <message>
        <source>the NVR has no search service</source>
        <translation>der NVR hat keinen Suchdienst</translation>
    </message>
    <message>
        <source>more than %1 recordings</source>
        <translation>mehr als %1 Aufnahmen</translation>
    </message>
    <message>
        <source>the answer has no RecordingInformation</source>
        <translation>die Antwort enthält keine RecordingInformation</translation>
    </message>
    <message>
        <source>more than %1 events</source>
        <translation>mehr als %1 Ereignisse</translation>
    </message>
    <message>
        <source>the NVR has no replay service</source>
        <translation>der NVR hat keinen Wiedergabedienst</translation>
    </message>
    <message>
        <source>the search did not complete within %1 s</source>
        <translation>die Suche wurde nicht innerhalb von %1 s abgeschlossen</translation>
    </message>
</context>
<context>
    <name>OnvifSource</name>
    <message>
        <source>cannot be reached</source>
        <translation>nicht erreichbar</translation>
    </message>
    <message>
        <source>login refused</source>
        <translation>Anmeldung abgelehnt</translation>
    </message>
    <message>
        <source>refused a request</source>
        <translation>hat eine Anfrage abgelehnt</translation>
    </message>
    <message>
        <source>malformed answer</source>
        <translation>fehlerhafte Antwort</translation>
    </message>
    <message>
        <source>answer too large</source>
        <translation>Antwort zu groß</translation>
    </message>
    <message>
        <source>no answer in time</source>
        <translation>keine Antwort rechtzeitig</translation>
    </message>
    <message>
        <source>no recording search</source>
        <translation>keine Aufnahmesuche</translation>
    </message>
    <message>
        <source>start-up cancelled</source>
        <translation>Start abgebrochen</translation>
    </message>
    <message>
        <source>start-up not done within %1 s</source>
        <translation>Start nicht innerhalb von %1 s abgeschlossen</translation>
    </message>
    <message>
        <source>search incomplete</source>
        <translation>Suche unvollständig</translation>
    </message>
    <message>
        <source>Camera %1, %2: %3; the %4 events found until then are shown, the day is incomplete</source>
        <translation>Kamera %1, %2: %3; die %4 bis dahin gefundenen Ereignisse werden gezeigt, der Tag ist unvollständig</translation>
    </message>
    <message>
        <source>connecting again</source>
        <translation>wird erneut verbunden</translation>
    </message>
</context>
<context>
    <name>PlayView</name>
    <message>
        <source>1 Window</source>
        <translation>1 Fenster</translation>
    </message>
    <message>
        <source>4 Windows</source>
        <translation>4 Fenster</translation>
    </message>
    <message>
        <source>16 Windows</source>
        <translation>16 Fenster</translation>
    </message>
    <message>
        <source>No camera</source>
        <translation>Keine Kamera</translation>
    </message>
    <message>
        <source>No recording</source>
        <translation>Keine Aufnahme</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Gestoppt</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Wiedergabe</translation>
    </message>
    <message>
        <source>Zoom %1x</source>
        <translation>Zoom %1x</translation>
    </message>
    <message>
        <source>Play backwards</source>
        <translation>Rückwärts abspielen</translation>
    </message>
    <message>
        <source>Playing backwards</source>
        <translation>Rückwärtswiedergabe</translation>
    </message>
</context>
<context>
    <name>PlaybackShortcuts</name>
    <message>
        <source>play or pause</source>
        <translation>Wiedergabe oder Pause</translation>
    </message>
    <message>
        <source>next frame</source>
        <translation>nächstes Bild</translation>
    </message>
    <message>
        <source>first recording</source>
        <translation>erste Aufnahme</translation>
    </message>
    <message>
        <source>last recording</source>
        <translation>letzte Aufnahme</translation>
    </message>
    <message>
        <source>previous recording</source>
        <translation>vorige Aufnahme</translation>
    </message>
    <message>
        <source>next recording</source>
        <translation>nächste Aufnahme</translation>
    </message>
    <message>
        <source>faster</source>
        <translation>schneller</translation>
    </message>
    <message>
        <source>slower</source>
        <translation>langsamer</translation>
    </message>
    <message>
        <source>frame back</source>
        <translation>Bild zurück</translation>
    </message>
    <message>
        <source>play backwards</source>
        <translation>rückwärts abspielen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>WND</source>
        <translation>FEN</translation>
    </message>
</context>
<context>
    <name>RangeExport</name>
    <message>
        <source>the range needs a start before its end</source>
        <translation>der Bereich braucht einen Beginn vor seinem Ende</translation>
    </message>
    <message>
        <source>a range of at most %1 days can be exported</source>
        <translation>ein Bereich von höchstens %1 Tagen kann exportiert werden</translation>
    </message>
    <message>
        <source>there are no recordings to export</source>
        <translation>es gibt keine Aufnahmen zum Exportieren</translation>
    </message>
    <message>
        <source>%1: no recording between %2 and %3</source>
        <translation>%1: keine Aufnahme zwischen %2 und %3</translation>
    </message>
    <message>
        <source>%1: a range across several of an NVR&apos;s recordings is not offered; export them one by one</source>
        <translation>%1: ein Bereich über mehrere Aufnahmen eines NVR wird nicht angeboten; exportieren Sie sie einzeln</translation>
    </message>
    <message>
        <source>%1: its source does not offer its video for export</source>
        <translation>%1: ihre Quelle bietet ihr Video nicht zum Export an</translation>
    </message>
</context>
<context>
    <name>RangeExportDialog</name>
    <message>
        <source>Export Range</source>
        <translation>Bereich exportieren</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Cameras:</source>
        <translation>Kameras:</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>Von:</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>Bis:</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>No window shows a camera.</source>
        <translation>Kein Fenster zeigt eine Kamera.</translation>
    </message>
    <message>
        <source>Left out: %1</source>
        <translation>Ausgelassen: %1</translation>
    </message>
    <message>
        <source>Choose the folder to write to.</source>
        <translation>Wählen Sie den Ordner, in den geschrieben wird.</translation>
    </message>
    <message>
        <source>Export to</source>
        <translation>Exportieren nach</translation>
    </message>
</context>
<context>
    <name>RangeExportJob</name>
    <message>
        <source>No manifest: %1</source>
        <translation>Kein Manifest: %1</translation>
    </message>
</context>
<context>
    <name>VideoExportRun</name>
    <message>
        <source>Exporting video...</source>
        <translation>Video wird exportiert...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Export Video</source>
        <translation>Video exportieren</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
</context>
<context>
    <name>VideoPipeline</name>
    <message>
        <source>The video could not be started.</source>
        <translation>Das Video konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>GStreamer cannot start: %1</source>
        <translation>GStreamer kann nicht starten: %1</translation>
    </message>
    <message>
        <source>GStreamer element &quot;%1&quot; is missing.</source>
        <translation>GStreamer-Element &quot;%1&quot; fehlt.</translation>
    </message>
    <message>
        <source>GStreamer element &quot;%1&quot; is missing (package %2).</source>
        <translation>GStreamer-Element &quot;%1&quot; fehlt (Paket %2).</translation>
    </message>
    <message>
        <source>The video cannot seek.</source>
        <translation>Im Video kann nicht gesprungen werden.</translation>
    </message>
    <message>
        <source>NVR %1: %2</source>
        <translation>NVR %1: %2</translation>
    </message>
    <message>
        <source>the connection was closed</source>
        <translation>die Verbindung wurde getrennt</translation>
    </message>
    <message>
        <source>NVR %1: the connection was closed.</source>
        <translation>NVR %1: Die Verbindung wurde getrennt.</translation>
    </message>
    <message>
        <source>The replay cannot seek.</source>
        <translation>Die Wiedergabe kann nicht springen.</translation>
    </message>
    <message>
        <source>The replay&apos;s %1 cannot be linked to %2 (%3).</source>
        <translation>%1 der Wiedergabe lässt sich nicht mit %2 verbinden (%3).</translation>
    </message>
    <message>
        <source>The decoded video cannot be linked to %1 (%2).</source>
        <translation>Das decodierte Video lässt sich nicht mit %1 verbinden (%2).</translation>
    </message>
    <message>
        <source>The video converter cannot be linked to the window&apos;s sink.</source>
        <translation>Der Videokonverter lässt sich nicht mit der Senke des Fensters verbinden.</translation>
    </message>
    <message>
        <source>NVR %1 asks for a Basic login, which plain RTSP would carry readable; it is refused.</source>
        <translation>NVR %1 verlangt eine Basic-Anmeldung, die einfaches RTSP lesbar übertragen würde; sie wird abgelehnt.</translation>
    </message>
    <message>
        <source>NVR %1 asks for a login of a kind the replay does not answer.</source>
        <translation>NVR %1 verlangt eine Anmeldung einer Art, die die Wiedergabe nicht beantwortet.</translation>
    </message>
    <message>
        <source>the replay ended before the recording</source>
        <translation>die Wiedergabe endete vor der Aufnahme</translation>
    </message>
    <message>
        <source>NVR %1: the replay ended before the recording.</source>
        <translation>NVR %1: Die Wiedergabe endete vor der Aufnahme.</translation>
    </message>
    <message>
        <source>the replay address is malformed</source>
        <translation>die Adresse der Wiedergabe ist fehlerhaft</translation>
    </message>
    <message>
        <source>its answer is too long</source>
        <translation>seine Antwort ist zu lang</translation>
    </message>
    <message>
        <source>its answer is not RTSP</source>
        <translation>seine Antwort ist kein RTSP</translation>
    </message>
    <message>
        <source>The file ends before %1: no frames from there on.</source>
        <translation>Die Datei endet vor %1: ab dort keine Bilder.</translation>
    </message>
    <message>
        <source>The file ends early, at %1.</source>
        <translation>Die Datei endet vorzeitig, um %1.</translation>
    </message>
    <message>
        <source>no answer within %1 s</source>
        <translation>keine Antwort binnen %1 s</translation>
    </message>
    <message>
        <source>The generated picture cannot be made: GStreamer&apos;s videotestsrc or timeoverlay is missing (packages gstreamer1.0-plugins-base, gstreamer1.0-x).</source>
        <translation>Das erzeugte Bild kann nicht entstehen: GStreamers videotestsrc oder timeoverlay fehlt (Pakete gstreamer1.0-plugins-base, gstreamer1.0-x).</translation>
    </message>
</context>
<context>
    <name>WndPlayback</name>
    <message>
        <source>Frame back is not offered for this source</source>
        <translation>Bild zurück gibt es für diese Quelle nicht</translation>
    </message>
    <message>
        <source>No earlier frame</source>
        <translation>Kein früheres Bild</translation>
    </message>
    <message>
        <source>Reverse playback is not offered for this source</source>
        <translation>Rückwärts abspielen gibt es für diese Quelle nicht</translation>
    </message>
    <message>
        <source>Reverse playback is not offered by this NVR</source>
        <translation>Rückwärts abspielen bietet dieser NVR nicht an</translation>
    </message>
</context>
<context>
    <name>ZelNvrPlayPage</name>
    <message>
        <source>Modality Video</source>
        <translation>Videowiedergabe</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Plays back the recordings of network video recorders.</source>
        <translation>Spielt die Aufnahmen von Netzwerk-Videorekordern ab.</translation>
    </message>
    <message>
        <source>Use the skin in DIR.</source>
        <translation>Die Oberfläche aus DIR verwenden.</translation>
    </message>
    <message>
        <source>Render the window to FILE.png once the first search has arrived, then exit.</source>
        <translation>Das Fenster nach dem ersten Suchergebnis in FILE.png speichern und beenden.</translation>
    </message>
    <message>
        <source>Take the channels and recordings from the JSON catalogue FILE instead of the simulated NVRs.</source>
        <translation>Kanäle und Aufnahmen aus dem JSON-Katalog FILE statt aus den simulierten NVRs nehmen.</translation>
    </message>
    <message>
        <source>Show the texts in the language CODE, e.g. de.</source>
        <translation>Die Texte in der Sprache CODE anzeigen, z. B. de.</translation>
    </message>
    <message>
        <source>Keys:</source>
        <translation>Tasten:</translation>
    </message>
    <message>
        <source>Search the day of DATETIME (ISO 8601, local time, e.g. 2026-12-22T08:30:00) and play every window from then, in step.</source>
        <translation>Den Tag von DATETIME (ISO 8601, Ortszeit, z. B. 2026-12-22T08:30:00) durchsuchen und alle Fenster ab dann synchron abspielen.</translation>
    </message>
    <message>
        <source>Reading the recordings folders...</source>
        <translation>Die Aufnahmeordner werden gelesen...</translation>
    </message>
    <message>
        <source>Recordings</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>There are no recordings to show.</source>
        <translation>Es gibt keine Aufnahmen zum Anzeigen.</translation>
    </message>
    <message>
        <source>Take the channels and recordings from the recordings folder DIR instead of the simulated NVRs; may be given more than once.</source>
        <translation>Kanäle und Aufnahmen aus dem Aufnahmeordner DIR statt aus den simulierten NVRs nehmen; mehrfach angebbar.</translation>
    </message>
    <message>
        <source>How the recordings folders are laid out: motion, frigate, zel or auto (the default: each folder by itself).</source>
        <translation>Aufbau der Aufnahmeordner: motion, frigate, zel oder auto (Vorgabe: jeder Ordner für sich).</translation>
    </message>
    <message>
        <source>Catalogue</source>
        <translation>Katalog</translation>
    </message>
    <message>
        <source>Nothing of the catalogue was loaded.</source>
        <translation>Aus dem Katalog wurde nichts geladen.</translation>
    </message>
    <message>
        <source>Asking the NVRs for their recordings...</source>
        <translation>Die NVRs werden nach ihren Aufnahmen gefragt...</translation>
    </message>
    <message>
        <source>NVRs</source>
        <translation>NVRs</translation>
    </message>
    <message>
        <source>Take the channels and recordings from the NVR whose ONVIF device service is at URL, e.g. http://operator@192.0.2.10/onvif/device_service; may be given more than once. The password comes from the credentials file or is asked for.</source>
        <translation>Kanäle und Aufnahmen vom NVR nehmen, dessen ONVIF-Gerätedienst unter URL liegt, z. B. http://operator@192.0.2.10/onvif/device_service; darf mehrfach angegeben werden. Das Passwort kommt aus der Zugangsdatei oder wird erfragt.</translation>
    </message>
    <message>
        <source>Read the NVRs&apos; passwords from FILE instead of %1.</source>
        <translation>Die Passwörter der NVRs aus FILE statt aus %1 lesen.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Reading the recordings folders: %1 of %2 clips...</source>
        <translation>Aufnahmeordner werden gelesen: %1 von %2 Clips...</translation>
    </message>
    <message>
        <source>Check the export folder DIR against its signed manifests: every file&apos;s size and SHA-256 and each manifest&apos;s signature. Exits with status 0 only if all of it holds.</source>
        <translation>Prüft den Exportordner DIR gegen seine signierten Manifeste: Größe und SHA-256 jeder Datei und die Signatur jedes Manifests. Endet nur dann mit Status 0, wenn alles stimmt.</translation>
    </message>
    <message>
        <source>A rectangle X,Y,W,H in pixels of the recorded picture to search; may be given more than once (default: the whole picture).</source>
        <translation>Ein zu durchsuchendes Rechteck X,Y,W,H in Pixeln des aufgenommenen Bildes; mehrfach möglich (ohne Angabe: das ganze Bild).</translation>
    </message>
    <message>
        <source>low, medium (the default) or high.</source>
        <translation>low, medium (Vorgabe) oder high.</translation>
    </message>
    <message>
        <source>The camera to search or export, by name or as DEVICE/CAMERA; --export takes it more than once.</source>
        <translation>Die zu durchsuchende oder zu exportierende Kamera, mit Namen oder als GERÄT/KAMERA; --export nimmt sie mehrmals.</translation>
    </message>
    <message>
        <source>Start of the search or export, ISO 8601 local time.</source>
        <translation>Beginn der Suche oder des Exports, ISO 8601, Ortszeit.</translation>
    </message>
    <message>
        <source>End of the search or export, ISO 8601 local time.</source>
        <translation>Ende der Suche oder des Exports, ISO 8601, Ortszeit.</translation>
    </message>
    <message>
        <source>Search the recordings of --camera between --from and --to for motion in the --region rectangles, print a hit a line (start, end, peak share of changed cells) and exit with status 0. Reads recordings folders (--recordings) or ONVIF NVRs (--onvif).</source>
        <translation>Die Aufnahmen von --camera zwischen --from und --to nach Bewegung in den Rechtecken von --region durchsuchen, je Treffer eine Zeile ausgeben (Beginn, Ende, größter Anteil geänderter Zellen) und mit Status 0 enden. Liest Aufnahmeordner (--recordings) oder ONVIF-NVRs (--onvif).</translation>
    </message>
    <message>
        <source>Write the video of each --camera from --from to --to into the folder DIR without showing a window: a file per camera, cut from the key frame at or before --from to the frame covering --to, and a signed manifest. Exits with status 0 only if every file was written whole, 1 if any was not. Reads recordings folders (--recordings), a catalogue (--catalog), ONVIF NVRs (--onvif) or, without any of them, the simulated NVRs.</source>
        <translation>Schreibt das Video jeder --camera von --from bis --to in den Ordner DIR, ohne ein Fenster zu zeigen: eine Datei je Kamera, geschnitten vom Schlüsselbild bei oder vor --from bis zum Bild, das --to abdeckt, und ein signiertes Manifest. Endet mit Status 0 nur, wenn jede Datei ganz geschrieben wurde, mit 1, wenn eine nicht geschrieben wurde. Liest Aufnahmeordner (--recordings), einen Katalog (--catalog), ONVIF-NVRs (--onvif) oder, ohne eines davon, die simulierten NVRs.</translation>
    </message>
</context>
</TS>
