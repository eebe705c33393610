#include "platform/ui/qt_file_chooser.h"

#include <QFileDialog>
#include <QStringList>

namespace qm::ui {

QString qtFileFilter(const std::string& classicFilter) {
    const QStringList parts = QString::fromStdString(classicFilter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        if (!caption.contains('(')) caption += " (" + patterns + ")";
        else if (!caption.contains(patterns)) caption = caption.left(caption.indexOf('(')).trimmed() + " (" + patterns + ")";
        filters << caption;
    }
    return filters.join(";;");
}

std::optional<std::string> QtFileChooser::chooseOpenFile(const std::string& filter, const std::string& startFolder,
                                                         const std::string& title) {
    const QString chosen = QFileDialog::getOpenFileName(parent_, QString::fromStdString(title),
                                                        QString::fromStdString(startFolder), qtFileFilter(filter));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

std::optional<std::string> QtFileChooser::chooseSaveFile(const std::string& filter, const std::string& startFolder,
                                                         const std::string& title) {
    const QString chosen =
        QFileDialog::getSaveFileName(parent_, QString::fromStdString(title), QString::fromStdString(startFolder),
                                     qtFileFilter(filter), nullptr, QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

}  // namespace qm::ui
