// frmCheckingProgress: the progress window of a batch run, a child window of
// the main window's MDI area. Loading it places it at the bottom-left of the
// area and starts its timer tmrGo; the first tick (100 ms later) switches
// the timer off and runs the batch, which writes the window's caption, labels
// and progress bar through ProgressPort and finally unloads it.
//
// Entry points for the rest of the program:
//   frmCheckingProgress::load(area, shared, run)  - start a run (ClaimFileQueue
//       filled first); while a progress window is loaded it is returned as it
//       is and no second run starts
//   frmCheckingProgress::loaded(area)             - the loaded window, or null
//   frmCheckingProgress::runGoing(area)           - a run waits for its first
//       tick or is going on (a window left loaded by an aborted run is not)
// `run` is called once, from the first tick, with the window as the
// progress port; it builds the run's ports and calls BatchDriver::tmrGo_Timer.
//
// The Stop button cmdStop is created hidden (nothing shows it); its click
// sets CurrentClaimFile "{STOP}" and ErrorDecision "{Stop}". While the run
// goes on the window refuses to close; after a run that ended through Abort
// in the error box it stays loaded with its timer off, and the user may
// close it; loading it again then starts the new run in it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "batch/progress_port.h"
#include "common/shared_values.h"

class QCloseEvent;
class QLabel;
class QMdiArea;
class QProgressBar;
class QTimer;
class QToolButton;

namespace qm::batch {

class frmCheckingProgress : public QWidget, public ProgressPort {
    Q_OBJECT
public:
    using Run = std::function<void(ProgressPort& progress)>;

    // Client area and timer interval.
    static constexpr int kWidthTwips = 4725;
    static constexpr int kHeightTwips = 1785;
    static constexpr int kTimerInterval = 100;  // ms
    static constexpr int kMarginTwips = 100;    // from the area's left and bottom edges

    // Loads the window in `area` (a top-level window when `area` is null) and
    // starts tmrGo; when a progress window with a run going is loaded in the
    // area already, returns it and does nothing more. A window whose run
    // ended without unloading it (Abort) takes the new run.
    static frmCheckingProgress* load(QMdiArea* area, common::SharedValues& shared, Run run);
    // The progress window loaded in `area`; nullptr when there is none.
    static frmCheckingProgress* loaded(QMdiArea* area);
    // True while a run loaded in `area` waits for its first tick or goes on.
    static bool runGoing(QMdiArea* area);

    bool running() const { return running_; }
    // The run waits for its first tick or is going on.
    bool busy() const;
    // The window as it stands in the area: its MDI sub-window, or itself.
    QWidget* frame();

    // ProgressPort
    void setCurrentAction(std::string_view text) override;
    void setCheckingXofY(std::string_view text) override;
    void setBarMax(std::int64_t max) override;
    void setBarValue(std::int64_t value) override;
    void setCaption(std::string_view text) override;
    void setProcessing(std::string_view text) override;
    void hideWindow() override;
    void unloadWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void tmrGo_Timer();
    void cmdStop_Click();

private:
    frmCheckingProgress(common::SharedValues& shared, Run run, QWidget* parent = nullptr);
    void Form_Load(QMdiArea* area);

    common::SharedValues& shared_;
    Run run_;
    bool running_ = false;
    bool unloading_ = false;

    QLabel* lblProcessing_ = nullptr;
    QLabel* lblCheckingXofY_ = nullptr;
    QLabel* lblCurrentAction_ = nullptr;
    QProgressBar* ProgBarCurrentAction_ = nullptr;
    QToolButton* cmdStop_ = nullptr;
    QTimer* tmrGo_ = nullptr;
};

}  // namespace qm::batch
