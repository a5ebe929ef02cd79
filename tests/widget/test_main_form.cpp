#include <QTest>
class TestMainForm : public QObject { Q_OBJECT };
QTEST_MAIN(TestMainForm)
#include "test_main_form.moc"
