// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT
#include "app/ResultsPanel.h"
#include "results/BidsDataset.h"
#include "results/ResultsFolder.h"
#include "tests/support/FileSystemFaults.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/ReadOnlyRemount.h"
#include "tests/support/SeriesFiles.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/StalledShare.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWindow.h"
#include "tests/support/UserFolders.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The per-user folders of the test's own: settings (optionally a file) and data, one folder
// where the system keeps both in one.
struct Roots {
    explicit Roots(const QByteArray &settings = {}) {
        qputenv(configRootVariable, QFile::encodeName(configDir().path()));
        qputenv(dataRootVariable, QFile::encodeName(data.path()));
        if (settings.isEmpty())
            return;
        QDir().mkpath(configDir().filePath(QStringLiteral("Tarnwell/Quillon")));
        QFile file(settingsFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(settings);
    }
    const QTemporaryDir &configDir() const { return configAndDataShareARoot ? data : config; }
    QString settingsFile() const {
        return configDir().filePath(QStringLiteral("Tarnwell/Quillon/Quillon.ini"));
    }
    QByteArray settings() const {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QString defaultFolder() const {
        return data.filePath(QStringLiteral("Tarnwell/Quillon/results"));
    }
    QTemporaryDir config;
    QTemporaryDir data;
};

// The series files in the dataset at folder, by their paths there, each with its table's
// columns.
QMap<QString, QByteArray> seriesFiles(const QString &folder) {
    QMap<QString, QByteArray> files;
    for (const QString &name : seriesFilesBelow(folder))
        files[name] = tableColumnsOf(QDir(folder).filePath(name));
    return files;
}

// Answers every modal window while it lives, as a user would: a folder or file dialog by typing
// the next of the folders it was given into the name field and accepting (or cancelling when none
// is left), a message by OK. Notes each dialog's folder and each message's text. A window that
// stays open is answered again once a second, as a user clicks again where the first click came
// too soon (under Wine on a busy machine); one still open after 30 s is closed and the test fails
// saying so, rather than waiting for ever.
class Answerer : public QObject {
public:
    Answerer() {
        connect(&m_poll, &QTimer::timeout, this, &Answerer::poll);
        m_poll.start(10);
    }
    QStringList folders;       // to type into the coming dialogs, in order
    QStringList dialogFolders; // the folder each dialog opened at
    QStringList messages;
    std::function<void()> afterAccept; // once a folder dialog has taken its folder

private:
    void poll() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal != m_answered) {
            m_answered = modal;
            m_since.start();
            m_again.start();
            m_folder.reset();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                messages << box->text();
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                dialogFolders << QDir::cleanPath(dialog->directory().absolutePath());
                if (!folders.isEmpty())
                    m_folder = folders.takeFirst();
            } else {
                messages << QStringLiteral("[modal %1]")
                                .arg(QLatin1String(modal->metaObject()->className()));
            }
        } else if (m_since.hasExpired(30000)) {
            QTest::qFail(qPrintable(QStringLiteral("a %1 was still open 30 s after it was answered")
                                        .arg(QLatin1String(modal->metaObject()->className()))),
                         __FILE__, __LINE__);
            modal->hide();
            return;
        } else if (!m_again.hasExpired(1000)) {
            return;
        }
        m_again.start();
        answer(modal);
    }
    void answer(QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (!m_folder) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(*m_folder);
            static_cast<QDialog *>(dialog)->accept(); // checks the folder as OK would
            if (afterAccept)
                std::exchange(afterAccept, nullptr)();
        } else {
            modal->hide();
        }
    }

    QTimer m_poll;
    QPointer<QWidget> m_answered;
    QElapsedTimer m_since;           // since the window was first answered
    QElapsedTimer m_again;           // since it was last answered
    std::optional<QString> m_folder; // typed into the dialog being answered
};

QString shown(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// "Choose..." on the Options page, through the real controls.
void chooseFolder(TestWindow &w, Answerer &answerer, const QString &folder) {
    w.ui().PageControl1->setCurrentWidget(w.ui().TabItemOptions);
    answerer.folders << folder;
    QTest::mouseClick(w.ui().ResultsFolderButton, Qt::LeftButton);
}

QString fileLine(TestWindow &w) {
    return w.form.resultsPanel()->fileLine()->text();
}

// Where the folder comes from when it cannot be written, and why it cannot.
enum class Unwritable { StoredBelowAFile, StoredReadOnly, ChosenReadOnly };

} // namespace

Q_DECLARE_METATYPE(Unwritable)

