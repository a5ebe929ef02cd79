// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "tests/support/ConfigRoot.h"
#include "tests/support/FailingSync.h"
#include "tests/support/FileSystemFaults.h"
#include "tests/support/TestWindow.h"
#include "tests/support/UserFolders.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QStringList aboutPage(TestWindow &w) {
    w.open(w.ui().TabItemAbout);
    return w.ui().AboutMemo->toPlainText().split(QLatin1Char('\n'));
}

QString lastAboutLine(TestWindow &w) {
    return aboutPage(w).last();
}

// Every entry of the folder, hidden ones (a temporary file left behind) included.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Notes the text of every modal window that opens while it lives and closes it at once, so a
// message at close cannot block the test.
class MessageCloser : public QObject {
public:
    MessageCloser() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            const auto *box = qobject_cast<QMessageBox *>(modal);
            texts << (box ? box->text() : QStringLiteral("[a modal window that is no message]"));
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->hide();
        });
        m_timer.start(10);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// The odd things a settings file can turn out to be.
enum class Odd { Fifo, LinkToZero, Huge };
constexpr qint64 hugeSize = 200 << 20;

#ifdef Q_OS_UNIX

bool makeOdd(Odd odd, const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    switch (odd) {
    case Odd::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Odd::LinkToZero:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Odd::Huge: {
        // Sparse: it takes no disk, but reading it would take 200 MB and more.
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(hugeSize);
    }
    }
    return false;
}

bool isStillOdd(Odd odd, const QString &path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    switch (odd) {
    case Odd::Fifo:
        return S_ISFIFO(status.st_mode);
    case Odd::LinkToZero:
        return S_ISLNK(status.st_mode) &&
               QFileInfo(path).symLinkTarget() == QStringLiteral("/dev/zero");
    case Odd::Huge:
        return S_ISREG(status.st_mode) && status.st_size == hugeSize;
    }
    return false;
}

// A risky part runs in a child process: a settings file that blocks the program or reads without
// end then fails its row instead of hanging the run or taking the machine's memory.
const char childVariable[] = "QUILLON_TEST_SETTINGS_CHILD";

bool isChild() {
    return qEnvironmentVariableIsSet(childVariable);
}

// In the child: more memory than the window ever needs, far less than an endless read takes.
// AddressSanitizer reserves terabytes of address space, so there runInChild's option does it.
void limitChildMemory() {
#if defined(Q_OS_UNIX) && !defined(__SANITIZE_ADDRESS__)
    const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
    setrlimit(RLIMIT_DATA, &limit);
#endif
}

// Runs the current row of the current test function again in a child process whose
// configuration root is configRoot, and fails with the child's output when it fails.
void runInChild(const QString &configRoot) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(configRootVariable), configRoot);
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":hard_rss_limit_mb=2048"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':') +
                 QString::fromLatin1(QTest::currentDataTag())});
    // A bound on a hang, not an expected time: the window opens and closes within a second or two.
    const bool ended = child.waitForFinished(120'000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    QVERIFY2(ended, "the window did not open and close within two minutes:\n" + output);
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             "the child failed:\n" + output);
}

#endif

} // namespace

Q_DECLARE_METATYPE(Odd)

class TestSettingsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadedSettingsReachTheControls() {
        ConfigRoot root("[Quillon]\r\nnumber_of_measurements=3\r\nshow_instructions=0\r\n"
                        "show_virtual_mouse_buttons=1\r\nauto_view_data_table=0\r\n"
                        "stimulus_color=255\r\n");
        TestWindow w;
        QCOMPARE(w.form.settings().numberOfMeasurements(), 3);
        QVERIFY(w.ui().InstructionsLabel->isHidden());
        QVERIFY(w.form.settings().values().show_virtual_mouse_buttons);
        QVERIFY(w.ui().LeftButtonRoundImage->isVisible());
        QVERIFY(w.ui().RightButtonRoundImage->isVisible());
        QCOMPARE(w.ui().CircleImage->pixmap().toImage().pixelColor(100, 100), QColor(255, 0, 0));
        QCOMPARE(w.table().rowCount(), 4);
        w.openOptions();
        QVERIFY(!w.ui().ShowInstructionsCheckBox->isChecked());
        QVERIFY(w.ui().ShowVirtualMouseButtonsCheckBox->isChecked());
        QVERIFY(!w.ui().AutoViewDataTableCheckBox->isChecked());
        QCOMPARE(w.ui().StimulurSLHColorPicker->selectedColor(), QColor(255, 0, 0));
        QCOMPARE(lastAboutLine(w), QDir::toNativeSeparators(root.path()));
    }

    void closingSavesAndTheNextStartRestores() {
        ConfigRoot root;
        {
            TMainForm form;
            form.show();
            form.controls().PageControl1->setCurrentWidget(form.controls().TabItemOptions);
            form.controls().ShowInstructionsCheckBox->setChecked(false);
            form.controls().StimulurSLHColorPicker->setSelectedColor(QColor(0, 128, 255));
            form.close();
        }
        QCOMPARE(root.bytes(),
                 QByteArray("[Quillon]\r\nshow_instructions=0\r\nstimulus_color=16744448\r\n"));
        // What the program created is the user's alone. On Windows it takes its folder's access
        // list (SafeFileWindows.cpp), which QFileInfo does not read.
#ifdef Q_OS_UNIX
        QCOMPARE(QFileInfo(root.path()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser);
        for (const QString &folder : {root.folder(), root.dir.filePath(QStringLiteral("Tarnwell"))})
            QCOMPARE(QFileInfo(folder).permissions() &
                         (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther),
                     QFileDevice::Permissions());
#endif
        TestWindow again;
        QVERIFY(again.ui().InstructionsLabel->isHidden());
        again.openOptions();
        QVERIFY(!again.ui().ShowInstructionsCheckBox->isChecked());
        QCOMPARE(again.ui().StimulurSLHColorPicker->selectedColor(), QColor(0, 128, 255));
    }

    // The folder cannot be made: the About page says why, the defaults are used, and the close
    // does not try again nor ask anything.
    void unwritableSettingsFolder() {
        QTemporaryDir dir;
        const QString blocker = regularFileIn(dir);
        qputenv(configRootVariable, QFile::encodeName(blocker));
        MessageCloser messages;
        TestWindow w;
        QCOMPARE(w.form.settingsFile(), QString());
        const QStringList about = aboutPage(w);
        QCOMPARE(about.size(), 19);
        QCOMPARE(about[17], QString());
        QVERIFY2(about[18].startsWith(QStringLiteral("The settings could not be read")) &&
                     about[18].contains(QDir::toNativeSeparators(blocker)),
                 qPrintable(about[18]));
        QCOMPARE(w.form.settings().numberOfMeasurements(), 30);
        w.form.close();
        QCOMPARE(messages.texts, QStringList());
        QVERIFY(QFileInfo(blocker).isFile());
    }

    // A settings file that is a FIFO, a link to an endless device or hundreds of megabytes, found
    // at start or put in place while the program runs. At start: the window opens on the defaults
    // at once, the About page says why, and the close leaves the file alone without a word. Put in
    // place later: the close says once that the settings could not be saved, and why. Either way
    // the file stays as it is.
    void oddSettingsFile_data() {
        QTest::addColumn<Odd>("odd");
        QTest::addColumn<bool>("whileRunning");
        QTest::addColumn<QString>("reason");
        const QString notRegular = QStringLiteral("not a regular file");
        const QString tooLarge = QStringLiteral("larger than 1048576 bytes");
        QTest::newRow("FIFO") << Odd::Fifo << false << notRegular;
        QTest::newRow("link to /dev/zero") << Odd::LinkToZero << false << notRegular;
        QTest::newRow("200 MB file") << Odd::Huge << false << tooLarge;
        QTest::newRow("FIFO put in place while running") << Odd::Fifo << true << notRegular;
        QTest::newRow("200 MB file put in place while running") << Odd::Huge << true << tooLarge;
    }
    void oddSettingsFile() {
#ifdef Q_OS_UNIX
        QFETCH(Odd, odd);
        QFETCH(bool, whileRunning);
        QFETCH(QString, reason);
        const QByteArray handWritten = "; by hand\r\n[Quillon]\r\nnumber_of_measurements=7\r\n";
        if (isChild()) {
            limitChildMemory();
            const QString path = qEnvironmentVariable(configRootVariable) +
                                 QStringLiteral("/Tarnwell/Quillon/Quillon.ini");
            const QString shown = QDir::toNativeSeparators(path);
            MessageCloser messages;
            TestWindow w;
            const QStringList about = aboutPage(w);
            if (whileRunning) {
                QCOMPARE(w.form.settings().numberOfMeasurements(), 7);
                QCOMPARE(about.size(), 18);
                QVERIFY(QFile::remove(path) && makeOdd(odd, path));
            } else {
                QCOMPARE(w.form.settings().numberOfMeasurements(), 30);
                QCOMPARE(about.size(), 19);
                QCOMPARE(about[17], shown);
                QCOMPARE(about[18],
                         QStringLiteral("The settings could not be read, so the defaults are used "
                                        "and nothing is saved: cannot read %1: %2.")
                             .arg(shown, reason));
            }
            // A change the close would save.
            w.openOptions();
            w.ui().ShowInstructionsCheckBox->setChecked(false);
            w.form.close();
            const QStringList expected =
                whileRunning
                    ? QStringList{QStringLiteral(
                                      "The settings could not be saved: cannot read %1: %2.")
                                      .arg(shown, reason)}
                    : QStringList();
            QCOMPARE(messages.texts, expected);
            return;
        }
        ConfigRoot root(whileRunning ? handWritten : QByteArray());
        if (!whileRunning)
            QVERIFY(QDir().mkpath(root.folder()) && makeOdd(odd, root.path()));
        runInChild(root.dir.path());
        if (QTest::currentTestFailed())
            return;
        QVERIFY(isStillOdd(odd, root.path()));
        QCOMPARE(entries(root.folder()), QStringList{QStringLiteral("Quillon.ini")});
#else
        QSKIP("FIFOs and sparse files are made the POSIX way here");
#endif
    }

    // Every sync fails at close: one message says where and why, however many keys changed, and
    // the file is as it was.
    void failedSaveAtCloseIsToldOnce() {
        const QByteArray handWritten = "; by hand\r\n[Quillon]\r\nnumber_of_measurements=7\r\n";
        ConfigRoot root(handWritten);
        MessageCloser messages;
        {
            TestWindow w;
            w.openOptions();
            w.ui().ShowInstructionsCheckBox->setChecked(false);
            w.ui().ShowFixationPointCheckBox->setChecked(false);
            w.ui().StimulurSLHColorPicker->setSelectedColor(QColor(0, 128, 255));
            w.form.settings().setNumberOfMeasurements(12);
            failNextSyncs(1000);
            w.form.close();
            failNextSyncs(0);
        }
        QCOMPARE(messages.texts,
                 QStringList{QStringLiteral("The settings could not be saved: cannot write %1: "
                                            "Input/output error.")
                                 .arg(QDir::toNativeSeparators(root.path()))});
        QCOMPARE(root.bytes(), handWritten);
        QCOMPARE(entries(root.folder()), QStringList{QStringLiteral("Quillon.ini")});
    }

    // The settings folder removed while the program runs is made again at close: the settings
    // are saved, and nothing is said.
    void settingsFolderRemovedWhileRunningIsMadeAgain() {
        ConfigRoot root;
        MessageCloser messages;
        {
            TestWindow w;
            w.form.settings().setNumberOfMeasurements(12);
            QVERIFY(QDir(root.folder()).removeRecursively());
            w.form.close();
        }
        QCOMPARE(messages.texts, QStringList());
        QVERIFY2(root.bytes().contains("number_of_measurements=12"), root.bytes().constData());
    }

    void aboutPageIsReadOnlyAndWraps() {
        ConfigRoot root;
        TestWindow w;
        w.open(w.ui().TabItemAbout);
        QVERIFY(w.ui().AboutMemo->isReadOnly());
        QCOMPARE(w.ui().AboutMemo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(w.ui().AboutMemo->toPlainText().startsWith(QStringLiteral("Quillon v. 2.0\n")));
        QCOMPARE(aboutPage(w).size(), 18);
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
