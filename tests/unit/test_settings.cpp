// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/AboutText.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/SettingsLocation.h"
#include "tests/support/FailingSync.h"
#include "tests/support/FileSystemFaults.h"
#include "version.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// A settings file holding text, in a folder of the test's own.
struct Fixture {
    // With create false the folder exists but the file does not, which is the state of a first
    // run. With create true and no text the file exists and is empty.
    explicit Fixture(const QByteArray &text = {}, bool create = true) {
        path = dir.filePath(QStringLiteral("Quillon.ini"));
        if (create) {
            QFile file(path);
            // Opened without QIODevice::Text, so the "\r\n" in the tests' texts reach the disk
            // unchanged on every platform.
            if (file.open(QIODevice::WriteOnly))
                file.write(text);
        }
    }
    // A file that cannot be opened gives "<missing>", so a failed comparison tells it apart from a
    // file that is there and empty.
    QByteArray bytes() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The folder and whatever a test wrote into it are deleted with the Fixture. Tests declare the
    // IniFile after it, so the IniFile goes first.
    QTemporaryDir dir;
    QString path;
};

// The colour stands here as a number, not as the name clWhite. A save counts that as a difference
// and writes the colour again, so tests built on this text must allow for one key more. The text
// also leaves out auto_save_results and results_folder.
const QByteArray allDefaults = "[Quillon]\r\n"
                               "number_of_measurements=30\r\n"
                               "delay_for_stimulus_showup_start=1000\r\n"
                               "delay_for_stimulus_showup_end=10000\r\n"
                               "show_instructions=1\r\n"
                               "show_fixation_point=1\r\n"
                               "auto_view_data_table=1\r\n"
                               "show_virtual_mouse_buttons=0\r\n"
                               "stimulus_color=16777215\r\n";

} // namespace

// Holds no members: every test builds its own folder. Where a test changes something process-wide
// (the umask, the count of syncs to fail) it must put it back before its first check, because a
// failed QVERIFY or QCOMPARE returns from the test at once.
class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstRunLoadsDefaultsAndWritesOnlyTheColour() {
        Fixture f({}, false);
        IniFile file(f.path);
        const Settings loaded = loadSettings(file);
        QCOMPARE(loaded.number_of_measurements, 30);
        QCOMPARE(loaded.delay_for_stimulus_showup_start, 1000);
        QCOMPARE(loaded.delay_for_stimulus_showup_end, 10000);
        QVERIFY(loaded.show_instructions && loaded.show_fixation_point);
        QVERIFY(loaded.auto_view_data_table && !loaded.show_virtual_mouse_buttons);
        QCOMPARE(loaded.stimulus_color, QColor(Qt::white));

