// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/BidsDataset.h"

#include "storage/DatasetFolder.h"
#include "storage/FileLock.h"
#include "storage/OpenFile.h"
#include "storage/SafeFile.h"
#include "version.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace {

// Larger than any participants table a study keeps.
constexpr qint64 participantsLimit = 16 * 1024 * 1024;

// seriesFolder and seriesFileStem both take the label from here, so an empty one gives
// sub-unassigned in the folder and in the file name alike. prepareDataset makes the same
// substitution for the row in participants.tsv; the three must stay in step.
QString participantOrDefault(const SeriesLabels &labels) {
    return labels.participant.isEmpty() ? unassignedParticipant() : labels.participant;
}

// Written through createIfMissing, so the version in an existing dataset stays that of the program
// that first made the file. QJsonObject keeps its keys sorted, so the order below is not the order
// in the file.
QByteArray datasetDescription() {
    const QJsonObject generatedBy{
        {QStringLiteral("Name"), QStringLiteral("Quillon")},
        {QStringLiteral("Version"), QStringLiteral(QUILLON_PRODUCT_VERSION)},
        {QStringLiteral("Description"),
         QStringLiteral("Visual reaction times measured with the mouse, one file per series.")},
    };
    const QJsonObject description{
        {QStringLiteral("Name"), QStringLiteral("Visual reaction times")},
        {QStringLiteral("BIDSVersion"), QStringLiteral("1.9.0")},
        {QStringLiteral("DatasetType"), QStringLiteral("raw")},
        {QStringLiteral("GeneratedBy"), QJsonArray{generatedBy}},
    };
    return QJsonDocument(description).toJson(QJsonDocument::Indented);
}

QByteArray readme() {
    return QByteArrayLiteral(
        "Visual reaction times\n"
        "=====================\n"
        "\n"
        "Recorded with Quillon. The participant holds the left mouse button; after a random delay\n"
        "a circle is shown; the participant releases the left button and presses the right one as\n"
        "fast as possible.\n"
        "\n"
        "Each series is one file sub-<participant>/[ses-<session>/]beh/\n"
        "sub-<participant>[_ses-<session>]_task-reactiontime_run-<n>_beh.tsv, one row per trial,\n"
        "times in ms. Its _beh.json sidecar describes every column and records the settings, the\n"
        "screen, the program and the system the series was measured with, and whether it was\n"
        "completed. Series recorded without a participant label are filed as sub-unassigned.\n"
        "\n"
        "Describe your study here: this file is written once and never changed by the program.\n");
}

QByteArray participantsSidecar() {
    const QJsonObject id{
        {QStringLiteral("Description"), QStringLiteral("The participant's label, as entered.")},
    };
    return QJsonDocument(QJsonObject{{QStringLiteral("participant_id"), id}})
        .toJson(QJsonDocument::Indented);
}

// createFileWith made it whole and synced it: a close that fails loses nothing.
void closeMadeFile(const DatasetFolder &folder, const QString &name, int fd) {
    static_cast<void>(closeOpenFile(fd, folder.filePath(name)));
}

// Made whole or not at all, and only where nothing is: whatever takes the name first (the lab's
// own file, another station's, a link) is left as it is.
Outcome createIfMissing(const DatasetFolder &folder, const QString &name, const QByteArray &bytes,
                        const FileAccess &access) {
    if (folder.entry(name) != DatasetFolder::Entry::Missing)
        return Outcome::done();
    const Result<std::optional<int>> made = folder.createFileWith(name, bytes, access);
    if (!made.ok())
        return made.outcome();
    if (made.value()) // else taken meanwhile
        closeMadeFile(folder, name, *made.value());
    return Outcome::done();
}

// The description, the README and the participants' sidecar, where missing.
Outcome createMissingFiles(const DatasetFolder &folder, const FileAccess &access) {
    return Outcome::all({
        createIfMissing(folder, QStringLiteral("dataset_description.json"), datasetDescription(),
                        access),
        createIfMissing(folder, QStringLiteral("README"), readme(), access),
        createIfMissing(folder, QStringLiteral("participants.json"), participantsSidecar(), access),
    });
}

// Larger than any .bidsignore a lab keeps.
constexpr qint64 bidsIgnoreLimit = 1024 * 1024;

// .bidsignore with line in it: the file as it is, the line added after the lab's lines where it
// is not there yet (in the file's own line ends). The caller holds the dataset's lock.
Outcome addIgnoreLine(const DatasetFolder &folder, const QByteArray &line,
                      const FileAccess &access) {
    const QString name = QStringLiteral(".bidsignore");
    const FileRead read = folder.readFile(name, bidsIgnoreLimit);
    if (!read.ok())
        return Outcome::failed(read.reason() + QStringLiteral("; the file was left as it is"));
    QByteArray bytes = read.value().value_or(QByteArray());
    for (const QByteArray &existing : bytes.split('\n'))
        if (existing.trimmed() == line)
            return Outcome::done();
    const QByteArray lineEnd = bytes.contains("\r\n") ? QByteArrayLiteral("\r\n") : "\n";
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += lineEnd;
    bytes += line + lineEnd;
    return folder.replaceFile(name, bytes, access);
}

