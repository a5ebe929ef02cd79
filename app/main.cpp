#include "app/TMainForm.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