        saveSettings(file, loaded);
        // Keys that are missing and hold their default stay out of the file. The colour is the
        // exception: white goes out as 16777215, which is 0xFFFFFF, with all three channels at
        // 255.
        QCOMPARE(f.bytes(), QByteArray("[Quillon]\r\nstimulus_color=16777215\r\n"));
    }

    // A new Settings holds every key's default (the window takes its edits' defaults from one):
    // saved over a file that holds them all, it changes nothing.
    void newSettingsHoldTheDefaults() {
        // Two things would otherwise count as changes or go unchecked: auto_save_results is not in
        // allDefaults, and the colour must be in its display form to compare equal.
        QByteArray everyDefault = allDefaults + "auto_save_results=1\r\n";
        everyDefault.replace("stimulus_color=16777215", "stimulus_color=clWhite");
        Fixture f(everyDefault);
        IniFile file(f.path);
        QCOMPARE(saveSettings(file, Settings()).keysWritten, 0);
    }

    // Each row: one key's text in the file and what the program then holds.
    void loadingOneKey_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("measurements");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("instructions");
        QTest::addColumn<QColor>("colour");
        const QColor white(Qt::white);
        const QColor red(255, 0, 0);
        // Fills the columns in the order they were added, which QTest requires. Giving all five in
        // each row also checks that one key's text leaves the other settings at their defaults.
        auto row = [&](const char *name, const char *line, int n, int s, int e, bool i, QColor c) {
            QTest::newRow(name) << QByteArray(line) << n << s << e << i << c;
        };
        row("measurements at the top of the range", "number_of_measurements=10000", 10000, 1000,
            10000, true, white);
        // A value out of range is not clamped: 10001 gives the default 30, not the limit 10000.
        row("measurements past the range", "number_of_measurements=10001", 30, 1000, 10000, true,
            white);
        row("negative measurements", "number_of_measurements=-1", 30, 1000, 10000, true, white);
        row("measurements not a number", "number_of_measurements=abc", 30, 1000, 10000, true,
            white);
        // A leading $ marks hexadecimal: $64 is 6 * 16 + 4 = 100.
        row("hexadecimal measurements", "number_of_measurements=$64", 100, 1000, 10000, true,
            white);
        // Zero is within the range on loading, so code that uses the count must cope with a series
        // of no measurements.
        row("zero measurements load", "number_of_measurements=0", 0, 1000, 10000, true, white);
        row("start of 0 loads", "delay_for_stimulus_showup_start=0", 30, 0, 10000, true, white);
        row("start past the range", "delay_for_stimulus_showup_start=100001", 30, 1000, 10000, true,
            white);
        row("end at the top of the range", "delay_for_stimulus_showup_end=1000000", 30, 1000,
            1000000, true, white);
        row("end past the range", "delay_for_stimulus_showup_end=1000001", 30, 1000, 10000, true,
            white);
        // The default here is true, so false shows that the word was read and judged, not passed
        // over. An empty value, two rows below, does fall back to the default.
        row("the word true is false", "show_instructions=true", 30, 1000, 10000, false, white);
        row("1x is true", "show_instructions=1x", 30, 1000, 10000, true, white);
        row("empty is the default", "show_instructions=", 30, 1000, 10000, true, white);
        row("colour by name", "stimulus_color=clRed", 30, 1000, 10000, true, red);
        row("colour name in any case", "stimulus_color=clred", 30, 1000, 10000, true, red);
        // The number keeps red in its lowest byte: 255 is 0x0000FF and loads as QColor(255, 0, 0),
        // the reverse of the usual RRGGBB order.
        row("colour as a number", "stimulus_color=255", 30, 1000, 10000, true, red);
        row("not a colour loads white", "stimulus_color=white", 30, 1000, 10000, true, white);
        row("a system colour loads white", "stimulus_color=clBtnFace", 30, 1000, 10000, true,
            white);
        // Blanks go from around the key and the value first, then the pair of quotes, and what is
        // left is read as a number.
        row("spaces and quotes", "  number_of_measurements = \"12\" ", 12, 1000, 10000, true,
            white);
    }
    void loadingOneKey() {
        QFETCH(QByteArray, line);
        Fixture f("[Quillon]\r\n" + line + "\r\n");
        const Settings loaded = loadSettings(IniFile(f.path));
        QTEST(loaded.number_of_measurements, "measurements");
        QTEST(loaded.delay_for_stimulus_showup_start, "start");
        QTEST(loaded.delay_for_stimulus_showup_end, "end");
        QTEST(loaded.show_instructions, "instructions");
        QTEST(loaded.stimulus_color, "colour");
    }

    // The results folder is a text of any characters: the file holds its UTF-8 bytes, blanks
    // around it and one pair of quotes removed as for every value.
    void loadingTheResultsFolder_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("folder");
        // An empty QString stands for the default folder, so a missing key and an empty value load
        // alike.
        QTest::newRow("missing: the default") << QByteArray("[Quillon]\r\n") << QString();
        QTest::newRow("empty: the default") << QByteArray("results_folder=") << QString();
        QTest::newRow("a path") << QByteArray("results_folder=/srv/lab data")
                                << QStringLiteral("/srv/lab data");
        // A hexadecimal escape runs on as long as hexadecimal digits follow. The u after \x81 is
        // none, so the literal needs no split: c5 81 is U+0141 and e6 95 b0 is U+6570.
        QTest::newRow("UTF-8") << QByteArray("results_folder=/home/\xc5\x81ukasz/\xe6\x95\xb0")
                               << QStringLiteral("/home/\u0141ukasz/\u6570");
        QTest::newRow("blanks around")
            << QByteArray("results_folder = \t/srv/lab\t ") << QStringLiteral("/srv/lab");
        // Only the blanks outside the quotes are removed. Those inside belong to the folder's
        // name.
        QTest::newRow("quoted, blanks kept")
            << QByteArray("results_folder=\" /srv/lab \"") << QStringLiteral(" /srv/lab ");
    }
    void loadingTheResultsFolder() {
        QFETCH(QByteArray, file);
        Fixture f("[Quillon]\r\n" + file + "\r\n");
        QTEST(loadSettings(IniFile(f.path)).results_folder, "folder");
    }

    // Saved, any folder reads back as itself: quoted only when reading would strip its ends.
    void savingTheResultsFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("a path") << QStringLiteral("/srv/lab data")
                                << QByteArray("results_folder=/srv/lab data");
        QTest::newRow("outside Latin-1, as UTF-8")
            << QStringLiteral("/home/\u0141ukasz/\u6570")
            << QByteArray("results_folder=/home/\xc5\x81ukasz/\xe6\x95\xb0");
        QTest::newRow("blanks at its ends")
            << QStringLiteral("\t/srv/lab ") << QByteArray("results_folder=\"\t/srv/lab \"");
        // Reading takes off one pair of quotes, so a folder with quotes of its own needs a second
        // pair: ""lab"" reads back as "lab".
        QTest::newRow("in double quotes")
            << QStringLiteral("\"lab\"") << QByteArray("results_folder=\"\"lab\"\"");
        // Single quotes at both ends would be stripped on reading too, so double quotes are put
        // around them.
        QTest::newRow("in single quotes")
            << QStringLiteral("'lab'") << QByteArray("results_folder=\"'lab'\"");
        // A lone quote makes no pair, so reading leaves it and it is written bare.
        QTest::newRow("one quote") << QStringLiteral("\"lab") << QByteArray("results_folder=\"lab");
        // The key stays in the file with an empty value. It is not removed.
        QTest::newRow("back to the default") << QString() << QByteArray("results_folder=");
    }
    void savingTheResultsFolder() {
        QFETCH(QString, folder);
        QFETCH(QByteArray, line);
        // The colour is in its display form and the old folder differs from that of every row, so
        // the folder is the one key that changes.
        Fixture f("[Quillon]\r\nstimulus_color=clWhite\r\nresults_folder=/old\r\n");
        IniFile file(f.path);
        Settings current = loadSettings(file);
        current.results_folder = folder;
        const SaveResult saved = saveSettings(file, current);
        QCOMPARE(saved.keysWritten, 1);
        QVERIFY(saved.outcome.ok());
        QCOMPARE(f.bytes(), "[Quillon]\r\nstimulus_color=clWhite\r\n" + line + "\r\n");
        // Read through a new IniFile, so the comparison starts from the path and not from the
        // object that did the saving.
        QCOMPARE(loadSettings(IniFile(f.path)).results_folder, folder);
        QCOMPARE(saveSettings(file, current).keysWritten, 0);
    }

    // A folder typed in by hand in another encoding (Latin-1 "\xE9tude") is told as not UTF-8,
    // and a save that changes other keys keeps its bytes and every other line as they are.
    void folderNotInUtf8IsToldAndKept() {
        // In UTF-8 the byte E9 opens a sequence of three and needs two continuation bytes. The
        // letter t is none, so the text is invalid.
        const QByteArray latin1 = "results_folder=/srv/\xE9tude";
        Fixture f("; the lab's\r\n[Quillon]\r\nstimulus_color=clWhite\r\n" + latin1 +
                  "\r\nlab_key=1\r\n");
        IniFile file(f.path);
        QVERIFY(textIsNotUtf8(file, "results_folder"));
        Settings current = loadSettings(file);
        current.number_of_measurements = 12;
        const SaveResult saved = saveSettings(file, current);
        QVERIFY(saved.outcome.ok());
        QCOMPARE(saved.keysWritten, 1);
        // The rewrite sets a blank line before a section header that follows other lines, and adds
        // a new key at the end of its section, here after lab_key.
        QCOMPARE(f.bytes(), "; the lab's\r\n\r\n[Quillon]\r\nstimulus_color=clWhite\r\n" + latin1 +
                                "\r\nlab_key=1\r\nnumber_of_measurements=12\r\n");
        QVERIFY(!textIsNotUtf8(
            IniFile::fromBytes("[Quillon]\r\nresults_folder=/home/\xc5\x81ukasz\r\n"),
            "results_folder"));
        // A missing key has no bytes to object to, so it is not reported.
        QVERIFY(!textIsNotUtf8(IniFile::fromBytes("[Quillon]\r\n"), "results_folder"));
    }

    // A line break cannot be kept in the file: the folder stays as it was there and the save
    // says so; the other changes are saved.
    void folderWithALineBreakIsNotSavedAndSaysSo() {
        Fixture f("[Quillon]\r\nstimulus_color=clWhite\r\nresults_folder=/old\r\n");
        IniFile file(f.path);
        Settings current = loadSettings(file);
        // Written as it is, this would split into two lines of the file, the second of them no
        // longer part of the value.
        current.results_folder = QStringLiteral("/srv/lab\nnext");
        current.number_of_measurements = 12;
        const SaveResult saved = saveSettings(file, current);
        // A failed outcome does not mean that nothing was written: the count of 12 checked below
        // is on the disk all the same.
        QVERIFY(!saved.outcome.ok());
        QVERIFY2(saved.outcome.reason().contains(QStringLiteral("results_folder")) &&
                     saved.outcome.reason().contains(QStringLiteral("line break")),
                 qPrintable(saved.outcome.reason()));
        QCOMPARE(f.bytes(), QByteArray("[Quillon]\r\nstimulus_color=clWhite\r\n"
                                       "results_folder=/old\r\nnumber_of_measurements=12\r\n"));
    }

    // Each bound is checked against its own range only, so loading does not promise that the start
    // is at or below the end. Code that draws a delay between them has to deal with 5000 and 3000.
    void noCrossCheckOfTheDelayBounds() {
        Fixture f("[Quillon]\r\ndelay_for_stimulus_showup_start=5000\r\n"
                  "delay_for_stimulus_showup_end=3000\r\n");
        const Settings loaded = loadSettings(IniFile(f.path));
        QCOMPARE(loaded.delay_for_stimulus_showup_start, 5000);
        QCOMPARE(loaded.delay_for_stimulus_showup_end, 3000);
    }

    void onlyChangedKeysAreWritten() {
        Fixture f(allDefaults);
        IniFile file(f.path);
        Settings current = loadSettings(file);
        current.show_instructions = false;
        current.number_of_measurements = 12;
        const SaveResult saved = saveSettings(file, current);
        // The colour is compared in its display form, so it is written too.
        QCOMPARE(saved.keysWritten, 3);
        QVERIFY(saved.outcome.ok());
        // Only two replacements, although three keys are written: the colour's new text, 16777215,
        // is the same as its old one.
        QByteArray expected = allDefaults;
        expected.replace("show_instructions=1", "show_instructions=0");
        expected.replace("number_of_measurements=30", "number_of_measurements=12");
        QCOMPARE(f.bytes(), expected);
    }

    void colourInItsDisplayFormIsLeftAlone() {
        Fixture f("[Quillon]\r\nstimulus_color=clWhite\r\n");
        IniFile file(f.path);
        QCOMPARE(saveSettings(file, loadSettings(file)).keysWritten, 0);
    }

    void outOfRangeValueIsSavedAsItsDefault() {
        Fixture f("[Quillon]\r\nnumber_of_measurements=500\r\n");
        IniFile file(f.path);
        Settings current = loadSettings(file);
        // 20000 is past the limit of 10000. The file ends up with the default 30, neither the 500
        // it held nor the limit.
        current.number_of_measurements = 20000;
        saveSettings(file, current);
        QVERIFY(f.bytes().contains("number_of_measurements=30\r\n"));
    }

    void rewriteKeepsWhatTheProgramDoesNotOwn() {
        Fixture f(
            "; written by hand\r\n[QUILLON]\r\nNumber_Of_Measurements=30\r\nmy_note=keep me\r\n"
            "[Other]\r\nx=1\r\n");
        IniFile file(f.path);
        Settings current = loadSettings(file);
        current.number_of_measurements = 40;
        saveSettings(file, current);
        // Section and key names match in any case and keep the file's spelling. The missing colour
        // is added at the end of its own section, before [Other], not at the end of the file.
        QCOMPARE(f.bytes(),
                 QByteArray("; written by hand\r\n\r\n[QUILLON]\r\nNumber_Of_Measurements=40\r\n"
                            "my_note=keep me\r\nstimulus_color=16777215\r\n\r\n"
                            "[Other]\r\nx=1\r\n"));
    }

    void unwritableFileFailsWithoutHarm() {
        QTemporaryDir dir;
        IniFile file(regularFileIn(dir) + QStringLiteral("/Quillon.ini"));
        // Loading from a path that cannot exist gives the defaults. The colour missing from the
        // file still gives the save something to write, so the failure is reached.
        const SaveResult saved = saveSettings(file, loadSettings(file));
        QVERIFY(!saved.outcome.ok());
        QVERIFY2(saved.outcome.reason().contains(QStringLiteral("Not a directory")),
                 qPrintable(saved.outcome.reason()));
    }

    // All changed keys go to the disk in one rewrite: one failed sync fails the save, says why
    // once, and leaves the file as it was.
    void failedSyncFailsTheSave() {
        Fixture f(allDefaults);
        IniFile file(f.path);
        Settings current = loadSettings(file);
        current.number_of_measurements = 12;
        current.show_instructions = false;
        current.stimulus_color = QColor(0, 0, 255);
        // Just one sync fails. Were each key written in a rewrite of its own, the later ones would
        // succeed and the file would no longer equal allDefaults.
        failNextSyncs(1);
        const SaveResult saved = saveSettings(file, current);
        failNextSyncs(0);
        QVERIFY(!saved.outcome.ok());
        // keysWritten counts the keys that differed, even when the rewrite failed. Whether they
        // reached the disk is told by outcome alone.
        QCOMPARE(saved.keysWritten, 3);
        QVERIFY2(saved.outcome.reason().contains(QDir::toNativeSeparators(f.path)) &&
                     saved.outcome.reason().contains(QStringLiteral("Input/output error")),
                 qPrintable(saved.outcome.reason()));
        QCOMPARE(f.bytes(), allDefaults);
    }

    // Settings say how a lab runs its subjects: created folders and a new file are the user's
    // alone whatever the umask, and a file the user has shared keeps its permissions.
    void privateFolderAndFile() {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("config"));
        // Under this mask the usual modes would come out as 0755 and 0644, so the 0700 and 0600
        // checked below can only come from the program asking for them.
        const mode_t savedMask = ::umask(022);
        const SettingsLocation location = locateSettings(root, QString());
        IniFile file(location.file);
        const SaveResult saved = saveSettings(file, Settings());
        ::umask(savedMask);
        QVERIFY(saved.outcome.ok());
        // The mask 07777 drops the file type and keeps the permission, set-ID and sticky bits. If
        // stat fails, the zeroed status gives mode 0, which equals none of the expected modes.
        const auto mode = [](const QString &path) {
            struct stat status {};
            ::stat(QFile::encodeName(path).constData(), &status);
            return status.st_mode & 07777;
        };
        for (const QString &folder :
             {root, root + QStringLiteral("/Tarnwell"), root + QStringLiteral("/Tarnwell/Quillon")})
            QVERIFY2(mode(folder) == 0700, qPrintable(folder));
        QCOMPARE(mode(location.file), 0600u);

        QVERIFY(::chmod(QFile::encodeName(location.file).constData(), 0644) == 0);
        IniFile shared(location.file);
        Settings current;
        // A key has to change here. With nothing to write the file would be left alone, and its
        // mode would prove nothing about a rewrite.
        current.number_of_measurements = 12;
        QVERIFY(saveSettings(shared, current).outcome.ok());
        QCOMPARE(mode(location.file), 0644u);
