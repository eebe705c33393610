/*
 * Edits the FILE_EXT table as rows of texts and keeps two other places in step with it: the
 * Extensions values in the settings store and the desktop's file types. Loading joins the table's
 * rows with the store, since whether an extension is associated is read from the store and not
 * from the table. Applying goes in numbered guarded steps: remember the old extensions, build the
 * new table in a side folder, rename it into place, then bring store and desktop in line. The old
 * extensions must be read before the rename, because afterwards nothing else tells which rows were
 * dropped. The stored choice for one extension takes a shorter way and changes a single row in
 * place.
 */
#include "options/file_associations.h"

#include <algorithm>
#include <array>

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/tables/create_table.h"
#include "common/tables/layouts.h"
#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "options/options_settings.h"

namespace qm::options {

namespace stdfs = std::filesystem;

namespace {

// List order, not code order: "Ask Me" stands first here but has code 4. The capitals also differ
// from actionText ("Edit The File" against "Edit the File"), which does no harm because actionCode
// looks only at the first letters.
constexpr std::array<std::string_view, 5> kActionItems = {"Ask Me", "Process The File", "Edit The File",
                                                          "Transmit The File", "Do Nothing"};

common::RegistryRoutines extensionsKey(reg::Store& store) {
    common::RegistryRoutines key(store);
    key.setSubKey(kExtensionsKey);
    return key;
}

// The legacy program file in the data folder, which older installations wrote.
std::string legacyProgramPath(const stdfs::path& dataFolder) {
    return common::EndingSlash(dataFolder.string()) + "Quillmark5.exe";
}

// Guards against removing another program's association: the value must equal the current program
// path or the legacy one exactly, letter case included.
bool namesOurProgram(const AssociationPlaces& places, const std::string& value) {
    return value == places.programPath || value == legacyProgramPath(places.dataFolder);
}

}  // namespace

// A new code needs a matching prefix in actionCode, or a loaded row would come back as 4 on the
// next Apply.
std::string actionText(std::int64_t code) {
    switch (code) {
        case 0: return "Do Nothing";
        case 1: return "Process The File";
        case 2: return "Edit the File";
        case 3: return "Transmit the File";
        case 4: return "Ask Me";
        default: return "";
    }
}

std::span<const std::string_view> actionListItems() { return kActionItems; }

// An empty cell falls through to 4, so a row whose ACTION was null loads as "" and is stored as
// "Ask Me" by the next Apply.
int actionCode(std::string_view cell) {
    if (cell.starts_with("Do")) return 0;
    if (cell.starts_with("Pro")) return 1;
    if (cell.starts_with("Edit")) return 2;
    if (cell.starts_with("Tra")) return 3;
    return 4;
}

bool extensionAssociated(const AssociationPlaces& places, std::string_view extension) {
    // An empty name would read the key's own unnamed value, which says nothing about an extension.
    if (extension.empty() || places.store == nullptr) return false;
    try {
        return !extensionsKey(*places.store).getText(extension, "").empty();
    } catch (const std::exception&) {
        return false;  // a value that cannot be read counts as empty
    }
}

std::vector<AssociationRow> loadAssociations(const AssociationPlaces& places) {
    db::Database data(places.dataFolder);
    if (!data.tableExists("FILE_EXT")) return {AssociationRow{}};
    std::vector<AssociationRow> rows;
    // ASSOC is left out on purpose of the query's use: the Associate text comes from the settings
    // store, so it shows the present state even when the table says otherwise.
    db::Rows stored = data.query("SELECT EXT, FILE_DESC, ACTION FROM FILE_EXT");
    while (stored.next()) {
        AssociationRow row;
        row.extension = stored.text(0);
        row.description = stored.text(1);
        row.associate = extensionAssociated(places, row.extension) ? "Yes" : "No";
        row.action = stored.isNull(2) ? "" : actionText(stored.integer(2));
        rows.push_back(std::move(row));
    }
    // An existing but empty table gives the same single blank row as a missing one, so callers get
    // at least one row.
    if (rows.empty()) rows.emplace_back();
    return rows;
}

bool applyAssociations(const AssociationPlaces& places, const std::vector<AssociationRow>& rows,
                       dlg::Prompter& prompter) {
    // All rows are checked before the first write, so a refusal leaves table, store and desktop
    // untouched. The box counts rows from 1, and size() counts bytes, not letters.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].extension.size() > 3) {
            prompter.messageBox("The extension \"" + rows[i].extension + "\" in row " + std::to_string(i + 1) +
                                    " has more than three characters. Please shorten it and apply again.",
                                kOptionsTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            return false;
        }
    }
    common::ErrorGuard guard(prompter, "cmdApply_Click");

