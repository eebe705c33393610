#include "platform/ui/qt_file_chooser.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/ui/cp1252.h"

namespace qm::ui {

QString qtFileFilter(const std::string& filter) {
    const QStringList parts = fromCp1252(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
        QString description = parts[i];
        // The pattern shown in the description is Qt's own.
        const int open = description.lastIndexOf(QLatin1Char('('));
        if (open > 0) description = description.left(open).trimmed();
        filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

namespace {

std::optional<std::string> run(QWidget* parent, const dlg::FileDialogRequest& request, bool save) {
    QFileDialog dialog(parent, fromCp1252(request.title), QString(), qtFileFilter(request.filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.defaultExtension.empty()) {
        std::string extension = request.defaultExtension;
        if (extension.front() == '.') extension.erase(0, 1);
        dialog.setDefaultSuffix(fromCp1252(extension));
    }
    if (!request.fileName.empty()) dialog.selectFile(fromCp1252(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return toCp1252(dialog.selectedFiles().front());
}

}  // namespace

std::optional<std::string> QtFileChooser::openFile(const dlg::FileDialogRequest& request) {
    return run(parent_, request, false);
}

std::optional<std::string> QtFileChooser::saveFile(const dlg::FileDialogRequest& request) {
    return run(parent_, request, true);
}

}  // namespace qm::ui
