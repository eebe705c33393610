// Feeds bytes to what the setup and migration wizards read from outside: an
// earlier installation's carrier table (copied in as TEMPCAR.dbf and turned
// into chosen rows, then the available list), the first line of the practice
// system's last-path file, the migration date box and a picked AltaPoint
// data file name. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "common/routines.h"
#include "setup/earlier_carriers.h"
#include "setup/install_run.h"
#include "setup/migration.h"
#include "setup/wizard_carrier_row.h"
#include "setup/wizard_flow.h"
#include "tests/support/fixture_tables.h"
#include "fuzz_scratch.h"

namespace {

// The scratch data folder with the setup fixtures' master carrier list.
struct ScratchFolder : qm::fuzzing::ScratchFolder {
    ScratchFolder() : qm::fuzzing::ScratchFolder("setup") {
        qm::testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "setup" / "data", path);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: {
            static ScratchFolder folder;
            if (!qm::fs::writeFile(folder.path / "TEMPCAR.dbf", text)) std::abort();
            try {
                qm::db::Database dataDb(folder.path);
                std::vector<qm::setup::WizardCarrierRow> chosen =
                    qm::setup::FillCarriersList(dataDb, folder.path.string());
                for (const auto& row : chosen)
                    if (row.abbr() == "ZZ" || row.abbr() == "TM" || row.abbr() == "TH") std::abort();
                // Names from the table fit CARRIER, and no shortened one repeats another.
                const std::vector<std::string> names = qm::setup::fittedCarrierNames(chosen);
                if (names.size() != chosen.size()) std::abort();
                for (std::size_t i = 0; i < names.size(); ++i) {
                    if (names[i].size() > 14) std::abort();
                    if (names[i] == chosen[i].text) continue;
                    for (std::size_t j = 0; j < names.size(); ++j)
                        if (j != i && qm::common::UCase(names[j]) == qm::common::UCase(names[i])) std::abort();
                }
                const auto available = qm::setup::FillMCarrierListbox(dataDb, true, chosen);
                for (const auto& a : available)
                    for (const auto& c : chosen)
                        if (!a.abbr().empty() && a.abbr() == c.abbr()) std::abort();  // the lists stay disjoint
            } catch (const std::exception&) {
                // a damaged or foreign table is refused with an error
            }
            break;
        }
        case 1: {
            const std::string folder = qm::setup::formFolderFromLastPath(text);
            if (folder.size() > text.size()) std::abort();
            break;
        }
        case 2: {
            const auto date = qm::setup::claimDateOf(text);
            if (date && text.size() != 8) std::abort();
            break;
        }
        case 3: {
            const auto pick = qm::setup::pickAltaPointDataFile(text);
            if (pick.tableType != "ADS_ADT" && pick.tableType != "ADS_CDX") std::abort();
            break;
        }
    }
    return 0;
}
