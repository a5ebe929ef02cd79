// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/FileLine.h"

#include <QDir>
#include <QTest>

#include <functional>

// Checks the text that tells where measurements are saved, word for word, for each state of the
// recorder and the settings. Each row begins with facts(), where nothing is wrong and no series
// has begun, and a small function changes just what the row is about, often after writing() has
// put a series under way. The finished facts travel through the test's data table, for which the
// type is declared here, and fileLineText turns them into the text compared. As whole texts are
// compared, a change of wording has to be made in the rows as well.
Q_DECLARE_METATYPE(FileLineFacts)

namespace {

// Texts as the tests spell them out, whole.
QString operator""_q(const char *text, std::size_t size) {
    // Neighbouring literals are joined before the suffix applies, so one suffix after the last
    // piece covers a text split over several lines.
    return QString::fromUtf8(text, qsizetype(size));
}

const QString folder = "/lab/results"_q;
const QString file = "/lab/results/sub-ann/beh/sub-ann_task-reactiontime_run-2_beh.tsv"_q;
// Differs from the file above only in its run, 1 and not 2: the file given up, where the series
// went on in the other.
const QString given = "/lab/results/sub-ann/beh/sub-ann_task-reactiontime_run-1_beh.tsv"_q;
const QString study = "/share/study"_q;

// A path as the line shows it: with the system's own separators.
QString shown(const QString &path) {
    // Changes nothing where the separator is already a slash; on Windows the expected texts get
    // backslashes.
    return QDir::toNativeSeparators(path);
}

// Saving to folder, labels unchanged, nothing wrong; each row of the table changes what it says.
FileLineFacts facts(const std::function<void(FileLineFacts &)> &change = {}) {
    FileLineFacts facts;
    facts.resultsFolder = folder;
    facts.nextLabels = {"ann"_q, {}};
    facts.recorder.folder = folder;
    // Same labels and folder as the next series would have. A row that changes one side only makes
    // the two differ, and that brings up the sentence about the next series.
    facts.recorder.labels = facts.nextLabels;
    // The default is an empty function, and calling one would throw.
    if (change)
        change(facts);
    return facts;
}

// A series under way in file.
void writing(FileLineFacts &f) {
    f.recorder.seriesStarted = true;
    // Set along with the flag above, since a series can have started without a file: the row whose
    // folder cannot be made again sets the flag alone.
    f.recorder.filePath = file;
}

} // namespace

class TestFileLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tellsWhereEachMeasurementGoes_data() {
        QTest::addColumn<FileLineFacts>("facts");
        QTest::addColumn<QString>("line");
        const QString saving = "Saving each measurement to "_q + shown(file);
        QTest::newRow("before the first row")
            << facts()
            << "Each measurement will be saved in "_q + shown(folder) +
                   "\nThe series will be filed as sub-ann."_q;
        QTest::newRow("before the first row, with a session and no participant")
            << facts([](FileLineFacts &f) {
                   // The missing participant is filed as "unassigned", and the text says why.
                   f.nextLabels = {{}, "pre"_q};
               })
            << "Each measurement will be saved in "_q + shown(folder) +
                   "\nThe series will be filed as sub-unassigned, ses-pre (no participant "
                   "given)."_q;
        QTest::newRow("a participant the dataset has in another case")
            << facts([](FileLineFacts &f) {
                   // Holds the label as the dataset has it, "Ann"; the one typed, "ann", comes
                   // from nextLabels. The warning takes the place of the sentence on how the
                   // series will be filed.
                   f.labelClash = LabelCaseClash{LabelCaseClash::Kind::Participant, "Ann"_q};
               })
            << "Each measurement will be saved in "_q + shown(folder) +
                   "\nThe next series cannot be saved as sub-ann: the results folder has "
                   "sub-Ann, which differs only by case (see the Participant field); its "
                   "measurements would be in the table only."_q;
        QTest::newRow("a session the dataset has in another case, during a series")
            << facts([](FileLineFacts &f) {
                   writing(f);
                   // The session differs from the running series' too, but the clash is told
                   // instead of the new labels.
                   f.nextLabels.session = "PRE"_q;
                   f.labelClash = LabelCaseClash{LabelCaseClash::Kind::Session, "pre"_q};
               })
            << saving + "\nThe next series cannot be saved as sub-ann, ses-PRE: the results folder "
                        "has ses-pre, which differs only by case (see the Session field); its "
                        "measurements would be in the table only."_q;
        QTest::newRow("saving") << facts(writing) << saving;
        // With saving off and no file, neither the folder nor the labels are mentioned.
        QTest::newRow("not saving, nothing written")
            << facts([](FileLineFacts &f) { f.autoSave = false; })
            << "Measurements are not saved automatically (see Options)."_q;
        QTest::newRow("switched off during a series")
            << facts([](FileLineFacts &f) {
                   writing(f);
                   f.autoSave = false;
               })
            << "Measurements are not saved automatically (see Options). The rows recorded before "
               "that are in "_q +
                   shown(file);
        QTest::newRow("a folder that cannot be written")
            << facts([](FileLineFacts &f) {
                   // No series is under way, so the failure is the whole text. The last row has
                   // the same failure during a series, where it concerns only the next one.
                   f.folderOutcome = Outcome::failed("Permission denied"_q);
               })
            << "Measurements cannot be saved in "_q + shown(folder) +
                   ": Permission denied. Choose another results folder on the Options page; "
                   "until then the table holds the only copy."_q;
        QTest::newRow("rows failing")
            << facts([](FileLineFacts &f) {
                   writing(f);
                   // The file's path is still set, but the failure replaces the sentence that
                   // names it.
                   f.recorder.rowsOutcome =
                       Outcome::failed("cannot write x: No space left on device"_q);
               })
            << "Saving failed: cannot write x: No space left on device. The table "
               "still holds every measurement."_q;
        QTest::newRow("a failed sync, written anew")
            << facts([](FileLineFacts &f) {
                   writing(f);
                   // Given up but not vanished, which reads as a failed sync; the next row adds
                   // the flag for a file that went away.
                   f.recorder.abandonedFile = given;
               })
            << saving + " ("_q + shown(given) +
                   " could not be synced to disk and may have lost rows, so "
                   "the whole series was written anew)"_q;
        QTest::newRow("gone, written anew elsewhere")
            << facts([](FileLineFacts &f) {
                   writing(f);
                   f.recorder.abandonedFile = given;
                   f.recorder.abandonedFileVanished = true;
               })
            << saving + " ("_q + shown(given) +
                   " went away: its folder was removed or its disk or share is "
                   "gone; the whole series was written anew)"_q;
        QTest::newRow("gone, written anew under its name")
            << facts([](FileLineFacts &f) {
                   writing(f);
                   // Same path as the file now written, so the text says "the file" and doesn't
                   // repeat the path.
                   f.recorder.abandonedFile = file;
                   f.recorder.abandonedFileVanished = true;
               })
            << saving + " (the file went away: its folder was removed or its disk or share is "
                        "gone; the whole series was written anew)"_q;
        QTest::newRow("gone, and its folder cannot be made again")
            << facts([](FileLineFacts &f) {
                   // No file path, as none could be made: the note on the lost file then leaves
                   // out that the series was written anew.
                   f.recorder.seriesStarted = true;
                   f.recorder.rowsOutcome =
                       Outcome::failed("cannot create folder /lab: Not a directory"_q);
                   f.recorder.abandonedFile = given;
                   f.recorder.abandonedFileVanished = true;
               })
            << "Saving failed: cannot create folder /lab: Not a directory. The table still holds "
               "every measurement. ("_q +
                   shown(given) +
                   " went away: its folder was removed or its disk "
                   "or share is gone)"_q;
        QTest::newRow("the dataset's other files")
            << facts([](FileLineFacts &f) {
                   writing(f);
                   // Only the dataset's other files fail here, so the text still opens with the
                   // saving sentence and adds the failure in brackets.
                   f.recorder.datasetOutcome =
                       Outcome::failed("participants.tsv: Permission denied"_q);
               })
            << saving + " (the rows are safe, but the dataset's other files are not all written: "
                        "participants.tsv: Permission denied)"_q;
        QTest::newRow("new labels typed during a series") << facts([](FileLineFacts &f) {
            writing(f);
            // The recorder keeps "ann", so the text has to tell the two series apart.
            f.nextLabels.participant = "bob"_q;
        }) << saving + "\nThe next series will be filed as sub-bob; this one keeps its labels."_q;
        QTest::newRow("another folder chosen during a series")
            << facts([](FileLineFacts &f) {
                   writing(f);
                   // recorder.folder stays as it was, which shows the choice as one for the next
                   // series.
                   f.resultsFolder = study;
               })
            << saving + "\nThe next series will be saved in "_q + shown(study) +
                   "; this one keeps its file."_q;
        QTest::newRow("another folder that cannot be written")
            << facts([](FileLineFacts &f) {
                   writing(f);
                   f.resultsFolder = study;
                   f.folderOutcome = Outcome::failed("Read-only file system"_q);
               })
            << saving + "\nThe next series cannot be saved in "_q + shown(study) +
                   ": Read-only file system."_q;
    }
    void tellsWhereEachMeasurementGoes() {
        QFETCH(FileLineFacts, facts);
        // Fetches the "line" column itself and compares it with the text.
        QTEST(fileLineText(facts), "line");
    }
};

QTEST_APPLESS_MAIN(TestFileLine)
#include "test_file_line.moc"