// Creates the first free one of stem.txt, stem-2.txt, ... in folder, exclusively, whole, synced
// with its name.
SavedFile createNumberedFile(const DatasetFolder &folder, const QString &stem,
                             const QByteArray &text, const FileAccess &access) {
    // More checks than a station makes in a day; a bound all the same, so that a folder where
    // every name seems taken cannot keep it trying.
    constexpr int mostPerDay = 1000;
    for (int number = 1; number <= mostPerDay; ++number) {
        const QString name = (number == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(number)) +
                             QStringLiteral(".txt");
        const Result<std::optional<int>> made = folder.createFileWith(name, text, access);
        if (!made.ok())
            return {made.outcome(), {}};
        if (!made.value())
            continue; // taken
        closeMadeFile(folder, name, *made.value());
        return {Outcome::done(), folder.filePath(name)};
    }
    return {Outcome::failed(
                QStringLiteral("cannot save %1 in %2: the names up to -%3 are taken")
                    .arg(stem + QStringLiteral(".txt"), QDir::toNativeSeparators(folder.path()))
                    .arg(mostPerDay)),
            {}};
}

// participants.tsv as read, and whether a row can be added to it that lines up with the rest.
struct ParticipantsTable {
    QByteArray lineEnd = "\n";
    QList<QByteArray> header;
    qsizetype idColumn = -1;
    // The rows after the header, their line ends taken off; blank lines after the last row do not
    // count.
    QList<QList<QByteArray>> rows;
    // Why a row added to the file would not line up with it; empty when it would.
    QString problem;

    bool has(const QByteArray &id) const {
        for (const QList<QByteArray> &row : rows)
            if (idColumn < row.size() && row[idColumn].trimmed() == id)
                return true;
        return false;
    }
};

QString cellCount(qsizetype count) {
    return count == 1 ? QStringLiteral("1 cell") : QStringLiteral("%1 cells").arg(count);
}

// Only the line end and a spreadsheet's UTF-8 byte order mark are taken off: every cell counts,
// an empty one too (a trailing tab, the empty name of a pandas index column), so that a new row
// has as many cells as the header.
ParticipantsTable readParticipants(QByteArray bytes) {
    ParticipantsTable table;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    for (qsizetype cr = bytes.indexOf('\r'); cr >= 0; cr = bytes.indexOf('\r', cr + 1)) {
        if (cr + 1 == bytes.size() || bytes[cr + 1] != '\n') {
            table.problem = QStringLiteral("its lines end in a carriage return alone, which "
                                           "does not tell its rows apart for every reader");
            return table;
        }
    }
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.first().endsWith('\r'))
        table.lineEnd = "\r\n";
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    while (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    table.header = lines.first().split('\t');
    table.idColumn = table.header.indexOf(QByteArrayLiteral("participant_id"));
    if (table.idColumn < 0) {
        table.problem = table.header.contains(QByteArrayLiteral("\"participant_id\""))
                            ? QStringLiteral("its column names are in quotes")
                            : QStringLiteral("it has no participant_id column");
        return table;
    }
    for (qsizetype number = 1; number < lines.size(); ++number) {
        const QList<QByteArray> cells = lines[number].split('\t');
        if (table.problem.isEmpty() && cells.size() != table.header.size())
            table.problem = QStringLiteral("its line %1 has %2 where the header has %3")
                                .arg(number + 1)
                                .arg(cellCount(cells.size()), cellCount(table.header.size()));
        if (table.problem.isEmpty() && table.idColumn < cells.size() &&
            cells[table.idColumn].startsWith('"'))
            table.problem = QStringLiteral("its participant ids are in quotes, which cannot be "
                                           "matched safely");
        table.rows.append(cells);
    }
    return table;
}

