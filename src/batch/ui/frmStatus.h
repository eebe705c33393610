// frmStatus, the out-box: the list lsvReadyFiles of the files waiting to be
// sent, kept in STATUS, and the buttons that transmit or discard them. A
// child window of the main window's MDI area, modeless; it loads in the
// bottom-right corner showing only its list, and slides to the middle of the
// area (tmrMoveToCtr) when another part wants the user's attention, where it
// widens to show its buttons and, with AutoXmit 1, counts down 15 seconds to
// Transmit All (tmrCountdown).
//
// The rest of the program reaches it through frmStatusHost, which loads the
// window on first use (as every writer of the list expects) and forgets it
// when it closes:
//   - the run's writers (split, validation, finishing): intake::OutboxView;
//   - the run: OutboxHandOver (row count, slide, unload, a row dropped);
//   - the main window's Pending Claims menu and start-up prompt: show() then
//     slideIntoView(); a reminder naming the out-box: show().
#pragma once

#include "batch/outbox_controller.h"
#include "batch/ports.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QMdiArea;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace qm::batch {

class frmStatus : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesignClientWidthTwips = 5790;
    static constexpr int kLoadedHeightTwips = 2370;
    static constexpr int kSettledWidthTwips = 7870;
    static constexpr int kSettledHeightTwips = 2985;
    static constexpr int kCountdownHeightTwips = 3855;
    static constexpr int kCornerMarginTwips = 100;

    // Loads the window in `area` (Form_Load): placed in the bottom-right
    // corner, pending STATUS rows listed.
    frmStatus(QMdiArea* area, common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
              OutBoxPort& port);

    // The state kept from one opening to the next (PrevSortKey, AltKeyDown).
    static OutBoxMemory& memory();

    OutBoxController& controller() { return controller_; }
    QTreeWidget* list() const { return lsvReadyFiles_; }

    // Repaints the list from the controller (after a writer changed it).
    void refresh();
    // Enables tmrMoveToCtr: the slide starts from where the window stands.
    void enableMoveToCtr();

    // The outer place of the window in twips of the area.
    QRect placeTwips() const;

    // Closes the window (Form_Unload: timers off, list stored).
    void unloadWindow();
    bool unloaded() const { return unloaded_; }

public slots:
    void cmdNext_Click();
    void cmdXmitAll_Click();
    void cmdDiscard_Click();
    void cmdCancel_Click();
    void tmrMoveToCtr_Timer();
    void tmrCountdown_Timer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void lsvReadyFiles_Click();
    void lsvReadyFiles_ColumnClick(int section);

private:
    void render();
    void syncCountdown();
    void placeSeconds();
    void setOuterTwips(int width, int height);

    QMdiArea* area_;
    OutBoxController controller_;
    QTreeWidget* lsvReadyFiles_ = nullptr;
    QLabel* lblReady_ = nullptr;
    QLabel* lblAutoXmit_ = nullptr;
    QLabel* lblSeconds_ = nullptr;
    QLabel* lblStopAutoTransmit_ = nullptr;
    QTimer* tmrCountdown_ = nullptr;
    QTimer* tmrMoveToCtr_ = nullptr;
    QPoint slideAt_;  // twips, while sliding
    bool unloaded_ = false;
};

class frmStatusHost : public intake::OutboxView, public OutboxHandOver {
public:
    // Makes a loaded window (new frmStatus(area, ...)).
    using Loader = std::function<frmStatus*()>;
    explicit frmStatusHost(Loader loader) : loader_(std::move(loader)) {}

    // The window, loaded first when it is not.
    frmStatus& window();
    bool loaded() const { return !window_.isNull(); }
    // Shows the window (loading it first when needed).
    void show();

    // intake::OutboxView
    void showIfHidden() override;
    intake::OutboxList& list() override;
    void refresh() override;

    // OutboxHandOver
    int rowCount() override;
    void slideIntoView() override;
    void unload() override;
    void dropRow(const std::string& key) override;

private:
    Loader loader_;
    QPointer<frmStatus> window_;
};

}  // namespace qm::batch
