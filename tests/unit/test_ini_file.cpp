// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/IniFile.h"
#include "tests/support/FailingSync.h"
#include "tests/support/FileSystemFaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The arguments of one writeString call, held as data so that a table row can list several writes
// to be made in order.
struct Write {
    QString section;
    QString key;
    QString value;
};
using Writes = QList<Write>;

// Latin-1 maps each byte to the character of the same number, so "\xE9" arrives as U+00E9.
// Decoding as UTF-8 would spoil the row that writes such a value.
Write write(const char *section, const char *key, const char *value) {
    return {QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(value)};
}

Write quillon(const char *key, const char *value) {
    return write("Quillon", key, value);
}

// A fixture text with NUL bytes in it.
template <std::size_t N> QByteArray bytes(const char (&text)[N]) {
    // The length comes from the array type, less the closing NUL. Building a QByteArray from the
    // bare pointer would stop at the first NUL inside the text.
    return QByteArray(text, N - 1);
}

// A file that cannot be opened gives the same empty result as an empty one. Comparing with a text
// that is not empty therefore also proves that the file is there.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as a failure. Opening with WriteOnly truncates, so nothing of an earlier,
// longer text remains, and the file is closed on return.
bool setContents(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of the folder, hidden ones (a temporary file left behind) included.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

// Lets the list be a column of the rewriting table.
Q_DECLARE_METATYPE(Writes)

class TestIniFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Reuses one path and replaces its text, so a row does not see what the row before it wrote.
    // QVERIFY returns without a value and cannot be used in a function that returns a string,
    // hence qFatal, which ends the run.
    QString fixture(const QByteArray &text) {
        const QString path = m_dir.filePath(QStringLiteral("Quillon.ini"));
        if (!setContents(path, text))
            qFatal("cannot write the fixture");
        return path;
    }

private Q_SLOTS:
    // When initTestCase fails, QTest skips the test functions, so none runs without its folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void reading_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // "<default>" when the default comes back

        QTest::newRow("plain") << QByteArray("[Quillon]\r\nnumber_of_measurements=12\r\n")
                               << "number_of_measurements"
                               << "12";
        QTest::newRow("names in another letter case")
            << QByteArray("[qUILLON]\r\nNumber_Of_Measurements=12\r\n") << "number_of_measurements"
            << "12";
        // Blanks and tabs go in every place they can stand here: around the brackets, inside them,
        // and around the key and the value.
        QTest::newRow("blanks around names and value")
            << QByteArray("  [ Quillon ]\t\r\n \t show_instructions \t= \t0 \t\r\n")
            << "show_instructions"
            << "0";
        // Blanks are trimmed outside the quotes but not inside, so quotes are the way to keep a
        // value's outer blanks.
        QTest::newRow("double quotes stripped") << QByteArray("[Quillon]\nk=\" a b \"\n") << "k"
                                                << " a b ";
        QTest::newRow("single quotes stripped") << QByteArray("[Quillon]\nk= 'clRed' \n") << "k"
                                                << "clRed";
        QTest::newRow("one pair only") << QByteArray("[Quillon]\nk=\"\"x\"\"\n") << "k"
                                       << "\"x\"";
        // The two ends must be the same quote character for the pair to be taken off.
        QTest::newRow("unmatched quotes kept") << QByteArray("[Quillon]\nk=\"x'\n") << "k"
                                               << "\"x'";
        // A single quote character is both the first and the last of the value. Stripping needs at
        // least two characters, or one would be removed twice.
        QTest::newRow("a lone quote kept") << QByteArray("[Quillon]\nk=\"\n") << "k"
                                           << "\"";
        // A key that is present with nothing after its = answers with an empty string. The default
        // stands for a missing key, not for an empty value.
        QTest::newRow("empty value is empty, not the default")
            << QByteArray("[Quillon]\nk=\nj= \n") << "k"
            << "";
        // The first = ends the key and the rest belongs to the value. A semicolon opens a comment
        // at the start of a line, not within a value.
        QTest::newRow("value holding = and ;") << QByteArray("[Quillon]\nk=a=b ;c\n") << "k"
                                               << "a=b ;c";
        // The second line shows that blanks before the semicolon do not turn a comment into a key.
        QTest::newRow("comment line is no key") << QByteArray("[Quillon]\n;k=1\n \t; k=2\n") << "k"
                                                << "<default>";
        QTest::newRow("key only in another section")
            << QByteArray("[Other]\nk=1\n[Quillon]\nj=2\n") << "k"
            << "<default>";
        QTest::newRow("key before the first section") << QByteArray("k=1\n[Quillon]\n") << "k"
                                                      << "<default>";
        QTest::newRow("section missing") << QByteArray("[Other]\nk=1\n") << "k"
                                         << "<default>";
        // Names are compared whole: neither kk nor k2 answers for k.
        QTest::newRow("key missing") << QByteArray("[Quillon]\nkk=1\nk2=1\n") << "k"
                                     << "<default>";
        QTest::newRow("empty file") << QByteArray() << "k"
                                    << "<default>";
        QTest::newRow("LF line ends") << QByteArray("[Quillon]\nj=1\nk=2\n") << "k"
                                      << "2";
        QTest::newRow("lone CR line ends") << QByteArray("[Quillon]\rj=1\rk=2\r") << "k"
                                           << "2";
        QTest::newRow("last line without line end") << QByteArray("[Quillon]\r\nk=2") << "k"
                                                    << "2";
        // Unless the mark is skipped, the first line does not start with a bracket and the section
        // is not found.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[Quillon]\r\nk=2\r\n") << "k"
                                         << "2";
        QTest::newRow("duplicate key: the first") << QByteArray("[Quillon]\nk=1\nk=2\n") << "k"
                                                  << "1";
        // The search ends with the first section of that name, so k in the second one stays
        // unseen. The rewriting rows rely on the same rule.
        QTest::newRow("duplicate section: the first only")
            << QByteArray("[Quillon]\nj=1\n[Quillon]\nk=2\n") << "k"
            << "<default>";
        // The unclosed "[broken" does not end the section, so k=2 after it still belongs to
        // Quillon. The line before it holds a NUL, which is why the text goes through bytes().
        QTest::newRow("junk lines around the key")
            << bytes("[Quillon]\nno equals sign\n\xFF\xFE\x00\x01\n[broken\nk=2\n") << "k"
            << "2";
        QTest::newRow("a section line with junk after it is junk")
            << QByteArray("[Quillon]\nk=1\n[Other] x\nk=2\n") << "k"
            << "1";
        QTest::newRow("non-ASCII bytes read as Latin-1")
            << QByteArray("[Quillon]\nk=\xE9\xFF\n") << "k" << QStringLiteral(u"\u00E9\u00FF");
        // Converting U+0100 to Latin-1 can yield a question mark, and the file has a key of just
        // that name. A lookup that converted the wanted name first would wrongly answer 1.
        QTest::newRow("a name outside Latin-1 matches nothing")
            << QByteArray("[Quillon]\n?=1\n") << QStringLiteral(u"\u0100") << "<default>";
    }
    void reading() {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The marker used in the table; it comes back when the key was not found, which keeps that
        // case apart from an empty value.
        const QString defaultValue = QStringLiteral("<default>");
        const IniFile file(fixture(text));
        QCOMPARE(file.readString(QStringLiteral("Quillon"), key, defaultValue), value);
        // The same text is parsed again without a file, so both ways of loading have to agree on
        // every row.
        const IniFile memory = IniFile::fromBytes(text);
        QCOMPARE(memory.readString(QStringLiteral("Quillon"), key, defaultValue), value);
    }

    void newFileHoldsTheSectionAndTheKey() {
        // A subfolder of its own keeps the fixture of the other tests out of the way. It has to be
        // made first, as writing does not create a missing folder.
        const QString path = m_dir.filePath(QStringLiteral("new/Quillon.ini"));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("new")));
        IniFile ini(path);
        QVERIFY(ini.writeString(QStringLiteral("Quillon"), QStringLiteral("stimulus_color"),
                                QStringLiteral("16777215"))
                    .ok());
        QCOMPARE(contents(path), QByteArray("[Quillon]\r\nstimulus_color=16777215\r\n"));
        // The text held in memory has to equal what was saved, byte for byte.
        QCOMPARE(ini.serialized(), contents(path));
    }

    void rewriting_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<Writes>("writes");
        QTest::addColumn<QByteArray>("after");

        // The comment and the unknown key have to come through unchanged, and so does the order of
        // the lines.
        QTest::newRow("only the written key's line changes")
            << QByteArray("[Quillon]\r\n; settings\r\nnumber_of_measurements=30\r\n"
                          "future_key=x\r\nstimulus_color=255\r\n")
            << Writes{quillon("number_of_measurements", "40")}
            << QByteArray("[Quillon]\r\n; settings\r\nnumber_of_measurements=40\r\n"
                          "future_key=x\r\nstimulus_color=255\r\n");
        // The line is rebuilt as key, = and value: the key keeps the file's letter case, while the
        // indent, the blanks around = and the old quotes are gone.
        QTest::newRow("existing spelling kept, blanks and quotes go")
            << QByteArray("[QUILLON]\r\n  Stimulus_Color = 'clRed' \r\n")
            << Writes{quillon("stimulus_color", "255")}
            << QByteArray("[QUILLON]\r\nStimulus_Color=255\r\n");
        QTest::newRow("keys written in order appended in order")
            << QByteArray("[Quillon]\r\nshow_instructions=0\r\n")
            << Writes{quillon("number_of_measurements", "5"), quillon("stimulus_color", "255")}
            << QByteArray("[Quillon]\r\nshow_instructions=0\r\nnumber_of_measurements=5\r\n"
                          "stimulus_color=255\r\n");
        // The new key goes below the trailing comment, and saving also puts an empty line before
        // [Other] where the input had none.
        QTest::newRow("new key at the end of its section, before the next")
            << QByteArray("[Quillon]\r\nshow_instructions=0\r\n; last\r\n[Other]\r\na=1\r\n")
            << Writes{quillon("stimulus_color", "255")}
            << QByteArray("[Quillon]\r\nshow_instructions=0\r\n; last\r\nstimulus_color=255\r\n"
                          "\r\n[Other]\r\na=1\r\n");
        QTest::newRow("new section after the others, one empty line apart")
            << QByteArray("[Other]\r\na=1\r\n")
            << Writes{quillon("stimulus_color", "255"), write("Third", "b", "2")}
            << QByteArray("[Other]\r\na=1\r\n\r\n[Quillon]\r\nstimulus_color=255\r\n"
                          "\r\n[Third]\r\nb=2\r\n");
        // A line of blanks and tabs counts as empty too. Empty lines at the start and the end go
        // as well, so repeated saves do not make the file grow.
        QTest::newRow("empty lines dropped, one between sections")
            << QByteArray("\r\n\r\n[Other]\r\n\r\na=1\r\n \t\r\n\r\n\r\n[Quillon]\r\n\r\n"
                          "k=1\r\n\r\n")
            << Writes{quillon("k", "2")}
            << QByteArray("[Other]\r\na=1\r\n\r\n[Quillon]\r\nk=2\r\n");
        QTest::newRow("LF, lone CR and no final line end become CR LF")
            << QByteArray("[Quillon]\nk=1\rj=2") << Writes{quillon("k", "3")}
            << QByteArray("[Quillon]\r\nk=3\r\nj=2\r\n");
        QTest::newRow("byte-order mark kept")
            << QByteArray("\xEF\xBB\xBF[Quillon]\r\nk=1\r\n") << Writes{quillon("k", "2")}
            << QByteArray("\xEF\xBB\xBF[Quillon]\r\nk=2\r\n");
        // The file is not empty, but it has no line either. The mark has to stay in front of the
        // section added after it.
        QTest::newRow("byte-order mark before an empty file")
            << QByteArray("\xEF\xBB\xBF") << Writes{quillon("k", "2")}
            << QByteArray("\xEF\xBB\xBF[Quillon]\r\nk=2\r\n");
        // A mark counts only at the very start, so here the second line is junk and k=1 belongs to
        // no section. Dropping the leading empty line would move the mark to the start: the next
        // read would then see a valid [Quillon] and answer 1 instead of 2. That is why one empty
        // line is kept.
        QTest::newRow("junk line opening with a byte-order mark stays off the start")
            << QByteArray("\n\xEF\xBB\xBF[Quillon]\nk=1\n") << Writes{quillon("k", "2")}
            << QByteArray("\r\n\xEF\xBB\xBF[Quillon]\r\nk=1\r\n\r\n[Quillon]\r\nk=2\r\n");
        // The k=0 above the first section is not Quillon's key and keeps its value. An empty line
        // now parts these lines from the section.
        QTest::newRow("lines before the first section kept")
            << QByteArray("; Quillon settings\r\nk=0\r\n[Quillon]\r\nk=1\r\n")
            << Writes{quillon("k", "2")}
            << QByteArray("; Quillon settings\r\nk=0\r\n\r\n[Quillon]\r\nk=2\r\n");
        // The key in the file is k followed by a NUL, which is not k, so a new line is appended.
        // The bytes C3 28 are not valid UTF-8 and would be changed by decoding and encoding the
        // text that way.
        QTest::newRow("junk bytes and lines kept byte for byte")
            << bytes("\x00junk\r\n[Quillon]\r\n\xC3\x28 \xFF\r\nno equals sign\r\n"
                     "[broken\r\nk\x00=\x01\r\n  ; \x00 comment  \r\n")
            << Writes{quillon("k", "2")}
            << bytes("\x00junk\r\n\r\n[Quillon]\r\n\xC3\x28 \xFF\r\nno equals sign\r\n"
                     "[broken\r\nk\x00=\x01\r\n  ; \x00 comment  \r\nk=2\r\n");
        // K matches k whatever its letter case, but reading takes the first, so writing has to
        // change that one for the value to be read back.
        QTest::newRow("duplicate key: the first written, the second kept")
            << QByteArray("[Quillon]\r\nk=1\r\nK=2\r\n") << Writes{quillon("k", "3")}
            << QByteArray("[Quillon]\r\nk=3\r\nK=2\r\n");
        // Reading does not look into the second [quillon]. The new line therefore goes into the
        // first section, although the second already has a k.
        QTest::newRow("duplicate section: the first written, the second kept")
            << QByteArray("[Quillon]\r\nj=1\r\n[quillon]\r\nk=2\r\n") << Writes{quillon("k", "3")}
            << QByteArray("[Quillon]\r\nj=1\r\nk=3\r\n\r\n[quillon]\r\nk=2\r\n");
        QTest::newRow("Latin-1 value written as single bytes")
            << QByteArray("[Quillon]\r\n") << Writes{quillon("k", "\xE9")}
            << QByteArray("[Quillon]\r\nk=\xE9\r\n");
    }
    void rewriting() {
        QFETCH(QByteArray, before);
        QFETCH(Writes, writes);
        QFETCH(QByteArray, after);
        const QString path = fixture(before);
        IniFile ini(path);
        for (const Write &write : writes)
            QVERIFY(ini.writeString(write.section, write.key, write.value).ok());
        // Both the file and the text in memory are compared, since a difference between them would
        // surface at the next save.
        QCOMPARE(contents(path), after);
        QCOMPARE(ini.serialized(), after);
        // A new object parses the saved bytes, so the values cannot come from the writer's memory.
        // This works because no row writes the same key twice.
        const IniFile reread(path);
        for (const Write &write : writes)
            QCOMPARE(reread.readString(write.section, write.key, QString()), write.value);
    }

    // Names the program could not read back as written are refused; nothing changes.
    void unreadableNamesAndValuesRefused_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Written as it stands, the text after the line break would become a section line of its
        // own.
        QTest::newRow("line break in the value") << "Quillon"
                                                 << "k"
                                                 << "1\r\n[Other]";
        // A lone CR ends a line when reading, so the value would come back as 1 and the 2 would be
        // left as a junk line.
        QTest::newRow("lone CR in the value") << "Quillon"
                                              << "k"
                                              << "1\r2";
        QTest::newRow("line break in the key") << "Quillon"
                                               << "k\nj"
                                               << "1";
        QTest::newRow("line break in the section") << "Quillon]\n[x"
                                                   << "k"
                                                   << "1";
        // The line would be k=j=1, which reads back as the key k with the value j=1.
        QTest::newRow("= in the key") << "Quillon"
                                      << "k=j"
                                      << "1";
        QTest::newRow("key turning into a comment") << "Quillon"
                                                    << ";k"
                                                    << "1";
        // Neither part does harm by itself here, but together they make [k=], a section line. The
        // check has to look at the finished line.
        QTest::newRow("key and value turning into a section") << "Quillon"
                                                              << "[k"
                                                              << "]";
        // Blanks around a key are trimmed when reading, so this line would answer for k instead.
        QTest::newRow("blank around the key") << "Quillon"
                                              << " k"
                                              << "1";
        QTest::newRow("character outside Latin-1") << "Quillon"
                                                   << "k" << QStringLiteral(u"\u0100");
    }
    void unreadableNamesAndValuesRefused() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[Quillon]\r\nk=0\r\n");
        const QString path = fixture(before);
        IniFile ini(path);
        QVERIFY(!ini.writeString(section, key, value).ok());
        // The memory must be unchanged too, or a later save would carry the refused text into the
        // file.
        QCOMPARE(ini.serialized(), before);
        QCOMPARE(contents(path), before);
    }

    // Paths whose file can never be created, whoever runs the test.
    void unwritablePath_data() {
        QTest::addColumn<QString>("path");
        // Made while the table is being filled, so the file is there when the row runs. A path
        // below a regular file cannot be created even by root, unlike one in a folder that merely
        // lacks write permission.
        const QString regularFile = fixture("[Quillon]\r\n");
        QTest::newRow("under a regular file") << regularFile + QStringLiteral("/Quillon.ini");
        QTest::newRow("missing folder") << m_dir.filePath(QStringLiteral("missing/Quillon.ini"));
    }
    void unwritablePath() {
        QFETCH(QString, path);
        IniFile ini(path);
        // A path that leads nowhere still answers reads with the default.
        QCOMPARE(
            ini.readString(QStringLiteral("Quillon"), QStringLiteral("k"), QStringLiteral("d")),
            QStringLiteral("d"));
        QVERIFY(
            !ini.writeString(QStringLiteral("Quillon"), QStringLiteral("k"), QStringLiteral("1"))
                 .ok());
        QVERIFY(!QFileInfo::exists(path));
    }

    // A write that fails halfway (a full disk, here a file size limit that root is held to as
    // well) leaves the old file whole: nothing is written over it in place.
    void failedWriteLeavesTheOldFile() {
#ifdef Q_OS_UNIX
        const QByteArray before("[Quillon]\r\n; keep me\r\nk=0\r\n");
        const QString path = fixture(before);
        IniFile ini(path);
        bool written = true;
        {
            // Both the old and the new text are 27 bytes long, so a limit of 16 bytes stops the
            // write partway.
            const FileSizeLimit limit(16);
            written =
                ini.writeString(QStringLiteral("Quillon"), QStringLiteral("k"), QStringLiteral("1"))
                    .ok();
        }
        // The result is carried out of the block so that the checks run once the limit object is
        // gone.
        QVERIFY(!written);
        QCOMPARE(contents(path), before);
        // Only files are listed, because another test leaves the folder "new" in this shared
        // directory.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("Quillon.ini")});
#else
        QSKIP("needs a file size limit");
#endif
    }

    void emptyPathReadsDefaultsAndWritesNothing() {
        const QString current = QDir::currentPath();
        QTemporaryDir empty;
        // An empty name could be resolved against the current folder. Making that an empty one
        // shows up anything created there.
        QVERIFY(QDir::setCurrent(empty.path()));
        // With parentheses in place of the braces, C++ would read this line as the declaration of
        // a function.
        IniFile ini{QString()};
        const QString value =
            ini.readString(QStringLiteral("Quillon"), QStringLiteral("k"), QStringLiteral("d"));
        const bool written =
            ini.writeString(QStringLiteral("Quillon"), QStringLiteral("k"), QStringLiteral("1"))
                .ok();
        const QStringList created =
            QDir(empty.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The folder is put back before the first check. A failing QCOMPARE returns at once and
        // would leave the later tests in a folder that is about to be removed.
        QDir::setCurrent(current);
        QCOMPARE(value, QStringLiteral("d"));
        QVERIFY(!written);
        QCOMPARE(created, QStringList());
    }

    // Lines close to a megabyte: no fixed buffer anywhere on the way. The file is as large as a
    // settings file may be; a write that would take it past that is refused.
    void largestFile() {
        const QByteArray value(300 << 10, '7');
        // Everything in the file apart from the junk: 11 bytes of section line, two line ends, k=
        // and the value of 307'200 bytes, 307'217 in all. Subtracting this from the limit gives
        // the junk length that fills the file exactly.
        const QByteArray rest = "[Quillon]\r\n\r\nk=" + value + "\r\n";
        const QByteArray junk(IniFile::maxFileSize - rest.size(), '\xFF');
        const QByteArray before = "[Quillon]\r\n" + junk + "\r\nk=" + value + "\r\n";
        QCOMPARE(before.size(), IniFile::maxFileSize);
        const QString path = fixture(before);
        IniFile ini(path);
        // A file of exactly the largest size is still read without complaint.
        QCOMPARE(ini.readOutcome().reason(), QString());
        QCOMPARE(ini.readString(QStringLiteral("Quillon"), QStringLiteral("k"), QString()),
                 QString::fromLatin1(value));

        // One digit more takes the file a single byte past the limit.
        const Outcome tooLarge = ini.writeString(QStringLiteral("Quillon"), QStringLiteral("k"),
                                                 QString::fromLatin1(value + '8'));
        QVERIFY2(!tooLarge.ok() &&
                     tooLarge.reason().contains(QStringLiteral("larger than 1048576 bytes")),
                 qPrintable(tooLarge.reason()));
        QCOMPARE(contents(path), before);

        // One digit less fits again: the same object still writes after the refusal.
        QVERIFY(ini.writeString(QStringLiteral("Quillon"), QStringLiteral("k"),
                                QString::fromLatin1(value.chopped(1)))
                    .ok());
        QCOMPARE(contents(path), "[Quillon]\r\n" + junk + "\r\nk=" + value.chopped(1) + "\r\n");
    }

    // The sync that makes the new file last fails (a disk that fails its writeback): the write
    // is a failure that says why, and the old file stays whole.
    void failedSyncKeepsTheOldFile() {
        const QByteArray before("[Quillon]\r\n; keep me\r\nk=0\r\n");
        // A folder of its own, so that the listing below, which includes hidden entries, shows
        // just what this test left behind.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quillon.ini"));
        QVERIFY(setContents(path, before));
        IniFile ini(path);
        // The count runs on through the whole program, so the test compares it with its value from
        // before.
        const int failedBefore = failedSyncs();
        failNextSyncs(1);
        const Outcome written =
            ini.writeString(QStringLiteral("Quillon"), QStringLiteral("k"), QStringLiteral("1"));
        // Disarms the fault in case the write did not reach its sync; otherwise it would strike a
        // later test.
        failNextSyncs(0);
        // Shows that the write failed at the sync and not at some earlier step.
        QCOMPARE(failedSyncs(), failedBefore + 1);
        QVERIFY(!written.ok());
        QCOMPARE(contents(path), before);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("Quillon.ini")});
        QVERIFY2(written.reason().contains(QDir::toNativeSeparators(path)) &&
                     written.reason().contains(QStringLiteral("Input/output error")),
                 qPrintable(written.reason()));

        // The next save, on a disk that syncs again, writes the value that failed.
        QVERIFY(ini.save().ok());
        // The failed write left k=1 in memory, so save() stores it without another writeString. A
        // refused name or value, in contrast, leaves the memory as it was.
        QCOMPARE(contents(path), QByteArray("[Quillon]\r\n; keep me\r\nk=1\r\n"));
    }

    // Something that is there but cannot be read whole is never opened for reading where that
    // could block or read without end, reads as empty, and is never written over.
    void unreadableFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "not a regular file";
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "not a regular file";
        QTest::newRow("folder") << "folder"
                                << "not a regular file";
        QTest::newRow("one byte over the limit") << "large"
                                                 << "larger than 1048576 bytes";
        QTest::newRow("no permission to read") << "private"
                                               << "Permission denied";
    }
    void unreadableFile() {
#ifdef Q_OS_UNIX
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quillon.ini"));
        const QByteArray name = QFile::encodeName(path);
        const QByteArray text = "[Quillon]\r\nk=5\r\n";
        if (kind == QLatin1String("fifo")) {
            // Opening a FIFO for reading blocks until a writer comes, and here none does, so a
            // wrong order of checks would hang the test.
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        } else if (kind == QLatin1String("zero")) {
            // Reading /dev/zero has no end. The path itself is a link, so the file type has to be
            // judged on what it points to.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == QLatin1String("large")) {
            QVERIFY(setContents(path, text));
            // Extends the file with zero bytes to one past the limit. Its start still holds a
            // valid k=5, so getting the default below shows that no part of it was used.
            QVERIFY(::truncate(name.constData(), IniFile::maxFileSize + 1) == 0);
        } else {
            // Root is not held to read permissions, so the file would simply be read and the row
            // would prove nothing.
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            QVERIFY(setContents(path, text));
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        }
        struct stat before {};
        // lstat describes the link itself, not /dev/zero, so a link replaced by a regular file
        // would be noticed.
        QVERIFY(::lstat(name.constData(), &before) == 0);

        IniFile ini(path);
        QVERIFY2(ini.readOutcome().reason().contains(QDir::toNativeSeparators(path)) &&
                     ini.readOutcome().reason().contains(reason),
                 qPrintable(ini.readOutcome().reason()));
        QCOMPARE(
            ini.readString(QStringLiteral("Quillon"), QStringLiteral("k"), QStringLiteral("d")),
            QStringLiteral("d"));
        const Outcome written =
            ini.writeString(QStringLiteral("Quillon"), QStringLiteral("k"), QStringLiteral("1"));
        QVERIFY(!written.ok());
        // The write gives the reason found when reading: an object that could not load the file
        // refuses to save over it.
        QCOMPARE(written.reason(), ini.readOutcome().reason());

        struct stat after {};
        QVERIFY(::lstat(name.constData(), &after) == 0);
        // Saving by renaming a new file into place would change the inode even if the type and the
        // size happened to match.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("Quillon.ini")});
#else
        QSKIP("FIFOs, device links and read permissions are POSIX");
#endif
    }

    // A first start: nothing there is no error, and the first write creates the file.
    void missingFileIsNoError() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quillon.ini"));
        IniFile ini(path);
        // A missing file leaves the outcome without a reason, and this is what lets the write
        // below go ahead where the unreadable files above refuse it.
        QCOMPARE(ini.readOutcome().reason(), QString());
        QVERIFY(ini.writeString(QStringLiteral("Quillon"), QStringLiteral("k"), QStringLiteral("1"))
                    .ok());
        QCOMPARE(contents(path), QByteArray("[Quillon]\r\nk=1\r\n"));
    }
};

// Runs without any application object; these tests use files and strings and no event loop.
QTEST_APPLESS_MAIN(TestIniFile)
#include "test_ini_file.moc"
