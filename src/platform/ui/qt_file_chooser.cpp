/*
 * Asks for files and folders through Qt's ready-made dialogs. Opening and saving share run(),
 * which builds the start path and translates the filter; choosing a folder needs neither. Titles
 * are Windows-1252 bytes, while paths and filters go in and out as UTF-8.
 */
#include "platform/ui/qt_file_chooser.h"

#include "platform/ui/cp1252.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace qm::ui {

// "All Files (*.*)|*.*|Text (*.txt)|*.txt" -> "All Files (*)" ";;" "Text (*.txt)".
QString qtFileFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // Parts are taken in pairs of description and pattern; a last part without a partner is
    // dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace("*.*", "*");
        // Qt separates patterns by spaces: "*.txt;*.csv" becomes "*.txt *.csv".
        pattern.replace(';', ' ');
        QString description = parts[i];
        int paren = description.indexOf('(');
        // The pattern is added again below, so "Text (*.txt)" is cut to "Text" first. A
        // description that begins with the parenthesis is kept whole.
        if (paren > 0) description = description.left(paren).trimmed();
        out << description + " (" + pattern + ")";
    }
    return out.join(";;");
}

namespace {

std::optional<std::string> run(QWidget* parent, const dlg::FileRequest& request, bool save) {
    QString start = QString::fromStdString(request.startFolder);
    // A file name that is already an absolute path wins over the start folder.
    if (!request.fileName.empty()) start = start.isEmpty() ? QString::fromStdString(request.fileName)
                                                           : QDir(start).filePath(QString::fromStdString(request.fileName));
    QString title = fromCp1252(request.title);
    // Saving returns the path of an existing file without a question, so asking about overwriting
    // falls to the caller.
    QString path = save ? QFileDialog::getSaveFileName(parent, title, start, qtFileFilter(request.filter), nullptr,
                                                       QFileDialog::DontConfirmOverwrite)
                        : QFileDialog::getOpenFileName(parent, title, start, qtFileFilter(request.filter));
    // Qt reports a cancelled dialog as an empty path.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

std::optional<std::string> QtFileChooser::openFile(const dlg::FileRequest& request) { return run(parent_, request, false); }
std::optional<std::string> QtFileChooser::saveFile(const dlg::FileRequest& request) { return run(parent_, request, true); }

std::optional<std::string> QtFileChooser::chooseFolder(const dlg::FileRequest& request) {
    const QString folder = QFileDialog::getExistingDirectory(parent_, fromCp1252(request.title),
                                                             QString::fromStdString(request.startFolder));
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

}  // namespace qm::ui