    // The extensions of the table as it stands, to undo the associations of
    // rows the grid no longer has.
    std::vector<std::string> before;
    guard.step(5, [&] {
        // Clearing first lets the step run again without listing extensions twice; the later steps
        // likewise begin by resetting what they fill.
        before.clear();
        db::Database data(places.dataFolder);
        if (!data.tableExists("FILE_EXT")) return;
        db::Rows stored = data.query("SELECT EXT FROM FILE_EXT");
        while (stored.next())
            if (!stored.isNull(0)) before.push_back(stored.text(0));
    });
    if (guard.aborted()) return false;

    // The new table is written aside and takes the old one's place when complete.
    const stdfs::path aside = places.dataFolder / "FILE_EXT.new";
    guard.step(10, [&] {
        // Removes what an interrupted Apply may have left, so the table is created in an empty
        // folder.
        stdfs::remove_all(aside);
        stdfs::create_directory(aside);
        common::tables::createTable(aside, common::tables::FILE_EXT());
        db::Database table(aside);
        for (const AssociationRow& row : rows) {
            // Blank rows are stored too. ASSOC becomes 1 only for the exact text "Yes"; "No" and
            // "" both give 0.
            table.exec("INSERT INTO FILE_EXT (EXT, FILE_DESC, ASSOC, ACTION) VALUES (?, ?, ?, ?)",
                       {row.extension, row.description, std::int64_t{row.associate == "Yes" ? 1 : 0},
                        std::int64_t{actionCode(row.action)}});
        }
    });
    guard.step(20, [&] {
        // An existing table is replaced under the path the database reports for it; otherwise the
        // file gets the standard name. The side folder lies inside the data folder, so the rename
        // normally stays on one file system and needs no copying.
        db::Database data(places.dataFolder);
        const stdfs::path target = data.tableExists("FILE_EXT") ? data.tablePath("FILE_EXT")
                                                                 : places.dataFolder / "FILE_EXT.dbf";
        stdfs::rename(aside / "FILE_EXT.dbf", target);
    });
    // Runs before the abort test so that an aborted Apply also clears its side folder. The
    // error_code form keeps a failed clean-up from throwing.
    std::error_code ignored;
    stdfs::remove_all(aside, ignored);
    if (guard.aborted()) return false;