// participants.tsv with a row for participant: the file as it is, one line added (and the line
// end its last line lacked, without the blank lines it ended in); the lab's columns get "n/a".
// The caller holds the dataset's lock.
Outcome addParticipant(const DatasetFolder &folder, const QString &participant,
                       const FileAccess &access) {
    const QByteArray id = "sub-" + participant.toLatin1();
    const QString name = QStringLiteral("participants.tsv");
    const QString path = folder.filePath(name);
    const FileRead read = folder.readFile(name, participantsLimit);
    // The reason names the file already.
    if (!read.ok())
        return read.outcome();
    QByteArray bytes = read.value().value_or(QByteArrayLiteral("participant_id\n"));
    const ParticipantsTable table = readParticipants(bytes);
    if (!table.problem.isEmpty())
        return Outcome::failed(
            QStringLiteral("cannot add %1 to %2: %3; the file was left as it is")
                .arg(QString::fromLatin1(id), QDir::toNativeSeparators(path), table.problem));
    if (table.has(id))
        return Outcome::done();
    QList<QByteArray> row(table.header.size(), QByteArrayLiteral("n/a"));
    row[table.idColumn] = id;
    // A blank line before the new row would end the table for a reader: the line ends after the
    // last row go, and one comes back.
    qsizetype end = bytes.size();
    while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        --end;
    bytes.truncate(end);
    bytes += table.lineEnd;
    bytes += row.join('\t') + table.lineEnd;
    // Past the limit the table could not be read back, nor by the next station.
    if (bytes.size() > participantsLimit)
        return Outcome::failed(
            QStringLiteral("cannot add %1 to %2: the file would grow past %3 MiB; the file was "
                           "left as it is")
                .arg(QString::fromLatin1(id), QDir::toNativeSeparators(path))
                .arg(participantsLimit / (1024 * 1024)));
    if (const Outcome replaced = folder.replaceFile(name, bytes, access); !replaced.ok())
        return replaced;
    // Another station that did not wait for the lock (a share whose file system does not carry
    // it) can have replaced the file at the same moment: what is there now is what counts.
    const FileRead written = folder.readFile(name, participantsLimit);
    if (!written.ok() || !written.value() || !readParticipants(*written.value()).has(id))
        return Outcome::failed(
            QStringLiteral("%1 was written to %2 but is not there when read back: another program "
                           "changed the file at the same time (does the folder's file system "
                           "honour file locks?)")
                .arg(QString::fromLatin1(id), QDir::toNativeSeparators(path)));
    return Outcome::done();
}

// The id in participants.tsv (bytes) that is id in another case. Looked for line by line in the
// bytes as read: only the participant_id column matters, and a large table of short rows split
// into cells takes a hundred times its size.
std::optional<QString> participantIdInOtherCase(QByteArrayView bytes, const QString &id) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const QByteArray wanted = id.toUtf8();
    qsizetype idColumn = -1;
    for (bool header = true; !bytes.isEmpty(); header = false) {
        const qsizetype end = bytes.indexOf('\n');
        QByteArrayView line = end < 0 ? bytes : bytes.first(end);
        bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        qsizetype column = 0;
        for (qsizetype start = 0; start <= line.size(); ++column) {
            qsizetype tab = line.indexOf('\t', start);
            if (tab < 0)
                tab = line.size();
            const QByteArrayView cell = line.sliced(start, tab - start);
            start = tab + 1;
            if (header && cell == "participant_id") {
                idColumn = column;
                break;
            }
            if (!header && column == idColumn) {
                const QByteArrayView other = cell.trimmed();
                if (other != wanted && other.compare(wanted, Qt::CaseInsensitive) == 0)
                    return QString::fromUtf8(other);
                break;
            }
        }
        if (idColumn < 0)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// Hyphen, underscore and slash are refused because they separate the parts of the names and paths
// built below: "P_01" would read as two parts. The ranges are spelled out because QChar's own
// letter test also accepts letters such as é.
bool isBidsLabel(const QString &text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool asciiLetterOrDigit =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!asciiLetterOrDigit)
            return false;
    }
    return true;
}

QString seriesFolder(const QString &root, const SeriesLabels &labels) {
    return QDir(root).filePath(seriesFolderInDataset(labels));
}

QString seriesFolderInDataset(const SeriesLabels &labels) {
    QString path = QStringLiteral("sub-") + participantOrDefault(labels);
    if (!labels.session.isEmpty())
        path += QStringLiteral("/ses-") + labels.session;
    return path + QStringLiteral("/beh");
}

// P01, session 2 and run 3 give sub-P01_ses-2_task-reactiontime_run-3. The run number is not
// padded with zeros.
QString seriesFileStem(const SeriesLabels &labels, int run) {
    QString stem = QStringLiteral("sub-") + participantOrDefault(labels);
    if (!labels.session.isEmpty())
        stem += QStringLiteral("_ses-") + labels.session;
    return stem + QStringLiteral("_task-%1_run-%2").arg(bidsTaskName()).arg(run);
}

QString participantsWaitForLock(const QString &root) {
    return QStringLiteral("participants.tsv waits for another station's lock on %1")
        .arg(QDir::toNativeSeparators(QDir(root).filePath(datasetLockName())));
}

