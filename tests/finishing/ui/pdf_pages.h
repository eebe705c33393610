// The number of pages in a PDF file a test printed to.
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <string>

namespace qm::finishing::testing {

// -1 when the file cannot be read.
inline int pdfPageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString pdf = QString::fromLatin1(file.readAll());
    return static_cast<int>(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

inline int pdfPageCount(const std::string& path) { return pdfPageCount(QString::fromStdString(path)); }

}  // namespace qm::finishing::testing
