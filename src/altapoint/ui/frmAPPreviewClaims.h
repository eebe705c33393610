// frmAPPreviewClaims: the claims the AltaPoint selection found, one row per
// claim (or per service line with "Show Detail"), with the claims that cannot
// be sent excluded and the user's own exclusions. Next writes the kept claims
// to ECLAIMS, queues the "APDDL" entry and hands over to the generator.
#pragma once

#include "common/shared_values.h"  // before Qt: one of its members is named like a Qt macro

#include <QWidget>
#include <functional>
#include <memory>

#include "altapoint/preview_grid.h"
#include "altapoint/selection_next.h"
#include "platform/apdb/connection.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace qm::altapoint {

class frmAPPreviewClaims : public QWidget {
    Q_OBJECT
public:
    // Runs once ECLAIMS is written and the queue set: the generator and then
    // the batch run.
    using HandOver = std::function<void(std::unique_ptr<apdb::Connection>)>;

    // The statement is the shared APLineSelect + APLineWhere + APOrderBy with
    // APLineParams; the fill starts as soon as the event loop runs. The
    // practice and query are kept as they are now: a later fill reads them,
    // and Next puts them back into the shared values before the hand-over.
    frmAPPreviewClaims(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                       std::unique_ptr<apdb::Connection> connection, HandOver handOver, QWidget* parent = nullptr);

    // The AltaPoint 7 preview: each payer ID's carrier from carrierOf, and
    // Next writes the batch table with writeBatch in place of the AltaPoint
    // 5/6 one. Set before the fill runs.
    struct AltaPoint7 {
        PreviewGrid::CarrierLookup carrierOf;
        std::function<void(const PreviewGrid&)> writeBatch;
    };
    void setAltaPoint7(AltaPoint7 variant);

    const PreviewGrid& grid() const { return grid_; }
    QTableWidget* table() const { return flxGrid_; }
    QLabel* claimCountLabel() const { return lblClaimCount_; }
    QLabel* currentActionLabel() const { return lblCurrentAction_; }
    QCheckBox* showDetailBox() const { return ckShowDetail_; }
    QPushButton* nextButton() const { return cmdNext_; }
    QPushButton* cancelButton() const { return cmdCancel_; }

    // The fill (also run by Show Detail).
    void fill();
    // The exclusion toggle for a data row (0 = first data row).
    void toggleRow(int row);

    // An open claim selection or preview of any AltaPoint version, brought
    // to the front; false when none is open. One pull at a time.
    static bool raiseOpenPull();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void draw();
    void showCount();
    void showDetailClicked();
    void next();
    void cancel();

    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    std::unique_ptr<apdb::Connection> connection_;
    HandOver handOver_;
    PreviewGrid grid_;
    bool detail_ = true;
    AltaPoint7 ap7_;
    PracticeChoice practice_;

    QTableWidget* flxGrid_ = nullptr;
    QLabel* lblClaimCount_ = nullptr;
    QLabel* lblCurrentAction_ = nullptr;
    QProgressBar* progbar_ = nullptr;
    QCheckBox* ckShowDetail_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
};

}  // namespace qm::altapoint