Outcome prepareDataset(const QString &root, const QString &participant, const LockWait &wait) {
    if (const Outcome made = createPrivateFolders(root); !made.ok())
        return made;
    const FileAccess access = accessInside(root);
    const DatasetFolder folder = DatasetFolder::openRoot(root);
    if (!folder.isOpen())
        return folder.outcome();
    // Every station that shares the folder takes the lock before it looks at the files, so that
    // none replaces participants.tsv with a copy read before another's row was added.
    const FileLock lock(folder.filePath(datasetLockName()), access, wait.patience,
                        wait.stillWaiting);
    folder.removeLeftovers();
    const QString table = folder.filePath(QStringLiteral("participants.tsv"));
    return Outcome::all({
        lock.heldElsewhere() ? Outcome::done() : lock.outcome(),
        createMissingFiles(folder, access),
        lock.outcome().ok()
            ? addParticipant(folder, participant.isEmpty() ? unassignedParticipant() : participant,
                             access)
        : lock.heldElsewhere()
            ? Outcome::failed(participantsWaitForLock(root))
            : Outcome::failed(
                  QStringLiteral("%1 was left as it is").arg(QDir::toNativeSeparators(table))),
    });
}

SavedFile saveTimingCheck(const QString &root, const QByteArray &text, const QDate &date) {
    if (!date.isValid())
        return {Outcome::failed(QStringLiteral("a timing check needs the date it was made")), {}};
    if (const Outcome made = createPrivateFolders(root); !made.ok())
        return {made, {}};
    const FileAccess access = accessInside(root);
    const DatasetFolder folder = DatasetFolder::openRoot(root);
    if (!folder.isOpen())
        return {folder.outcome(), {}};
    const FileLock lock(folder.filePath(datasetLockName()), access, LockWait().patience);
    folder.removeLeftovers();
    const DatasetFolder code = folder.openFolders(QStringLiteral("code"), access, true);
    code.removeLeftovers();
    const SavedFile report =
        code.isOpen() ? createNumberedFile(code,
                                           QStringLiteral("timing-check-") +
                                               date.toString(QStringLiteral("yyyy-MM-dd")),
                                           text, access)
                      : SavedFile{code.outcome(), {}};
    const QString table = folder.filePath(QStringLiteral("participants.tsv"));
    const QString ignore = folder.filePath(QStringLiteral(".bidsignore"));
    const auto leftAsItIs = [](const QString &path) {
        return Outcome::failed(
            QStringLiteral("%1 was left as it is").arg(QDir::toNativeSeparators(path)));
    };
    // Without the lock, a table or a .bidsignore replaced now could take another station's
    // change away: they wait for the next check or series.
    return {
        Outcome::all({
            lock.outcome(),
            report.outcome,
            createMissingFiles(folder, access),
            lock.outcome().ok() ? createIfMissing(folder, QStringLiteral("participants.tsv"),
                                                  QByteArrayLiteral("participant_id\n"), access)
                                : leftAsItIs(table),
            lock.outcome().ok() ? addIgnoreLine(folder, timingCheckIgnoreLine().toLatin1(), access)
                                : leftAsItIs(ignore),
        }),
        report.path};
}

std::optional<LabelCaseClash> labelCaseClash(const QString &root, const SeriesLabels &labels) {
    // The first name among names (without prefix) that is label in another case.
    const auto clash = [](const QStringList &names, const QString &prefix,
                          const QString &label) -> std::optional<QString> {
        for (const QString &name : names) {
            const QString other = name.mid(prefix.size());
            if (name.startsWith(prefix) && other != label &&
                other.compare(label, Qt::CaseInsensitive) == 0)
                return other;
        }
        return std::nullopt;
    };
    const QString sub = QStringLiteral("sub-");
    const QString participant = participantOrDefault(labels);
    const QDir dir(root);
    if (const auto existing =
            clash(dir.entryList({sub + QLatin1Char('*')}, QDir::Dirs), sub, participant))
        return LabelCaseClash{LabelCaseClash::Kind::Participant, *existing};
    const FileRead read = DatasetFolder::openRoot(root).readFile(QStringLiteral("participants.tsv"),
                                                                 participantsLimit);
    // A table that is not there, or cannot be read, names no one.
    const QByteArray table = read.ok() ? read.value().value_or(QByteArray()) : QByteArray();
    if (const auto existing = participantIdInOtherCase(table, sub + participant))
        return LabelCaseClash{LabelCaseClash::Kind::Participant, existing->mid(sub.size())};
    if (labels.session.isEmpty())
        return std::nullopt;
    const QString ses = QStringLiteral("ses-");
    const QStringList sessions =
        QDir(dir.filePath(sub + participant)).entryList({ses + QLatin1Char('*')}, QDir::Dirs);
    if (const auto existing = clash(sessions, ses, labels.session))
        return LabelCaseClash{LabelCaseClash::Kind::Session, *existing};
    return std::nullopt;
}
