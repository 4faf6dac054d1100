/*
 * Checks that the committed translation files match the texts in the code, and that the compiled
 * German one can be used. For each file named at build time, the test runs lupdate over the source
 * folders into a temporary file and parses both files into maps keyed by context and source text.
 * It then walks the maps in both directions, so a text missing from the file fails as surely as
 * one left over in it. A separate test loads the compiled file and looks up two known texts.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

struct Message
{
    QString source;
    QString translation;
    bool finished = false;
};

// (context, source text) -> message, as read from a Linguist file.
using Catalogue = QMap<QPair<QString, QString>, Message>;

// A file that cannot be opened gives an empty catalogue, not an error; the callers' checks on size
// and on missing keys then fail.
Catalogue readTs(const QString &path)
{
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return catalogue;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            message = Message();
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attributes have to be read first: readElementText moves the reader on to the end
            // tag, which has none, and every entry would then count as finished.
            message.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            message.translation = xml.readElementText();
            // Entries are stored here because the translation follows its source within a message.
            // Two messages with the same context and source share one key, and the later one wins.
            catalogue.insert(qMakePair(context, message.source), message);
        }
    }
    return catalogue;
}

QStringList placeholders(const QString &text)
{
    QStringList found;
    // One digit is matched, so "%2 of %1" gives "%1" and "%2" after sorting. A translation may
    // reorder its placeholders but not drop, add or repeat one.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("%\\d")).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured();
    found.sort();
    return found;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void everyTextTranslated_data();
    void everyTextTranslated();
    void compiledTranslationLoads();
};

void TestTranslations::everyTextTranslated_data()
{
    QTest::addColumn<QString>("ts");
    for (const QString &ts : QString::fromUtf8(ZEL_TS_FILES).split(QLatin1Char(',')))
        QTest::newRow(qPrintable(QFileInfo(ts).fileName())) << ts;
}

void TestTranslations::everyTextTranslated()
{
    QFETCH(QString, ts);
    // Extract the texts of the code as they are now and compare them with the committed file.
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QStringList arguments{QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none")};
    arguments << QString::fromUtf8(ZEL_TRANSLATED_DIRS).split(QLatin1Char(','));
    arguments << QStringLiteral("-ts") << fresh;
    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(ZEL_SOURCE_DIR));
    lupdate.start(QStringLiteral(ZEL_LUPDATE), arguments);
    // False also when lupdate could not be started, so a missing tool fails here and not at the
    // exit code.
    QVERIFY(lupdate.waitForFinished(60000));
    QCOMPARE(lupdate.exitCode(), 0);

    const Catalogue code = readTs(fresh);
    const Catalogue committed = readTs(ts);
    // Without a lower bound, an empty extraction would let the loop below pass without comparing
    // anything.
    QVERIFY(code.size() > 50);
    for (auto it = code.cbegin(); it != code.cend(); ++it) {
        const QString where = it.key().first + QStringLiteral(": \"") + it.key().second + QLatin1Char('"');
        const auto entry = committed.constFind(it.key());
        QVERIFY2(entry != committed.cend(), qPrintable(where + QStringLiteral(" is missing; run the update_translations target")));
        QVERIFY2(entry->finished && !entry->translation.isEmpty(), qPrintable(where + QStringLiteral(" is not translated")));
        QCOMPARE(placeholders(entry->translation), placeholders(entry->source));
    }
    for (auto it = committed.cbegin(); it != committed.cend(); ++it)
        QVERIFY2(code.contains(it.key()), qPrintable(it.key().second + QStringLiteral(" is no longer in the code")));
}

void TestTranslations::compiledTranslationLoads()
{
    QTranslator german;
    QVERIFY(german.load(QStringLiteral("zelnvrplaypage_de"), QStringLiteral(ZEL_QM_DIR)));
    QCOMPARE(german.translate("NvrTimelineBar", "Sync Control"), QStringLiteral("Gemeinsame Steuerung"));
    QCOMPARE(german.translate("ZelNvrPlayPage", "Modality Video"), QStringLiteral("Videowiedergabe"));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
