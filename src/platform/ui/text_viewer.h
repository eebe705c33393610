// The text-report viewer: a plain-text report shown read-only in Courier New
// 10 (Liberation Mono, or the system's fixed-pitch font, where Courier New is
// missing), with Print and Close. printText prints without showing the window.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

class QPlainTextEdit;
class QPrinter;
class QPushButton;

namespace qm::ui {

class TextViewer : public QDialog {
    Q_OBJECT
public:
    explicit TextViewer(const QString& text, const QString& title = QString(), QWidget* parent = nullptr);

    QString text() const;

    // Courier New 10, or its stand-in.
    static QFont reportFont();

    // Prints the text in the report font inside the printer's margins (half an
    // inch when the printer has none), starting a new page when one is full and
    // wrapping lines wider than the page. Returns the number of pages printed;
    // 0 when the printer could not be opened.
    static int printText(const QString& text, QPrinter& printer);

public slots:
    // Asks for a printer, then prints the text on it.
    void print();

private:
    QPlainTextEdit* txtReport_;
    QPushButton* cmdPrint_;
    QPushButton* cmdClose_;
};

}  // namespace qm::ui
