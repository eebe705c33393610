/*
 * Hands each look-up to LookUpCode with the kept settings, prompter and parent window, which is
 * null once destroyed.
 */
#include "eligibility/ui/code_lookup_window.h"

#include "altapoint/ui/frmAPLookup1.h"

namespace qm::eligibility {

std::string CodeLookupWindow::choose(std::string_view kind, const std::string& listQuery,
                                     apdb::Connection& connection) {
    return altapoint::LookUpCode(std::string(kind), listQuery, connection, settings_, prompter_, parent_.data());
}

}  // namespace qm::eligibility
