// Stand-ins for the out-box and the printed-claims question, for tests and
// benchmarks that run claim files through without a screen.
#pragma once

#include <string>

#include "altapoint/generator_run.h"
#include "batch/ports.h"
#include "intake/outbox_row.h"
#include "validation/engine_context.h"

namespace qm::testsupport {

// The out-box as a bare list, as intake, engine and driver reach it.
class ListOutbox : public intake::OutboxView, public validation::OutboxWindowPort, public batch::OutboxHandOver {
public:
    intake::OutboxList& list() override { return rows; }
    void showIfHidden() override {}
    void refresh() override {}
    void hide() override {}
    void unload() override {}
    int rowCount() override { return static_cast<int>(rows.rows().size()); }
    void slideIntoView() override {}
    void dropRow(const std::string& key) override { rows.remove(key); }
    intake::OutboxList rows;
};

// Never marks the claims as printed.
class NoMark : public batch::APMarkQuestion {
public:
    std::string ask() override { return "0"; }
};

// The AltaPoint generator's window, showing nothing.
class NoGeneratorView : public altapoint::GeneratorView {
public:
    void showCarrier(const std::string&) override {}
    void showClaim(const std::string&) override {}
    void setProgressMaximum(std::int64_t) override {}
    void setProgress(std::int64_t) override {}
};

}  // namespace qm::testsupport
