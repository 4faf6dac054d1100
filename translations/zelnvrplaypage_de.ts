<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>HostWindow</name>
    <message>
        <source>Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export the ticked files of the file list</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NvrLeftBar</name>
    <message>
        <source>All Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NvrRecordDelegate</name>
    <message>
        <source>%1  (%2 SEC)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NvrRecordList</name>
    <message>
        <source>File List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Return</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NvrTimelineBar</name>
    <message>
        <source>Sync Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pre record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View 1x1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View 2x2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View 4x4</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlayView</name>
    <message>
        <source>1 Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4 Windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>16 Windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SampleSite</name>
    <message>
        <source>NVR %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelNvrPlayPage</name>
    <message>
        <source>Modality Video</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Plays back the recordings of network video recorders.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use the skin in DIR.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Render the window to FILE.png once the first search has arrived, then exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Take the channels and recordings from the JSON catalogue FILE instead of the simulated NVRs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the texts in the language CODE, e.g. de.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