    std::string desktopFaults;
    std::string keptDefaults;
    guard.step(30, [&] {
        desktopFaults.clear();
        keptDefaults.clear();
        const auto key = extensionsKey(*places.store);
        if (!key.KeyExists()) key.CreateKey();
        // Takes back both halves of an association. A desktop failure is only collected, so the
        // remaining extensions are still handled.
        const auto undo = [&](const std::string& extension) {
            std::string error;
            key.DeleteValue(extension);
            if (places.desktop && !places.desktop->dissociate(extension, &error))
                desktopFaults += extension + ": " + error + "\r\n";
        };
        // Filled for "Yes" rows even when another program owns the value, and used by the last
        // loop. That search compares exactly, so it counts on associatedExtensions() giving upper
        // case too.
        std::vector<std::string> wanted;  // the extensions associated with us, upper case
        for (const AssociationRow& row : rows) {
            if (row.extension.empty()) continue;  // an empty name would be the key's own value
            std::string error;
            const std::string value = key.getText(row.extension, "");
            if (row.associate == "Yes") {
                // A value already naming some program is kept. The desktop is then touched only if
                // the value was empty or ours, so another program's association stays whole.
                if (value.empty()) key.SetRegistryValue(row.extension, places.programPath, reg::ValueType::String);
                wanted.push_back(common::UCase(row.extension));
                if (!places.desktop || !(value.empty() || namesOurProgram(places, value))) continue;
                if (const std::string other = places.desktop->otherTypeFor(row.extension); !other.empty()) {
                    // Files of the extension keep the desktop's type: a type
                    // of ours would change nothing.
                    keptDefaults += "." + row.extension + " (" + other + ")\r\n";
                    // Drops an entry of ours from an earlier Apply, now that the desktop's own
                    // type is the one that counts.
                    if (!places.desktop->dissociate(row.extension, &error))
                        desktopFaults += row.extension + ": " + error + "\r\n";
                } else if (!places.desktop->associate(row.extension, &error)) {
                    desktopFaults += row.extension + ": " + error + "\r\n";
                }
            } else if (!value.empty() && namesOurProgram(places, value)) {
                undo(row.extension);
            }
        }
        // Rows the grid no longer has lose their association with us.
        const auto listed = [&](const std::string& extension) {
            for (const AssociationRow& row : rows)
                if (common::UCase(row.extension) == common::UCase(extension)) return true;
            return false;
        };
        // Catches deleted and renamed rows. The comparison ignores letter case, so changing "txt"
        // to "TXT" is not taken for a removal.
        for (const std::string& extension : before) {
            if (extension.empty() || listed(extension)) continue;
            const std::string value = key.getText(extension, "");
            if (!value.empty() && namesOurProgram(places, value)) undo(extension);
        }
        // And the desktop keeps no type of ours that no row asks for.
        if (places.desktop) {
            for (const std::string& extension : places.desktop->associatedExtensions()) {
                if (std::find(wanted.begin(), wanted.end(), extension) != wanted.end()) continue;
                std::string error;
                if (!places.desktop->dissociate(extension, &error))
                    desktopFaults += extension + ": " + error + "\r\n";
            }
        }
    });
    if (guard.aborted()) return false;
    if (!keptDefaults.empty()) {
        prompter.messageBox(std::string(kKeptDefaultsText) + "\r\n" + keptDefaults, kOptionsTitle,
                            dlg::Buttons::OKOnly, dlg::Icon::Information);
    }
    // By now the table and the settings values are already written; false reports only that the
    // desktop part is incomplete. The box about kept types, in contrast, does not make the result
    // false.
    if (!desktopFaults.empty()) {
        prompter.messageBox("The desktop could not be told about these file types:\r\n" + desktopFaults,
                            kOptionsTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return false;
    }
    return true;
}

void storeFileAction(const stdfs::path& dataFolder, const std::string& extension, int action) {
    db::Database data(dataFolder);
    // The starting rows go in before the lookup below, so storing action 1 for "UNC" in a new
    // table finds the row just inserted with 4 and changes it, adding no second one.
    if (!data.tableExists("FILE_EXT")) {
        common::tables::createTable(dataFolder, common::tables::FILE_EXT());
        const char* insert = "INSERT INTO FILE_EXT ( EXT, FILE_DESC, ASSOC, ACTION) VALUES ( ?, ?, 0, 4)";
        data.exec(insert, {std::string("UNC"), std::string("Uncorrected Claim Files")});
        data.exec(insert, {std::string("F00"), std::string("Finished Claim Files")});
        data.exec(insert, {std::string("PEF"), std::string("Partially Edited Claim Files")});
    }
    db::Recordset rows = db::Recordset::openTable(data, "FILE_EXT", "EXT = ?", {}, {extension});
    // In an existing row only ACTION changes; description and ASSOC stay as they were.
    if (rows.eof()) {
        rows.addNew();
        rows.set("EXT", extension);
        // The letter test counts case: "F01" gets the finished description, "f01" gets none.
        if (extension.starts_with("U")) rows.set("FILE_DESC", std::string("Uncorrected Claim File"));
        else if (extension.starts_with("F")) rows.set("FILE_DESC", std::string("Finished Claim File"));
        rows.set("ASSOC", std::int64_t{0});
    } else {
        rows.edit();
    }
    rows.set("ACTION", std::int64_t{action});
    rows.update();
}

}  // namespace qm::options
