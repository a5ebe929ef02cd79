// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/BidsDataset.h"

#include "storage/SafeFile.h"
#include "version.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace {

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

// Returns an empty string both when the file was written and when something already has that name.
// The link check matters for a link whose target is gone: exists() follows links and reports false
// there, and the link would be taken for a missing file.
QString createIfMissing(const QString &path, const QByteArray &bytes) {
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return {};
    QString error;
    replaceFileAtomically(path, bytes, &error);
    return error;
}

// participants.tsv with a row for participant: the file as it is, one line added (and the line
// end its last line lacked, without the blank lines it ended in); the lab's columns get "n/a".
QString addParticipant(const QString &path, const QString &participant) {
    // The label must already satisfy isBidsLabel, which is not checked here: a tab would split the
    // row into extra cells, and a character outside Latin-1 would become a question mark.
    const QByteArray id = "sub-" + participant.toLatin1();
    const FileRead read = readRegularFile(path, 16 * 1024 * 1024);
    // The reason names the file already.
    if (read.status == FileRead::Status::Unreadable)
        return read.reason;
    // A missing file starts as its header alone and then takes the same path as an existing one:
    // for P01 the result is "participant_id", then "sub-P01", each with its line end.
    QByteArray bytes = read.status == FileRead::Status::Missing
                           ? QByteArrayLiteral("participant_id\n")
                           : read.bytes;
    // split() returns at least one piece even for an empty file, so first() is valid below.
    const QList<QByteArray> lines = bytes.split('\n');
    // A file saved by a spreadsheet may end its lines in CR LF: the added row does too.
    const QByteArray lineEnd = lines.first().endsWith('\r') ? "\r\n" : "\n";
    // Trimming also drops the CR that split('\n') leaves, which would otherwise stay on the last
    // column's name and hide it from indexOf. Only this copy is changed; the bytes written back
    // keep their byte order mark.
    QByteArray headerLine = lines.first().trimmed();
    // A spreadsheet's UTF-8 byte order mark is not part of the first column's name.
    if (headerLine.startsWith("\xEF\xBB\xBF"))
        headerLine.remove(0, 3);
    const QList<QByteArray> header = headerLine.split('\t');
    // Looked up by name, since the lab may have put its own columns in front of it.
    const qsizetype idColumn = header.indexOf(QByteArrayLiteral("participant_id"));
    if (idColumn < 0)
        return QStringLiteral("%1 has no participant_id column; it was left as it is")
            .arg(QDir::toNativeSeparators(path));
    // The header is searched too, harmlessly: its cell lacks the "sub-" every id starts with. Rows
    // too short to reach the column are passed over. Case counts, so P01 and p01 are two
    // participants.
    for (const QByteArray &line : lines) {
        const QList<QByteArray> cells = line.split('\t');
        if (cells.size() > idColumn && cells[idColumn].trimmed() == id)
            return {};
    }
    // With the columns participant_id, age and sex, P01 gets the cells sub-P01, n/a and n/a.
    QList<QByteArray> row(header.size(), QByteArrayLiteral("n/a"));
    row[idColumn] = id;
    // A blank line before the new row would end the table for a reader: the line ends after the
    // last row go, and one comes back.
    qsizetype end = bytes.size();
    while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        --end;
    bytes.truncate(end);
    bytes += lineEnd;
    bytes += row.join('\t') + lineEnd;
    QString error;
    replaceFileAtomically(path, bytes, &error);
    return error;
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

// Only builds the path and creates nothing. Root /data, participant P01 and session 2 give
// /data/sub-P01/ses-2/beh; without a session the ses- level is left out.
QString seriesFolder(const QString &root, const SeriesLabels &labels) {
    QString path = QDir(root).filePath(QStringLiteral("sub-") + participantOrDefault(labels));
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

// Can be called again for the same dataset: files that exist are kept, and a participant already
// listed adds no second row.
QString prepareDataset(const QString &root, const QString &participant) {
    QString error;
    // Without the root folder none of the files could be written, so this failure alone ends the
    // call early.
    if (!createPrivateFolders(root, &error))
        return error;
    const QDir folder(root);
    // The initialisers run in the order written, and each runs whatever the earlier ones returned:
    // a README that cannot be written does not keep the participant from getting a row.
    const QString problems[] = {
        createIfMissing(folder.filePath(QStringLiteral("dataset_description.json")),
                        datasetDescription()),
        createIfMissing(folder.filePath(QStringLiteral("README")), readme()),
        createIfMissing(folder.filePath(QStringLiteral("participants.json")),
                        participantsSidecar()),
        addParticipant(folder.filePath(QStringLiteral("participants.tsv")),
                       participant.isEmpty() ? unassignedParticipant() : participant),
    };
    // Empty entries are dropped before joining, so the result is empty exactly when all four steps
    // reported nothing.
    QStringList said;
    for (const QString &problem : problems)
        if (!problem.isEmpty())
            said << problem;
    return said.join(QStringLiteral("; "));
}
