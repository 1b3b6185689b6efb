// Entry of the desktop program.
#include "app/EngineLoader.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    const QString dataFolder = QDir(QCoreApplication::applicationDirPath()).filePath("Data");
    qv::IEngine* engine = qv::loadEngineModule(dataFolder);
    if (!engine) {
        QMessageBox::information(nullptr, QStringLiteral("Tips"),
                                 QStringLiteral("Can not find required files, please reinstall!"));
        return 1;
    }
    QLabel window(QString::fromStdString(engine->LibraryVersions()));
    window.setWindowTitle(QStringLiteral("Quorvel"));
    window.show();
    return app.exec();
}
