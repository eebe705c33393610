#include "platform/ui/qt_file_chooser.h"

#include <QDir>
#include <QFileDialog>

#include "platform/ui/cp1252.h"

namespace qm::ui {

QString qtFileFilter(const std::string& filter) {
    const QStringList parts = fromCp1252(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

namespace {

std::optional<std::string> run(QWidget* parent, const dlg::FileRequest& request, bool save) {
    QFileDialog dialog(parent, fromCp1252(request.title));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The caller asks about replacing a file itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.filter.empty()) dialog.setNameFilter(qtFileFilter(request.filter));
    if (!request.folder.empty()) dialog.setDirectory(fromCp1252(request.folder));
    if (!request.fileName.empty()) dialog.selectFile(fromCp1252(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return toCp1252(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

}  // namespace

std::optional<std::string> QtFileChooser::openFile(const dlg::FileRequest& request) {
    return run(parent_, request, false);
}

std::optional<std::string> QtFileChooser::saveFile(const dlg::FileRequest& request) {
    return run(parent_, request, true);
}

}  // namespace qm::ui