class TestResultsFolderOption : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controlsAreNamedForScreenReaders() {
        Roots roots;
        TestWindow w;
        w.openOptions();
        QCOMPARE(w.ui().ResultsFolderEdit->accessibleName(), QStringLiteral("Results folder"));
        QVERIFY(w.ui().ResultsFolderEdit->isReadOnly());
        QCOMPARE(w.ui().ResultsFolderButton->accessibleName(),
                 QStringLiteral("Choose results folder"));
        QCOMPARE(w.ui().ResultsFolderEdit->text(), shown(roots.defaultFolder()));
        QVERIFY2(w.ui().ResultsFolderNoteLabel->text().contains(QStringLiteral("next series")),
                 qPrintable(w.ui().ResultsFolderNoteLabel->text()));
    }

    // A chosen folder takes the next series, is kept in the settings file, and is where the next
    // start saves; "Save data..." opens outside it, as a copy there would spoil the dataset.
    void chosenFolderTakesTheNextSeriesAndSurvivesARestart() {
        Roots roots;
        QTemporaryDir lab;
        const QString chosen = lab.filePath(QStringLiteral("spring study"));
        QVERIFY(QDir().mkpath(chosen));
        Answerer answerer;
        {
            TestWindow w;
            w.openOptions();
            QCOMPARE(w.ui().ResultsFolderEdit->text(), shown(roots.defaultFolder()));
            chooseFolder(w, answerer, chosen);
            // The default folder is made at the first row: the dialog opens at the nearest folder
            // above it that is there (the settings' own where they share the data's root).
            QCOMPARE(answerer.dialogFolders,
                     QStringList{configAndDataShareARoot
                                     ? roots.data.filePath(QStringLiteral("Tarnwell/Quillon"))
                                     : roots.data.path()});
            QCOMPARE(w.ui().ResultsFolderEdit->text(), shown(chosen));
            QCOMPARE(fileLine(w), QStringLiteral("Each measurement will be saved in %1\nThe "
                                                 "series will be filed as sub-unassigned (no "
                                                 "participant given).")
                                      .arg(shown(chosen)));
            w.trial(200ms, 100ms);
            QCOMPARE(seriesFiles(chosen).values(), QList<QByteArray>{"1,200,100\n"});
            QCOMPARE(seriesFiles(roots.defaultFolder()).size(), 0);
            w.form.close();
        }
        QVERIFY2(
            roots.settings().contains("\r\nresults_folder=" + QFile::encodeName(chosen) + "\r\n"),
            roots.settings().constData());
        QCOMPARE(answerer.messages, QStringList());

        TestWindow again;
        again.openOptions();
        QCOMPARE(again.ui().ResultsFolderEdit->text(), shown(chosen));
        again.trial(210ms, 110ms);
        QCOMPARE(seriesFiles(chosen).size(), 2);
        again.ui().PageControl1->setCurrentWidget(again.ui().TabItemData);
        QTest::mouseClick(again.form.resultsPanel()->saveDataButton(), Qt::LeftButton);
        QCOMPARE(answerer.dialogFolders.size(), 2);
        QVERIFY2(!isInsideFolder(answerer.dialogFolders.last(), chosen),
                 qPrintable(answerer.dialogFolders.last()));
        QCOMPARE(answerer.messages, QStringList());
    }

    // A new folder chosen during a series: the series keeps its file to its last row, and says
    // where the next goes; the next series is all in the new folder.
    void seriesInProgressKeepsItsFile() {
        Roots roots;
        QTemporaryDir lab;
        Answerer answerer;
        TestWindow w;
        w.buildDataPage();
        w.form.settings().setNumberOfMeasurements(3);
        w.trial(200ms, 100ms);
        const QMap<QString, QByteArray> first = seriesFiles(roots.defaultFolder());
        QCOMPARE(first.size(), 1);

        chooseFolder(w, answerer, lab.path());
        QCOMPARE(answerer.messages, QStringList());
        QVERIFY2(fileLine(w).endsWith(
                     QStringLiteral("\nThe next series will be saved in %1; this one keeps its "
                                    "file.")
                         .arg(shown(lab.path()))),
                 qPrintable(fileLine(w)));
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        w.trial(210ms, 110ms);
        w.trial(220ms, 120ms);
        QVERIFY(!w.ui().Timer1->isActive()); // the series is complete
        QCOMPARE(seriesFiles(roots.defaultFolder()).keys(), first.keys());
        QCOMPARE(seriesFiles(roots.defaultFolder()).first(),
                 QByteArray("1,200,100\n2,210,110\n3,220,120\n"));
        QCOMPARE(seriesFiles(lab.path()).size(), 0);

        w.ui().ClearDataTableButton->click();
        w.settle();
        QCOMPARE(fileLine(w), QStringLiteral("Each measurement will be saved in %1\nThe series "
                                             "will be filed as sub-unassigned (no participant "
                                             "given).")
                                  .arg(shown(lab.path())));
        w.trial(230ms, 130ms);
        QCOMPARE(seriesFiles(lab.path()).values(), QList<QByteArray>{"1,230,130\n"});
        QCOMPARE(seriesFiles(roots.defaultFolder()).size(), 1);
    }

    // A folder that cannot be written is told at once, in one message that says where and why,
    // and on the Options page and the Data page before any row; the series goes on in the table.
    void unwritableFolderIsToldAtOnce_data() {
        QTest::addColumn<Unwritable>("unwritable");
        QTest::newRow("stored, below a regular file") << Unwritable::StoredBelowAFile;
        QTest::newRow("stored, on a read-only disk") << Unwritable::StoredReadOnly;
        QTest::newRow("chosen, on a read-only disk") << Unwritable::ChosenReadOnly;
    }
    void unwritableFolderIsToldAtOnce() {
        QFETCH(Unwritable, unwritable);
        QTemporaryDir lab;
        QString folder;
        QString reason;
        std::unique_ptr<SmallTmpfs> disk;
        if (unwritable == Unwritable::StoredBelowAFile) {
            folder = regularFileIn(lab) + QStringLiteral("/results");
            reason = QStringLiteral("is not a folder");
        } else {
            disk = std::make_unique<SmallTmpfs>(64 * 1024);
            SKIP_UNLESS_MOUNTED(*disk);
            folder = disk->filePath(QStringLiteral("results"));
            QVERIFY(QDir().mkpath(folder));
            QString whyNot;
            if (!remountReadOnly(*disk, &whyNot))
                QSKIP(qPrintable(whyNot));
            reason = QStringLiteral("Read-only file system");
        }
        const bool stored = unwritable != Unwritable::ChosenReadOnly;
        Roots roots(stored ? "[Quillon]\r\nresults_folder=" + QFile::encodeName(folder) + "\r\n"
                           : QByteArray());
        Answerer answerer;
        TestWindow w;
        if (!stored)
            chooseFolder(w, answerer, folder);
        // Told as soon as the session's thread has tried the folder.
        QVERIFY2(QTest::qWaitFor([&] { return !answerer.messages.isEmpty(); }, 30000),
                 "no message that the folder cannot be written");

        QCOMPARE(answerer.messages.size(), 1);
        const QString message = answerer.messages.first();
        QVERIFY2(message.contains(shown(folder)) && message.contains(reason), qPrintable(message));
        w.openOptions();
        const QString note = w.ui().ResultsFolderNoteLabel->text();
        QVERIFY2(note.startsWith(QStringLiteral("This folder cannot be written")) &&
                     note.contains(reason),
                 qPrintable(note));
        QVERIFY2(fileLine(w).startsWith(
                     QStringLiteral("Measurements cannot be saved in %1: ").arg(shown(folder))) &&
                     fileLine(w).contains(reason),
                 qPrintable(fileLine(w)));

        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        w.trial(200ms, 100ms);
        w.trial(210ms, 110ms);
        QCOMPARE(w.row(2),
                 (QStringList{QStringLiteral("2"), QStringLiteral("210"), QStringLiteral("110")}));
        QVERIFY2(fileLine(w).startsWith(QStringLiteral("Saving failed: ")),
                 qPrintable(fileLine(w)));
        QCOMPARE(answerer.messages.size(), 1); // once
        // The folder stays as the user set it: the settings file is not the place to fix it.
        QCOMPARE(w.ui().ResultsFolderEdit->text(), shown(folder));
    }

    // A results folder typed into the settings file by hand in another encoding (Latin-1
    // "\xE9tude") does not say which folder is meant: it is refused, told at once and on the
    // About, Options and Data pages, and no series goes anywhere, neither to a folder of another
    // name nor to the default one. The settings file keeps the line as it was.
    void folderNotInUtf8IsRefused() {
        QTemporaryDir lab;
        const QByteArray line = "results_folder=" + QFile::encodeName(lab.path()) + "/\xE9tude";
        Roots roots("[Quillon]\r\n" + line + "\r\nlab_note=kept\r\n");
        const QString why = QStringLiteral("results_folder in %1 is not UTF-8 text")
                                .arg(shown(roots.settingsFile()));
        Answerer answerer;
        {
            TestWindow w;
            QVERIFY(QTest::qWaitFor([&] { return !answerer.messages.isEmpty(); }));
            QCOMPARE(answerer.messages.size(), 1);
            QVERIFY2(answerer.messages.first().contains(why),
                     qPrintable(answerer.messages.first()));
            w.open(w.ui().TabItemAbout);
            QVERIFY2(w.ui().AboutMemo->toPlainText().contains(why),
                     qPrintable(w.ui().AboutMemo->toPlainText()));
            w.openOptions();
            const QString note = w.ui().ResultsFolderNoteLabel->text();
            QVERIFY2(note.contains(why), qPrintable(note));
            QVERIFY2(fileLine(w).startsWith(QStringLiteral("Measurements cannot be saved in ")) &&
                         fileLine(w).contains(why),
                     qPrintable(fileLine(w)));

            w.open(w.ui().TabItemExperiment);
            w.trial(200ms, 100ms);
            w.settle();
            QCOMPARE(w.row(1), (QStringList{QStringLiteral("1"), QStringLiteral("200"),
                                            QStringLiteral("100")}));
            QVERIFY2(fileLine(w).startsWith(QStringLiteral("Saving failed: ") + why),
                     qPrintable(fileLine(w)));
            QCOMPARE(entries(lab.path()), QStringList());
            QVERIFY(!QFileInfo::exists(roots.defaultFolder()));
            QCOMPARE(answerer.messages.size(), 1); // once
        }
        {
            TestWindow again;
            again.form.close();
        }
        QVERIFY2(roots.settings().contains("[Quillon]\r\n" + line + "\r\nlab_note=kept\r\n"),
                 roots.settings().constData());
    }

    // Another station keeps the study folder's lock: the row is in its file all the same, and
    // the Data page says that participants.tsv waits for that station's lock, naming the lock
    // file; once the lock is given back the next row brings the table's row and the line says no
    // more of it.
    void lockKeptByAnotherStationIsToldOnTheDataPage() {
#ifndef Q_OS_UNIX
        QSKIP("the other station's process is forked, which this system cannot do");
#else
        QTemporaryDir lab;
        const QString study = lab.filePath(QStringLiteral("study"));
        QVERIFY(QDir().mkpath(study));
        Roots roots("[Quillon]\r\nresults_folder=" + QFile::encodeName(study) + "\r\n");
        const QString lockFile = QDir(study).filePath(datasetLockName());
        Answerer answerer;
        TestWindow w;
        w.buildDataPage();
        LockHeldElsewhere otherStation(lockFile);
        QVERIFY(otherStation.isHeld());

        w.trial(200ms, 100ms);
        const QString waiting =
            QStringLiteral("participants.tsv waits for another station's lock on %1")
                .arg(shown(lockFile));
        QTRY_VERIFY2_WITH_TIMEOUT(fileLine(w).contains(waiting), qPrintable(fileLine(w)), 30000);
        QCOMPARE(seriesFiles(study).values(), QList<QByteArray>{"1,200,100\n"});

        otherStation.release();
        w.trial(210ms, 110ms);
        w.settle();
        QVERIFY2(fileLine(w).startsWith(QStringLiteral("Saving each measurement to ")) &&
                     !fileLine(w).contains(QStringLiteral("participants.tsv")),
                 qPrintable(fileLine(w)));
        QCOMPARE(contents(QDir(study).filePath(QStringLiteral("participants.tsv"))),
                 QByteArray("participant_id\nsub-unassigned\n"));
        QCOMPARE(answerer.messages, QStringList());
#endif
    }

    // A share whose server has stopped answering holds up nothing the user does: the folder the
    // settings name at start, or the one chosen on the Options page, is tried and the labels are
    // checked on the session's threads, and the answers come once the share answers again.
    void stalledShareHoldsUpNoInput_data() {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("stored, tried at start") << false;
        QTest::newRow("chosen on the Options page") << true;
    }
    void stalledShareHoldsUpNoInput() {
        QFETCH(bool, chosen);
        StalledShare share;
        SKIP_UNLESS_SHARED(share);
        QVERIFY(QDir(share.served()).mkpath(QStringLiteral("study/sub-Ann/beh")));
        QFile file(share.served() + QStringLiteral("/file"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0);
        file.close();
        const QString study = share.mounted() + QStringLiteral("/study");
        const QString belowAFile = share.mounted() + QStringLiteral("/file/results");
        Roots roots(chosen
                        ? QByteArray()
                        : "[Quillon]\r\nresults_folder=" + QFile::encodeName(belowAFile) + "\r\n");
        Answerer answerer;
        if (!chosen)
            share.hold();
        TestWindow w;
        // Start-up's own work, the folder's try among it, is done once the menu is made.
        QVERIFY2(QTest::qWaitFor([&] { return w.control(QStringLiteral("MainMenu")); }),
                 "no main menu: start-up did not finish");
        if (chosen) {
            answerer.afterAccept = [&] { share.hold(); };
            chooseFolder(w, answerer, study);
            QVERIFY(answerer.dialogFolders.size() == 1);
            QVERIFY2(w.ui().ResultsFolderNoteLabel->text().startsWith(
                         QStringLiteral("Trying whether this folder can be written")),
                     qPrintable(w.ui().ResultsFolderNoteLabel->text()));
        }
        // Typed labels are taken at once, and checked against the dataset on the share.
        w.open(w.ui().TabItemData);
        QLineEdit *participant = w.form.resultsPanel()->participantField();
        QTest::keyClicks(participant, QStringLiteral("ann"));
        QCOMPARE(participant->text(), QStringLiteral("ann"));
        QVERIFY2(share.isHeld() && !share.releasedByWatchdog(),
                 "the window's thread waited for the share until the watchdog released it");
        QCOMPARE(answerer.messages, QStringList());

        share.release();
        if (chosen) {
            auto *mark =
                participant->findChild<QAction *>(QStringLiteral("ParticipantFieldCaseClashMark"));
            QVERIFY(mark);
            QVERIFY2(QTest::qWaitFor([&] { return mark->isVisible(); }, 30000),
                     "the label check did not answer once the share did");
            QVERIFY2(mark->toolTip().contains(QStringLiteral("\"Ann\"")),
                     qPrintable(mark->toolTip()));
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return !w.ui().ResultsFolderNoteLabel->text().startsWith(
                                 QStringLiteral("Trying"));
                         },
                         30000),
                     "the folder's try did not answer once the share did");
            QVERIFY2(w.ui().ResultsFolderNoteLabel->text().startsWith(
                         QStringLiteral("Each series is saved")),
                     qPrintable(w.ui().ResultsFolderNoteLabel->text()));
            QCOMPARE(answerer.messages, QStringList());
        } else {
            QVERIFY2(QTest::qWaitFor([&] { return !answerer.messages.isEmpty(); }, 30000),
                     "the folder's try did not answer once the share did");
            QCOMPARE(answerer.messages.size(), 1);
            QVERIFY2(answerer.messages.first().contains(shown(belowAFile)) &&
                         answerer.messages.first().contains(QStringLiteral("is not a folder")),
                     qPrintable(answerer.messages.first()));
        }
    }

    // The answer that the folder cannot be written comes when the share answers, which may be in
    // the middle of a series: its message then waits until the Experiment page is left, rather
    // than come up under the subject's next press.
    void folderMessageWaitsUntilTheExperimentPageIsLeft() {
        StalledShare share;
        SKIP_UNLESS_SHARED(share);
        QFile file(share.served() + QStringLiteral("/file"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0);
        file.close();
        const QString belowAFile = share.mounted() + QStringLiteral("/file/results");
        Roots roots("[Quillon]\r\nresults_folder=" + QFile::encodeName(belowAFile) + "\r\n");
        Answerer answerer;
        share.hold();
        TestWindow w;
        QVERIFY2(QTest::qWaitFor([&] { return w.control(QStringLiteral("MainMenu")); }),
                 "no main menu: start-up did not finish");
        // A trial while the share is held: its row waits for the share on the writer's thread.
        QWidget *panel = w.ui().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        w.tickAfter(301ms);
        w.clock.advance(200ms);
        QTest::mouseRelease(panel, Qt::LeftButton);
        w.clock.advance(100ms);
        QTest::mousePress(panel, Qt::RightButton);
        QTest::mouseRelease(panel, Qt::RightButton);
        const SeriesSession &session = w.form.seriesSession();
        QCOMPARE(session.series().measurements().size(), 1);

        share.release();
        QVERIFY2(QTest::qWaitFor([&] { return !session.state().folderOutcome.ok(); }, 30000),
                 "the folder's try did not answer once the share did");
        QCoreApplication::processEvents();
        QCOMPARE(answerer.messages, QStringList());
        w.open(w.ui().TabItemData);
        QVERIFY2(QTest::qWaitFor([&] { return !answerer.messages.isEmpty(); }),
                 "the message did not come when the Experiment page was left");
        QCOMPARE(answerer.messages.size(), 1);
        QVERIFY2(answerer.messages.first().contains(shown(belowAFile)),
                 qPrintable(answerer.messages.first()));
        w.settle();
    }
};

QTEST_MAIN(TestResultsFolderOption)
#include "test_results_folder_option.moc"
