#include "tests/support/FileSystemFaults.h"
#include "tests/support/TestWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A configuration root of the test's own, optionally with a settings file in it.
struct ConfigRoot {
    explicit ConfigRoot(const QByteArray &settings = {}) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        if (!settings.isEmpty()) {
            QDir().mkpath(folder());
            QFile file(path());
            if (file.open(QIODevice::WriteOnly))
                file.write(settings);
        }
    }
    QString folder() const { return dir.filePath(QStringLiteral("Tarnwell/Quillon")); }
    QString path() const { return folder() + QStringLiteral("/Quillon.ini"); }
    QByteArray bytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

QString lastAboutLine(const TestWindow &w) {
    return w.ui().AboutMemo->toPlainText().split(QLatin1Char('\n')).last();
}

} // namespace

class TestSettingsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadedSettingsReachTheControls() {
        ConfigRoot root("[Quillon]\r\nnumber_of_measurements=3\r\nshow_instructions=0\r\n"
                        "show_virtual_mouse_buttons=1\r\nauto_view_data_table=0\r\n"
                        "stimulus_color=255\r\n");
        TestWindow w;
        QCOMPARE(w.form.state().number_of_measurements, 3);
        QCOMPARE(w.form.resultsTable().rowCount(), 4);
        QVERIFY(!w.ui().ShowInstructionsCheckBox->isChecked());
        QVERIFY(w.ui().InstructionsLabel->isHidden());
        QVERIFY(w.ui().ShowVirtualMouseButtonsCheckBox->isChecked());
        QVERIFY(w.form.state().show_virtual_mouse_buttons);
        QVERIFY(w.ui().LeftButtonRoundImage->isVisible());
        QVERIFY(w.ui().RightButtonRoundImage->isVisible());
        QVERIFY(!w.ui().AutoViewDataTableCheckBox->isChecked());
        QCOMPARE(w.ui().StimulurSLHColorPicker->selectedColor(), QColor(255, 0, 0));
        QCOMPARE(w.ui().CircleImage->pixmap().toImage().pixelColor(100, 100), QColor(255, 0, 0));
        QCOMPARE(lastAboutLine(w), QDir::toNativeSeparators(root.path()));
    }

    void closingSavesAndTheNextStartRestores() {
        ConfigRoot root;
        {
            TMainForm form;
            form.show();
            form.controls().ShowInstructionsCheckBox->setChecked(false);
            form.controls().StimulurSLHColorPicker->setSelectedColor(QColor(0, 128, 255));
            form.close();
        }
        QCOMPARE(root.bytes(), QByteArray("[Quillon]\r\nshow_instructions=0\r\nstimulus_color=16744448\r\n"));
        TestWindow again;
        QVERIFY(!again.ui().ShowInstructionsCheckBox->isChecked());
        QVERIFY(again.ui().InstructionsLabel->isHidden());
        QCOMPARE(again.ui().StimulurSLHColorPicker->selectedColor(), QColor(0, 128, 255));
    }

    void unwritableSettingsFolder() {
        QTemporaryDir dir;
        const QString blocker = regularFileIn(dir);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
        TestWindow w;
        QCOMPARE(w.form.state().ini_filename, QString());
        QCOMPARE(lastAboutLine(w), QString());
        QCOMPARE(w.form.state().number_of_measurements, 30);
        w.form.close(); // nothing to write to, and no harm done
        QVERIFY(QFileInfo(blocker).isFile());
    }

    void aboutPageIsReadOnlyAndWraps() {
        ConfigRoot root;
        TestWindow w;
        QVERIFY(w.ui().AboutMemo->isReadOnly());
        QCOMPARE(w.ui().AboutMemo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(w.ui().AboutMemo->toPlainText().startsWith(QStringLiteral("Quillon v. 2.0\n")));
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