#else
        QSKIP("POSIX permissions");
#endif
    }

    void location() {
        QTemporaryDir dir;
        // The second argument is used only when the first is empty, so /unused must not show up in
        // the result.
        const SettingsLocation here = locateSettings(dir.path(), QStringLiteral("/unused"));
        QCOMPARE(here.file, QDir::toNativeSeparators(
                                dir.path() + QStringLiteral("/Tarnwell/Quillon/Quillon.ini")));
        QVERIFY(QFileInfo(here.folder).isDir());

        // Without a per-user folder: beside the executable's folder.
        const SettingsLocation fallback =
            locateSettings(QString(), dir.filePath(QStringLiteral("bin")));
        // The executable's folder is dir/bin, so the settings go to its sibling
        // dir/Tarnwell/Quillon/. Unlike file, folder ends in a separator.
        QCOMPARE(fallback.folder,
                 QDir::toNativeSeparators(dir.path() + QStringLiteral("/Tarnwell/Quillon/")));

        // A folder that cannot be made: no file at all, and the reason.
        const SettingsLocation blocked = locateSettings(regularFileIn(dir), QString());
        // An empty file name is how a caller sees that there is nowhere to save. The reason is in
        // made.
        QCOMPARE(blocked.file, QString());
        QVERIFY2(blocked.made.reason().contains(QStringLiteral("is not a folder")),
                 qPrintable(blocked.made.reason()));
        QVERIFY2(here.made.ok(), qPrintable(here.made.reason()));
    }

    void aboutText() {
        const QStringList lines =
            aboutLines(QStringLiteral(QUILLON_PRODUCT_VERSION),
                       QStringLiteral("somewhere/Tarnwell/Quillon/Quillon.ini"));
        QCOMPARE(lines.size(), 18);
        QCOMPARE(lines[0], QStringLiteral("Quillon v. 2.0"));
        // These numbers count lines from 1, as do the address lines below, hence the - 1 when
        // indexing.
        for (int emptyLine : {2, 7, 8, 11, 13, 16})
            QVERIFY2(lines[emptyLine - 1].isEmpty(), qPrintable(QString::number(emptyLine)));
        QCOMPARE(lines[4],
                 QStringLiteral(
                     " 1) appearance of visual stimulus and the release of the first button;"));
        QCOMPARE(lines[11], QStringLiteral("Last updated: 2021-06-23"));
        QCOMPARE(lines[16], QStringLiteral("INI file location:"));
        QCOMPARE(lines[17], QStringLiteral("somewhere/Tarnwell/Quillon/Quillon.ini"));
        for (int address : {10, 15})
            QVERIFY(lines[address - 1].startsWith(QStringLiteral("https://")) &&
                    !lines[address - 1].contains(QLatin1Char(' ')));

        // Settings that could not be read: one line more, after the others.
        const QStringList unread =
            aboutLines(QStringLiteral(QUILLON_PRODUCT_VERSION),
                       QStringLiteral("somewhere/Tarnwell/Quillon/Quillon.ini"),
                       QStringLiteral("cannot read somewhere: not a regular file"));
        QCOMPARE(unread.mid(0, 18), lines);
        QCOMPARE(unread.size(), 19);
        // The reason is passed without a full stop, and aboutLines ends the sentence with one.
        QCOMPARE(unread[18], QStringLiteral("The settings could not be read, so the defaults are "
                                            "used and nothing is saved: cannot read somewhere: "
                                            "not a regular file."));
    }
};

// QColor is a plain value type and needs no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
